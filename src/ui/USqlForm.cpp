#include "ui/USqlForm.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UDefinedValuesParser.h"
#include "db/UniConnection.h"
#include "platform/MruList.h"
#include "ui/UResultModel.h"
#include "ui/USqlHighlighter.h"
#include "ui/UTextViewerForm.h"

namespace quarrow::ui {

namespace {
constexpr int kMaxColumnWidth = 200;
constexpr int kResultPane = 0;
constexpr int kMessagePane = 1;

// The result grid; a cell still being edited when Post is chosen belongs to the post.
class TResultGrid : public QTableView {
 public:
  using QTableView::QTableView;
  void CommitEdit() {
    // Moving the current cell commits and closes its editor; moving it onto itself does only that.
    if (state() == EditingState) currentChanged(currentIndex(), currentIndex());
  }
};
}  // namespace

QString SecondsText(double seconds) { return QLocale().toString(seconds, 'g', QLocale::FloatingPointShortest); }

TSqlForm::TSqlForm(const TUniConnection& settings, QWidget* parent) : QWidget(parent) {
  MacroValue = [this](const QString& name) {
    return QInputDialog::getText(this, "Set Value", "Enter value for \"" + name + "\"");
  };
  model_ = new TResultModel(settings, this);
  BuildActions();

  auto* tools = new QToolBar(this);
  tools->setOrientation(Qt::Vertical);
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools->addActions({actOpen_, actSave_, actClear_});
  tools->addSeparator();
  tools->addActions({actRunSql_, actPause_});
  tools->addSeparator();
  tools->addAction(actWordWrap_);

  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName("SqlEditor");
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  editor_->setFont(mono);
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  highlighter_ = new TSqlHighlighter(editor_->document());

  grid_ = new TResultGrid(this);
  grid_->setModel(model_);
  // The model answers which cells may change (a table's rows with its key); the others stay put.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // One line per row: a value with blanks would otherwise wrap out of sight behind an ellipsis.
  grid_->setWordWrap(false);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* font = new QAction("Font", grid_);
  connect(font, &QAction::triggered, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, grid_->font(), this);
    if (ok) grid_->setFont(chosen);
  });
  grid_->addAction(font);
  grid_->addAction(actCopyGrid_);
  grid_->addAction(actPasteGrid_);
  connect(grid_, &QTableView::clicked, this, &TSqlForm::ShowLongValue);

  messages_ = new QPlainTextEdit(this);
  messages_->setObjectName("SqlMessages");
  messages_->setReadOnly(true);

  auto* result = new QWidget(this);
  auto* resultLayout = new QVBoxLayout(result);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  resultLayout->setSpacing(0);
  resultLayout->addWidget(BuildNavigator());
  resultLayout->addWidget(grid_, 1);

  panes_ = new QTabWidget(this);
  panes_->addTab(result, "Result");
  panes_->addTab(messages_, "Messages");

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(editor_);
  split->addWidget(panes_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);

  status_ = new QLabel(this);
  status_->setObjectName("SqlStatus");
  status_->setFrameShape(QFrame::StyledPanel);
  status_->setFrameShadow(QFrame::Sunken);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(tools);
  body->addWidget(split, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(body, 1);
  layout->addWidget(status_);

  connect(model_, &TResultModel::Message, this, &TSqlForm::AddMessage);
  connect(model_, &TResultModel::EditsChanged, this, &TSqlForm::UpdateNavigator);
  connect(model_, &TResultModel::Posted, this, [this](int, int refused) {
    // A refused update's message is in the messages pane; the grid keeps the rows written.
    if (refused == 0) panes_->setCurrentIndex(kResultPane);
  });
  connect(model_, &TResultModel::Finished, this, &TSqlForm::RunFinished);
  connect(model_, &TResultModel::Progress, this, [this](qint64 total) {
    QTextCursor first(messages_->document()->firstBlock());
    if (!first.block().text().startsWith("Executing...")) return;
    first.select(QTextCursor::BlockUnderCursor);
    first.insertText(QString("Executing... %1 Affected").arg(total));
  });
  connect(model_, &TResultModel::ResultStarted, this, [this] {
    panes_->setCurrentIndex(kResultPane);
    if (columnsSized_) return;
    columnsSized_ = true;
    grid_->resizeColumnsToContents();
    for (int c = 0; c < model_->columnCount(); ++c) {
      if (grid_->columnWidth(c) > kMaxColumnWidth) grid_->setColumnWidth(c, kMaxColumnWidth);
    }
  });
  connect(model_, &TResultModel::RowsFetched, this, [this] {
    UpdateActions();
    // A result the database would not count tells its size once the grid has read it all.
    const TRunSummary& summary = model_->Summary();
    if (!model_->Running() && summary.HasRows && summary.RecordCount < 0 && model_->AtEnd()) {
      status_->setText(QString("%1 record(s)  %2 second(s)").arg(model_->FetchedRows()).arg(SecondsText(summary.Seconds)));
    }
  });
  UpdateActions();
}

TSqlForm::~TSqlForm() = default;

void TSqlForm::BuildActions() {
  QStyle* s = style();
  actOpen_ = new QAction(s->standardIcon(QStyle::SP_DialogOpenButton), "Open Sql File", this);
  actOpen_->setShortcut(QKeySequence::Open);
  actSave_ = new QAction(s->standardIcon(QStyle::SP_DialogSaveButton), "Save Sql", this);
  actSave_->setShortcut(QKeySequence::Save);
  actClear_ = new QAction(s->standardIcon(QStyle::SP_DialogResetButton), "Clear", this);
  actClear_->setToolTip("Clear Text");
  actRunSql_ = new QAction(s->standardIcon(QStyle::SP_MediaPlay), "Run", this);
  actRunSql_->setToolTip("Execute");
  actRunSql_->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  actPause_ = new QAction(s->standardIcon(QStyle::SP_MediaStop), "Stop Execute", this);
  actPause_->setToolTip("Stop Fetch");
  actPause_->setShortcut(QKeySequence(Qt::Key_Escape));
  actWordWrap_ = new QAction(s->standardIcon(QStyle::SP_ArrowDown), "Word Wrap", this);
  actWordWrap_->setCheckable(true);
  actCopyGrid_ = new QAction("Copy", this);
  actCopyGrid_->setToolTip("Copy From Grid");
  actPasteGrid_ = new QAction("Paste", this);
  actPasteGrid_->setToolTip("Paste To Grid");
  actPasteGrid_->setShortcut(QKeySequence::Paste);
  actPasteGrid_->setShortcutContext(Qt::WidgetShortcut);
  connect(actPasteGrid_, &QAction::triggered, this, &TSqlForm::PasteToGrid);
  for (QAction* a : {actOpen_, actSave_, actClear_, actRunSql_, actPause_, actWordWrap_}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
  }
  actCopyGrid_->setShortcutContext(Qt::WidgetShortcut);

  connect(actOpen_, &QAction::triggered, this, &TSqlForm::OpenSqlFile);
  connect(actSave_, &QAction::triggered, this, &TSqlForm::SaveSql);
  connect(actClear_, &QAction::triggered, this, [this] { editor_->clear(); });
  connect(actRunSql_, &QAction::triggered, this, &TSqlForm::RunSql);
  connect(actPause_, &QAction::triggered, this, &TSqlForm::StopSql);
  connect(actWordWrap_, &QAction::toggled, this, [this](bool on) {
    editor_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  connect(actCopyGrid_, &QAction::triggered, this, [this] {
    const QString text = GridText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
  });
}

void TSqlForm::SetSql(const QString& text) { editor_->setPlainText(text); }

void TSqlForm::LoadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error("Cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  SetSql(QString::fromUtf8(file.readAll()));
  MruList(kSqlFileListKey).Add(path.toStdString());
}

void TSqlForm::SaveFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
      file.write(editor_->toPlainText().toUtf8()) < 0 || !file.flush()) {
    throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  MruList(kSqlFileListKey).Add(path.toStdString());
}

void TSqlForm::OpenSqlFile() {
  const QString path = QFileDialog::getOpenFileName(this, "Open Sql File", {}, "Sql file (*.sql)");
  if (path.isEmpty()) return;
  try {
    LoadFile(path);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "Open Sql File", QString::fromStdString(e.what()));
  }
}

void TSqlForm::SaveSql() {
  if (editor_->toPlainText().isEmpty()) return;
  QFileDialog dialog(this, "Save Sql", {}, "Sql file (*.sql)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("sql");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  try {
    SaveFile(path);
    status_->setText("Sql File \"" + path + "\" Saved");
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "Save Sql", QString::fromStdString(e.what()));
  }
}

void TSqlForm::RunSql() {
  const QTextCursor selection = editor_->textCursor();
  QString script = selection.selectedText();
  // A selection separates its lines with the paragraph separator.
  script.replace(QChar::ParagraphSeparator, '\n');
  // The editor's line the script starts on, so that an error's line is the editor's.
  int firstLine = editor_->document()->findBlock(selection.selectionStart()).blockNumber() + 1;
  if (script.trimmed().isEmpty()) {
    script = editor_->toPlainText();
    firstLine = 1;
  }
  if (script.trimmed().isEmpty()) return;
  TLog::Global().Info(script.toStdString());
  std::string text = script.toStdString();
  TDefinedValuesParser defined;
  defined.Collect(text);
  text = WithoutDefineLines(defined.Substitute(text));
  for (const std::string& name : FindMacros(text)) {
    text = ReplaceMacro(text, name, MacroValue(QString::fromStdString(name)).toStdString());
  }
  script = QString::fromStdString(text);
  status_->clear();
  messages_->clear();
  AddMessage("Executing...", false);
  panes_->setCurrentIndex(kMessagePane);
  columnsSized_ = false;
  model_->Run(script, true, firstLine);
  UpdateActions();
}

void TSqlForm::StopSql() { model_->Stop(); }

bool TSqlForm::Running() const { return model_->Running(); }

QString TSqlForm::StatusText() const { return status_->text(); }

void TSqlForm::AddMessage(const QString& text, bool isError) {
  const QString html = text.toHtmlEscaped().replace('\n', "<br>");
  messages_->appendHtml(isError ? "<span style=\"color:#c00000\">" + html + "</span>"
                                : "<span style=\"color:#000000\">" + html + "</span>");
  if (isError) panes_->setCurrentIndex(kMessagePane);
}

void TSqlForm::RunFinished(const TRunSummary& summary) {
  // The "Executing..." line goes once the run has ended.
  QTextCursor first(messages_->document()->firstBlock());
  first.select(QTextCursor::BlockUnderCursor);
  if (first.selectedText().startsWith("Executing...")) {
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    first.removeSelectedText();
  }
  const QString seconds = SecondsText(summary.Seconds);
  if (summary.Stopped) AddMessage("Stopped", true);
  if (summary.HasRows) {
    panes_->setCurrentIndex(kResultPane);
    const qint64 records = summary.RecordCount >= 0 ? summary.RecordCount : model_->AtEnd() ? model_->FetchedRows() : -1;
    status_->setText(records >= 0 ? QString("%1 record(s)  %2 second(s)").arg(records).arg(seconds)
                                  : QString("%1 second(s)").arg(seconds));
  } else {
    if (!summary.Failed && !summary.Stopped) {
      AddMessage(QString("%1 Affected").arg(summary.TotalAffected), false);
      AddMessage(seconds + " seconds. ", false);
    }
    panes_->setCurrentIndex(kMessagePane);
  }
  UpdateActions();
}

void TSqlForm::UpdateActions() {
  const bool busy = model_->Running() || model_->Fetching();
  actPause_->setEnabled(busy);
  actRunSql_->setEnabled(!model_->Running());
  UpdateNavigator();
}

QWidget* TSqlForm::BuildNavigator() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("RecordNavigator");
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  QStyle* s = style();
  struct TMove {
    QStyle::StandardPixmap icon;
    const char* caption;
    int (*target)(int current, int rows);
  };
  const TMove moves[] = {
      {QStyle::SP_MediaSkipBackward, "First", [](int, int) { return 0; }},
      {QStyle::SP_MediaSeekBackward, "Prior", [](int current, int) { return std::max(0, current - 1); }},
      {QStyle::SP_MediaSeekForward, "Next", [](int current, int rows) { return std::min(rows - 1, current + 1); }},
      {QStyle::SP_MediaSkipForward, "Last", [](int, int rows) { return rows - 1; }},
  };
  for (const TMove& move : moves) {
    QAction* action = bar->addAction(s->standardIcon(move.icon), move.caption);
    auto target = move.target;
    connect(action, &QAction::triggered, this, [this, target] {
      const int rows = model_->rowCount();
      if (rows == 0) return;
      const QModelIndex current = grid_->currentIndex();
      const int row = target(current.isValid() ? current.row() : -1, rows);
      grid_->setCurrentIndex(model_->index(row, current.isValid() ? current.column() : 0));
    });
    moveActions_ << action;
  }
  bar->addSeparator();
  actPost_ = bar->addAction(s->standardIcon(QStyle::SP_DialogApplyButton), "Post");
  actPost_->setToolTip("Post Edit");
  actCancelEdit_ = bar->addAction(s->standardIcon(QStyle::SP_DialogCancelButton), "Cancel");
  actCancelEdit_->setToolTip("Cancel Edit");
  connect(actPost_, &QAction::triggered, this, &TSqlForm::PostEdits);
  connect(actCancelEdit_, &QAction::triggered, model_, &TResultModel::CancelUpdates);
  bar->addSeparator();
  navigatorText_ = new QLabel(bar);
  navigatorText_->setObjectName("NavigatorText");
  navigatorText_->setContentsMargins(6, 0, 6, 0);
  bar->addWidget(navigatorText_);
  return bar;
}

QString TSqlForm::NavigatorText() const { return navigatorText_->text(); }

void TSqlForm::UpdateNavigator() {
  const bool rows = model_->rowCount() > 0;
  for (QAction* move : moveActions_) move->setEnabled(rows);
  const int pending = model_->PendingRows();
  const bool editable = model_->Editable() && !model_->Running() && !model_->Posting();
  actPost_->setEnabled(editable && pending > 0);
  actCancelEdit_->setEnabled(editable && pending > 0);
  actPasteGrid_->setEnabled(editable);
  QString text = model_->ReadOnlyReason();
  if (model_->Posting()) {
    text = "Posting...";
  } else if (pending > 0) {
    text = QString("%1 row(s) changed, not posted").arg(pending);
  }
  navigatorText_->setText(text);
}

bool TSqlForm::PasteToGrid() {
  const QModelIndex current = grid_->currentIndex();
  if (!current.isValid() || !(model_->flags(current) & Qt::ItemIsEditable)) return false;
  return model_->setData(current, QGuiApplication::clipboard()->text(), Qt::EditRole);
}

void TSqlForm::PostEdits() {
  static_cast<TResultGrid*>(grid_)->CommitEdit();
  model_->Post();
}

TTextViewerForm* TSqlForm::TextViewer() {
  if (textViewer_ == nullptr) textViewer_ = new TTextViewerForm(this);
  return textViewer_;
}

bool TSqlForm::ShowLongValue(const QModelIndex& index) {
  if (!index.isValid()) return false;
  if (!model_->IsLongValue(index.row(), index.column())) return false;
  TextViewer()->ShowText(model_->PlainText(index.row(), index.column()));
  return true;
}

QString TSqlForm::GridText() const {
  const QItemSelectionModel* selection = grid_->selectionModel();
  const int rows = model_->rowCount();
  const int columns = model_->columnCount();
  if (selection == nullptr || rows == 0 || !selection->hasSelection()) return {};
  auto value = [this](int r, int c) { return model_->PlainText(r, c); };
  auto title = [this](int c) { return model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); };
  const bool everything = selection->selectedIndexes().size() == rows * columns;
  QString text;
  if (everything) {
    QStringList titles;
    for (int c = 0; c < columns; ++c) titles << title(c);
    text = titles.join('\t') + '\n';
    for (int r = 0; r < rows; ++r) {
      QStringList values;
      for (int c = 0; c < columns; ++c) values << value(r, c);
      text += values.join('\t') + '\n';
    }
    return text;
  }
  const QModelIndexList wholeColumns = selection->selectedColumns();
  if (!wholeColumns.isEmpty()) {
    const int c = wholeColumns.front().column();
    text = title(c) + '\n';
    for (int r = 0; r < rows; ++r) text += value(r, c) + '\n';
    return text;
  }
  const QModelIndex current = grid_->currentIndex();
  if (!current.isValid()) return {};
  if (!selection->selectedRows().isEmpty()) {
    QStringList values;
    for (int c = 0; c < columns; ++c) values << value(current.row(), c);
    return values.join('\t');
  }
  return value(current.row(), current.column());
}

}  // namespace quarrow::ui
