#pragma once
// Bulk intake of rows of a mixed table, typed (each column in its own type, as freebcp and
// Quarrow's direct path load a destination) against the same rows as text into a staging-like
// table of nvarchar(max), varbinary(max) and bigint columns.
#include <sys/types.h>

namespace quarrow::test {
class DbLibClient;
}

namespace quarrow::bench {

struct IntakeFigures {
  double rowsPerSecond = 0;
  double serverMicrosPerRow = 0;  // CPU time of the server process (user + system)
};

IntakeFigures LoadMixedTyped(quarrow::test::DbLibClient& client, pid_t server, int rows);
IntakeFigures LoadMixedAsText(quarrow::test::DbLibClient& client, pid_t server, int rows);

}  // namespace quarrow::bench
