#include "ui/UViewDataForm.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include "db/UniConnection.h"
#include "ui/UResultModel.h"

namespace quarrow::ui {

namespace {
constexpr int kMaxColumnWidth = 200;
}

TViewDataForm::TViewDataForm(const TUniConnection& settings, QWidget* parent) : QDialog(parent) {
  setWindowTitle("View Data");
  model_ = new TResultModel(settings, this);
  model_->SetBlockRows(kFetchRows);

  count_ = new QLabel(this);
  count_->setObjectName("RecordCount");
  status_ = new QLabel(this);
  status_->setObjectName("FetchStatus");
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* top = new QHBoxLayout;
  top->addWidget(count_);
  top->addStretch(1);
  top->addWidget(status_);

  grid_ = new QTableView(this);
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton("Close", QDialogButtonBox::RejectRole);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  layout->addWidget(buttons);
  resize(760, 480);

  connect(model_, &TResultModel::ResultStarted, this, [this] {
    grid_->resizeColumnsToContents();
    for (int c = 0; c < model_->columnCount(); ++c) {
      if (grid_->columnWidth(c) > kMaxColumnWidth) grid_->setColumnWidth(c, kMaxColumnWidth);
    }
  });
  connect(model_, &TResultModel::RowsFetched, this, [this] {
    status_->setText(QString("%1 fetched%2").arg(model_->FetchedRows()).arg(model_->AtEnd() ? "" : "..."));
  });
  connect(model_, &TResultModel::Message, this, [this](const QString& text, bool isError) {
    if (!isError) return;
    error_ = text;
    status_->setText(text);
  });
  connect(model_, &TResultModel::Finished, this, &TViewDataForm::RunFinished);
}

TViewDataForm::~TViewDataForm() = default;

void TViewDataForm::Open(const QString& statement, bool countRecords) {
  error_.clear();
  count_->clear();
  status_->setText("Executing...");
  model_->Run(statement, countRecords);
}

QString TViewDataForm::CountText() const { return count_->text(); }

void TViewDataForm::RunFinished(const TRunSummary& summary) {
  if (summary.RecordCount >= 0) count_->setText(QString("%1 Records").arg(summary.RecordCount));
  if (summary.Stopped) status_->setText("Stopped");
}

}  // namespace quarrow::ui
