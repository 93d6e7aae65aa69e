#pragma once
// "Save Session": the session file to write, with the rules of a name typed without folder or
// extension (the documents folder's "Quarrow" folder, blanks as "_", the kind's extension).
// "Save && Make Batch File" asks for a batch file for the session once it is saved.
#include <QtWidgets/QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace quarrow {
class TTaskSession;
}

namespace quarrow::ui {

class TSessionSaveDlg : public QDialog {
  Q_OBJECT

 public:
  TSessionSaveDlg(TTaskSession& session, QWidget* parent = nullptr);

  // The final name of `typed` for a session file of `extension` (without dot), the file made
  // when missing; empty, and `error` set to the message to show, when it cannot be used.
  static std::string CheckedFileName(const std::string& typed, const std::string& extension, std::string& error);
  std::string FileName() const { return fileName_; }
  QLineEdit* FileEdit() const { return edit_; }
  QPushButton* MakeBatchButton() const { return makeBatch_; }
  // Whether the dialog was closed with "Save && Make Batch File".
  bool MakeBatchFile() const { return batchWanted_; }

  void accept() override;

 private:
  TTaskSession& session_;
  QLineEdit* edit_ = nullptr;
  QPushButton* makeBatch_ = nullptr;
  std::string fileName_;
  bool batchWanted_ = false;
};

}  // namespace quarrow::ui
