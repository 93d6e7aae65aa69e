#pragma once
// The SQL window of one side: an editor with SQL colouring above the result grid and the
// messages pane. Runs the selection (or the whole text) on a connection of its own through a
// result model on a worker thread, so the window never waits for the database; "Stop Execute"
// ends a running statement.
#include <QtWidgets/QWidget>
#include <functional>

namespace quarrow {
class TUniConnection;
}

class QAction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableView;

namespace quarrow::ui {

class TResultModel;
class TSqlHighlighter;
class TTextViewerForm;
struct TRunSummary;

class TSqlForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kSqlFileListKey = "Software\\Norvale\\Quarrow\\SqlFileList";

  // `settings` says where and who; the window runs its SQL over a connection of its own.
  explicit TSqlForm(const TUniConnection& settings, QWidget* parent = nullptr);
  ~TSqlForm() override;

  void SetSql(const QString& text);
  // Puts the file's text into the editor and adds it to the recent SQL files; raises when the
  // file cannot be read.
  void LoadFile(const QString& path);
  // Writes the editor's text to `path` and adds it to the recent SQL files; raises on failure.
  void SaveFile(const QString& path);
  // Runs the selected text, or the whole text when nothing is selected.
  void RunSql();
  void StopSql();
  bool Running() const;

  QPlainTextEdit* Editor() const { return editor_; }
  QPlainTextEdit* Messages() const { return messages_; }
  QTableView* Grid() const { return grid_; }
  QTabWidget* Panes() const { return panes_; }
  TResultModel* Model() const { return model_; }
  QString StatusText() const;
  QAction* RunAction() const { return actRunSql_; }
  QAction* StopAction() const { return actPause_; }
  QAction* PasteAction() const { return actPasteGrid_; }
  QAction* PostAction() const { return actPost_; }
  QAction* CancelEditAction() const { return actCancelEdit_; }
  // Why the grid cannot be edited, or how many rows wait to be posted.
  QString NavigatorText() const;
  // The viewer of long texts and binary values (made on first use).
  TTextViewerForm* TextViewer();
  // Shows the whole value of a long text or binary cell in the text viewer; false for other cells.
  bool ShowLongValue(const QModelIndex& index);
  // Sets the current cell to the clipboard's text (a pending change); false when it cannot be edited.
  bool PasteToGrid();
  // Writes the pending changes (committing a cell being edited first).
  void PostEdits();
  // Copies from the grid by what is selected: whole columns, a row, a cell or everything.
  QString GridText() const;

  // Asks for the value of a macro ("&name") left in the script; by default an input box
  // "Set Value" (Cancel gives an empty value).
  std::function<QString(const QString& name)> MacroValue;

 private:
  void BuildActions();
  void AddMessage(const QString& text, bool isError);
  void RunFinished(const TRunSummary& summary);
  void UpdateActions();
  void OpenSqlFile();
  void SaveSql();
  QWidget* BuildNavigator();
  void UpdateNavigator();

  TResultModel* model_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  TSqlHighlighter* highlighter_ = nullptr;
  QTabWidget* panes_ = nullptr;
  QTableView* grid_ = nullptr;
  QPlainTextEdit* messages_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* actOpen_ = nullptr;
  QAction* actSave_ = nullptr;
  QAction* actClear_ = nullptr;
  QAction* actRunSql_ = nullptr;
  QAction* actPause_ = nullptr;
  QAction* actWordWrap_ = nullptr;
  QAction* actCopyGrid_ = nullptr;
  QAction* actPasteGrid_ = nullptr;
  QAction* actPost_ = nullptr;
  QAction* actCancelEdit_ = nullptr;
  QList<QAction*> moveActions_;  // first, prior, next, last
  QLabel* navigatorText_ = nullptr;
  TTextViewerForm* textViewer_ = nullptr;
  bool columnsSized_ = false;
};

// Seconds in the shortest decimal form with the locale's decimal separator (0.25, 3).
QString SecondsText(double seconds);

}  // namespace quarrow::ui
