/*
 * Maps key paths onto sections of one INI file and string values onto their entries. Every read
 * loads and parses the whole file; every change goes through Update, which creates the folders,
 * takes a lock file, reloads, applies the edit and rewrites the file atomically with mode 0600.
 * Values a plain INI line would alter are quoted and escaped on write and unescaped on read. Key
 * paths lose surrounding blanks and backslashes. Lists are entries named 1, 2, 3 and so on.
 */
#include "platform/RegistryStore.h"

#include <sys/stat.h>

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/IniDocument.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr unsigned kStoreMode = 0600;

// Registry strings may hold anything; INI lines may not. A value that would not survive a plain
// "name=value" line is stored quoted, with backslash escapes inside the quotes.
bool NeedsQuoting(std::string_view value) {
  // An empty value is written bare and reads back as "".
  if (value.empty()) return false;
  if (value.find_first_of("\r\n") != std::string_view::npos) return true;
  // A value starting with a quote could otherwise be taken for a quoted one on reading: "x" with
  // its quotes would come back as x.
  if (value.front() == '"' || value.front() == '\'') return true;
  // Leading or trailing blanks would be trimmed by ReadRaw, so " a" is stored as "\" a\"".
  return TrimView(value).size() != value.size();
}

std::string EncodeValue(std::string_view value) {
  if (!NeedsQuoting(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string DecodeValue(std::string_view raw) {
  // Text not wrapped in double quotes, a lone quote included, is returned unchanged.
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
  std::string out;
  for (size_t i = 1; i + 1 < raw.size(); ++i) {
    // A backslash just before the closing quote is kept literally: the raw text "a\" decodes to
    // a\.
    if (raw[i] != '\\' || i + 2 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char next = raw[++i];
    // Any other escaped character, the backslash and quote included, stands for itself.
    out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

// "\Software\A\" and "Software\A" name the same section.
std::string NormalizeKey(std::string_view key) {
  std::string k = Trim(key);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return k;
}

}  // namespace

RegistryStore::RegistryStore() : filePath_(ConfigHomeFolder() + "/Norvale/registry.ini") {}

RegistryStore::RegistryStore(std::string filePath) : filePath_(std::move(filePath)) {}

IniDocument RegistryStore::Load() const {
  auto bytes = TryReadFileBytes(filePath_);
  // A missing file reads as an empty document; the first Update creates it.
  if (!bytes) return IniDocument();
  IniDocument document(*bytes);
  // Stores written while a "]" in a key path cut its name short hold one section per write to
  // that key; together they are the key.
  document.MergeRepeatedSections();
  return document;
}

void RegistryStore::Update(const std::function<void(IniDocument&)>& change) {
  std::string folder = ExtractFileDir(filePath_);
  std::string parent = ExtractFileDir(folder);
  // The parent is made before the folder so the folder has somewhere to go.
  if (!DirectoryExists(parent)) CreateFolder(parent, 0700);
  if (!DirectoryExists(folder)) CreateFolder(folder, 0700);
  // The lock is held from before Load until after chmod, so each read-change-write of the whole
  // file runs alone among Update callers.
  FileLock lock(filePath_ + ".lock");
  IniDocument document = Load();
  change(document);
  // Written with LF whatever line breaks the file had before.
  WriteFileAtomically(filePath_, document.Text("\n"), kStoreMode);
  // An older file may have been created with a wider mode; it holds secrets, so narrow it.
  ::chmod(filePath_.c_str(), kStoreMode);
}

// Reads take no lock; `value` is left untouched when the entry is missing.
bool RegistryStore::TryRead(std::string_view key, std::string_view name, std::string& value) const {
  auto raw = Load().ReadRaw(NormalizeKey(key), name);
  if (!raw) return false;
  value = DecodeValue(*raw);
  return true;
}

void RegistryStore::Write(std::string_view key, std::string_view name, std::string_view value) {
  std::string section = NormalizeKey(key);
  std::string encoded = EncodeValue(value);
  Update([&](IniDocument& document) { document.WriteString(section, name, encoded); });
}

std::string RegistryStore::ReadOrCreate(std::string_view key, std::string_view name) {
  std::string value;
  // The common case, an existing value, needs no lock or write.
  if (TryRead(key, name, value)) return value;
  std::string section = NormalizeKey(key);
  // Another process may have written it since the read above; the locked update decides.
  Update([&](IniDocument& document) {
    if (auto raw = document.ReadRaw(section, name)) {
      value = DecodeValue(*raw);
    } else {
      document.WriteString(section, name, "");
    }
  });
  return value;
}

void RegistryStore::DeleteValue(std::string_view key, std::string_view name) {
  std::string section = NormalizeKey(key);
  Update([&](IniDocument& document) { document.DeleteKey(section, name); });
}

void RegistryStore::DeleteKey(std::string_view key) {
  std::string section = NormalizeKey(key);
  Update([&](IniDocument& document) {
    // SectionNames returns a copy, so erasing does not disturb the loop. The match ignores case:
    // key "A" removes "a" and "A\B" but not "AB".
    for (const auto& name : document.SectionNames()) {
      if (SameText(name, section) || StartsText(section + "\\", name)) document.EraseSection(name);
    }
  });
}

// False for a key that only has keys below it, since it has no section of its own.
bool RegistryStore::KeyExists(std::string_view key) const { return Load().SectionExists(NormalizeKey(key)); }

std::vector<std::string> RegistryStore::ValueNames(std::string_view key) const {
  return Load().KeyNames(NormalizeKey(key));
}

// With sections "A\B", "A\B\C" and "a\D", key "A" yields B and D; duplicates are found ignoring
// case and the first spelling is kept.
std::vector<std::string> RegistryStore::SubKeyNames(std::string_view key) const {
  std::string prefix = NormalizeKey(key) + "\\";
  std::vector<std::string> names;
  for (const auto& section : Load().SectionNames()) {
    if (!StartsText(prefix, section)) continue;
    std::string rest = section.substr(prefix.size());
    std::string child = rest.substr(0, rest.find('\\'));
    bool seen = child.empty();
    for (const auto& name : names) seen = seen || SameText(name, child);
    if (!seen) names.push_back(child);
  }
  return names;
}

namespace {

std::vector<std::string> ListOf(const IniDocument& document, const std::string& section) {
  std::vector<std::string> list;
  // The list ends at the first missing number: entries 1, 2 and 4 give two items.
  for (int i = 1;; ++i) {
    auto raw = document.ReadRaw(section, std::to_string(i));
    if (!raw) break;
    list.push_back(DecodeValue(*raw));
  }
  return list;
}

}  // namespace

std::vector<std::string> RegistryStore::ReadList(std::string_view key) const { return ListOf(Load(), NormalizeKey(key)); }

void RegistryStore::UpdateList(std::string_view key, const std::function<void(std::vector<std::string>&)>& change) {
  std::string section = NormalizeKey(key);
  Update([&](IniDocument& document) {
    std::vector<std::string> list = ListOf(document, section);
    change(list);
    // The section is rebuilt whole, so leftover numbers and other entries go, and an empty list
    // leaves no section.
    document.EraseSection(section);
    for (size_t i = 0; i < list.size(); ++i) document.WriteString(section, std::to_string(i + 1), EncodeValue(list[i]));
  });
}

// Each call builds a store for the default file.
void WriteRegString(std::string_view key, std::string_view name, std::string_view value) {
  try {
    RegistryStore().Write(key, name, value);
  } catch (const std::exception&) {
    // A key that cannot be opened is skipped silently, as the registry helpers promise.
  }
}

std::string ReadRegString(std::string_view key, std::string_view name) {
  try {
    // Creates an empty value when none exists, so this read may write the file.
    return RegistryStore().ReadOrCreate(key, name);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace quarrow
