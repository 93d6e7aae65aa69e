#include "app/UCommandUsage.h"

namespace quarrow {

std::string CommandUsageTopic(const std::vector<std::string>& params) {
  if (params.size() != 2 || (params[0] != "--help" && params[0] != "-h")) return {};
  return params[1] == "copy" || params[1] == "script" ? params[1] : std::string();
}

std::string CommandUsageText(const std::string& appName, const std::string& topic) {
  if (topic == "script") {
    return "Usage: " + appName + " script session=FILE out=FILE.sh [logfile=LOG] [logon keys]\n"
           "Writes a shell script (mode 0755) that runs the session unattended, as cron or a\n"
           "systemd timer starts it: one command line with absolute paths.\n"
           "\n"
           "  session=FILE   the session file (.uld, .ulq, .uls, .ula) the script runs\n"
           "  out=FILE.sh    the script to write (replaced when it exists)\n"
           "  logfile=LOG    the log the script's runs append to (default: the session's name with .log)\n"
           "\n"
           "Logon keys given here (sqlite_database=, mssql_server=, ...) are stored in the session's\n"
           "[SourceDB] and [TargetDB] sections (passwords scrambled, file mode 0600), so the script\n"
           "carries no password. Without them the session must already hold both sections.\n"
           "\n"
           "Example:\n"
           "  " + appName + " script session=/srv/q/orders.uld out=/srv/q/orders.sh\n"
           "  crontab: 30 2 * * * /srv/q/orders.sh\n";
  }
  return "Usage: " + appName + " copy SOURCE [to=DEST] [mode=MODE] [key=COLUMN] [create=yes] [save=FILE] logon keys\n"
         "Copies without a session file: the keys make the session a saved file would hold, and it\n"
         "runs like one (bulk path, bad-row file, logfile=, parallel=, exit status).\n"
         "\n"
         "SOURCE, one of:\n"
         "  table=NAME       one source table\n"
         "  tables=LIST      several tables: all, a comma list, or globs such as sales_*\n"
         "  query=SELECT     the rows of a query on the source (quote it for the shell)\n"
         "Keys:\n"
         "  to=DEST          table= and query=: [SCHEMA.]TABLE (default: the source table's name\n"
         "                   in dbo; query= needs it); tables=: the destination SCHEMA (default dbo)\n"
         "  mode=MODE        append (default), replace (empty the table first), update, upsert\n"
         "                   (update matching rows, insert the others), struct (create tables only)\n"
         "  key=COLUMN       update and upsert: the destination column that identifies a row\n"
         "  create=yes       create missing destination tables from their source tables\n"
         "                   (columns, types, keys, indexes); without it a missing table is an error\n"
         "  save=FILE        also write the copy as a session file, with both logons (mode 0600):\n"
         "                   .uld for table=, .ulq for query=, .ula for tables= and mode=struct\n"
         "  run=no           with save=: write the file only\n"
         "Source columns go into the destination columns of the same name (letter case ignored),\n"
         "or by position when both have as many columns; a column that finds no place is an error.\n"
         "Failed rows go to the bad-row file and make the exit status 1; there is no error limit.\n"
         "\n"
         "Examples (LOGON stands for sqlite_database=shop.db mssql_server=db1 mssql_database=dw\n"
         "mssql_username=loader mssql_auth=server mssql_password_file=$HOME/.dw.pw):\n"
         "  " + appName + " copy table=orders LOGON\n"
         "  " + appName + " copy tables=all create=yes LOGON logfile=all.log\n"
         "  " + appName + " copy table=orders to=dbo.orders mode=upsert key=id create=yes LOGON\n"
         "  " + appName + " copy query=\"select id, total from orders where total > 100\" to=dbo.big_orders mode=replace LOGON\n"
         "  " + appName + " copy 'tables=sales_*' to=staging mode=replace save=sales.ula LOGON\n"
         "Exit codes: 0 success, 1 failure, 2 a key refused before anything ran.\n";
}

}  // namespace quarrow
