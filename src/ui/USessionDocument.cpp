#include "ui/USessionDocument.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>
#include <QtCore/QTimer>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <vector>

#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UDestSetContainOptions.h"
#include "session/UNItemMapOptions.h"
#include "session/UNItemSetOptions.h"
#include "session/UTableDestOptions.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "ui/UGuiConversionRun.h"
#include "ui/UQtText.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

namespace {

QLabel* Value(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString ConvertTypeCaption(const std::string& convertType) {
  static constexpr std::pair<std::string_view, std::string_view> kCaptions[] = {
      {"TableToTable", "Table To Table"},
      {"QueryToTable", "Query To Table"},
      {"TableSetToTable", "Similar Tables To 1 Table"},
      {"TableSetToTableSet", "Tables To Tables"},
  };
  for (const auto& [type, caption] : kCaptions) {
    if (convertType == type) return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  }
  return Text(convertType);
}

TSessionDocument::TSessionDocument(const TConvertSessionObjectFactory& factory, const QString& path, QWidget* parent)
    : QWidget(parent), factory_(factory), path_(path), session_(factory.LoadSession(path.toStdString(), nullptr)) {
  setWindowTitle(QFileInfo(path).fileName());
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  run_ = new QPushButton("Run", this);
  run_->setToolTip("Run the session as saved");
  stop_ = new QPushButton("Stop", this);
  stop_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setMaximumWidth(220);
  status_ = new QLabel(this);
  status_->setObjectName("SessionRunStatus");
  bar->addWidget(run_);
  bar->addWidget(stop_);
  bar->addWidget(progress_);
  bar->addWidget(status_, 1);
  for (QWidget* w : {static_cast<QWidget*>(run_), static_cast<QWidget*>(stop_), static_cast<QWidget*>(progress_)}) {
    w->setVisible(false);
  }
  connect(run_, &QPushButton::clicked, this, &TSessionDocument::Run);
  connect(stop_, &QPushButton::clicked, this, &TSessionDocument::Stop);
  layout->addLayout(bar);
  auto* facts = new QFormLayout;
  facts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  facts->addRow("Session File", Value(path, this));
  facts->addRow("Convert Type", Value(KindText(), this));
  facts->addRow("Source", Value(SourceText(), this));
  facts->addRow("Destination", Value(DestinationText(), this));
  facts->addRow("Load Type", Value(LoadTypeText(), this));
  layout->addLayout(facts);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  items_ = new QTableWidget(0, 2, splitter);
  items_->setHorizontalHeaderLabels({"Source", "Destination"});
  items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  items_->setSelectionBehavior(QAbstractItemView::SelectRows);
  items_->verticalHeader()->setVisible(false);
  items_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FillItems();
  // Every option model's own account of what it holds, as the run logs it.
  details_ = new QPlainTextEdit(splitter);
  details_->setReadOnly(true);
  details_->setLineWrapMode(QPlainTextEdit::NoWrap);
  details_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QString details;
  for (const TDataConvertModel* model : session_->Models()) {
    for (const QString& line : Text(model->Describe()).replace("\r\n", "\n").split('\n')) {
      // A model with nothing of its own to say only names its class.
      if (!line.startsWith("DataConvertModel class ")) details += line + "\n";
    }
  }
  details_->setPlainText(details.trimmed());
  log_ = new QPlainTextEdit(splitter);
  log_->setObjectName("SessionRunLog");
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  log_->setVisible(false);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 1);
  splitter->setStretchFactor(2, 2);
  layout->addWidget(splitter, 1);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &TSessionDocument::Poll);
}

TSessionDocument::~TSessionDocument() {
  // A run still going stops and ends before the worker and the session go.
  conversion_.reset();
  worker_.reset();
}

void TSessionDocument::EnableRun(TDBObjectFactory& source, TDBObjectFactory& target) {
  source_ = &source;
  target_ = &target;
  run_->setVisible(true);
  stop_->setVisible(true);
  progress_->setVisible(true);
}

bool TSessionDocument::Running() const { return conversion_ && conversion_->Running(); }

bool TSessionDocument::Run() {
  if (source_ == nullptr || target_ == nullptr || Running()) return false;
  if (!source_->GetLogon().IsConnected() || !target_->GetLogon().IsConnected()) {
    status_->setText("Not logged on: log on to run the session.");
    return false;
  }
  if (!worker_) worker_ = std::make_unique<TSerialWorker>();
  if (!conversion_) conversion_ = std::make_unique<TGuiConversionRun>(*source_, *target_);
  log_->clear();
  log_->setVisible(true);
  progress_->setValue(0);
  status_->setText("Running...");
  run_->setEnabled(false);
  stop_->setEnabled(true);
  conversion_->Start(*session_, *worker_, [this](bool ok) { RunOnObjectThread(this, [this, ok] { RunFinished(ok); }); });
  timer_->start(250);
  return true;
}

void TSessionDocument::Stop() {
  if (conversion_) conversion_->Stop();
}

void TSessionDocument::Poll() {
  if (!conversion_) return;
  for (const std::string& line : conversion_->TakeLines()) log_->appendPlainText(Text(line));
  const TProgressValues values = conversion_->Progress();
  if (values.ItemsTotal > 0) {
    const long long current = values.ItemTotalRows > 0 ? std::min(values.ItemRead, values.ItemTotalRows) : 0;
    const double itemShare = values.ItemTotalRows > 0 ? static_cast<double>(current) / static_cast<double>(values.ItemTotalRows) : 0;
    progress_->setValue(static_cast<int>(100.0 * (values.ItemsFinished + itemShare) / values.ItemsTotal));
  }
  if (values.ItemIndex >= 0 && conversion_->Running()) {
    status_->setText(QString("%1: %2 rows").arg(Text(values.ItemName)).arg(values.ItemRead));
  }
}

void TSessionDocument::RunFinished(bool ok) {
  timer_->stop();
  Poll();
  progress_->setValue(100);
  status_->setText(ok ? "Finished" : "Finished with errors");
  run_->setEnabled(true);
  stop_->setEnabled(false);
  emit RunEnded(ok);
}

QString TSessionDocument::KindText() const { return ConvertTypeCaption(session_->ConvertTypeOptions().ConvertType); }

QString TSessionDocument::SourceText() const { return Text(session_->SourceSetOptions().Description()); }

QString TSessionDocument::DestinationText() const { return Text(session_->DestSetOptions().Description()); }

QString TSessionDocument::LoadTypeText() const {
  // Tables to tables: one load type for every table of the destination schema.
  if (auto* set = dynamic_cast<TNItemDestSetOptions*>(&session_->DestSetOptions()); set != nullptr) {
    return Text(set->Contain().BatchOptions.LoadType);
  }
  const auto* table = dynamic_cast<const TTableDestOptions*>(&session_->DestSetOptions().DestOptions());
  return table == nullptr ? QString() : Text(table->TableOptions.LoadType);
}

void TSessionDocument::FillItems() {
  std::vector<std::pair<std::string, std::string>> rows;
  if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&session_->ItemMapOptions()); map != nullptr) {
    for (const auto& item : map->Items) {
      if (item.Include) rows.emplace_back(item.SourceItem, item.DestItem);
    }
  } else if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(&session_->SourceSetOptions()); set != nullptr) {
    // Similar tables: every source table goes into the one destination.
    const std::string dest = session_->DestSetOptions().Description();
    for (const auto& source : set->Choice().Items()) rows.emplace_back(source, dest);
  } else {
    rows.emplace_back(session_->SourceSetOptions().Description(), session_->DestSetOptions().Description());
  }
  items_->setRowCount(static_cast<int>(rows.size()));
  int row = 0;
  for (const auto& [source, dest] : rows) {
    items_->setItem(row, 0, new QTableWidgetItem(Text(source)));
    items_->setItem(row, 1, new QTableWidgetItem(Text(dest)));
    ++row;
  }
}

}  // namespace quarrow::ui
