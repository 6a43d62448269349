// The IP address control: four fields of up to three digits, 0 to 255 each, separated by dots.
// A field left empty is blank; the control is blank when all four are.
#pragma once

#include <QWidget>

class QLineEdit;

class CIPAddressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CIPAddressCtrl(QWidget* parent = nullptr);

  void SetAddress(int f0, int f1, int f2, int f3);  // each taken modulo 256
  // Fills the four fields (a blank field gives 0) and returns how many are not blank.
  int GetAddress(int* f0, int* f1, int* f2, int* f3) const;
  bool IsBlank() const;
  void ClearAddress();
  // The raw number typed in field i (0 to 3), -1 when blank; may exceed 255.
  int FieldValue(int i) const;
  QLineEdit* Field(int i) const { return fields_[i]; }
  void SetFieldFocus(int i);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* fields_[4];
};
