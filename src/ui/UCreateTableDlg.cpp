#include "ui/UCreateTableDlg.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "platform/TextUtil.h"
#include "tables/UTableCreator.h"
#include "ui/UQtText.h"
#include "ui/USqlHighlighter.h"
#include "ui/USqlMessageForm.h"

namespace quarrow::ui {

namespace {

std::string Trimmed(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item == nullptr ? std::string() : item->text().trimmed().toStdString();
}

bool Checked(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item != nullptr && item->checkState() == Qt::Checked;
}

// The type a column was given when filled, kept with its row so that renaming it keeps it.
constexpr int kDetectedTypeRole = Qt::UserRole + 1;

QTableWidgetItem* CheckItem(bool on, bool editable) {
  auto* item = new QTableWidgetItem;
  item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                          : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return item;
}

bool SameName(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// A type is names, sizes and blanks: "decimal(18, 2)", "nvarchar(MAX)", "double precision".
bool IsTypeName(const std::string& type) {
  for (const char c : type) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == ' ' || c == '(' || c == ')' || c == ',';
    if (!allowed) return false;
  }
  return true;
}

// A list to choose from, typed into as well when `editable`.
class TListDelegate : public QStyledItemDelegate {
 public:
  TListDelegate(QStringList items, bool editable, QObject* parent)
      : QStyledItemDelegate(parent), items_(std::move(items)), editable_(editable) {}
  void SetItems(QStringList items) { items_ = std::move(items); }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->setEditable(editable_);
    box->addItems(items_);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
  }

 private:
  QStringList items_;
  bool editable_;
};

QTableWidget* NewGrid(const QStringList& captions, QWidget* parent) {
  auto* grid = new QTableWidget(0, static_cast<int>(captions.size()), parent);
  grid->setHorizontalHeaderLabels(captions);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->setDefaultSectionSize(24);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

QToolButton* EditButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(hint);
  button->setFixedWidth(28);
  return button;
}

}  // namespace

std::string UniqueColumnName(std::string name, const std::vector<std::string>& placed, int maxLength) {
  const auto taken = [&](const std::string& candidate) {
    for (const std::string& other : placed) {
      if (SameName(other, candidate)) return true;
    }
    return false;
  };
  const size_t keep = static_cast<size_t>(std::max(1, maxLength - 4));
  while (taken(name)) {
    int counter = 1;
    if (name.size() > keep) {
      const std::string rest = name.substr(keep);
      if (rest.size() > 1 && rest[0] == '_') {
        const long long carried = StrToInt64Def(rest.substr(1), -1);
        if (carried >= 0 && carried < 998) counter = static_cast<int>(carried) + 1;
      }
    }
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%03d", counter);
    name = name.substr(0, keep) + suffix;
  }
  return name;
}

TCreateTableDlg::TCreateTableDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TCreateTableDlg");
  setWindowTitle("Create Table");
  schemaLabel_ = new QLabel("Schema", this);
  schema_ = new QComboBox(this);
  schema_->setObjectName("cbbSchema");
  schema_->setMinimumWidth(140);
  tableName_ = new QLineEdit(this);
  tableName_->setObjectName("edtTableName");
  fieldType_ = new QComboBox(this);
  fieldType_->setObjectName("cbbFieldType");
  fieldType_->addItem("Auto Detect");
  fieldType_->setMinimumWidth(200);

  pages_ = new QTabWidget(this);
  columns_ = NewGrid({"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"}, pages_);
  columns_->setObjectName("grdColumns");
  columns_->setItemDelegateForColumn(kType, new TListDelegate({}, true, columns_));
  columns_->setColumnWidth(kName, 150);
  columns_->setColumnWidth(kType, 130);
  columns_->setColumnWidth(kDefault, 90);
  for (const int c : {static_cast<int>(kNotNull), static_cast<int>(kPrimaryKey)}) columns_->setColumnWidth(c, 90);
  indexes_ = NewGrid({"Index Name", "Columns", "Index Type"}, pages_);
  indexes_->setObjectName("grdIndexes");
  indexes_->setItemDelegateForColumn(kIndexType, new TListDelegate({"UNIQUE", "NON_UNIQUE"}, false, indexes_));
  indexes_->setColumnWidth(kIndexName, 180);
  indexes_->setColumnWidth(kIndexColumns, 220);
  for (QTableWidget* grid : {columns_, indexes_}) {
    auto* page = new QWidget(pages_);
    auto* insert = EditButton("+", "Insert Column", page);
    auto* remove = EditButton("-", "Delete Column", page);
    editButtons_ << insert << remove;
    auto* side = new QVBoxLayout;
    side->addWidget(insert);
    side->addWidget(remove);
    side->addStretch(1);
    auto* row = new QHBoxLayout(page);
    row->addWidget(grid, 1);
    row->addLayout(side);
    pages_->addTab(page, grid == columns_ ? "Columns" : "Indexes");
    connect(insert, &QToolButton::clicked, this, [this, grid] {
      pages_->setCurrentIndex(grid == columns_ ? 0 : 1);
      InsertRow();
    });
    connect(remove, &QToolButton::clicked, this, [this, grid] {
      pages_->setCurrentIndex(grid == columns_ ? 0 : 1);
      DeleteRow();
    });
  }
  sql_ = new QPlainTextEdit(this);
  sql_->setObjectName("edtSql");
  sql_->setReadOnly(true);
  sql_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sql_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  new TSqlHighlighter(sql_->document());
  panels_ = new QStackedWidget(this);
  panels_->addWidget(pages_);
  panels_->addWidget(sql_);

  view_ = new QToolButton(this);
  view_->setObjectName("btnView");
  view_->setText("View Form");
  view_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* viewMenu = new QMenu(view_);
  connect(viewMenu->addAction("View SQL"), &QAction::triggered, this, &TCreateTableDlg::ShowSql);
  connect(viewMenu->addAction("View Form"), &QAction::triggered, this, &TCreateTableDlg::ShowForm);
  view_->setMenu(viewMenu);
  connect(view_, &QToolButton::clicked, this, [this] {
    if (panels_->currentWidget() == sql_) {
      ShowForm();
    } else {
      ShowSql();
    }
  });
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("btnOK");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("btnCancel");
  connect(ok_, &QPushButton::clicked, this, &TCreateTableDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QGridLayout;
  top->addWidget(schemaLabel_, 0, 0);
  top->addWidget(schema_, 0, 1);
  top->addWidget(new QLabel("Table Name", this), 0, 2);
  top->addWidget(tableName_, 0, 3);
  top->addWidget(new QLabel("Field Type ", this), 1, 0);
  top->addWidget(fieldType_, 1, 1);
  top->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(view_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(panels_, 1);
  layout->addLayout(buttons);

  connect(fieldType_, &QComboBox::currentIndexChanged, this, &TCreateTableDlg::FieldTypeChosen);
  connect(columns_, &QTableWidget::cellChanged, this, &TCreateTableDlg::ColumnChanged);
  resize(800, 460);
}

TCreateTableDlg::~TCreateTableDlg() = default;

void TCreateTableDlg::SetViewOnly(bool viewOnly) {
  viewOnly_ = viewOnly;
  for (QWidget* button : editButtons_) button->setVisible(!viewOnly);
  cancel_->setVisible(!viewOnly);
  const auto triggers = viewOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers;
  columns_->setEditTriggers(triggers);
  indexes_->setEditTriggers(triggers);
  tableName_->setReadOnly(viewOnly);
  schema_->setEnabled(!viewOnly);
  fieldType_->setEnabled(!viewOnly);
}

void TCreateTableDlg::SetCreator(std::unique_ptr<TTableCreator> creator) {
  creator_ = std::move(creator);
  QStringList types;
  for (const std::string& type : creator_->TypeNames) types << Text(type);
  static_cast<TListDelegate*>(columns_->itemDelegateForColumn(kType))->SetItems(types);
  columns_->setColumnHidden(kAutoIncrement, !creator_->SupportsAutoIncrement());
  columns_->setColumnHidden(kDefault, !creator_->SupportsDefault());
  columns_->setColumnHidden(kNotNull, !creator_->SupportsNotNull());
  pages_->setTabVisible(1, creator_->SupportsIndexes());
  const QSignalBlocker quiet(fieldType_);
  fieldType_->clear();
  fieldType_->addItem("Auto Detect");
  for (const std::string& mode : creator_->TypeModes) fieldType_->addItem(Text(mode));
}

void TCreateTableDlg::SetSchemas(const std::vector<std::string>& names, const std::string& selected,
                                 bool supportsSchema) {
  schemaLabel_->setVisible(supportsSchema);
  schema_->setVisible(supportsSchema);
  schema_->clear();
  for (const std::string& name : names) schema_->addItem(Text(name));
  SetSchema(selected);
}

void TCreateTableDlg::SetSchema(const std::string& schema) {
  const int at = schema_->findText(Text(schema));
  if (at >= 0) schema_->setCurrentIndex(at);
}

void TCreateTableDlg::SetTableName(const std::string& name) {
  tableName_->setText(Text(creator_ ? creator_->CleanTableName(name) : name));
}

std::string TCreateTableDlg::TableName() const { return tableName_->text().trimmed().toStdString(); }

void TCreateTableDlg::ClearGrids() {
  columns_->setRowCount(0);
  indexes_->setRowCount(0);
}

std::string TCreateTableDlg::PlaceColumnName(const std::string& name, std::vector<std::string>& placed) const {
  const std::string cleaned = creator_ ? creator_->CleanFieldName(name) : name;
  std::string unique = UniqueColumnName(cleaned, placed, creator_ ? creator_->GetMaxFieldNameLength() : 255);
  placed.push_back(unique);
  return unique;
}

void TCreateTableDlg::AddColumnRow(const std::string& name, const std::string& type, const std::string& defaultValue,
                                   bool notNull, bool primaryKey, bool autoIncrement) {
  const QSignalBlocker quiet(columns_);
  const int row = columns_->rowCount();
  columns_->insertRow(row);
  columns_->setItem(row, kName, new QTableWidgetItem(Text(name)));
  auto* typeItem = new QTableWidgetItem(Text(type));
  typeItem->setData(kDetectedTypeRole, Text(type));
  columns_->setItem(row, kType, typeItem);
  columns_->setItem(row, kDefault, new QTableWidgetItem(Text(defaultValue)));
  columns_->setItem(row, kNotNull, CheckItem(notNull, !viewOnly_));
  columns_->setItem(row, kPrimaryKey, CheckItem(primaryKey, !viewOnly_));
  columns_->setItem(row, kAutoIncrement, CheckItem(autoIncrement, !viewOnly_));
}

void TCreateTableDlg::AddIndexRow(const std::string& name, const std::string& columns, const std::string& kind) {
  const int row = indexes_->rowCount();
  indexes_->insertRow(row);
  indexes_->setItem(row, kIndexName, new QTableWidgetItem(Text(name)));
  indexes_->setItem(row, kIndexColumns, new QTableWidgetItem(Text(columns)));
  indexes_->setItem(row, kIndexType, new QTableWidgetItem(kind == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"));
}

void TCreateTableDlg::FillFromSourceFields(const TNameValueList& fields) {
  ClearGrids();
  std::vector<std::string> placed;
  for (const auto& [source, sourceType] : fields.Entries()) {
    const std::string name = PlaceColumnName(source, placed);
    const std::string type = sourceType.empty() && creator_ ? creator_->DefaultType : sourceType;
    AddColumnRow(name, type, "", false, false, false);
  }
  const QSignalBlocker quiet(fieldType_);
  fieldType_->setCurrentIndex(0);
}

void TCreateTableDlg::FillFromTableInfo(const TTableInfo& info) {
  ClearGrids();
  std::vector<std::string> placed;
  for (const std::string& source : info.FieldNames) {
    const std::string name = PlaceColumnName(source, placed);
    std::string type = info.FieldTypes.Value(source);
    if (type.empty() && creator_) type = creator_->DefaultType;
    AddColumnRow(name, type, info.Defaults.Value(source), TextToBool(info.NotNull.Value(source)),
                 TextToBool(info.PrimaryKeys.Value(source)), TextToBool(info.Identities.Value(source)));
  }
  for (const auto& [index, columns] : info.IndexColumns.Entries()) {
    AddIndexRow(index, columns, info.IndexKinds.Value(index));
  }
  const QSignalBlocker quiet(fieldType_);
  fieldType_->setCurrentIndex(0);
}

void TCreateTableDlg::FieldTypeChosen() {
  const bool autoDetect = fieldType_->currentIndex() <= 0;
  const QString fixed = fieldType_->currentText();
  for (int row = 0; row < columns_->rowCount(); ++row) {
    QTableWidgetItem* type = columns_->item(row, kType);
    if (type == nullptr) continue;
    if (!autoDetect) {
      type->setText(fixed);
      continue;
    }
    const QVariant own = type->data(kDetectedTypeRole);
    if (own.isValid()) type->setText(own.toString());
  }
}

void TCreateTableDlg::ColumnChanged(int row, int column) {
  // A nullable column can be neither the key nor the counter.
  if (column != kNotNull || Checked(columns_, row, kNotNull)) return;
  for (const int other : {static_cast<int>(kPrimaryKey), static_cast<int>(kAutoIncrement)}) {
    if (QTableWidgetItem* item = columns_->item(row, other)) item->setCheckState(Qt::Unchecked);
  }
}

void TCreateTableDlg::InsertRow() {
  const bool onColumns = pages_->currentIndex() == 0;
  QTableWidget* grid = onColumns ? columns_ : indexes_;
  int at = 0;
  if (grid->rowCount() > 0) {
    const int current = grid->currentRow();
    at = (current < 0 || current >= grid->rowCount() ? grid->rowCount() - 1 : current) + 1;
  }
  if (onColumns) {
    const QSignalBlocker quiet(columns_);
    columns_->insertRow(at);
    for (const int c : {static_cast<int>(kName), static_cast<int>(kType), static_cast<int>(kDefault)}) {
      columns_->setItem(at, c, new QTableWidgetItem);
    }
    for (const int c : {static_cast<int>(kNotNull), static_cast<int>(kPrimaryKey), static_cast<int>(kAutoIncrement)}) {
      columns_->setItem(at, c, CheckItem(false, true));
    }
  } else {
    indexes_->insertRow(at);
    indexes_->setItem(at, kIndexName, new QTableWidgetItem);
    indexes_->setItem(at, kIndexColumns, new QTableWidgetItem);
    indexes_->setItem(at, kIndexType, new QTableWidgetItem("NON_UNIQUE"));
  }
  grid->setCurrentCell(at, 0);
}

void TCreateTableDlg::DeleteRow() {
  const bool onColumns = pages_->currentIndex() == 0;
  QTableWidget* grid = onColumns ? columns_ : indexes_;
  if (grid->rowCount() == 0) return;
  const int current = grid->currentRow();
  if (current < 0 || current >= grid->rowCount() || grid->selectedItems().isEmpty()) {
    ShowMessage(onColumns ? "Please select the COLUMN you want to delete." : "Please select the INDEX you want to delete.");
    return;
  }
  grid->removeRow(current);
}

QString TCreateTableDlg::Fail(QTableWidget* grid, int row, int column, const QString& text) {
  if (grid != nullptr) {
    pages_->setCurrentIndex(grid == columns_ ? 0 : 1);
    grid->setCurrentCell(row, column);
  }
  return text;
}

QString TCreateTableDlg::Validate() {
  const std::string table = TableName();
  if (table.empty()) {
    tableName_->setFocus();
    return "Please input Table Name";
  }
  if (const std::string problem = creator_->ValidateTableName(table); !problem.empty()) {
    tableName_->setFocus();
    return Text(problem);
  }
  if (columns_->rowCount() == 0) return Fail(columns_, -1, 0, "No Field, Please add");
  const std::vector<std::string>& noKeyTypes = creator_->NoKeyTypes;
  for (int row = 0; row < columns_->rowCount(); ++row) {
    const QString n = QString::number(row + 1);
    const std::string name = Trimmed(columns_, row, kName);
    const std::string type = Trimmed(columns_, row, kType);
    if (name.empty()) return Fail(columns_, row, kName, "Please input Field Name, Row: " + n);
    if (const std::string problem = creator_->ValidateFieldName(name); !problem.empty()) {
      return Fail(columns_, row, kName, Text(problem) + " Row: " + n);
    }
    if (type.empty()) return Fail(columns_, row, kType, "Please select Data Type, Row: " + n);
    // The type goes into the statement as it stands: only a type's words and sizes pass.
    if (!IsTypeName(type)) return Fail(columns_, row, kType, "Invalid Data Type " + Text(type) + ", Row: " + n);
    if (Checked(columns_, row, kPrimaryKey)) {
      for (const std::string& noKey : noKeyTypes) {
        if (SameName(noKey, type)) return Fail(columns_, row, kType, "can not set primary key to data type " + Text(type));
      }
    }
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trimmed(columns_, earlier, kName) == name) {
        return Fail(columns_, row, kName,
                    "Duplicate column name \"" + Text(name) + "\" at row " + QString::number(earlier + 1) + " and row " + n);
      }
    }
  }
  for (int row = 0; row < indexes_->rowCount(); ++row) {
    const QString n = QString::number(row + 1);
    const std::string name = Trimmed(indexes_, row, kIndexName);
    if (name.empty()) return Fail(indexes_, row, kIndexName, "Please input Index Name, Row: " + n);
    if (const std::string problem = creator_->ValidateIndexName(name); !problem.empty()) {
      return Fail(indexes_, row, kIndexName, Text(problem) + " Row: " + n);
    }
    if (Trimmed(indexes_, row, kIndexColumns).empty()) {
      return Fail(indexes_, row, kIndexColumns, "Please input Columns, Row: " + n);
    }
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trimmed(indexes_, earlier, kIndexName) == name) {
        return Fail(indexes_, row, kIndexName,
                    "Duplicate index name \"" + Text(name) + "\" at row " + QString::number(earlier + 1) + " and row " + n);
      }
    }
  }
  return {};
}

TTableInfo TCreateTableDlg::BuildTableInfo() const {
  TTableInfo info;
  info.SchemaName = schema_->currentText().toStdString();
  info.TableName = TableName();
  const auto flag = [](bool on) { return on ? "-1" : "0"; };
  for (int row = 0; row < columns_->rowCount(); ++row) {
    const std::string name = Trimmed(columns_, row, kName);
    info.FieldNames.push_back(name);
    info.FieldTypes.Set(name, Trimmed(columns_, row, kType));
    info.NotNull.Set(name, flag(Checked(columns_, row, kNotNull)));
    info.PrimaryKeys.Set(name, flag(Checked(columns_, row, kPrimaryKey)));
    info.Identities.Set(name, flag(Checked(columns_, row, kAutoIncrement)));
    info.Defaults.Set(name, Trimmed(columns_, row, kDefault));
  }
  for (int row = 0; row < indexes_->rowCount(); ++row) {
    const std::string name = Trimmed(indexes_, row, kIndexName);
    info.IndexColumns.Set(name, Trimmed(indexes_, row, kIndexColumns));
    info.IndexKinds.Set(name, Trimmed(indexes_, row, kIndexType) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
  }
  return info;
}

std::string TCreateTableDlg::BuildSql() const {
  if (!creator_) return {};
  TTableInfo info = BuildTableInfo();
  try {
    creator_->SetTableInfo(&info);
    creator_->BuildSql();
    creator_->SetTableInfo(nullptr);
    return creator_->GetSql();
  } catch (const std::exception& error) {
    creator_->SetTableInfo(nullptr);
    return std::string("-- ") + error.what();
  }
}

void TCreateTableDlg::ShowSql() {
  sql_->setPlainText(Text(BuildSql()));
  panels_->setCurrentWidget(sql_);
  view_->setText("View SQL");
}

void TCreateTableDlg::ShowForm() {
  panels_->setCurrentWidget(pages_);
  view_->setText("View Form");
}

void TCreateTableDlg::ShowMessage(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
    return;
  }
  QMessageBox::warning(this, "Create Table", text);
}

void TCreateTableDlg::accept() {
  if (viewOnly_) {
    QDialog::accept();
    return;
  }
  if (creating_ || !creator_ || !createJob_) return;
  const QString problem = Validate();
  if (!problem.isEmpty()) {
    ShowMessage(problem);
    return;
  }
  creating_ = true;
  ok_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  createJob_(BuildTableInfo(), [this](const std::string& sql, const std::string& error) { CreateEndedWith(sql, error); });
}

void TCreateTableDlg::CreateEndedWith(const std::string& sql, const std::string& error) {
  creating_ = false;
  ok_->setEnabled(true);
  unsetCursor();
  created_ = error.empty();
  if (created_) createdName_ = TableName();
  // The message outlives the dialog, which closes once the table is there.
  if (messageForm_ == nullptr) {
    messageForm_ = new TSqlMessageForm(parentWidget() != nullptr ? parentWidget() : this);
    messageForm_->setAttribute(Qt::WA_DeleteOnClose);
    connect(messageForm_, &QObject::destroyed, this, [this] { messageForm_ = nullptr; });
  }
  const QString message = created_ ? QString("Table created.") : "Table create failed.\n" + Text(error);
  messageForm_->ShowMessage(message, Text(sql), false);
  messageForm_->show();
  emit CreateEnded(created_);
  if (created_) QDialog::accept();
}

}  // namespace quarrow::ui
