#include "ui/USessionDocument.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <string_view>
#include <vector>

#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UDestSetContainOptions.h"
#include "session/UNItemMapOptions.h"
#include "session/UNItemSetOptions.h"
#include "session/UTableDestOptions.h"

namespace quarrow::ui {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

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
    : QWidget(parent), path_(path), session_(factory.LoadSession(path.toStdString(), nullptr)) {
  setWindowTitle(QFileInfo(path).fileName());
  auto* layout = new QVBoxLayout(this);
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
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);
}

TSessionDocument::~TSessionDocument() = default;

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
