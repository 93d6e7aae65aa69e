/*
 * Keeps an IniDocument in memory and rereads the file only when its stat stamp changes, writing
 * the whole document back after each change. Reads go through Document(), which reloads on a
 * changed stamp. Writes call Document() first so the edit lands on the current disk content,
 * change document_, then call Save(). BeginUpdate and EndUpdate nest through updateDepth_. Inside
 * an update, Save only sets pending_, and the outermost EndUpdate writes once. CancelUpdate clears
 * the depth and pending_ and marks the document unloaded, so the next access rereads the file and
 * the collected edits are lost.
 */
#include "base/UMyIniFile.h"

#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

TMyIniFile::TMyIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// A failed stat returns the default stamp, so a file that stays missing compares equal and is not
// reread. The inode is part of the stamp because an atomic replacement gets a new one even when
// size and time match.
TMyIniFile::FileStamp TMyIniFile::CurrentStamp() const {
  FileStamp stamp;
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<long long>(st.st_size);
  // Nanoseconds since the epoch, for example 5 s and 250 ns give 5000000250.
  stamp.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp.inode = static_cast<long long>(st.st_ino);
  return stamp;
}

const IniDocument& TMyIniFile::Document() {
  // Inside an update the pending changes are the truth; rereading would drop them. Without a
  // file name the document lives in memory only (keys composed on the command line are read by
  // the same option models as a file, and nothing reaches the disk).
  if (loaded_ && (updateDepth_ > 0 || fileName_.empty())) return document_;
  FileStamp now = CurrentStamp();
  if (loaded_ && now == stamp_) return document_;
  // A missing or unreadable file gives an empty document encoded as UTF-8, and its stamp is still
  // stored, so nothing is reread until the file appears.
  auto bytes = now.exists ? TryReadFileBytes(fileName_) : std::nullopt;
  if (bytes) {
    DecodedText decoded = DecodeText(*bytes);
    document_ = IniDocument(decoded.text);
    encoding_ = decoded.encoding;
  } else {
    document_ = IniDocument();
    encoding_ = TextEncoding::Utf8;
  }
  stamp_ = now;
  loaded_ = true;
  return document_;
}

void TMyIniFile::BeginUpdate() {
  // Loads before the depth rises, so the collected edits start from the current file; after that
  // Document() hands back document_ untouched until the update ends.
  Document();
  ++updateDepth_;
}

void TMyIniFile::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateDepth_ == 0) return;
  // Only the outermost EndUpdate writes, and only if some write asked to save during the update.
  if (--updateDepth_ == 0 && pending_) Save();
}

void TMyIniFile::CancelUpdate() {
  updateDepth_ = 0;
  pending_ = false;
  // Clearing loaded_ makes the next Document() reread the disk, discarding the edits in memory.
  loaded_ = false;
}

void TMyIniFile::Save() {
  if (updateDepth_ > 0) {
    pending_ = true;
    return;
  }
  pending_ = false;
  // An in-memory document has nothing to write; pending_ is still cleared.
  if (fileName_.empty()) return;
  std::string text = document_.Text(document_.LineBreak());
  // A file read as Windows-1252 stays so while every character fits; a character beyond it turns
  // the file into UTF-16 with a byte-order mark, the Unicode form Windows' profile functions read.
  if (!FitsEncoding(text, encoding_)) encoding_ = TextEncoding::Utf16LE;
  WriteFileAtomically(fileName_, EncodeText(text, encoding_));
  // Restamping after our own write keeps the next read from reloading the file just written.
  stamp_ = CurrentStamp();
}

std::string TMyIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) {
  return Document().ReadString(section, key, fallback);
}

void TMyIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Document();
  document_.WriteString(section, key, value);
  Save();
}

std::string TMyIniFile::ReadRawString(std::string_view section, std::string_view key, std::string_view fallback) {
  auto raw = Document().ReadRaw(section, key);
  return raw ? *raw : std::string(fallback);
}

int TMyIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) {
  auto raw = Document().ReadRaw(section, key);
  // Uses the raw value, so quotes around a number are not removed before StrToIntDef parses it.
  return raw ? StrToIntDef(*raw, fallback) : fallback;
}

void TMyIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool TMyIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) {
  // Read as an integer, so text that is not a number yields the fallback.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TMyIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMyIniFile::SectionExists(std::string_view section) { return Document().SectionExists(section); }

bool TMyIniFile::ValueExists(std::string_view section, std::string_view key) {
  return Document().ValueExists(section, key);
}

std::vector<std::string> TMyIniFile::ReadSection(std::string_view section) { return Document().KeyNames(section); }

std::vector<std::string> TMyIniFile::ReadSections() { return Document().SectionNames(); }

std::vector<std::string> TMyIniFile::ReadSectionValues(std::string_view section) {
  return Document().SectionValues(section);
}

void TMyIniFile::DeleteKey(std::string_view section, std::string_view key) {
  // A missing key leaves the file unwritten and its stamp unchanged.
  if (!Document().ValueExists(section, key)) return;
  document_.DeleteKey(section, key);
  Save();
}

void TMyIniFile::EraseSection(std::string_view section) {
  if (!Document().SectionExists(section)) return;
  document_.EraseSection(section);
  Save();
}

TextEncoding TMyIniFile::Encoding() {
  // Refreshes first so the encoding matches the file as it is on disk now.
  Document();
  return encoding_;
}

}  // namespace quarrow
