/*
 * Turns a type_info into the class name as written, demangled by the C++ ABI runtime, with
 * everything up to the last "::" dropped.
 */
#include "base/UObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace quarrow {

std::string TypeClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  // If demangling fails, the raw name from type_info is used instead.
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace quarrow
