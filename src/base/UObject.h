#pragma once
// Roots of the classes that are created by name: every such class derives from TObject, those
// constructed with an owner from TComponent.
#include <string>
#include <typeinfo>

namespace quarrow {

// Class name of a type as written in the source, without namespace ("TMsSqlDBHelper").
std::string TypeClassName(const std::type_info& type);

class TObject {
 public:
  virtual ~TObject() = default;
  std::string ClassName() const { return TypeClassName(typeid(*this)); }
};

// The owner is only recorded; lifetimes are managed by whoever holds the object.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : owner_(owner) {}
  TComponent* Owner() const { return owner_; }

 private:
  TComponent* owner_;
};

}  // namespace quarrow
