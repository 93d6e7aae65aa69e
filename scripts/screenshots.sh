#!/usr/bin/env bash
# Opens the window under Xvfb against the sample SQLite database and the TDS test server (the SQL
# Server stand-in), and saves PNGs of the main window, a table's structure, the create-table dialog
# (columns, indexes, its SQL) and the Sql Message after creating, the drop question, a saved
# session (and its run), the logon pages (SSH included), the start dialog, the SQL windows (an
# edited grid, the text viewer), the Window menu, the log window, the data viewer, the wizard pages
# (the conversion page after a run, and of a longer run while it goes and once stopped part way),
# the batch-file dialog, the task list and the new-task wizard into docs/screenshots/. Build first
# (scripts/build.sh release).
# The task list reads a stand-in crontab: the user's own crontab and systemd are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/tds-server.sh
root="$PWD"
bin="$root/build/bin"
out="$root/docs/screenshots"
mkdir -p "$out"

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-screens.XXXXXX")"
password="Screens-$(date +%s)-$$"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_tds_server "$bin/quarrow-tds-test-server" "$password" "$work" "the test server"

# The source: the sample shop database; the target: the sample's target tables.
sqlite3 "$work/shop.db" <"$root/sample/make_source.sql"
# A view and an index beside the sample's tables, so the tree shows every kind of node.
sqlite3 "$work/shop.db" "create view customer_orders as select c.name, o.quantity, o.ordered_at
  from customers c join orders o on o.customer_id = c.id;
  create unique index ux_customers_email on customers(email);"
"$bin/quarrow" sqlite_database="$work/shop.db" mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master \
  mssql_username=sa mssql_password="$password" mssql_auth=server dest_sql="$root/sample/make_target.sql" \
  logfile="$work/target.log" >/dev/null

# A home of its own, so the pictures show no recent logons or settings of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"

# Stand-ins for crontab (two tasks of Quarrow's among a line of the user's) and for systemctl.
table="$work/crontab.txt"
printf '%s\n' 'MAILTO=ops' \
  '# quarrow:shop-nightly every day at 02:00' "0 2 * * * '$work/home/shop-nightly.sh'" \
  '# quarrow:shop-month-end on day 1 of every month at 05:30' "30 5 1 * * '$work/home/shop-month-end.sh'" >"$table"
printf '#!/bin/sh\ncase "$1" in\n  -l) cat %s ;;\n  -) cat > %s ;;\nesac\n' "'$table'" "'$table'" >"$work/crontab"
printf '#!/bin/sh\necho offline\nexit 1\n' >"$work/systemctl"
chmod 755 "$work/crontab" "$work/systemctl"
mkdir -p "$work/run"
export QUARROW_CRONTAB="$work/crontab" QUARROW_SYSTEMCTL="$work/systemctl" XDG_RUNTIME_DIR="$work/run"
xvfb-run -a -s "-screen 0 1280x900x24" \
  "$bin/quarrow-screenshots" "$out" "$work/shop.db" 127.0.0.1 "$port" sa "$password" "$root/sample/shop.ula"
ls -l "$out"
