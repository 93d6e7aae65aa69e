#pragma once
// The session object factory of this program: database tables and queries into database tables.
#include <memory>

#include "session/UConvertSessionObjectFactory.h"

namespace quarrow {

class TDBToDBSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  // A factory with its tables filled.
  static std::unique_ptr<TDBToDBSessionObjectFactory> Create();

  bool ShowsNullIfColumn() const override { return false; }
  std::unique_ptr<TTableItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
      std::string_view type, std::vector<TItemMapItem>& items) const override;
  std::unique_ptr<TTableItemMapDestColumnOptions> NewItemMapDestColumnOptions(
      std::string_view type, std::vector<TItemMapItem>& items) const override;

 protected:
  void RegisterExtensions() override;
  void RegisterSessionFileSettings() override;
  void RegisterClassNames() override;
};

}  // namespace quarrow
