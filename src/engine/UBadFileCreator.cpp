/*
 * Manages the file of rejected rows for a reader: Setup takes the reader's columns and file name,
 * the first WriteRow or WriteValues opens the file and writes CSV through the writer, and Close
 * and Finish end the run. Before the first write of a run, an earlier run's file is renamed with
 * its modification time, and stamped copies beyond kKeptBadFileRuns are deleted. openedThisRun_
 * makes that happen once per run, HasBadRows decides at Finish whether the file stays, and
 * failures surface as EItemAbort.
 */
#include "engine/UBadFileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <utility>

#include "base/ULog.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/UniqueFd.h"

namespace quarrow {

namespace {

constexpr unsigned kBadFileMode = 0600;
constexpr unsigned kBadFolderMode = 0700;

// Creates the file (one line break) as the first step of opening it, so that a folder that
// cannot take it is found before anything else happens.
void CreateProbe(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kBadFileMode));
  if (!fd) ThrowFileError("Cannot create", path, errno);
  struct stat st {};
  // A file left by an earlier version may be readable by others.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd.get(), kBadFileMode);
  // This line break is what KeepEarlierRun later recognises, by a size of 2 or less, as a file
  // without rows.
  if (::write(fd.get(), "\r\n", 2) != 2) ThrowFileError("Cannot write", path, errno);
}

// "orders_bad.csv" and a time give "orders_bad.20261214-021500.csv".
std::string StampedName(const std::string& path, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot counts as the extension only after the last slash, so "data.dir/bad" gets the stamp at
  // its end.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  std::string name = stem + "." + stamp + extension;
  // A name already taken gets "-2", "-3" and so on until one is free.
  for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n) name = stem + "." + stamp + "-" + std::to_string(n) + extension;
  return name;
}

// The files an earlier run kept beside `path`, newest first.
std::vector<std::string> KeptRuns(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string stem = file.stem().string() + ".";
  const std::string extension = file.extension().string();
  std::vector<std::pair<fs::file_time_type, std::string>> kept;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    // Only "<stem>.<digits and dashes><extension>": other files that share the stem are not ours.
    const std::string stamp = name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (stamp.find_first_not_of("0123456789-") != std::string::npos) continue;
    std::error_code timeError;
    kept.emplace_back(entry.last_write_time(timeError), entry.path().string());
  }
  // Newest modification time first; equal times fall back to the name, descending, so the order
  // does not depend on the folder listing.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second > b.second); });
  std::vector<std::string> names;
  for (auto& [time, name] : kept) names.push_back(std::move(name));
  return names;
}

}  // namespace

void KeepEarlierRun(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (st.st_size <= 2) {
    // Only the line break a run that never wrote a row leaves: nothing worth keeping.
    ::unlink(path.c_str());
    return;
  }
  // The stamp is the file's own modification time, when that run last wrote it, not the current
  // time.
  const std::string kept = StampedName(path, st.st_mtime);
  if (::rename(path.c_str(), kept.c_str()) != 0) ThrowFileError("Cannot rename", path, errno);
  const std::vector<std::string> runs = KeptRuns(path);
  // KeptRuns is called after the rename, so the file just kept is counted; all past the first
  // kKeptBadFileRuns newest are deleted.
  for (size_t i = kKeptBadFileRuns; i < runs.size(); ++i) ::unlink(runs[i].c_str());
}

namespace {

}  // namespace

std::string BadFileFolder() {
  std::string folder = MyDocumentsFolder() + "/Quarrow";
  if (!DirectoryExists(folder)) CreateFolder(folder, kBadFolderMode);
  struct stat st {};
  // A folder an earlier version made readable by others is made private.
  if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), kBadFolderMode);
  return folder;
}

TBadFileCreator::TBadFileCreator() : writer_(std::make_unique<TTxtWriter>()) {
  writer_->SetEncoding("UTF-8 + BOM");
  // Rows go out as UTF-8 with a byte order mark, in a file only the owner can read.
  writer_->FileMode = kBadFileMode;
}

TBadFileCreator::~TBadFileCreator() {
  writer_.reset();
  IsOpen = false;
  HasBadRows = true;
}

void TBadFileCreator::Setup(TDataReader& reader) {
  reader_ = &reader;
  FileName = reader.BadFileName();
  // Comma-separated, double-quoted, with the reader's header and one output field per reader
  // column under the same name.
  writer_->Delimiter = ",";
  writer_->QuoteChar = "\"";
  writer_->WriteHeader = reader.HasHeaderRow();
  ColumnCount = reader.ColumnCount();
  writer_->OutputFieldNames.clear();
  for (int c = 0; c < ColumnCount; ++c) writer_->OutputFieldNames.push_back(reader.ColumnName(c));
  writer_->SourceFieldNames = writer_->OutputFieldNames;
}

void TBadFileCreator::OpenBadFile() {
  // HasBadRows starts false on each open and becomes true only after a record or text is written.
  HasBadRows = false;
  try {
    // The earlier run's file is set aside only on the first open of this run, so a second open in
    // the same run does not stamp this run's own file.
    if (!openedThisRun_) KeepEarlierRun(FileName);
    try {
      CreateProbe(FileName);
    } catch (const std::exception&) {
      // A folder that cannot take the file: the documents folder can.
      FileName = BadFileFolder() + "/" + ExtractFileName(FileName);
      // The fallback name may hold its own earlier run, which is set aside too.
      KeepEarlierRun(FileName);
    }
    openedThisRun_ = true;
    writer_->SetFileName(FileName);
    writer_->BeforeWork();
    IsOpen = true;
  } catch (const std::exception& error) {
    (Log != nullptr ? *Log : TLog::Global()).Debug(std::string("Create bad file error: ") + error.what());
    // Any failure here, from rotation, the fallback or the writer, is logged and raised as
    // EItemAbort.
    throw EItemAbort(std::string("Create bad file error: ") + error.what());
  }
}

template <class ValueOf>
void TBadFileCreator::WriteRecord(int columns, ValueOf valueOf) {
  // The file is opened on the first record, so a run that writes no record never opens it through
  // the writer.
  if (!IsOpen) OpenBadFile();
  try {
    writer_->BeginRecord();
    for (int c = 0; c < columns; ++c) {
      // valueOf gives nullopt for a NULL value, which the writer records with SetNull instead of
      // an empty string.
      const std::optional<std::string_view> value = valueOf(c);
      if (value) {
        writer_->SetValue(c, *value);
      } else {
        writer_->SetNull(c);
      }
    }
    writer_->Write();
    HasBadRows = true;
  } catch (const std::exception& error) {
    (Log != nullptr ? *Log : TLog::Global()).Debug(std::string("Write bad file error: ") + error.what());
    throw EItemAbort(std::string("Write bad file error: ") + error.what());
  }
}

void TBadFileCreator::WriteRow() {
  // Without Setup there is no reader and the row is skipped.
  if (reader_ == nullptr) return;
  WriteRecord(ColumnCount, [this](int c) {
    return reader_->IsNull(c) ? std::nullopt : std::optional<std::string_view>(reader_->Value(c));
  });
}

void TBadFileCreator::WriteValues(const std::vector<std::optional<std::string>>& values) {
  WriteRecord(static_cast<int>(values.size()), [&values](int c) {
    const auto& v = values[static_cast<size_t>(c)];
    return v ? std::optional<std::string_view>(*v) : std::nullopt;
  });
}

void TBadFileCreator::WriteText(const std::string& text) {
  // Text bypasses the writer: it is appended with its own CRLF and the file is opened and closed
  // per call, without setting IsOpen.
  if (!openedThisRun_) {
    try {
      KeepEarlierRun(FileName);
    } catch (const std::exception& error) {
      throw EItemAbort(std::string("Write bad file error: ") + error.what());
    }
    openedThisRun_ = true;
  }
  const std::string line = text + "\r\n";
  UniqueFd fd(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kBadFileMode));
  if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw EItemAbort("Write bad file error: " + FileErrorText("Cannot write", FileName, errno));
  }
  HasBadRows = true;
}

void TBadFileCreator::Close() {
  if (!IsOpen) return;
  // IsOpen is cleared first so a failing AfterWork is not retried by a later Close or Finish.
  IsOpen = false;
  try {
    writer_->AfterWork();
  } catch (const std::exception& error) {
    (Log != nullptr ? *Log : TLog::Global()).Debug(std::string("Close bad file error: ") + error.what());
    throw EItemAbort(std::string("Close bad file error: ") + error.what());
  }
}

void TBadFileCreator::Finish() {
  try {
    Close();
  } catch (const std::exception& error) {
    // Only after a run that failed for another reason (a finished run closed the file already).
    (Log != nullptr ? *Log : TLog::Global()).Error(error.what());
  }
  // A file with rows, or no name at all, is left as it is.
  if (HasBadRows || FileName.empty()) return;
  // Opened this run but no row written: the file holds no rejected rows, so it is removed.
  if (openedThisRun_) {
    ::unlink(FileName.c_str());
  } else {
    // The name stands for the last run's rejected rows; an earlier run's are kept under its time.
    try {
      // Failing to set it aside is only logged, since the run is already over.
      KeepEarlierRun(FileName);
    } catch (const std::exception& error) {
      (Log != nullptr ? *Log : TLog::Global()).Error(error.what());
    }
  }
}

}  // namespace quarrow
