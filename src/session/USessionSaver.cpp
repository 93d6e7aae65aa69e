/*
 * Asks whether a changed session should be saved and runs "save as" through the window's dialogs.
 * TSessionManager makes a new TSessionSaver for each call. After "save as" it calls the batch file
 * maker only when the session's file exists and the user asked for the batch file.
 */
#include "session/USessionSaver.h"

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

bool TSessionSaver::NeedsSave() {
  if (session_.IsBlank() || !session_.IsChanged()) return false;
  return dialogs_.ConfirmYesNo("Save changed session now?\r\n" + session_.Caption());
}

bool TSessionSaver::SaveAs() {
  // The dialog shows the caption on one line.
  std::string caption = ReplaceAll(ReplaceAll(session_.Caption(), "\r\n", "  "), "\n", "  ");
  auto choice = dialogs_.ChooseSessionFile(session_.FileName, session_.Filter, session_.Extension, caption);
  if (!choice.confirmed) return false;
  batchFileAsked_ = choice.makeBatchFile;
  session_.SaveToFile(choice.path);
  return true;
}

bool TSessionManager::AskSave(TTaskSession& session) { return TSessionSaver(session, dialogs_).NeedsSave(); }

bool TSessionManager::SaveAs(TTaskSession& session) {
  TSessionSaver saver(session, dialogs_);
  saver.SaveAs();
  // Success depends on the file existing, not on the dialog's result: cancelling for a session
  // already saved to an existing file still returns true, though no batch file is made.
  bool saved = !session.FileName.empty() && FileExists(session.FileName);
  if (saved && saver.BatchFileAsked() && makeBatchFile_) makeBatchFile_(session);
  return saved;
}

}  // namespace quarrow
