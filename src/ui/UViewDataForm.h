#pragma once
// "View Data": the rows of one statement in a grid, read 50 at a time as the grid scrolls, with
// the count of records above it. The statement runs on a worker over a connection of its own.
#include <QtWidgets/QDialog>

namespace quarrow {
class TUniConnection;
}

class QLabel;
class QTableView;

namespace quarrow::ui {

class TResultModel;
struct TRunSummary;

class TViewDataForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFetchRows = 50;

  explicit TViewDataForm(const TUniConnection& settings, QWidget* parent = nullptr);
  ~TViewDataForm() override;

  // Runs `statement` (counting its records when `countRecords`); the rows come while the
  // dialog is shown.
  void Open(const QString& statement, bool countRecords = true);

  TResultModel* Model() const { return model_; }
  QTableView* Grid() const { return grid_; }
  // count + " Records", or "" while unknown.
  QString CountText() const;
  QString ErrorText() const { return error_; }

 private:
  void RunFinished(const TRunSummary& summary);

  TResultModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* status_ = nullptr;
  QString error_;
};

}  // namespace quarrow::ui
