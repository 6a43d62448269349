// CDialog: a dialog built from a dialog template, with control access by id, the OK / Cancel /
// default button rules, key routing through PreTranslateKey, and data exchange.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <vector>

#include "ui/framework/dialog_template.h"
#include "ui/framework/dialog_units.h"

class CDataExchange;
class QKeyEvent;

// The control id a widget was created with (IDC_STATIC when none).
int ControlId(const QWidget* widget);
// The nearest CDialog that contains widget (widget itself when it is one), or nullptr.
class CDialog;
CDialog* OwningDialog(QWidget* widget);

class CDialog : public QDialog {
  Q_OBJECT

 public:
  // tmpl must outlive the dialog (templates are static data).
  explicit CDialog(const DialogTemplate* tmpl, QWidget* parent = nullptr);
  // Looks the template up by id in the registry.
  explicit CDialog(int templateId, QWidget* parent = nullptr);

  const DialogTemplate* Template() const { return template_; }
  int TemplateId() const { return template_ ? template_->id : 0; }

  // Builds the controls (once) and runs OnInitDialog; returns its result.
  bool Create();
  // Modal run: Create, then the event loop until EndDialog; returns the result.
  int DoModal();
  // Modeless child dialog (a page) inside parent: builds it and runs OnInitDialog.
  bool CreateChild(QWidget* parent);
  void EndDialog(int result);
  bool IsCreated() const { return created_; }

  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }
  void EnableDlgItem(int id, bool enable);
  void ShowDlgItem(int id, bool show);
  void SetDlgItemText(int id, const QString& text);
  QString GetDlgItemText(int id) const;
  // Every control created from the template, in template order.
  const std::vector<QWidget*>& Controls() const { return controls_; }

  // Runs DoDataExchange: save = true takes the controls' values (validating), false shows the
  // values. Returns false when a field failed (its message was shown, it has the focus).
  bool UpdateData(bool saveAndValidate = true);

  // The default button's id (IDOK unless set).
  void SetDefID(int id) { defId_ = id; }
  int GetDefID() const { return defId_; }

  // Command dispatch: IDOK -> OnOK, IDCANCEL -> OnCancel, other ids to their handlers.
  void OnCommand(int id);
  void SetCommandHandler(int id, std::function<void()> handler);

  const DialogUnits& Units() const { return units_; }
  QRect MapDialogRect(int x, int y, int cx, int cy) const { return units_.MapRect(x, y, cx, cy); }

  // Key presses before the focused control gets them, innermost dialog first. Returns true
  // when the key was consumed. Top-level dialogs: Escape is the cancel command, Enter clicks a
  // focused push button or sends the default button's command. Child dialogs pass every key.
  virtual bool PreTranslateKey(QKeyEvent* event);
  // While PreTranslateKey runs: the control the key is addressed to (the focused control).
  static QWidget* KeyTarget();

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* dx);
  virtual void OnOK();
  virtual void OnCancel();

  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  QWidget* MakeControl(const ControlTemplate& c, QWidget* previous);

  const DialogTemplate* template_;
  DialogUnits units_;
  std::map<int, QWidget*> byId_;
  std::vector<QWidget*> controls_;
  std::map<int, std::function<void()>> handlers_;
  int defId_ = 1;
  QObject* radioGroup_ = nullptr;  // the option group being built
  bool built_ = false;
  bool created_ = false;
};
