#pragma once
// Everything that depends on the convert type is decided here: which option classes a session
// holds, which file extension and recent-files list a session kind uses. Classes are created by
// name through the class registry from tables of class stems per type and role.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "db/UTableInfo.h"
#include "session/UConvertSession.h"
#include "session/UNItemMapOptions.h"

namespace quarrow {

class TSessionObjectFactory : public TObject {
 public:
  virtual bool IsSessionFile(const std::string& path) const = 0;
  // The session of the file at `path`, bound to `context` (may be nullptr) before it is loaded.
  virtual std::unique_ptr<TConvertSession> LoadSession(const std::string& path, TRunContext* context = nullptr) const = 0;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
 public:
  // The extension (with dot) equals a registered one exactly, letter case included.
  bool IsSessionFile(const std::string& path) const override;
  // The convert type from the file's main section, else from its extension; then the session
  // for it loads the file.
  std::unique_ptr<TConvertSession> LoadSession(const std::string& path, TRunContext* context = nullptr) const override;

  void RegisterSourceClass(std::string_view type, std::string_view role, std::string_view stem);
  void RegisterDestClass(std::string_view type, std::string_view role, std::string_view stem);
  std::string GetSourceTypeClass(std::string_view type, std::string_view role) const;
  std::string GetDestTypeClass(std::string_view type, std::string_view role) const;

  // An empty setting for an unknown convert type.
  TSessionFileSetting GetSessionFileSetting(std::string_view convertType) const;
  // Letter case ignored; empty when unknown.
  std::string ConvertTypeOfExtension(std::string_view extension) const;
  const TNameValueList& ExtensionMap() const { return extensionMap_; }

  std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options) const;
  std::unique_ptr<TSourceOptions> NewSourceOptions(std::string_view type) const;
  std::unique_ptr<TDestOptions> NewDestOptions(std::string_view type) const;
  // The window's classes of a role ("SourceUIPackage", "DestController", ...), created by name:
  // the window module registers them, so without it the class registry's error is raised.
  std::unique_ptr<TObject> NewSourceRoleObject(std::string_view type, std::string_view role) const;
  std::unique_ptr<TObject> NewDestRoleObject(std::string_view type, std::string_view role) const;
  std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(std::string_view type) const;
  std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(std::string_view type) const;
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options) const;
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options) const;
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options, TSourceSetOptions& sourceSet,
                                                     TDestSetOptions& destSet) const;

  virtual std::unique_ptr<TTableItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
      std::string_view type, std::vector<TItemMapItem>& items) const = 0;
  virtual std::unique_ptr<TTableItemMapDestColumnOptions> NewItemMapDestColumnOptions(
      std::string_view type, std::vector<TItemMapItem>& items) const = 0;

  virtual bool ShowsNullIfColumn() const { return true; }
  // The item type of a set type: the part before "Set" ("Table" for "TableSet").
  static std::string SetPrefix(std::string_view type);

 protected:
  // Fills the tables through the registration hooks below, in their order; called once by the
  // creator of a concrete factory (the hooks are virtual, so not from a constructor).
  void Initialize();
  virtual void RegisterExtensions() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterClassNames() = 0;

  void RegisterExtension(std::string_view extension, std::string_view convertType);
  void RegisterSessionFileSetting(std::string_view convertType, TSessionFileSetting setting);

 private:
  using ClassNameTable = std::map<std::string, TNameValueList, std::less<>>;
  static std::string LookUpStem(const ClassNameTable& table, std::string_view type, std::string_view role,
                                std::string_view operation, std::string_view side);
  static void SetStem(ClassNameTable& table, std::string_view type, std::string_view role, std::string_view stem);

  TNameValueList extensionMap_;
  std::map<std::string, TSessionFileSetting, std::less<>> sessionFileSettings_;
  ClassNameTable sourceClassNames_;
  ClassNameTable destClassNames_;
};

}  // namespace quarrow
