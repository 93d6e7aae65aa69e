/*
 * Builds every object of a session whose class depends on the convert type, from tables that a
 * concrete subclass fills through its registration hooks. A convert type's shape (one-to-one,
 * N-to-one or N-to-N) follows from which of its source and destination types contain "Set", and it
 * selects the set and item-map classes. Option classes are found as stems in per-side tables keyed
 * by role and then type; each stem is prefixed with "T" and created through the class registry,
 * then cast to the expected base. LoadSession ties these together: it chooses a convert type,
 * builds the session, binds the run context, and then loads the file.
 */
#include "session/UConvertSessionObjectFactory.h"

#include "session/UTableDestOptions.h"

#include <filesystem>
#include <stdexcept>

#include "base/URttiUtil.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Unknown is the case of a destination set without a source set, for example "Table" to
// "TableSet".
enum class Shape { OneToOne, NToOne, NToN, Unknown };

// Example: "TableSet" to "TableSet" is NToN, "TableSet" to "Table" is NToOne, and "Table" to
// "Table" is OneToOne.
Shape ShapeOf(const TConvertTypeOptions& options) {
  bool sourceSet = options.IsSourceSet();
  bool destSet = options.IsDestSet();
  if (!sourceSet && !destSet) return Shape::OneToOne;
  if (sourceSet && !destSet) return Shape::NToOne;
  if (sourceSet && destSet) return Shape::NToN;
  return Shape::Unknown;
}

// The message carries the operation and the options' full description, so the convert type that
// failed is visible.
[[noreturn]] void RaiseForOptions(std::string_view operation, const TConvertTypeOptions& options) {
  throw std::runtime_error("TConvertSessionObjectFactory." + std::string(operation) +
                           " Error ConvertTypeOptions: " + options.Describe());
}

// The stem "TableSourceOptions" becomes the registry name of "TTableSourceOptions"; the object is
// then cast to Base, with the two base names passed for the cast's error.
template <class Base>
std::unique_ptr<Base> CreateByStem(const std::string& stem, std::string_view baseName) {
  auto object = TRttiUtil::CreateObject(TRttiUtil::QualifiedNameOf("T" + stem));
  return CheckedCast<Base>(std::move(object), "TObject", baseName);
}

}  // namespace

// The hooks run in this order: extensions first, then session file settings, then class names.
void TConvertSessionObjectFactory::Initialize() {
  RegisterExtensions();
  RegisterSessionFileSettings();
  RegisterClassNames();
}

void TConvertSessionObjectFactory::RegisterExtension(std::string_view extension, std::string_view convertType) {
  extensionMap_.Set(extension, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(std::string_view convertType,
                                                              TSessionFileSetting setting) {
  // A second registration for the same convert type replaces the first.
  sessionFileSettings_[std::string(convertType)] = std::move(setting);
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& path) const {
  std::string extension = std::filesystem::path(path).extension().string();
  // The comparison uses plain ==, so it is exact and case-sensitive: ".ULD" does not match a
  // registered ".uld" here.
  for (const auto& [name, type] : extensionMap_.Entries()) {
    if (name == extension) return true;
  }
  return false;
}

std::string TConvertSessionObjectFactory::ConvertTypeOfExtension(std::string_view extension) const {
  return extensionMap_.Value(extension);
}

TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(std::string_view convertType) const {
  auto it = sessionFileSettings_.find(convertType);
  // An unknown convert type gets a default-constructed setting rather than an error.
  return it == sessionFileSettings_.end() ? TSessionFileSetting{} : it->second;
}

void TConvertSessionObjectFactory::SetStem(ClassNameTable& table, std::string_view type, std::string_view role,
                                           std::string_view stem) {
  auto it = table.find(role);
  // A role's list is created on first use, so a new role needs no separate setup before types are
  // added to it.
  if (it == table.end()) it = table.emplace(std::string(role), TNameValueList()).first;
  it->second.Set(type, stem);
}

void TConvertSessionObjectFactory::RegisterSourceClass(std::string_view type, std::string_view role,
                                                       std::string_view stem) {
  SetStem(sourceClassNames_, type, role, stem);
}

void TConvertSessionObjectFactory::RegisterDestClass(std::string_view type, std::string_view role,
                                                     std::string_view stem) {
  SetStem(destClassNames_, type, role, stem);
}

std::string TConvertSessionObjectFactory::LookUpStem(const ClassNameTable& table, std::string_view type,
                                                     std::string_view role, std::string_view operation,
                                                     std::string_view side) {
  std::string where = "TConvertSessionObjectFactory." + std::string(operation);
  std::string what = " Error " + std::string(side) + "/ClassType: " + std::string(type) + "/" + std::string(role);
  // The two failures give different messages: "TryGetValue False" when the role has no list at
  // all, "Result Empty" when the role exists but has no stem for the type.
  auto it = table.find(role);
  if (it == table.end()) throw std::runtime_error(where + " TryGetValue False" + what);
  // The text file types of other configurations share one set of classes.
  std::string_view key = (type == "Csv" || type == "Tsv") ? std::string_view("Txt") : type;
  std::string stem = it->second.Value(key);
  // A missing type and an empty stem both count as not registered.
  if (stem.empty()) throw std::runtime_error(where + " Result Empty" + what);
  return stem;
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(std::string_view type, std::string_view role) const {
  return LookUpStem(sourceClassNames_, type, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(std::string_view type, std::string_view role) const {
  return LookUpStem(destClassNames_, type, role, "GetDestTypeClass", "DestType");
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(std::string_view type) const {
  return CreateByStem<TSourceOptions>(GetSourceTypeClass(type, "SourceOptions"), "TSourceOptions");
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(std::string_view type) const {
  return CreateByStem<TDestOptions>(GetDestTypeClass(type, "DestOptions"), "TDestOptions");
}

std::string TConvertSessionObjectFactory::SetPrefix(std::string_view type) {
  // "TableSet" gives "Table"; a type without "Set" comes back whole, because find returns npos and
  // substr then keeps the entire string.
  return std::string(type.substr(0, type.find("Set")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceRoleObject(std::string_view type,
                                                                          std::string_view role) const {
  // Unlike CreateByStem, no cast is applied; the caller receives the bare object and must check
  // its class itself.
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedNameOf("T" + GetSourceTypeClass(type, role)));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestRoleObject(std::string_view type,
                                                                        std::string_view role) const {
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedNameOf("T" + GetDestTypeClass(type, role)));
}

std::unique_ptr<TSourceSetChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(
    std::string_view type) const {
  return CreateByStem<TSourceSetChoiceOptions>(GetSourceTypeClass(type, "SourceSetChoiceOptions"),
                                               "TSourceSetChoiceOptions");
}

std::unique_ptr<TDestSetContainOptions> TConvertSessionObjectFactory::NewDestSetContainOptions(
    std::string_view type) const {
  return CreateByStem<TDestSetContainOptions>(GetDestTypeClass(type, "DestSetContainOptions"),
                                              "TDestSetContainOptions");
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& options) const {
  Shape shape = ShapeOf(options);
  if (shape == Shape::OneToOne) {
    // A one-item source uses the source type unchanged, for example "Table" or "Query_Origin".
    return std::make_unique<T1ItemSourceSetOptions>(options.SourceType, NewSourceOptions(options.SourceType));
  }
  if (shape != Shape::NToOne && shape != Shape::NToN) RaiseForOptions("NewSourceSetOptions", options);
  std::string prefix = SetPrefix(options.SourceType);
  // Set shapes strip "Set", so "TableSet" creates the "Table" source options and schema choice
  // options; the second argument records whether the conversion is N-to-1 or N-to-N.
  return std::make_unique<TNItemSourceSetOptions>(prefix, shape == Shape::NToOne ? "SetTypeNTo1" : "SetTypeNToN",
                                                  NewSourceOptions(prefix), NewSourceSetChoiceOptions(prefix));
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(
    const TConvertTypeOptions& options) const {
  switch (ShapeOf(options)) {
    case Shape::OneToOne:
    case Shape::NToOne:
      // An N-to-one conversion still writes to a single destination, so it shares the one-item
      // destination set with one-to-one.
      return std::make_unique<T1ItemDestSetOptions>(options.DestType, NewDestOptions(options.DestType));
    case Shape::NToN: {
      std::string prefix = SetPrefix(options.DestType);
      // The N-to-N destination needs table destination options and schema containment options; the
      // checked casts reject any other registered classes for the "Table" prefix.
      return std::make_unique<TNItemDestSetOptions>(
          prefix, CheckedCast<TTableDestOptions>(NewDestOptions(prefix), "TDestOptions", "TTableDestOptions"),
          CheckedCast<TSchemaContainOptions>(NewDestSetContainOptions(prefix), "TDestSetContainOptions",
                                             "TSchemaContainOptions"));
    }
    // RaiseForOptions never returns, so no value is needed after the switch.
    default: RaiseForOptions("NewDestSetOptions", options);
  }
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& options,
                                                                                 TSourceSetOptions& sourceSet,
                                                                                 TDestSetOptions& destSet) const {
  switch (ShapeOf(options)) {
    case Shape::OneToOne: return std::make_unique<T1To1ItemMapOptions>(sourceSet, destSet);
    case Shape::NToOne: return std::make_unique<TNTo1ItemMapOptions>(sourceSet, destSet);
    case Shape::NToN:
      // Column options are built later from the map's items through the subclass hooks, using the
      // full set types. The lambdas capture `options` and the factory by reference, so both must
      // outlive every call the item map makes.
      return std::make_unique<TNToNItemMapOptions>(
          sourceSet, destSet,
          [&](std::vector<TItemMapItem>& items) { return NewItemMapSourceColumnOptions(options.SourceType, items); },
          [&](std::vector<TItemMapItem>& items) { return NewItemMapDestColumnOptions(options.DestType, items); });
    default: RaiseForOptions("NewItemMapOptions", options);
  }
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(
    std::unique_ptr<TConvertTypeOptions> options) const {
  // The convert type is copied before the options are moved into the session; it then selects the
  // session's file setting.
  std::string convertType = options->ConvertType;
  auto session = std::make_unique<TConvertSession>(std::move(options), *this);
  session->SetSessionFileSetting(GetSessionFileSetting(convertType));
  return session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const std::string& path,
                                                                          TRunContext* context) const {
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(path);
  // A null result means the file has no main section or names no source or destination type. The
  // type then comes from the extension: ".uls" gives "TableSetToTable", which splits into
  // "TableSet" and "Table".
  if (!options) {
    std::string extension = std::filesystem::path(path).extension().string();
    options = TConvertTypeOptions::CreateForConvertType(ConvertTypeOfExtension(extension));
  }
  // A value copy of the chosen kind is kept, because `options` is moved into the session and
  // loading the file may empty its keys.
  const TConvertTypeOptions chosen = *options;
  // A file that names no usable convert type fails here; say which file it was.
  std::unique_ptr<TConvertSession> session;
  try {
    session = NewSession(std::move(options));
  } catch (const std::exception& error) {
    // Creation errors, such as an unknown convert type shape or an unregistered stem, are rethrown
    // with the file's path appended.
    throw std::runtime_error(std::string(error.what()) + " (session file \"" + path + "\")");
  }
  // The context is bound before loading, so the models already hold it while they read and
  // refresh.
  session->SetRunContext(context);
  session->LoadFromFile(path);
  // Reading the file empties the kind's keys it does not hold (a session written by hand names
  // none); the session stays of the kind it was made as, which the run's steps ask for.
  TConvertTypeOptions& kind = session->ConvertTypeOptions();
  // Types made only of whitespace count as empty. All three keys are restored together, so the
  // kind stays consistent with the classes the session was built with.
  if (Trim(kind.SourceType).empty() || Trim(kind.DestType).empty()) {
    kind.ConvertType = chosen.ConvertType;
    kind.SourceType = chosen.SourceType;
    kind.DestType = chosen.DestType;
  }
  return session;
}

}  // namespace quarrow
