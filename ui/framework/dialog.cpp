// CDialog: one builder turns a dialog template into widgets; keys are routed to the dialogs
// that contain the focused control before the control sees them, as the platform does.
#include "ui/framework/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "ui/controls/gradient_static.h"
#include "ui/controls/image_button.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/fonts.h"
#include "ui/framework/ip_address_ctrl.h"
#include "ui/framework/list_ctrl.h"
#include "ui/framework/message_box.h"
#include "ui/framework/spin_button_ctrl.h"
#include "ui/framework/string_table.h"
#include "ui/resources/images.h"

namespace {

// These property names are shared with the data exchange code: the control id, the want-return
// flag read by PreTranslateKey, and an option button's QButtonGroup.
constexpr const char* kIdProperty = "dedurevadControlId";
constexpr const char* kWantReturnProperty = "dedurevadWantReturn";
constexpr const char* kRadioGroupProperty = "dedurevadRadioGroup";

// Holds the widget a key press was sent to while KeyRouter runs. It is null outside that, so
// KeyTarget falls back to the focus widget.
QWidget* g_keyTarget = nullptr;

// Hands every key press to the dialogs around the focused control, innermost first, before the
// control gets it. Installed once on the application.
class KeyRouter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Saving and restoring g_keyTarget keeps the outer target right when a handler starts a nested
  // event loop, such as a modal dialog that routes keys of its own. The walk stops at the first
  // window, so a modal dialog's keys never reach the dialogs beneath it. Returning true swallows
  // the press before the control sees it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* outerTarget = g_keyTarget;
    g_keyTarget = widget;
    bool consumed = false;
    for (QWidget* w = widget; w && !consumed; w = w->parentWidget()) {
      if (auto* dialog = qobject_cast<CDialog*>(w))
        consumed = dialog->PreTranslateKey(static_cast<QKeyEvent*>(event));
      if (w->isWindow()) break;
    }
    g_keyTarget = outerTarget;
    return consumed;
  }
};

// The filter is parented to the application, so it lives as long as qApp. Without a QApplication
// nothing is installed, and a later dialog tries again.
void InstallKeyRouter() {
  static bool installed = false;
  if (installed || !qApp) return;
  qApp->installEventFilter(new KeyRouter(qApp));
  installed = true;
}

}  // namespace

// Widgets built outside a template, and null, report IDC_STATIC.
int ControlId(const QWidget* widget) {
  if (!widget) return IDC_STATIC;
  QVariant v = widget->property(kIdProperty);
  return v.isValid() ? v.toInt() : IDC_STATIC;
}

CDialog* OwningDialog(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* dialog = qobject_cast<CDialog*>(w)) return dialog;
  return nullptr;
}

CDialog::CDialog(const DialogTemplate* tmpl, QWidget* parent) : QDialog(parent), template_(tmpl) {
  InstallKeyRouter();
}

CDialog::CDialog(int templateId, QWidget* parent)
    : CDialog(FindDialogTemplate(templateId), parent) {}

// built_ is set before the template check, so a dialog without a template gets its font and dialog
// units once and stays empty.
void CDialog::Build() {
  if (built_) return;
  built_ = true;
  setFont(DialogFont());
  units_ = DialogUnitsOf(font());
  if (!template_) return;
  const DialogTemplate& t = *template_;
  // A child page becomes a plain widget so it can sit inside another dialog. Top-level dialogs get
  // only the title-bar parts the template asks for.
  if (t.style & kChildPage) {
    setWindowFlags(Qt::Widget);
  } else {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & kCaption) flags |= Qt::WindowTitleHint;
    if (t.style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
  }
  if (t.caption) setWindowTitle(DialogText(t.id, t.caption));
  // Template sizes are in dialog units of the dialog font, which is why the font is set before
  // units_ is measured.
  QRect size = units_.MapRect(0, 0, t.cx, t.cy);
  setFixedSize(size.width(), size.height());
  QWidget* previous = nullptr;
  // previous is the last control actually created, so a spin control binds to the edit before it
  // even when a skipped entry lies between them.
  for (int i = 0; i < t.controlCount; ++i) {
    QWidget* w = MakeControl(t.controls[i], previous);
    if (!w) continue;
    controls_.push_back(w);
    // IDC_STATIC controls are kept in controls_ only. When an id repeats, the later control
    // replaces the earlier one in byId_.
    if (t.controls[i].id != IDC_STATIC) byId_[t.controls[i].id] = w;
    previous = w;
  }
  // Frames lie under the controls they surround.
  for (QWidget* w : controls_)
    if (qobject_cast<QGroupBox*>(w)) w->lower();
}

QWidget* CDialog::MakeControl(const ControlTemplate& c, QWidget* previous) {
  QWidget* w = nullptr;
  QString text = DialogText(TemplateId(), c.text);
  QRect r = units_.MapRect(c.x, c.y, c.cx, c.cy);
  switch (c.kind) {
    case ControlKind::GroupBox:
      w = new QGroupBox(text, this);
      break;
    case ControlKind::Label: {
      auto* label = new QLabel(text, this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // A label one line high shows one line, cut at its right edge as the platform cuts it;
      // the dialog font is chosen so that the template's texts fit.
      label->setWordWrap(c.cy > 10);
      w = label;
      break;
    }
    case ControlKind::Picture: {
      auto* label = new QLabel(this);
      QPixmap pixmap = QPixmap::fromImage(LoadBitmapResource(c.resource));
      label->setPixmap(pixmap);
      if (c.style & kCenterImage)
        label->setAlignment(Qt::AlignCenter);
      else if (!pixmap.isNull())
        r.setSize(pixmap.size());  // a picture control takes its bitmap's size
      w = label;
      break;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(this);
      label->setPixmap(LoadIconResource(c.resource).pixmap(32, 32));
      // Icons are always shown at 32 x 32 pixels, whatever size the template gives.
      r.setSize(QSize(32, 32));
      w = label;
      break;
    }
    case ControlKind::Frame: {
      auto* frame = new QFrame(this);
      frame->setFrameShape(QFrame::Box);
      w = frame;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(this);
      if (c.style & kDigitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
      // PreTranslateKey reads this flag and then leaves Enter to the edit instead of sending the
      // default command.
      if (c.style & kWantReturn) edit->setProperty(kWantReturnProperty, true);
      w = edit;
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(text, this);
      // Qt's autoDefault is off so that only PreTranslateKey decides what Enter does. When a
      // template has several default buttons, the last one sets defId_.
      button->setAutoDefault(false);
      if (c.kind == ControlKind::DefPushButton) {
        button->setDefault(true);
        defId_ = c.id;
      }
      w = button;
      break;
    }
    case ControlKind::OwnerDrawButton: {
      auto* button = new CImageButton(this);
      button->setText(text);
      w = button;
      break;
    }
    case ControlKind::CheckBox:
      w = new QCheckBox(text, this);
      break;
    case ControlKind::RadioButton: {
      // An option group runs from an option that starts a group up to the next control that
      // starts one.
      auto* radio = new QRadioButton(text, this);
      auto* group = qobject_cast<QButtonGroup*>(radioGroup_);
      // The open group is reused unless this option starts a group or none is open. The property
      // lets DDX_Radio find the group from the first option's id.
      if ((c.style & kGroupStart) || !group) group = new QButtonGroup(this);
      radioGroup_ = group;
      group->addButton(radio);
      radio->setProperty(kRadioGroupProperty, QVariant::fromValue(group));
      w = radio;
      break;
    }
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(this);
      combo->setEditable(false);
      // The template height covers the opened list. With 100 pixels and a 13-pixel line, the list
      // shows 100 / 13 - 1 = 6 items, never fewer than 1. The closed box then takes at most its
      // natural height.
      combo->setMaxVisibleItems(qMax(1, r.height() / qMax(1, combo->fontMetrics().height()) - 1));
      r.setHeight(qMin(r.height(), combo->sizeHint().height()));
      w = combo;
      break;
    }
    case ControlKind::ListView: {
      auto* list = new CListCtrl(this);
      list->SetSingleSelection(c.style & kSingleSel);
      w = list;
      break;
    }
    case ControlKind::TreeView: {
      auto* tree = new QTreeWidget(this);
      tree->setHeaderHidden(true);
      tree->setRootIsDecorated(c.style & kTreeLines);
      tree->setDragEnabled(false);
      w = tree;
      break;
    }
    case ControlKind::IpAddress:
      w = new CIPAddressCtrl(this);
      break;
    case ControlKind::Spin: {
      auto* spin = new CSpinButtonCtrl(this);
      // The buddy is the control just before the spin in the template, when that control is an
      // edit.
      auto* buddy = qobject_cast<QLineEdit*>(previous);
      spin->SetBuddy(buddy);
      if (buddy && (c.style & kAlignRight)) {
        // Inside the buddy's right edge, as high as the buddy; the buddy gets narrower.
        QRect b = buddy->geometry();
        // Example: a buddy at x 10 and 50 wide (right edge 59) with a 12-wide spin puts the spin
        // at x 48 and leaves the buddy 38 wide.
        int width = qMin(r.width(), b.width());
        r = QRect(b.right() + 1 - width, b.top(), width, b.height());
        buddy->setGeometry(b.adjusted(0, 0, -width, 0));
      }
      w = spin;
      break;
    }
    case ControlKind::CaptionBar:
      w = new CGradientStatic(this);
      break;
  }
  if (!w) return nullptr;
  w->setProperty(kIdProperty, c.id);
  // Any other control that starts a group closes the open option group. A control without that
  // style does not, so options after it still join the earlier group.
  if (c.kind != ControlKind::RadioButton && (c.style & kGroupStart)) radioGroup_ = nullptr;
  w->setGeometry(r);
  if (c.style & kHidden) w->setVisible(false);
  if (c.style & kDisabled) w->setEnabled(false);
  // Every button type with a real id, check boxes and options included, sends that id to OnCommand
  // when clicked.
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    int id = c.id;
    if (id != IDC_STATIC)
      connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  return w;
}

// Build does nothing after its first call, and OnInitDialog runs only on the first Create; later
// calls return true.
bool CDialog::Create() {
  Build();
  if (created_) return true;
  created_ = true;
  return OnInitDialog();
}

// Create's result is not checked; exec returns the value given to EndDialog.
int CDialog::DoModal() {
  Create();
  return exec();
}

bool CDialog::CreateChild(QWidget* parent) {
  setParent(parent, Qt::Widget);
  return Create();
}

void CDialog::EndDialog(int result) {
  done(result);
}

// Returns null for unknown ids and for IDC_STATIC, which Build never stores.
QWidget* CDialog::GetDlgItem(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void CDialog::EnableDlgItem(int id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void CDialog::ShowDlgItem(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

// The types are tried in this order. A widget of none of these types, or an unknown id, is left
// unchanged.
void CDialog::SetDlgItemText(int id, const QString& text) {
  QWidget* w = GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(w))
    group->setTitle(text);
  else if (auto* bar = qobject_cast<CGradientStatic*>(w))
    bar->SetWindowText(text);
}

QString CDialog::GetDlgItemText(int id) const {
  QWidget* w = GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* bar = qobject_cast<CGradientStatic*>(w)) return bar->WindowText();
  return QString();
}

// Each call makes a fresh CDataExchange, so a failure in an earlier pass does not block this one.
bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return !dx.Failed();
}

// A registered handler replaces the built-in IDOK and IDCANCEL behaviour. Other ids without a
// handler do nothing.
void CDialog::OnCommand(int id) {
  auto it = handlers_.find(id);
  if (it != handlers_.end()) {
    it->second();
    return;
  }
  if (id == IDOK)
    OnOK();
  else if (id == IDCANCEL)
    OnCancel();
}

void CDialog::SetCommandHandler(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

QWidget* CDialog::KeyTarget() {
  return g_keyTarget ? g_keyTarget : QApplication::focusWidget();
}

bool CDialog::PreTranslateKey(QKeyEvent* event) {
  // Only windows act here. A child page returns false, and the router's walk moves on to the
  // dialog around it.
  if (!isWindow()) return false;
  int key = event->key();
  // Escape counts only when pressed without modifiers.
  if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    OnCommand(IDCANCEL);
    return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  QWidget* focus = KeyTarget();
  // Multi-line editors and edits flagged want-return keep Enter for themselves.
  if (focus && focus->property(kWantReturnProperty).toBool()) return false;
  if (qobject_cast<QPlainTextEdit*>(focus)) return false;
  if (auto* button = qobject_cast<QPushButton*>(focus)) {
    // A focused push button of this dialog, or of a page inside it, is clicked. A disabled one
    // still consumes the key, so the default command is not sent in its place.
    if (OwningDialog(button) == this || isAncestorOf(button)) {
      if (button->isEnabled()) button->click();
      return true;
    }
  }
  QWidget* def = GetDlgItem(defId_);
  // A default control that is disabled or hidden swallows Enter with no command. When no control
  // has defId_, the command is still sent.
  if (def && (!def->isEnabled() || !def->isVisible())) return true;
  OnCommand(defId_);
  return true;
}

bool CDialog::OnInitDialog() {
  // Loads the member values into the controls.
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  // If validation fails, the dialog stays open with the focus on the bad field.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

void CDialog::closeEvent(QCloseEvent* event) {
  // The close is ignored so that the cancel command decides, through OnCancel or a handler,
  // whether the dialog ends. A page inside another dialog ignores the close entirely.
  event->ignore();
  if (isWindow()) OnCommand(IDCANCEL);
}

// Qt's own reject and accept paths also go through OnCommand, so registered handlers and OnOK's
// validation still apply.
void CDialog::reject() {
  OnCommand(IDCANCEL);
}

void CDialog::accept() {
  OnCommand(IDOK);
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  // Escape and Enter were handled on their way in (PreTranslateKey); a child dialog passes
  // every key on to its parent.
  if (!isWindow() || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    // Ignoring the event hands it on to the parent widget.
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}
