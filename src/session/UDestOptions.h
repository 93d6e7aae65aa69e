#pragma once
// Where one conversion item writes: the destination fields in field-map order with their date
// format and NULLIF text.
#include <string>
#include <vector>

#include "db/UTableInfo.h"
#include "engine/UDataWriter.h"
#include "session/UDataConvertModel.h"
#include "session/UDateFormatMatcher.h"

namespace quarrow {

// One destination field as the field map produces it.
struct TDestItemInfo {
  std::string Name;
  std::string DateFormat;
  std::string NullIf;
  bool Flag = false;
};

class TDestOptions : public TDataConvertModel {
 public:
  std::vector<std::string> DestFieldNames;
  TNameValueList DateFormats;
  TNameValueList NullValues;
  std::vector<std::string> FlaggedFields;
  bool IsPartOfSet = false;
  bool IsFirstOfSet = false;
  bool IsLastOfSet = false;

  void ClearFields();
  // As the field map page adds a field: a date format is kept only for a date/time field.
  void AddFieldChecked(const TDestItemInfo& info);
  // As loading adds a field: the date format is kept as stored.
  void AddField(const TDestItemInfo& info);
  std::string FieldName(size_t k) const;
  std::string FieldDateFormat(size_t k) const;
  std::string FieldNullIf(size_t k) const;
  size_t FieldCount() const { return DestFieldNames.size(); }

  // Before a conversion: the destination structure built again and the writer chosen.
  void PrepareConvert() {
    Refresh();
    PrepareWriter();
  }
  virtual void PrepareWriter() = 0;
  // The writer PrepareWriter chose; raises before that.
  TDataWriter& DataWriter() const;
  bool HasWriter() const { return dataWriter_ != nullptr; }

  virtual bool NeedsDataTransfer() const { return true; }
  virtual std::string DestDescription() const = 0;
  virtual std::string ShortName() const = 0;
  // Every field of the destination, each with the date format "auto detect" where it takes one.
  virtual void SelectAllFields() = 0;
  // Whether a field takes a date format; none does until a structure says so.
  virtual bool IsDateField(std::string_view) const { return false; }
  // The formats the field map offers and guesses; this base offers none.
  virtual TDateFormatMatcher& DateFormatMatcher() { return dateFormatMatcher_; }

 protected:
  TDataWriter* dataWriter_ = nullptr;  // one of the writers the options own

 private:
  TDateFormatMatcher dateFormatMatcher_;
  void Add(const TDestItemInfo& info, bool keepDateFormat);
};

}  // namespace quarrow
