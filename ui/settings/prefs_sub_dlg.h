// CPrefsSubDlg: base class of the settings dialog's pages, child dialogs created from their
// template id on first display, with the pages' keyboard rules (Escape swallowed, Enter kept by
// a want-return edit).
#pragma once

#include "ui/framework/dialog.h"

class CPrefsSubDlg : public CDialog {
  Q_OBJECT

 public:
  // A page is constructed without a parent window; its window is made by CreateChild.
  explicit CPrefsSubDlg(unsigned templateId = 0);

  unsigned TemplateIdOfPage() const { return m_nTemplateId; }

  // Escape is swallowed; Enter goes to a focused want-return edit of this page and is consumed
  // there, otherwise it passes on to the settings dialog (its OK).
  bool PreTranslateKey(QKeyEvent* event) override;

  // Data exchange in the saving direction. On failure (the message was shown) returns false
  // and gives the control that the failure points at through *field (may be nullptr).
  bool ValidatePage(QWidget** field);

  // Ends the page with IDOK and does nothing else; a page that saves overrides it.
  void OnOK() override;
  // Ends the page with IDCANCEL and does nothing else.
  void OnCancel() override;

 private:
  unsigned m_nTemplateId;
};

// True while a page hands a key on to its want-return edit: the dialogs around let it pass.
bool IsDeliveringPageKey();
