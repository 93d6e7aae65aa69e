#pragma once
// A table structure that fills itself from its database through the metadata dictionary.
#include <string>

#include "engine/UTableStruct.h"

namespace quarrow {

class TLogger;

class TDBObjectFactory;

class TDBTableStruct : public TTableStruct {
 public:
  // The factory of the table's database (not owned); its kind sets the date parser.
  void SetObjectFactory(TDBObjectFactory* factory);
  TDBObjectFactory* ObjectFactory() const { return factory_; }
  // Where it logs (not owned): its run's logger, the global one when unset.
  TLogger* Log = nullptr;

  // The SQL types from the dictionary, then the fields and kinds of "select * ... where 1=0".
  void FillStruct();
  // Runs the statement for its result's fields (a query source passes its own text).
  void FetchFieldNamesAndTypes(const std::string& sql);

 private:
  TDBObjectFactory* factory_ = nullptr;
};

}  // namespace quarrow
