// CAboutDlg: no behaviour beyond closing with its OK button.
#include "ui/about_dlg.h"

#include "ui/master_templates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(&kAboutDialogTemplate, parent) {}
