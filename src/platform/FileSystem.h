#pragma once
// File operations with errors as exceptions carrying the failing call's errno text.
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace quarrow {

// "<what> \"<path>\": <errno text>", the form every file error of the program takes.
std::string FileErrorText(std::string_view what, std::string_view path, int errorNumber);
[[noreturn]] void ThrowFileError(std::string_view what, std::string_view path, int errorNumber);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Whole file as bytes; nullopt when it does not exist; throws on any other failure.
std::optional<std::string> TryReadFileBytes(const std::string& path);
std::string ReadFileBytes(const std::string& path);

// Replaces the file by writing a temporary file beside it and renaming it over the old one,
// so a crash mid-write never leaves a half-written file. Keeps the old file's mode, or uses
// `newFileMode` for a new file.
void WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

// Truncates (or creates) the file and writes the bytes into it.
void ReplaceFileContent(const std::string& path, std::string_view bytes);

// Appends bytes, creating the file when missing.
void AppendToFile(const std::string& path, std::string_view bytes);
// The file opened for appending, created when missing (for a writer that looks at it first).
UniqueFd OpenForAppend(const std::string& path);
// Writes all bytes, retrying short writes; `path` names the file in the error.
void WriteAll(int fd, std::string_view bytes, const std::string& path);

// Creates one folder level; throws "Cannot create \"path\"" when it cannot.
void CreateFolder(const std::string& path, unsigned mode);

// The folder part of a path without trailing separator ("." for a bare name).
std::string ExtractFileDir(std::string_view path);
std::string ExtractFileName(std::string_view path);

}  // namespace quarrow
