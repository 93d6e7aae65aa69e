#include "ui/UOpenQueryDlg.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>

#include "session/UConvertSession.h"
#include "session/UQuerySourceOptions.h"
#include "ui/UConvertWizard.h"
#include "ui/UQtText.h"
#include "ui/USampleGrid.h"
#include "ui/USqlHighlighter.h"

namespace quarrow::ui {

TOpenQueryDlg::TOpenQueryDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TOpenQueryDlg");
  sql_ = new QPlainTextEdit(this);
  sql_->setObjectName("edtSql");
  sql_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  sql_->setLineWrapMode(QPlainTextEdit::NoWrap);
  new TSqlHighlighter(sql_->document());
  wordWrap_ = new QCheckBox("Word Wrap", this);
  wordWrap_->setObjectName("chkWordWrap");
  showData_ = new QPushButton("Show Data", this);
  showData_->setObjectName("btnGetFields");
  data_ = new QTableWidget(this);
  data_->setObjectName("grdData");
  data_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  data_->verticalHeader()->setVisible(false);

  auto* tools = new QHBoxLayout;
  tools->addWidget(new QLabel("Query", this));
  tools->addStretch(1);
  tools->addWidget(wordWrap_);
  tools->addWidget(showData_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(sql_, 2);
  layout->addWidget(data_, 3);
  layout->addWidget(new QLabel("Max show 10 records in this grid", this));

  connect(wordWrap_, &QCheckBox::toggled, this, [this](bool wrap) {
    sql_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  connect(sql_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) emit Changed();
  });
  connect(showData_, &QPushButton::clicked, this, [this] {
    if (sql_->toPlainText().trimmed().isEmpty()) {
      wizard_.ShowMessage("Please input query.");
      return;
    }
    ShowData({});
  });
}

TQuerySourceOptions& TOpenQueryDlg::Options() const {
  return dynamic_cast<TQuerySourceOptions&>(wizard_.Session().SourceSetOptions().SourceOptions());
}

void TOpenQueryDlg::ShowData(const std::function<void()>& then) {
  const std::string sql = sql_->toPlainText().toStdString();
  TQuerySourceOptions& options = Options();
  auto read = std::make_shared<bool>(false);
  wizard_.Post(
      [&options, sql, read] {
        options.QueryOptions.Sql = sql;
        options.ClearSelection();
        options.ReadSourceStruct();
        *read = true;
      },
      [this, sql, read, then] {
        shownSql_ = *read ? sql : std::string();
        FillDataGrid();
        if (!*read) return;
        emit SourceChanged();
        emit Changed();
        if (then && !Options().OriginColumnNames.empty()) then();
      });
}

void TOpenQueryDlg::Leave(const std::function<void()>& go) {
  if (sql_->toPlainText().toStdString() == shownSql_ && !Options().OriginColumnNames.empty()) {
    go();
    return;
  }
  ShowData(go);
}

void TOpenQueryDlg::FillDataGrid() { FillSampleGrid(*data_, Options()); }

void TOpenQueryDlg::LoadSessionOptions() {
  TFillingScope filling(filling_);
  sql_->setPlainText(Text(Options().QueryOptions.Sql));
  shownSql_ = Options().QueryOptions.Sql;
  FillDataGrid();
}

void TOpenQueryDlg::SaveSessionOptions() { Options().QueryOptions.Sql = sql_->toPlainText().toStdString(); }

QString TOpenQueryDlg::Problem() const {
  if (sql_->toPlainText().trimmed().isEmpty()) return "Please input query.";
  return {};
}

}  // namespace quarrow::ui
