#pragma once
// "Quarrow Logon": the source and the target logon page side by side in tabs; "Ok" closes it only
// when both sides are connected.
#include <QtWidgets/QDialog>

namespace quarrow {
class TDBLogon;
}

class QTabWidget;

namespace quarrow::ui {

class TDBLogonForm;

class TDBToDBLogonForm : public QDialog {
  Q_OBJECT

 public:
  TDBToDBLogonForm(TDBLogon& source, TDBLogon& target, QWidget* parent = nullptr);

  TDBLogonForm* SourceForm() const { return source_; }
  TDBLogonForm* TargetForm() const { return target_; }
  QTabWidget* Pages() const { return pages_; }
  // Shows the dialog; true when both sides are connected afterwards.
  bool Execute();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void Ok();

  QTabWidget* pages_ = nullptr;
  TDBLogonForm* source_ = nullptr;
  TDBLogonForm* target_ = nullptr;
};

// The logon page of a side's kind.
TDBLogonForm* CreateLogonForm(TDBLogon& logon, const std::string& side, QWidget* parent);

}  // namespace quarrow::ui
