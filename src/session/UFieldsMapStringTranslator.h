#pragma once
// One item's column mapping as text: an entry per source column in source order, joined by "|";
// each entry "include;source column;destination field;date format;flag" with the flags written
// "-1" or "0". Example: -1;id;id;;0|0;tmp;;;0|-1;born;born_at;yyyy-mm-dd;0
#include <string>

#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

namespace quarrow {

class TFieldsMapStringTranslator {
 public:
  // Destination field k receives source column k: for tables made from their source.
  static std::string ToMapString(const TSourceOptions& source, const TDestOptions& dest);
  // Replaces the source selection and the destination field lists; an include part that is not a
  // Boolean text (the empty map included) raises the conversion error.
  static void FromMapString(std::string_view text, TSourceOptions& source, TDestOptions& dest);
  // For an item without a stored map: each source column goes into the destination field of its
  // name (as is, with ".", ":", "\\" and "/" as "_", then ignoring letter case), else, when both
  // sides have as many columns, into the field at its position; the others are left out.
  static void MapByNames(const std::vector<std::string>& destFields, TSourceOptions& source, TDestOptions& dest);
  // The destination field MapByNames gives source column `index` of `columns`; nullptr for none.
  static const std::string* DestFieldFor(const std::vector<std::string>& destFields,
                                         const std::vector<std::string>& columns, size_t index);
};

}  // namespace quarrow
