#pragma once
// Writers into text files: the file name with date placeholders, the encoding, the output and
// source columns; the flat file writer owns the open file.
#include <map>
#include <string>
#include <vector>

#include "db/UFieldTypes.h"
#include "engine/UDataWriter.h"
#include "platform/TextEncoding.h"
#include "platform/UniqueFd.h"

namespace quarrow {

class TFileWriter : public TDataWriter {
 public:
  std::string SourceName;
  std::map<std::string, TFieldType> SourceFieldKinds;
  std::vector<std::string> OutputFieldNames;
  std::vector<std::string> SourceFieldNames;

  const std::vector<std::string>& FieldNames() const override { return OutputFieldNames; }
  std::string Desc() const override { return "To File: " + fileName_; }
  void InitBySourceTableStruct(const TTableStruct& source) override;
  virtual void SetFieldsFromStruct(const TTableStruct& structure) { OutputFieldNames = structure.FieldNames; }

  // "ANSI" (UTF-8 here), "UTF-8", "UTF-8 + BOM", "Unicode" or "Unicode Big Endian"; UTF-8 when
  // no encoding is named.
  void SetEncoding(const std::string& encoding);
  const std::string& Encoding() const { return encoding_; }
  // "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" become the current date and time.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return fileName_; }
  const std::string& FileNameAsGiven() const { return fileNameAsGiven_; }
  void EnsureFolder() const;

 protected:
  std::string encoding_;
  TextEncoding textEncoding_ = TextEncoding::Utf16LE;
  std::string fileName_;
  std::string fileNameAsGiven_;
};

// A file that cannot be written ends the item (EItemAbort): rows counted as written would
// otherwise be missing from it without a word.
class TFlatFileWriter : public TFileWriter {
 public:
  ~TFlatFileWriter() override;
  void AfterWork() override;
  void FlushPending() override { Flush(); }
  TStoredRows Stored() const override { return stored_; }

  // Mode of a file this writer creates (before the umask).
  unsigned FileMode = 0644;

  // Keeps an existing file as "<name>.bak", creates the file and writes the encoding's mark.
  void OpenFile();
  // The text in the file's encoding, without mark; buffered, written out in large pieces.
  void WriteText(std::string_view text);
  // As WriteText, for the text of record `record`: counted as stored once it is written out.
  void WriteRow(std::string_view text, int record);

 protected:
  void Flush();

  UniqueFd file_;
  std::string pending_;

 private:
  int64_t pendingRows_ = 0;
  int lastPendingRecord_ = 0;
  TStoredRows stored_;
};

}  // namespace quarrow
