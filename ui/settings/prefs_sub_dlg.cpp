// CPrefsSubDlg: the page's keyboard filter and the validation the settings dialog asks for on a
// tree switch and on OK.
#include "ui/settings/prefs_sub_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/framework/data_exchange.h"
#include "ui/framework/message_box.h"
#include "ui/settings/settings_templates.h"

namespace {

// Set only for the duration of the sendEvent in PreTranslateKey, so the forwarded key is not
// filtered a second time by this page or by the dialogs around it.
bool g_deliveringKey = false;

// A one-line edit of page created with the want-return style.
bool IsWantReturnEdit(const CDialog* page, QWidget* widget) {
  // The widget must be a QLineEdit whose owning dialog is this very page, and its template entry
  // must be an edit with kWantReturn.
  if (!widget || !page->Template() || !qobject_cast<QLineEdit*>(widget)) return false;
  if (OwningDialog(widget) != page) return false;
  const ControlTemplate* c = FindControlTemplate(*page->Template(), ControlId(widget));
  return c && c->kind == ControlKind::Edit && (c->style & kWantReturn);
}

}  // namespace

bool IsDeliveringPageKey() {
  return g_deliveringKey;
}

CPrefsSubDlg::CPrefsSubDlg(unsigned templateId)
    : CDialog(SettingsTemplate(static_cast<int>(templateId))), m_nTemplateId(templateId) {}

bool CPrefsSubDlg::PreTranslateKey(QKeyEvent* event) {
  // The forwarded copy passes through untouched.
  if (g_deliveringKey) return false;
  const int key = event->key();
  // Escape is consumed so it cannot end the page.
  if (key == Qt::Key_Escape) return true;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    QWidget* focus = QApplication::focusWidget();
    if (IsWantReturnEdit(this, focus)) {
      // A copy is sent straight to the edit; returning true consumes the original so the settings
      // dialog's OK does not fire as well.
      QKeyEvent copy(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                     static_cast<ushort>(event->count()));
      g_deliveringKey = true;
      QCoreApplication::sendEvent(focus, &copy);
      g_deliveringKey = false;
      return true;
    }
  }
  return CDialog::PreTranslateKey(event);
}

bool CPrefsSubDlg::ValidatePage(QWidget** field) {
  if (field) *field = nullptr;
  // Runs the exchange in the saving direction directly, to learn which control failed.
  CDataExchange dx(this, true);
  DoDataExchange(&dx);
  if (!dx.Failed()) return true;
  if (field) {
    QWidget* focus = QApplication::focusWidget();
    *field = focus && isAncestorOf(focus) ? focus : dx.LastControl();
  }
  return false;
}

void CPrefsSubDlg::OnOK() {
  EndDialog(IDOK);
}

void CPrefsSubDlg::OnCancel() {
  EndDialog(IDCANCEL);
}
