#!/usr/bin/env bash
# Rows per second and peak memory of a conversion through the command line, on a SQLite table of
# 10 mixed columns (integers, reals, texts with Unicode, dates in text, decimals, blobs, NULLs):
#   1. into the TDS test server, one statement per row (Append), the row path;
#   2. into a SQL file (UTF-8), the same rows as literal statements.
# Usage: bench/row_path_bench.sh [rows ...]   (default: 200000; give several counts to compare
# peak memory, e.g. 200000 2000000)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
quarrow="$root/build/bin/quarrow"
server="$root/build/bin/quarrow-tds-test-server"
[ -x "$quarrow" ] && [ -x "$server" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(200000)

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-bench.XXXXXX")"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
password="Bench-$$"
"$server" --port 0 --password "$password" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do grep -q '^port=' "$work/server.out" && break; sleep 0.1; done
port="$(sed -n 's/^port=//p' "$work/server.out" | head -n 1)"
logon=(sqlite_database="$work/source.db" mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master
       mssql_username=sa mssql_password="$password" mssql_auth=server)

# Runs quarrow under /usr/bin/time; prints "<seconds> <peak KB>".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$quarrow" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "quarrow failed:" >&2; cat "$work/stderr.txt" >&2; tail -n 20 "$work/run.log" >&2; exit 1; }
  cat "$work/time.txt"
}

printf '%-10s %-9s %12s %10s %12s\n' rows path seconds rows/s "peak RSS MB"
for rows in "${counts[@]}"; do
  rm -f "$work/source.db" "$work/out.sql"
  sqlite3 "$work/source.db" <<SQL
create table wide (id integer primary key, qty integer, price real, amount text, name text, city text,
                   ordered_at text, active integer, note text, payload blob);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $rows)
insert into wide select i, i % 1000, i * 0.37, printf('%d,%02d', i % 10000, i % 100),
  'Kunde ' || i || ' Ünïcødé', case i % 3 when 0 then 'Zürich' when 1 then '東京' else 'Lyon' end,
  printf('2024-%02d-%02d %02d:%02d:00', i % 12 + 1, i % 28 + 1, i % 24, i % 60), i % 2,
  case when i % 5 = 0 then null else 'note ' || i end, randomblob(16)
from n;
SQL
  cat >"$work/mk.sql" <<'SQL'
create table dbo.wide (id int not null primary key, qty int, price float, amount decimal(12,2), name nvarchar(100),
  city nvarchar(50), ordered_at datetime2, active bit, note nvarchar(200), payload varbinary(16))
SQL
  "$quarrow" "${logon[@]}" dest_sql="$work/mk.sql" logfile="$work/run.log"
  fields='id;int;;|qty;int;;|price;float;;|amount;decimal;;|name;nvarchar;;|city;nvarchar;;|ordered_at;datetime2;yyyy-mm-dd hh24:mi:ss;|active;bit;;|note;nvarchar;;|payload;varbinary;;'
  printf '[Load]\nConvertType=TableToTable\nSourceTable=wide\nDestSchema=dbo\nDestTable=wide\nLoadType=0\nDestFields=%s\nErrorsToAllow=0\n' \
    "$fields" >"$work/db.uld"
  printf '[Load]\nConvertType=TableToTable\nSourceTable=wide\nDestSchema=dbo\nDestTable=wide\nLoadType=0\nDestFields=%s\nSaveToSqlFile=%s\nSqlToSqlEncoding=UTF-8\nErrorsToAllow=0\n' \
    "$fields" "$work/out.sql" >"$work/file.uld"
  for path in db file; do
    read -r seconds kb < <(timed "${logon[@]}" session="$work/$path.uld" logfile="$work/run.log")
    awk -v r="$rows" -v p="$path" -v s="$seconds" -v k="$kb" \
      'BEGIN { printf "%-10d %-9s %12.2f %10.0f %12.1f\n", r, (p == "db" ? "row path" : "SQL file"), s, (s > 0 ? r / s : 0), k / 1024 }'
  done
  echo "drop table dbo.wide" >"$work/drop.sql"
  "$quarrow" "${logon[@]}" dest_sql="$work/drop.sql" logfile="$work/run.log"
done
