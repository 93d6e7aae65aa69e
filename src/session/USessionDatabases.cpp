/*
 * Finds the databases of a run context for the option models; each accessor gives nullptr when the
 * context or that side is missing. Destination tables are created either through a maker a test
 * installs or by commands on the context's target. The maker sits in one process-wide slot guarded
 * by a mutex.
 */
#include "session/USessionDatabases.h"

#include <mutex>

#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "session/UCommandDestTableCreation.h"

namespace quarrow {

namespace {

// Set by a test before its runs start; read when a tables session creates its first table.
struct TMakerSlot {
  std::mutex mutex;
  TDestTableCreationMaker maker;
};

TMakerSlot& MakerSlot() {
  // Built once, on first use, so the slot exists before any caller locks it.
  static TMakerSlot slot;
  return slot;
}

}  // namespace

TDBObjectFactory* SourceDBFactory(const TRunContext* context) { return context ? context->Databases.Source : nullptr; }
TDBObjectFactory* TargetDBFactory(const TRunContext* context) { return context ? context->Databases.Target : nullptr; }

TDBConvertObjectFactory* SourceConvertFactory(const TRunContext* context) {
  return context ? context->Databases.SourceConvert : nullptr;
}

TDBConvertObjectFactory* TargetConvertFactory(const TRunContext* context) {
  return context ? context->Databases.TargetConvert : nullptr;
}

TDBDictionary* SourceDictionary(const TRunContext* context) {
  TDBObjectFactory* factory = SourceDBFactory(context);
  return factory ? &factory->GetDictionary() : nullptr;
}

TDBDictionary* TargetDictionary(const TRunContext* context) {
  TDBObjectFactory* factory = TargetDBFactory(context);
  return factory ? &factory->GetDictionary() : nullptr;
}

bool IsOpen(const TDBDictionary* dictionary) {
  // A dictionary counts as open only with a connection object that reports being connected.
  return dictionary != nullptr && dictionary->Connection() != nullptr && dictionary->Connection()->Connected();
}

void SetDestTableCreationMaker(TDestTableCreationMaker maker) {
  TMakerSlot& slot = MakerSlot();
  std::lock_guard lock(slot.mutex);
  slot.maker = std::move(maker);
}

std::unique_ptr<TDestTableCreation> NewDestTableCreation(TRunContext* context) {
  // The maker is copied under the lock and called after the lock is released. A replacement set
  // meanwhile does not change a call already under way, and the maker runs without holding the
  // mutex.
  TDestTableCreationMaker maker;
  {
    TMakerSlot& slot = MakerSlot();
    std::lock_guard lock(slot.mutex);
    maker = slot.maker;
  }
  // An installed maker is used even when there is no context or no target.
  if (maker) return maker(context);
  if (context == nullptr || context->Databases.Target == nullptr) return nullptr;
  return NewCommandDestTableCreation(*context);
}

}  // namespace quarrow
