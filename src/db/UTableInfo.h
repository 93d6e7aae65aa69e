#pragma once
// One table's catalogue structure as name=value lists, flags as "-1"/"0".
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"

namespace quarrow {

// An ordered list of name=value entries, names compared without regard to case.
class TNameValueList {
 public:
  // The value of the first entry with that name, "" when missing.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Replaces the first entry's value, or adds the entry at the end.
  void Set(std::string_view name, std::string_view value);
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  // Same entries in the same order.
  bool operator==(const TNameValueList&) const = default;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

class TTableInfo : public TObject {
 public:
  std::string SchemaName;
  std::string TableName;
  std::vector<std::string> FieldNames;
  TNameValueList FieldTypes;
  TNameValueList NotNull;
  TNameValueList PrimaryKeys;
  TNameValueList Identities;
  TNameValueList Defaults;
  // "-1" for a column whose default is an expression of the database (getdate()), not a literal.
  TNameValueList DefaultExpressions;
  TNameValueList IndexColumns;
  TNameValueList IndexKinds;

  // The one column of a primary key of one column; empty for none or a key of several.
  std::string SinglePrimaryKey() const;
};

}  // namespace quarrow
