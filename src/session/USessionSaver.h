#pragma once
// Saving a session from the user interface: whether a changed session should be saved first,
// and "save as" with the batch file that may go with it. The questions and the file dialog are
// the window's; it implements TSessionDialogs.
#include <functional>
#include <string>

#include "session/UTaskSession.h"

namespace quarrow {

class TSessionDialogs {
 public:
  virtual ~TSessionDialogs() = default;
  // A confirmation with the buttons Yes and No; true for Yes.
  virtual bool ConfirmYesNo(const std::string& text) = 0;

  struct SaveChoice {
    bool confirmed = false;
    std::string path;
    bool makeBatchFile = false;  // "Save && Make Batch File"
  };
  // The "Save Session" dialog.
  virtual SaveChoice ChooseSessionFile(const std::string& fileName, const std::string& filter,
                                       const std::string& defaultExtension, const std::string& caption) = 0;
};

// One question or one save.
class TSessionSaver {
 public:
  TSessionSaver(TTaskSession& session, TSessionDialogs& dialogs) : session_(session), dialogs_(dialogs) {}

  // False for a blank or unchanged session; otherwise asks "Save changed session now?".
  bool NeedsSave();
  // Offers the file dialog and saves to the chosen file; false when the user cancels.
  bool SaveAs();
  bool BatchFileAsked() const { return batchFileAsked_; }

 private:
  TTaskSession& session_;
  TSessionDialogs& dialogs_;
  bool batchFileAsked_ = false;
};

class TSessionManager {
 public:
  // Makes the batch file of a saved session (and writes its logon sections into the file).
  using BatchFileMaker = std::function<void(TTaskSession&)>;

  TSessionManager(TSessionDialogs& dialogs, BatchFileMaker makeBatchFile)
      : dialogs_(dialogs), makeBatchFile_(std::move(makeBatchFile)) {}

  bool AskSave(TTaskSession& session);
  // True when the session's file exists after the dialog.
  bool SaveAs(TTaskSession& session);

 private:
  TSessionDialogs& dialogs_;
  BatchFileMaker makeBatchFile_;
};

}  // namespace quarrow
