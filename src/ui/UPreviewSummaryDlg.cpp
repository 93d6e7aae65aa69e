#include "ui/UPreviewSummaryDlg.h"

#include <QtCore/QDate>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "session/UConvertSession.h"
#include "ui/UCellText.h"
#include "ui/UConvertWizard.h"
#include "ui/UQtText.h"

namespace quarrow::ui {

namespace {

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace

TPreviewSummaryDlg::TPreviewSummaryDlg(TConvertWizard& wizard, bool withPreview) : TWizardDlg(wizard) {
  setObjectName(withPreview ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg");
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName("memSummary");
  summary_->setReadOnly(true);
  if (withPreview) {
    preview_ = new QTableWidget(this);
    preview_->setObjectName("grdPreview");
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->verticalHeader()->setVisible(false);
  }
  convertRows_ = new QComboBox(this);
  convertRows_->setObjectName("cbbConvertRows");
  convertRows_->addItems({"All", "Part"});
  rowCount_ = new QSpinBox(this);
  rowCount_->setObjectName("edtConvertRows");
  rowCount_->setRange(1, 2147483647);
  skipLabel_ = Label("Skip Rows", this);
  skipLabel_->setObjectName("lblSkipRows");
  skipRows_ = new QSpinBox(this);
  skipRows_->setObjectName("edtSkipRows");
  skipRows_->setRange(0, 2147483647);
  errors_ = new QSpinBox(this);
  errors_->setObjectName("edtErrorsToAllow");
  errors_->setRange(0, 2147483647);
  logFile_ = new QLineEdit(this);
  logFile_->setObjectName("edtLogFile");
  logFile_->setReadOnly(true);
  browse_ = new QPushButton("...", this);
  browse_->setObjectName("btnLogFile");
  browse_->setFixedWidth(32);
  RowsTypeChosen();

  auto* options = new QGridLayout;
  options->addWidget(Label("Convert Rows ", this), 0, 0);
  options->addWidget(convertRows_, 0, 1);
  options->addWidget(rowCount_, 0, 2);
  options->addWidget(skipLabel_, 0, 3);
  options->addWidget(skipRows_, 0, 4);
  options->addWidget(Label("Errors to allow", this), 1, 0);
  options->addWidget(errors_, 1, 1);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(logFile_, 1);
  logRow->addWidget(browse_);
  options->addWidget(Label("Log File", this), 2, 0);
  options->addLayout(logRow, 2, 1, 1, 5);
  options->setColumnStretch(5, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label("Summary", this));
  layout->addWidget(summary_, 2);
  if (preview_ != nullptr) {
    layout->addWidget(Label("Preview", this));
    layout->addWidget(preview_, 3);
  }
  layout->addLayout(options);

  connect(convertRows_, &QComboBox::currentTextChanged, this, [this] {
    RowsTypeChosen();
    if (!filling_) emit Changed();
  });
  connect(browse_, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, "Log File", logFile_->text(), "Log files (*.log);;All files (*)",
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty()) SetLogFile(name.toStdString());
  });
  SetLogFile(DefaultLogFile());
}

std::string TPreviewSummaryDlg::DefaultLogFile() {
  return AppDataFolder("Quarrow") + QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log";
}

void TPreviewSummaryDlg::SetLogFile(const std::string& path) {
  logFile_->setText(Text(path));
  if (path.empty()) return;
  // Appending keeps what the file holds; a missing file starts with one empty line.
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    const std::string error = std::strerror(errno);
    wizard_.ShowMessage("Can not create log file \"" + Text(path) + "\": " + Text(error) +
                        ", please select another file.");
    logFile_->clear();
    return;
  }
  if (!existed) {
    const ssize_t written = ::write(fd, "\n", 1);
    (void)written;
  }
  ::close(fd);
}

void TPreviewSummaryDlg::RowsTypeChosen() {
  const bool part = convertRows_->currentIndex() > 0;
  rowCount_->setVisible(part);
  skipLabel_->setVisible(part);
  skipRows_->setVisible(part);
}

void TPreviewSummaryDlg::Entered() {
  summary_->setPlainText(Text(wizard_.Session().Describe()));
  FillPreview();
}

void TPreviewSummaryDlg::FillPreview() {
  if (preview_ == nullptr) return;
  TSourceOptions& source = wizard_.Session().SourceSetOptions().SourceOptions();
  TDestOptions& dest = wizard_.Session().DestSetOptions().DestOptions();
  const TSampleRows rows = source.SampleRowsInReadOrder();
  const std::vector<std::vector<char>> nulls = source.SampleNullsInReadOrder();
  preview_->clear();
  const int columns = static_cast<int>(dest.FieldCount());
  preview_->setColumnCount(columns + 1);
  preview_->setRowCount(static_cast<int>(rows.size()));
  QStringList headers{QString()};
  for (size_t k = 0; k < dest.FieldCount(); ++k) headers << Text(dest.FieldName(k));
  preview_->setHorizontalHeaderLabels(headers);
  for (int row = 0; row < preview_->rowCount(); ++row) {
    preview_->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    const auto r = static_cast<size_t>(row);
    const auto& values = rows[r];
    const std::vector<char>* rowNulls = r < nulls.size() ? &nulls[r] : nullptr;
    for (int c = 0; c < columns && static_cast<size_t>(c) < values.size(); ++c) {
      const auto k = static_cast<size_t>(c);
      auto* item = new QTableWidgetItem(Text(values[k]));
      if (rowNulls != nullptr && k < rowNulls->size() && (*rowNulls)[k] != 0) ShowNullItem(*item);
      preview_->setItem(row, c + 1, item);
    }
  }
  preview_->resizeColumnsToContents();
  for (int c = 1; c < preview_->columnCount(); ++c) preview_->setColumnWidth(c, std::min(200, preview_->columnWidth(c)));
}

void TPreviewSummaryDlg::LoadSessionOptions() {
  TFillingScope filling(filling_);
  const TConvertRowsSelectOptions& rows = wizard_.Session().RowsSelectOptions();
  convertRows_->setCurrentIndex(rows.IsPart() ? 1 : 0);
  RowsTypeChosen();
  rowCount_->setValue(rows.LoadRows);
  skipRows_->setValue(rows.SkipRows);
  const TConvertMiscOptions& misc = wizard_.Session().MiscOptions();
  errors_->setValue(misc.ErrorsToAllow);
  logFile_->setText(Text(misc.LogFile));
}

void TPreviewSummaryDlg::SaveSessionOptions() {
  TConvertRowsSelectOptions& rows = wizard_.Session().RowsSelectOptions();
  rows.LoadRowsType = convertRows_->currentText().toStdString();
  rows.LoadRows = convertRows_->currentIndex() == 0 ? 0 : rowCount_->value();
  rows.SkipRows = skipRows_->value();
  TConvertMiscOptions& misc = wizard_.Session().MiscOptions();
  misc.ErrorsToAllow = errors_->value();
  misc.LogFile = logFile_->text().toStdString();
}

QString TPreviewSummaryDlg::Problem() const { return {}; }

}  // namespace quarrow::ui
