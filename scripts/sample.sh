#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quarrow and runs a sample conversion: a SQLite shop
# database into a local SQL Server sandbox (the project's TDS test server), through saved
# sessions of all four kinds run the way cron would run them. Prints what landed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/tds-server.sh
root="$PWD"

bash scripts/install-deps.sh
bash scripts/build.sh release

quarrow="$root/build/bin/quarrow"
work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-sample.XXXXXX")"
password="Sample-$(date +%s)-$$"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

echo "== Sample folder: $work"

# The sandbox target: an in-memory SQL Server stand-in on a free port.
start_tds_server "$root/build/bin/quarrow-tds-test-server" "$password" "$work" "the sandbox server"
echo "== Sandbox SQL Server on 127.0.0.1:$port"

# The source: a SQLite shop database.
sqlite3 "$work/shop.db" <"$root/sample/make_source.sql"
echo "== Source database $work/shop.db"

# The saved sessions, with the logon of both sides in their SourceDB/TargetDB sections.
for session in customers.uld best_customers.ulq order_history.uls shop.ula; do
  sed -e "s|@SOURCE@|$work/shop.db|" -e "s|@PORT@|$port|" -e "s|@PASSWORD@|$password|" \
    "$root/sample/$session" >"$work/$session"
  chmod 600 "$work/$session"
done

log="$work/sample.log"
logon=(sqlite_database="$work/shop.db" mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master
       mssql_username=sa mssql_password="$password" mssql_auth=server)

echo "== Creating the target tables (dest_sql job)"
"$quarrow" "${logon[@]}" dest_sql="$root/sample/make_target.sql" logfile="$log"

status=0
for session in customers.uld best_customers.ulq order_history.uls shop.ula; do
  # The tables session converts its two tables at once, each over logons of its own.
  extra=()
  [ "$session" = shop.ula ] && extra=(parallel=2)
  echo "== quarrow session=$session ${extra[*]}"
  rc=0
  "$quarrow" session="$work/$session" logfile="$log" "${extra[@]}" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "   exit status $rc: see $log"
    status=1
  fi
done

report() {
  printf '%s\ngo\n' "$1" | tsql -H 127.0.0.1 -p "$port" -U sa -P "$password" -o q 2>/dev/null
}
echo
echo "== What landed"
for table in customers best_customers order_history shop_products shop_orders; do
  printf '%-16s %s rows\n' "$table" "$(report "select count(*) from dbo.$table" | tail -n 1)"
done
echo
echo "-- dbo.customers"
report "select id, name, city, email, convert(varchar(10), signed_up, 23) as signed_up from dbo.customers order by id"
echo
echo "-- dbo.best_customers"
report "select customer, city, orders, items from dbo.best_customers order by items desc"
echo
echo "-- dbo.shop_products (price from decimal commas, picture bytes)"
report "select id, name, price, cast(weight_kg as decimal(10,3)) as weight_kg, datalength(picture) as picture_bytes from dbo.shop_products order by id"
echo
echo "-- dbo.shop_orders (created by Quarrow from the source table)"
report "select id, customer_id, product_id, quantity, convert(varchar(19), ordered_at, 120) as ordered_at from dbo.shop_orders order by id"
echo
echo "-- dbo.order_history (three tables into one)"
report "select id, customer_id, quantity, convert(varchar(19), ordered_at, 120) as ordered_at, note from dbo.order_history order by id"
echo
echo "== Log of the run: $log"
tail -n 12 "$log"
exit "$status"
