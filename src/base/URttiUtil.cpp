/*
 * Keeps a process-wide map from lower-cased qualified name to a pair of creators. Register
 * replaces an earlier entry under the same name. The create functions look the name up, logging
 * and throwing std::runtime_error when it is absent.
 */
#include "base/URttiUtil.h"

#include <map>
#include <stdexcept>

#include "base/ULog.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct Registration {
  TRttiUtil::ObjectCreator object;
  TRttiUtil::ComponentCreator component;
};

// Keyed by the lower-cased name: qualified names compare without regard to case.
std::map<std::string, Registration>& Registry() {
  // A function-local static is built on first use, so registrations made during static
  // initialization of other units find it ready.
  static std::map<std::string, Registration> registry;
  return registry;
}

const Registration& Find(std::string_view qualifiedName) {
  auto found = Registry().find(LowerCase(qualifiedName));
  if (found == Registry().end()) {
    std::string message = "Can not find class type: " + std::string(qualifiedName);
    TLog::Global().Error(message);
    throw std::runtime_error(message);
  }
  return found->second;
}

}  // namespace

void TRttiUtil::Register(const std::string& qualifiedName, ObjectCreator object, ComponentCreator component) {
  Registry()[LowerCase(qualifiedName)] = Registration{std::move(object), std::move(component)};
}

bool TRttiUtil::IsRegistered(std::string_view qualifiedName) {
  return Registry().count(LowerCase(qualifiedName)) != 0;
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(std::string_view qualifiedName) {
  return Find(qualifiedName).object();
}

std::unique_ptr<TComponent> TRttiUtil::CreateComponent(std::string_view qualifiedName, TComponent* owner) {
  const Registration& registration = Find(qualifiedName);
  // Classes that do not derive from TComponent are registered with no component creator.
  if (!registration.component) throw std::runtime_error("Invalid class typecast");
  return registration.component(owner);
}

std::string TRttiUtil::QualifiedNameOf(std::string_view className) {
  std::string_view stem = className;
  // "TMsSqlDBHelper" gives "UMsSqlDBHelper.TMsSqlDBHelper"; a name without a leading T keeps its
  // whole stem, so "Foo" gives "UFoo.Foo".
  if (!stem.empty() && stem.front() == 'T') stem.remove_prefix(1);
  return "U" + std::string(stem) + "." + std::string(className);
}

}  // namespace quarrow
