#include "engine/UValueBinder.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

void TValueBinder::Bind(size_t column, std::string_view text, TParamValue& out) {
  try {
    // Bounded: a long run of failing rows must not grow it without end.
    if (KeepDateLog && creator_.ValueClass(column) == TValueClass::Date && dateLog_.size() < 4096) {
      dateLog_ += creator_.Struct().FieldNames.at(column);
      dateLog_ += "=>\"";
      dateLog_ += TrimView(text);
      dateLog_ += "\"    ";
    }
    creator_.ConvertValue(column, text, out);
  } catch (const std::exception& error) {
    throw std::runtime_error("TOneByOneExecutor.SetValue " + creator_.Struct().FieldNames.at(column) + "\r\n" +
                             error.what());
  }
}

}  // namespace quarrow
