#pragma once
// Catalogue of one database: schemas, tables, views, columns, keys and indexes, per kind.
#include "app/UObject.h"

namespace quarrow {

class TUniConnection;

class TDBDictionary : public TObject {
 public:
  void SetConnection(TUniConnection* connection) { connection_ = connection; }
  TUniConnection* Connection() const { return connection_; }

 protected:
  TUniConnection* connection_ = nullptr;
};

}  // namespace quarrow
