#include "ui/UItemMapDlg.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "convert/UItemResult.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UItemMapItem.h"
#include "session/UNItemMapOptions.h"
#include "session/UNItemSetOptions.h"
#include "tables/UTableCreator.h"
#include "ui/UConvertWizard.h"
#include "ui/UFieldsMapper.h"
#include "ui/UItemMapMatch.h"
#include "ui/UQtText.h"
#include "ui/UTableLists.h"
#include "ui/UViewDataForm.h"

namespace quarrow::ui {

namespace {

bool IsToBeCreated(const std::string& dest) { return SameText(dest, kToBeCreated); }

// The first included field of a stored map that lacks its source or destination: its position
// from 1 and its source column; 0 when every included field has both.
std::pair<size_t, std::string> IncompleteField(const std::string& map) {
  const std::vector<std::string> entries = SplitString(map, "|");
  for (size_t m = 0; m < entries.size(); ++m) {
    const std::vector<std::string> parts = SplitString(entries[m], ";");
    if (!TextToBool(parts[0])) continue;
    const std::string source = parts.size() > 1 ? parts[1] : "";
    const std::string dest = parts.size() > 2 ? parts[2] : "";
    if (source.empty() || dest.empty()) return {m + 1, source};
  }
  return {0, {}};
}

}  // namespace

TItemMapDlg::TItemMapDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TItemMapDlg");
  grid_ = new QTableWidget(0, 6, this);
  grid_->setObjectName("grdTables");
  grid_->setHorizontalHeaderLabels({"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"});
  grid_->verticalHeader()->setVisible(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row takes part, and results show on the conversion page.
  for (int column : {kInclude, kResult, kRows}) grid_->setColumnHidden(column, true);
  grid_->horizontalHeader()->setSectionResizeMode(kSource, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(kDest, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(kFields, QHeaderView::Fixed);
  grid_->setColumnWidth(kFields, 60);
  grid_->verticalHeader()->setDefaultSectionSize(32);
  mapper_ = std::make_unique<TFieldsMapper>(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Map Items", this));
  layout->addWidget(grid_, 1);
}

TItemMapDlg::~TItemMapDlg() = default;

TNToNItemMapOptions& TItemMapDlg::ItemMap() const {
  return dynamic_cast<TNToNItemMapOptions&>(wizard_.Session().ItemMapOptions());
}

TNItemSourceSetOptions& TItemMapDlg::SourceSet() const {
  return dynamic_cast<TNItemSourceSetOptions&>(wizard_.Session().SourceSetOptions());
}

TNItemDestSetOptions& TItemMapDlg::DestSet() const {
  return dynamic_cast<TNItemDestSetOptions&>(wizard_.Session().DestSetOptions());
}

const TTableCreator* TItemMapDlg::Creator() {
  if (!creatorTried_) {
    creatorTried_ = true;
    // Without a creator of the target's kind, names are matched as they stand.
    try {
      creator_ = NewTableCreator(wizard_.TargetFactory().GetConnection().ProviderName);
    } catch (const std::exception&) {
      creator_.reset();
    }
  }
  return creator_.get();
}

std::string TItemMapDlg::Match(const std::string& source) {
  return MatchDestItem(source, destTables_, SourceSet().Choice(), Creator());
}

QComboBox* TItemMapDlg::DestBox(int row) const { return qobject_cast<QComboBox*>(grid_->cellWidget(row, kDest)); }

QToolButton* TItemMapDlg::FieldsButton(int row) const {
  return qobject_cast<QToolButton*>(grid_->cellWidget(row, kFields));
}

QToolButton* TItemMapDlg::SourceButton(int row) const {
  QWidget* cell = grid_->cellWidget(row, kSource);
  return cell != nullptr ? cell->findChild<QToolButton*>("btnViewSource") : nullptr;
}

int TItemMapDlg::RowOf(const QWidget* cellWidget, int column) const {
  for (int row = 0; row < grid_->rowCount(); ++row) {
    if (grid_->cellWidget(row, column) == cellWidget) return row;
  }
  return -1;
}

void TItemMapDlg::SetPickList(QComboBox& box, const std::string& dest) const {
  box.clear();
  for (const auto& table : destTables_) box.addItem(Text(table));
  box.addItem(Text(std::string(kToBeCreated)));
  box.setCurrentIndex(dest.empty() ? -1 : box.findText(Text(dest)));
}

void TItemMapDlg::FillRows(const std::vector<TItemMapItem>& items) {
  TFillingScope filling(filling_);
  grid_->setRowCount(0);
  grid_->setRowCount(static_cast<int>(items.size()));
  for (int row = 0; row < grid_->rowCount(); ++row) {
    const TItemMapItem& item = items[static_cast<size_t>(row)];
    auto* include = new QTableWidgetItem;
    include->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    include->setCheckState(item.Include ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(row, kInclude, include);

    auto* source = new QTableWidgetItem;
    source->setData(Qt::UserRole, Text(item.SourceItem));
    grid_->setItem(row, kSource, source);
    auto* sourceCell = new QWidget;
    auto* sourceLabel = new QLabel(Text(item.SourceItem), sourceCell);
    auto* view = new QToolButton(sourceCell);
    view->setObjectName("btnViewSource");
    view->setText("...");
    view->setToolTip("View the source table's data");
    auto* sourceLayout = new QHBoxLayout(sourceCell);
    sourceLayout->setContentsMargins(4, 0, 2, 0);
    sourceLayout->addWidget(sourceLabel, 1);
    sourceLayout->addWidget(view);
    grid_->setCellWidget(row, kSource, sourceCell);
    connect(view, &QToolButton::clicked, this, [this, sourceCell] {
      const int at = RowOf(sourceCell, kSource);
      if (at >= 0) ViewSource(at);
    });

    auto* dest = new QComboBox;
    dest->setObjectName("cbbDestItem");
    SetPickList(*dest, item.DestItem);
    grid_->setCellWidget(row, kDest, dest);
    connect(dest, &QComboBox::textActivated, this, [this, dest] {
      const int at = RowOf(dest, kDest);
      if (at >= 0) DestChosen(at);
    });

    auto* fields = new QToolButton;
    fields->setObjectName("btnFields");
    fields->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    fields->setToolTip("Map Fields");
    grid_->setCellWidget(row, kFields, fields);
    connect(fields, &QToolButton::clicked, this, [this, fields] {
      const int at = RowOf(fields, kFields);
      if (at >= 0) ConfigFields(at);
    });
    grid_->setItem(row, kResult, new QTableWidgetItem);
    grid_->setItem(row, kRows, new QTableWidgetItem);
  }
}

std::vector<TItemMapItem> TItemMapDlg::Rows() const {
  std::vector<TItemMapItem> rows;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    TItemMapItem item;
    item.Include = grid_->item(row, kInclude)->checkState() == Qt::Checked;
    item.SourceItem = grid_->item(row, kSource)->data(Qt::UserRole).toString().toStdString();
    item.DestItem = DestBox(row)->currentText().toStdString();
    rows.push_back(std::move(item));
  }
  return rows;
}

std::string TItemMapDlg::FieldsMapOf(const std::string& source) const {
  return ItemMap().DestColumnOptions().FieldsMaps.Value(source);
}

void TItemMapDlg::Entered() {
  if (!listed_) ListTables();
}

void TItemMapDlg::ListTables() {
  auto lists = std::make_shared<TTableLists>();
  TDBObjectFactory& factory = wizard_.TargetFactory();
  TSchemaContainOptions& contain = DestSet().Contain();
  const std::string schema = contain.SchemaOptions.DestSchema;
  wizard_.Post(
      [lists, schema, &factory, &contain] {
        *lists = ReadTargetTableLists(factory.GetDictionary(), schema);
        contain.SchemaOptions.DestSchema = lists->Schema;
        contain.TableNames = lists->Tables;
      },
      [this, lists] { DestChanged(lists->Tables); });
}

void TItemMapDlg::DestChanged(const std::vector<std::string>& tables) {
  destTables_ = tables;
  listed_ = true;
  std::vector<TItemMapItem> rows = Rows();
  std::vector<std::string> sources;
  for (auto& row : rows) {
    row.DestItem = Match(row.SourceItem);
    sources.push_back(row.SourceItem);
  }
  FillRows(rows);
  MapFieldsByName(sources);
}

void TItemMapDlg::SourceChanged() {
  const std::vector<TItemMapItem> before = Rows();
  std::vector<TItemMapItem> rows;
  std::vector<std::string> added;
  for (const auto& source : SourceSet().Choice().Items()) {
    auto kept = std::find_if(before.begin(), before.end(), [&](const TItemMapItem& row) { return row.SourceItem == source; });
    if (kept != before.end()) {
      rows.push_back(*kept);
      continue;
    }
    rows.push_back({true, source, listed_ ? Match(source) : std::string()});
    added.push_back(source);
  }
  FillRows(rows);
  MapFieldsByName(added);
}

void TItemMapDlg::AfterConversion(const std::vector<TItemResult>& results) {
  // Each row still "To Be Created" takes the table its item went into, as the run named it: a
  // table the run created, or one that turned out to exist. A row whose item failed before its
  // table was there stays as it was.
  std::vector<TItemMapItem> rows = Rows();
  std::vector<std::string> settled;
  for (const TItemResult& result : results) {
    const bool created = result.Action.rfind("created", 0) == 0;
    if (result.DestName.empty() || (!created && result.Result == "Failed")) continue;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TItemMapItem& r) {
      return r.Include && r.SourceItem == result.Name && IsToBeCreated(r.DestItem);
    });
    if (row == rows.end()) continue;
    // A table the pick list has already (in any case, as the server compares names) is chosen
    // as listed.
    auto listed = std::find_if(destTables_.begin(), destTables_.end(),
                               [&](const std::string& table) { return SameText(table, result.DestName); });
    if (listed == destTables_.end()) {
      destTables_.push_back(result.DestName);
      DestSet().Contain().TableNames.push_back(result.DestName);
      listed = destTables_.end() - 1;
    }
    row->DestItem = *listed;
    settled.push_back(row->SourceItem);
  }
  if (settled.empty()) return;
  FillRows(rows);
  MapFieldsByName(settled);
}

void TItemMapDlg::DestChosen(int row) {
  const TItemMapItem item = Rows()[static_cast<size_t>(row)];
  if (IsToBeCreated(item.DestItem) || item.DestItem.empty()) {
    // A new table takes every source column: a map made for another table does not apply.
    TNameValueList& maps = ItemMap().DestColumnOptions().FieldsMaps;
    TNameValueList kept;
    for (const auto& [source, map] : maps.Entries()) {
      if (!SameText(source, item.SourceItem)) kept.Set(source, map);
    }
    maps = kept;
    emit Changed();
    return;
  }
  MapFieldsByName({item.SourceItem});
}

void TItemMapDlg::SelectPair(const std::string& source, const std::string& dest, std::function<void()> then,
                             std::function<void()> failed) {
  TNItemSourceSetOptions& set = SourceSet();
  TNItemDestSetOptions& destSet = DestSet();
  auto selected = std::make_shared<bool>(false);
  wizard_.Post(
      [&set, &destSet, source, dest, selected] {
        const int index = set.Choice().IndexOfItem(source);
        if (index < 0) throw std::runtime_error("The source table " + source + " is not among the chosen tables");
        set.SelectItem(index, false);
        destSet.SelectItem(dest);
        *selected = true;
      },
      [selected, then = std::move(then), failed = std::move(failed)] {
        if (*selected) {
          then();
        } else if (failed) {
          failed();
        }
      });
}

void TItemMapDlg::MapFieldsByName(const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    if (std::find(toMap_.begin(), toMap_.end(), source) == toMap_.end()) toMap_.push_back(source);
  }
  if (!mapping_) MapNextByName();
}

void TItemMapDlg::MapNextByName() {
  // One row at a time: the session has one current pair, which the next row's selection moves.
  while (!toMap_.empty()) {
    const std::string source = toMap_.front();
    toMap_.erase(toMap_.begin());
    const std::vector<TItemMapItem> rows = Rows();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TItemMapItem& r) { return r.SourceItem == source; });
    if (row == rows.end() || row->DestItem.empty() || IsToBeCreated(row->DestItem)) continue;
    mapping_ = true;
    SelectPair(
        source, row->DestItem,
        [this, source] {
          TFieldsMapper& mapper = *mapper_;
          mapper.SourceOptions = &SourceSet().ItemOptions();
          mapper.DestOptions = &DestSet().ItemOptions();
          mapper.FieldsMaps = nullptr;  // a fresh map by names
          mapper.Prepare(source);
          ItemMap().DestColumnOptions().FieldsMaps.Set(source, mapper.GetMapString());
          mapping_ = false;
          MapNextByName();
        },
        [this] {
          mapping_ = false;
          MapNextByName();
        });
    return;
  }
  emit Changed();
}

void TItemMapDlg::ConfigFields(int row) {
  const TItemMapItem item = Rows()[static_cast<size_t>(row)];
  grid_->selectRow(row);
  if (item.DestItem.empty()) {
    wizard_.ShowMessage("please config dest table #" + QString::number(row + 1));
    return;
  }
  if (IsToBeCreated(item.DestItem)) {
    wizard_.ShowMessage("You need choice a destination item before config fields.");
    return;
  }
  const std::string source = item.SourceItem;
  SelectPair(source, item.DestItem, [this, source] {
    TFieldsMapper& mapper = *mapper_;
    TNameValueList& maps = ItemMap().DestColumnOptions().FieldsMaps;
    mapper.SourceOptions = &SourceSet().ItemOptions();
    mapper.DestOptions = &DestSet().ItemOptions();
    mapper.FieldsMaps = &maps;
    if (mapper.Execute(source)) {
      maps.Set(source, mapper.GetMapString());
      emit Changed();
    }
  });
}

TViewDataForm* TItemMapDlg::ViewSource(int row) {
  const std::string source = Rows()[static_cast<size_t>(row)].SourceItem;
  TDBObjectFactory& factory = wizard_.SourceFactory();
  const std::string& schema = dynamic_cast<TSchemaChoiceOptions&>(SourceSet().Choice()).SchemaOptions.SourceSchema;
  auto* viewer = new TViewDataForm(factory.GetConnection(), this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle("View Data: " + Text(source));
  viewer->Open(Text(factory.GetDictionary().GetSelectAllSql(schema, source)));
  viewer->show();
  return viewer;
}

std::string TItemMapDlg::DestTableOfItem(int index) const {
  int seen = 0;
  for (const TItemMapItem& row : Rows()) {
    if (!row.Include || seen++ != index) continue;
    return IsToBeCreated(row.DestItem) ? CreatedTableName(SourceSet().Choice(), row.SourceItem) : row.DestItem;
  }
  return {};
}

void TItemMapDlg::LoadSessionOptions() {
  const TNToNItemMapOptions& map = ItemMap();
  destTables_ = DestSet().Contain().TableNames;
  listed_ = true;  // the session's load read the schema's tables
  std::vector<TItemMapItem> rows;
  std::vector<std::string> unmapped;
  for (const auto& source : SourceSet().Choice().Items()) {
    auto saved = std::find_if(map.Items.begin(), map.Items.end(),
                              [&](const TItemMapItem& item) { return item.SourceItem == source; });
    if (saved == map.Items.end()) {
      rows.push_back({false, source, std::string(kToBeCreated)});
      continue;
    }
    std::string dest = saved->DestItem;
    if (IsToBeCreated(dest)) {
      dest = Match(source);
    } else if (std::find(destTables_.begin(), destTables_.end(), dest) == destTables_.end()) {
      dest = std::string(kToBeCreated);
    }
    rows.push_back({saved->Include, source, dest});
    if (!IsToBeCreated(dest) && FieldsMapOf(source).empty()) unmapped.push_back(source);
  }
  FillRows(rows);
  // Rows with a table but no stored map get one by names.
  if (!unmapped.empty()) MapFieldsByName(unmapped);
}

void TItemMapDlg::SaveSessionOptions() {
  TNToNItemMapOptions& map = ItemMap();
  map.Items = Rows();
  // Maps of tables no longer chosen go.
  TNameValueList& maps = map.DestColumnOptions().FieldsMaps;
  TNameValueList kept;
  for (const auto& [source, fields] : maps.Entries()) {
    if (std::any_of(map.Items.begin(), map.Items.end(), [&](const TItemMapItem& item) { return item.SourceItem == source; })) {
      kept.Set(source, fields);
    }
  }
  maps = kept;
}

QString TItemMapDlg::Problem() const {
  int row = -1;
  return ProblemAt(row);
}

void TItemMapDlg::PointAtProblem() {
  int row = -1;
  ProblemAt(row);
  if (row >= 0) grid_->selectRow(row);
  grid_->setFocus();
}

QString TItemMapDlg::ProblemAt(int& row) const {
  const std::vector<TItemMapItem> rows = Rows();
  row = -1;
  bool any = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Include) continue;
    any = true;
    if (rows[i].DestItem.empty()) {
      row = static_cast<int>(i);
      return "please config dest table #" + QString::number(i + 1);
    }
  }
  if (!any) return "please select tables";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Include || IsToBeCreated(rows[i].DestItem)) continue;
    const std::string& source = rows[i].SourceItem;
    const std::string map = FieldsMapOf(source);
    const QString table = "please config table #" + QString::number(i + 1) + " " + Text(source);
    const auto [field, column] = IncompleteField(map);
    if (map.empty() || field > 0) row = static_cast<int>(i);
    if (map.empty()) return table + " fields";
    if (field > 0) return table + " field #" + QString::number(field) + " " + Text(column);
  }
  return {};
}

}  // namespace quarrow::ui
