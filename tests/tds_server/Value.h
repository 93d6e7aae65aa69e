#pragma once
// A value as the engine holds it: what SQLite stores (NULL, integer, double, text, blob) plus
// whether a text came as Unicode, which decides the type named in conversion errors.
#include <cstdint>
#include <string>

namespace tds {

struct Value {
  enum Kind : uint8_t { Null, Int, Real, Text, Blob };
  Kind kind = Null;
  bool unicode = true;
  // A text that stands for a typed value (a decimal, date or GUID parameter, or a stored value)
  // rather than a character string: converts without the character-string rules.
  bool typed = false;
  int64_t i = 0;
  double d = 0;
  std::string s;

  static Value MakeNull() { return {}; }
  static Value MakeInt(int64_t v) {
    Value x;
    x.kind = Int;
    x.i = v;
    return x;
  }
  static Value MakeReal(double v) {
    Value x;
    x.kind = Real;
    x.d = v;
    return x;
  }
  static Value MakeText(std::string v, bool unicode = true) {
    Value x;
    x.kind = Text;
    x.s = std::move(v);
    x.unicode = unicode;
    return x;
  }
  static Value MakeBlob(std::string v) {
    Value x;
    x.kind = Blob;
    x.s = std::move(v);
    return x;
  }
  bool IsNull() const { return kind == Null; }
  // NULL again, keeping the text's buffer for the next value.
  void Clear() {
    kind = Null;
    unicode = true;
    typed = false;
    i = 0;
    d = 0;
    s.clear();
  }
};

}  // namespace tds
