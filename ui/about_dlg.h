// CAboutDlg: the About box (dialog 100) with the product, its version "Version 2.5" and logo.
#pragma once

#include "ui/framework/dialog.h"

class CAboutDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
