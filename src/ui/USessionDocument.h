#pragma once
// A saved session opened in the window's document area: its kind, source, destination, load
// type and items as the file says them. It is read without touching either database, so a
// session can be looked at before logging on or when a table it names is gone.
#include <QtWidgets/QWidget>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace quarrow {
class TConvertSession;
class TConvertSessionObjectFactory;
}  // namespace quarrow

namespace quarrow::ui {

class TSessionDocument : public QWidget {
  Q_OBJECT

 public:
  // Loads the session file at `path`; raises the load's message when the file is no session.
  TSessionDocument(const TConvertSessionObjectFactory& factory, const QString& path, QWidget* parent = nullptr);
  ~TSessionDocument() override;

  const QString& Path() const { return path_; }
  // The menu caption of the session's convert type ("Table To Table", ...).
  QString KindText() const;
  QString SourceText() const;
  QString DestinationText() const;
  QString LoadTypeText() const;
  QTableWidget* ItemGrid() const { return items_; }
  TConvertSession& Session() const { return *session_; }

 private:
  void FillItems();

  QString path_;
  std::unique_ptr<TConvertSession> session_;
  QTableWidget* items_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
};

// The menu caption of a convert type ("TableToTable" -> "Table To Table"); the type itself when
// unknown.
QString ConvertTypeCaption(const std::string& convertType);

}  // namespace quarrow::ui
