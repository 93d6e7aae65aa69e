#pragma once
// The process-wide class registry: classes are created by their qualified name, the name of the
// module that declares them, "." and the class name ("UMsSqlDBHelper.TMsSqlDBHelper").
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/UObject.h"

namespace quarrow {

class TRttiUtil {
 public:
  using ObjectCreator = std::function<std::unique_ptr<TObject>()>;
  using ComponentCreator = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;

  // Registers T under "U" + stem + ".T" + stem, the name its module gives it.
  template <class T>
  static void RegisterType() {
    RegisterType<T>(QualifiedNameOf(TypeClassName(typeid(T))));
  }

  template <class T>
  static void RegisterType(const std::string& qualifiedName) {
    static_assert(std::is_base_of_v<TObject, T>, "registered classes derive from TObject");
    if constexpr (std::is_base_of_v<TComponent, T>) {
      Register(qualifiedName, [] { return std::make_unique<T>(nullptr); },
               [](TComponent* owner) { return std::make_unique<T>(owner); });
    } else {
      Register(qualifiedName, [] { return std::make_unique<T>(); }, nullptr);
    }
  }

  static bool IsRegistered(std::string_view qualifiedName);
  // Unknown name: logs and raises "Can not find class type: " + name.
  static std::unique_ptr<TObject> CreateObject(std::string_view qualifiedName);
  // As CreateObject, for classes constructed with an owner; a plain class is an invalid cast.
  static std::unique_ptr<TComponent> CreateComponent(std::string_view qualifiedName, TComponent* owner);

  // "T" + stem gives "U" + stem + ".T" + stem.
  static std::string QualifiedNameOf(std::string_view className);

 private:
  static void Register(const std::string& qualifiedName, ObjectCreator object, ComponentCreator component);
};

// Checks that a created object is of class Expected; otherwise raises
// "Cast Error: <declared> to <expected>, Real type: <actual>".
template <class Expected, class Base>
std::unique_ptr<Expected> CheckedCast(std::unique_ptr<Base> object, std::string_view declaredType,
                                      std::string_view expectedType) {
  if (auto* typed = dynamic_cast<Expected*>(object.get())) {
    object.release();
    return std::unique_ptr<Expected>(typed);
  }
  std::string actual = object ? object->ClassName() : "nil";
  throw std::runtime_error("Cast Error: " + std::string(declaredType) + " to " + std::string(expectedType) +
                           ", Real type: " + actual);
}

}  // namespace quarrow
