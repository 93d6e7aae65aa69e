#pragma once
// What the option models need of the two databases: the connections of the run context their
// session is bound to, and the creation of destination tables. A model bound to no context (a
// session being edited, or read with no databases at hand) works with what the session file says
// alone.
#include <functional>
#include <memory>
#include <string>

#include "db/UDBDictionary.h"
#include "engine/URunContext.h"

namespace quarrow {

class TSourceOptions;
class TDBObjectFactory;
class TDBConvertObjectFactory;

// The sides of `context`; nullptr without a context or that side.
TDBObjectFactory* SourceDBFactory(const TRunContext* context);
TDBObjectFactory* TargetDBFactory(const TRunContext* context);
TDBConvertObjectFactory* SourceConvertFactory(const TRunContext* context);
TDBConvertObjectFactory* TargetConvertFactory(const TRunContext* context);
TDBDictionary* SourceDictionary(const TRunContext* context);
TDBDictionary* TargetDictionary(const TRunContext* context);
// A dictionary whose connection is open; catalogue reads need one.
bool IsOpen(const TDBDictionary* dictionary);

// Creates a destination table from the current source item of a set; after the item's rows are
// loaded, runs what the creation left for then (indexes).
class TDestTableCreation {
 public:
  virtual ~TDestTableCreation() = default;
  // Returns the name under which the table was created.
  virtual std::string CreateFromSource(TSourceOptions& source, const std::string& destSchema,
                                       const std::string& destTable) = 0;
  virtual void RunPendingStatements() = 0;
};

// Replaces how tables are created (a test's stand-in); with none, tables are created in the
// context's target, and without a context not at all.
using TDestTableCreationMaker = std::function<std::unique_ptr<TDestTableCreation>(TRunContext* context)>;
void SetDestTableCreationMaker(TDestTableCreationMaker maker);
// nullptr when tables cannot be created.
std::unique_ptr<TDestTableCreation> NewDestTableCreation(TRunContext* context);

}  // namespace quarrow
