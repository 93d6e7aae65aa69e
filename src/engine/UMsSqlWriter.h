#pragma once
// The SQL Server writer: refuses tables with a timestamp column and writes identity columns
// with IDENTITY_INSERT switched on for the run.
#include "engine/UUniDBWriter.h"

namespace quarrow {

class TMsSqlWriter : public TUniDBWriter {
 public:
  bool HasIdentityColumn = false;

 protected:
  // Rows go in batches by bulk copy (Update and Upsert applied set-based) unless the settings ask
  // for one statement per row.
  std::string SelectExecutorKind() const override;
  void CheckTarget() override;
  void BeforeRows() override;
  void AfterRows() override;
  std::optional<std::vector<std::string>> SessionSetup() const override { return sessionSetup_; }
  bool TargetNumbersRows() const override { return targetNumbersRows_; }
  bool WritesIdentity() const override { return HasIdentityColumn; }

 private:
  // The session settings BeforeRows gave the connection, for a second connection to the target.
  std::vector<std::string> sessionSetup_;
  bool targetNumbersRows_ = true;
};

}  // namespace quarrow
