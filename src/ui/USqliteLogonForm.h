#pragma once
// The SQLite logon page: the database file (chosen or, on a target side, created new), its
// password and the Unicode switch.
#include "ui/UDBLogonForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quarrow::ui {

class TSqliteLogonForm : public TDBLogonForm {
  Q_OBJECT

 public:
  TSqliteLogonForm(TDBLogon& logon, std::string side, QWidget* parent = nullptr);

  QLineEdit* FileEdit() const { return file_; }

 protected:
  std::string ValidateInput() override;
  void LoadFromOption(const TDBLogonOption& option) override;
  void SaveToOption(TDBLogonOption& option) const override;
  std::string GetErrorSuffix() const override;

 private:
  void Browse();
  void CreateNew();

  QLineEdit* file_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* new_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  QCheckBox* unicode_ = nullptr;
};

}  // namespace quarrow::ui
