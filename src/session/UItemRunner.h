#pragma once
// Runs one item of a run plan. From the item's values and a run context it makes the options that
// build the item's reader and writer, settles the destination (a tables-to-tables item's table is
// created when missing, its field map applied) and owns them: the reader, the writer and the
// bad-row file live as long as the runner. The items of a set of similar tables into one table
// share one destination (and its writer): a later item's runner takes it from the one before.
// A runner is used on one thread at a time; it touches no session.
#include <memory>
#include <string>

#include "session/UConvertItem.h"
#include "session/URunPlan.h"

namespace quarrow {

class TRunContext;
class TSourceOptions;
class TTableDestOptions;
class TSchemaContainOptions;
class TDestTableCreation;

class TItemRunner {
 public:
  // `previous`: the runner of the item before this one in the same run (nullptr for none); an
  // item that continues a set writes through its destination.
  TItemRunner(const TRunPlanItem& item, TRunContext& context, TItemRunner* previous = nullptr);
  ~TItemRunner();
  TItemRunner(const TItemRunner&) = delete;
  TItemRunner& operator=(const TItemRunner&) = delete;

  // Makes the item's source and destination options from its values in the run's context and
  // settles the destination. Raises when the item cannot be set up; a later call does nothing.
  void Configure();
  // The record loop's view of the item, once configured.
  TConvertItem& Item() { return convertItem_; }
  const TRunPlanItem& PlanItem() const { return item_; }
  bool NeedsDataTransfer() const { return item_.NeedsDataTransfer(); }

  // The source and destination as result lists name them.
  std::string SourceName() const { return item_.SourceName(); }
  std::string DestName() const;
  // After the item's rows: what creating its table left for then (its indexes).
  void AfterRows();

  TSourceOptions& SourceOptions() const { return *source_; }
  TTableDestOptions& DestOptions() const { return *dest_; }
  // The destination, kept alive by whoever still needs its writer (a set's next item, or a run
  // finishing a writer its item left working).
  std::shared_ptr<TTableDestOptions> SharedDest() const { return dest_; }
  // Whether `writer` is the writer of this item's destination.
  bool OwnsWriter(const TDataWriter* writer) const;

 private:
  void MakeSource();
  void BindDest();
  void SettleTablesDest();

  const TRunPlanItem item_;
  TRunContext& context_;
  std::unique_ptr<TSourceOptions> source_;
  std::shared_ptr<TTableDestOptions> dest_;
  std::unique_ptr<TSchemaContainOptions> contain_;
  std::unique_ptr<TDestTableCreation> creation_;
  bool willCreateTable_ = false;
  bool configured_ = false;
  TConvertItem convertItem_;
};

}  // namespace quarrow
