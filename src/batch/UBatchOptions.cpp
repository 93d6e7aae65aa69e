/*
 * Validates the three file names, builds a single sh command line and writes it as an executable
 * script. The logon variant first validates both logons and stores them in the session file,
 * restricted to its owner. It also proposes log and script names for a session and masks a
 * password in command-line text for display.
 */
#include "batch/UBatchOptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "db/UDBLogonOption.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/TextUtil.h"

namespace quarrow {

// Checks in order, and the first missing name sets Error; an empty Error means valid.
bool TBatchOptions::Validate() {
  Error.clear();
  if (SessionFile.empty()) {
    Error = "Please enter sessoin file name.";
  } else if (LogFile.empty()) {
    Error = "Please enter log file name.";
  } else if (BatchFile.empty()) {
    Error = "Please enter batch file name.";
  }
  return Error.empty();
}

std::string TBatchOptions::CommandLine() const {
  // ProgramPath wins, then the running executable, then a bare program name so the script still
  // has a command.
  std::string program = ProgramPath.empty() ? ExecutablePath() : ProgramPath;
  if (program.empty()) program = "quarrow";
  // With Key "session" and SessionFile "/tmp/a.uld", the second word is the quoted
  // "session=/tmp/a.uld".
  return ShellQuote(program) + "  " + ShellQuote(Key + "=" + SessionFile) + " " + ShellQuote("logfile=" + LogFile);
}

void TBatchOptions::CreateBatchFile() {
  WriteFileAtomically(BatchFile, "#!/bin/sh\n" + CommandLine() + "\n", 0755);
  // An existing script keeps its mode through the atomic replacement only if we say so.
  if (::chmod(BatchFile.c_str(), 0755) != 0) throw std::runtime_error(FileErrorText("Cannot make executable", BatchFile, errno));
}

bool TLogonBatchOptions::Validate() {
  Error.clear();
  // Logon errors take precedence over missing file names, and the first failing side's message is
  // kept.
  if (SourceOption != nullptr && !SourceOption->Validate()) {
    Error = SourceOption->ErrorMessage;
    return false;
  }
  if (TargetOption != nullptr && !TargetOption->Validate()) {
    Error = TargetOption->ErrorMessage;
    return false;
  }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::CreateBatchFile() {
  // The session is written first, so if storing the logons throws, no script is created.
  StoreLogonsInSession(SessionFile, SourceOption, TargetOption);
  TBatchOptions::CreateBatchFile();
}

void StoreLogonsInSession(const std::string& sessionFile, TDBLogonOption* source, TDBLogonOption* target) {
  if (source != nullptr) source->SaveToIni(sessionFile, "SourceDB");
  if (target != nullptr) target->SaveToIni(sessionFile, "TargetDB");
  // The file is chmodded only when a logon was actually stored, and a failure throws with the
  // errno text.
  if ((source != nullptr || target != nullptr) && ::chmod(sessionFile.c_str(), 0600) != 0) {
    throw std::runtime_error(FileErrorText("Cannot restrict access to", sessionFile, errno));
  }
}

TBatchFileNames BatchFileNamesForSession(const std::string& sessionFile) {
  // "/data/run.uld" gives "/data/run.log" and "/data/run.sh". In "/data/x.v1/run" the dot lies
  // before the last slash, so the whole path is the stem: "/data/x.v1/run.log".
  size_t dot = sessionFile.rfind('.');
  size_t slash = sessionFile.rfind('/');
  std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? sessionFile
                                                                                              : sessionFile.substr(0, dot);
  return {stem + ".log", stem + ".sh"};
}

std::string HidePassword(const std::string& text) {
  // Only the first "password=" is masked.
  size_t at = text.find("password=");
  if (at == std::string::npos) return text;
  size_t value = at + 9;
  // The double-quoted form password="secret" becomes password="******"; with no closing quote the
  // text comes back unchanged.
  if (value < text.size() && text[value] == '"') {
    size_t close = text.find('"', value + 1);
    if (close == std::string::npos) return text;
    return text.substr(0, at) + "password=\"******\"" + text.substr(close + 1);
  }
  // The shell-quoted form 'name=value' (a quote inside the value written '\''): the word ends at
  // the first blank outside quotes.
  size_t blank = text.rfind(' ', at);
  size_t wordStart = blank == std::string::npos ? 0 : blank + 1;
  // The word counts as quoted when it starts with a single quote, for example 'password=...'.
  bool quoted = text[wordStart] == '\'';
  bool inQuote = quoted;
  size_t end = value;
  // Outside quotes a backslash skips the next character, a single quote opens a quoted run and a
  // blank ends the word. In 'password=ab'\''c' next, the walk stops at the blank before "next",
  // giving 'password=******' next.
  for (; end < text.size(); ++end) {
    char c = text[end];
    if (inQuote) {
      if (c == '\'') inQuote = false;
    } else if (c == '\'') {
      inQuote = true;
    } else if (c == '\\') {
      ++end;
    } else if (c == ' ') {
      break;
    }
  }
  // std::min covers a trailing backslash, where the skip moves end past the text's size. The
  // closing single quote is re-added when the word was quoted.
  return text.substr(0, value) + "******" + (quoted ? "'" : "") + text.substr(std::min(end, text.size()));
}

}  // namespace quarrow
