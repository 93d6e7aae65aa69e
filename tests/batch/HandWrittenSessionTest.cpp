// A session file written by hand with only the keys a load needs (no SourceType or DestType: the
// extension says what it is) reads its values as a complete file does: a column of decimal
// commas lands in a decimal column on both write paths.
#include <gmock/gmock.h>

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/CommandLineFixture.h"

namespace quarrow::test {
namespace {

class HandWrittenSessionTest : public CommandLineTest {
 protected:
  void TearDown() override { std::remove((AppDataFolder("Quarrow") + "config.ini").c_str()); }
};

TEST_F(HandWrittenSessionTest, DecimalCommasLandOnBothWritePaths) {
  source->ExecSQL("create table amounts (id integer primary key, amount text)");
  source->ExecSQL("insert into amounts values (1, '123,45'), (2, '1,05'), (3, '0,00'), (4, '34567,67')");
  target->ExecSQL("create table dbo.amounts (id int, amount decimal(12,2))");
  const std::string session = dir.File("amounts.uld");
  WriteBytes(session, "[Load]\nConvertType=TableToTable\nSourceTable=amounts\nDestSchema=dbo\nDestTable=amounts\n"
                      "LoadType=0\nErrorsToAllow=0\n");
  for (const char* path : {"BulkBatchRows=10000", "BulkBatchRows=0"}) {
    SCOPED_TRACE(path);
    WriteProductConfig(std::string("[DBImport]\n") + path + "\n");
    target->ExecSQL("delete from dbo.amounts");
    std::vector<std::string> args = LogonKeys();
    args.push_back("session=" + session);
    args.push_back("logfile=run.log");
    ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, 0) << r.err << Log();
    EXPECT_EQ(QueryRows(*target, "select id, amount from dbo.amounts order by id"),
              (Rows{{"1", "123.45"}, {"2", "1.05"}, {"3", "0.00"}, {"4", "34567.67"}}));
  }
}

}  // namespace
}  // namespace quarrow::test
