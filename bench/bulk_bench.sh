#!/usr/bin/env bash
# Rows per second and peak memory of Quarrow's SQL Server load paths against the TDS test server,
# next to the limits of the machine: the sqlite3 export of the same rows (the read limit) and
# freebcp loading that export (the wire limit: no reading, no conversion).
# Usage: bench/bulk_bench.sh [rows] [row-path rows] [runs]   (defaults 1,000,000, 50,000 and 3)
# Each Quarrow figure is the fastest of `runs` runs (the target table made afresh before each), and
# the two paths of a ratio take turns, so a busy moment of a shared machine does not decide a
# ratio; peak memory is the largest of the runs.
# The source table has 10 mixed columns: integers, a 64-bit integer, a float, short ASCII text,
# 50-character Unicode text, ISO date text, decimal text (decimal comma), a boolean, a 16-byte
# blob and a text that is NULL in every other row.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
quarrow="$root/build/bin/quarrow"
server="$root/build/bin/quarrow-tds-test-server"
[ -x "$quarrow" ] && [ -x "$server" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
rows="${1:-1000000}"
row_rows="${2:-50000}"
runs="${3:-3}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-bench.XXXXXX")"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
password="Bench-$$"
"$server" --port 0 --password "$password" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do grep -q '^port=' "$work/server.out" && break; sleep 0.1; done
port="$(sed -n 's/^port=//p' "$work/server.out" | head -n 1)"
logon=(mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master mssql_username=sa
       mssql_password="$password" mssql_auth=server)
mkdir -p "$work/bulk/Quarrow" "$work/rows/Quarrow"
printf '[DBImport]\nBulkBatchRows=0\n' >"$work/rows/Quarrow/config.ini"

make_source() {  # file rows
  rm -f "$1"
  sqlite3 "$1" <<SQL
create table wide (id integer primary key, qty integer, big integer, price real, code text, name text,
                   ordered_at text, amount text, active integer, payload blob, note text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $2)
insert into wide select i, i % 1000, i * 1000003 + 9007199254740993, i * 0.37, printf('C%07d', i),
  printf('%s %d', 'Kunde Ünïcødé 東京 Zürich 😀 Lyon Øresund Ærø ąę', i), 
  printf('2024-%02d-%02d %02d:%02d:%02d', i % 12 + 1, i % 28 + 1, i % 24, i % 60, i % 60),
  printf('%d,%02d', i % 100000, i % 100), i % 2, randomblob(16),
  case when i % 2 = 0 then null else 'note ' || i end
from n;
SQL
}

target_table() {  # name
  cat >"$work/mk.sql" <<SQL
drop table if exists dbo.$1
go
create table dbo.$1 (id int not null primary key, qty int, big bigint, price float, code nvarchar(20),
  name nvarchar(100), ordered_at datetime2, amount decimal(12,2), active bit, payload varbinary(16), note nvarchar(50))
SQL
  "$quarrow" "${logon[@]}" sqlite_database="$work/source.db" dest_sql="$work/mk.sql" logfile="$work/run.log"
}

session() {  # file table
  printf '[Load]\nConvertType=TableToTable\nSourceTable=wide\nDestSchema=dbo\nDestTable=%s\nLoadType=0\nErrorsToAllow=0\n' \
    "$2" >"$1"
}

# Runs a command under /usr/bin/time; sets seconds and peak_mb.
timed() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" "$work/out.txt" >&2; tail -n 20 "$work/run.log" >&2 2>/dev/null; exit 1; }
  read -r seconds kb user sys <"$work/time.txt"; cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  peak_mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
}

# One run of a command after `prepare`; keeps under `key` the fastest run's seconds and CPU and
# the largest peak memory.
attempt() {  # key prepare command...
  local key="$1" prepare="$2"
  shift 2
  $prepare
  timed "$@"
  local best="best_seconds_$key" top="top_mb_$key"
  if [ -z "${!best:-}" ] || awk -v a="$seconds" -v b="${!best}" 'BEGIN { exit !(a < b) }'; then
    eval "best_seconds_$key=$seconds best_cpu_$key=$cpu"
  fi
  eval "top_mb_$key=$(awk -v a="$peak_mb" -v b="${!top:-0}" 'BEGIN { print (a > b ? a : b) }')"
}

# The figures kept under `key`, for report.
take() {  # key
  local s="best_seconds_$1" c="best_cpu_$1" m="top_mb_$1"
  seconds="${!s}"; cpu="${!c}"; peak_mb="${!m}"
}

report() {  # label rows
  rate=$(awk -v r="$2" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? r / s : 0) }')
  printf '%-34s %10d %9.2f %12s %9s %9s\n' "$1" "$2" "$seconds" "$rate" "$peak_mb" "$cpu"
  eval "rate_$3=$rate"
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1); Quarrow figures: fastest of $runs runs"
printf '%-34s %10s %9s %12s %9s %9s\n' "what" rows seconds "rows/s" "peak MB" "CPU s"
make_source "$work/source.db" "$rows"

timed sqlite3 -separator $'\t' -noheader "$work/source.db" \
  ".output $work/wide.tsv" \
  "select id, qty, big, price, code, name, ordered_at, replace(amount, ',', '.'), active, hex(payload), note from wide"
report "sqlite3 export (read limit)" "$rows" export

target_table wide_bcp
export TDSVER=7.4 TDSPORT="$port"
timed freebcp dbo.wide_bcp in "$work/wide.tsv" -c -t $'\t' -b 10000 -S 127.0.0.1 -U sa -P "$password" -D master
report "freebcp of the export (wire limit)" "$rows" freebcp

fresh_bulk() { target_table wide_bulk; }
fresh_rows() { target_table wide_rows; }

# The paths compared take turns, run after run, so that a busy moment of the machine falls on
# both alike.
make_source "$work/rows.db" "$row_rows"
session "$work/bulk.uld" wide_bulk
session "$work/rows.uld" wide_rows
for _ in $(seq 1 "$runs"); do
  XDG_CONFIG_HOME="$work/bulk" attempt bulk fresh_bulk "$quarrow" "${logon[@]}" sqlite_database="$work/source.db" \
    session="$work/bulk.uld" logfile="$work/run.log"
  XDG_CONFIG_HOME="$work/rows" attempt rows fresh_rows "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/rows.uld" logfile="$work/run.log"
done
take bulk
report "quarrow Append, bulk" "$rows" bulk
take rows
report "quarrow Append, one row at a time" "$row_rows" rows

# Upsert of the same rows over the table the row path filled: every key exists.
printf '[Load]\nConvertType=TableToTable\nSourceTable=wide\nDestSchema=dbo\nDestTable=wide_rows\nLoadType=3\nUpdateKey=id\nErrorsToAllow=0\n' \
  >"$work/upsert.uld"
for _ in $(seq 1 "$runs"); do
  XDG_CONFIG_HOME="$work/bulk" attempt upsert_set : "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/upsert.uld" logfile="$work/run.log"
  XDG_CONFIG_HOME="$work/rows" attempt upsert_rows : "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/upsert.uld" logfile="$work/run.log"
done
take upsert_set
report "quarrow Upsert, set-based" "$row_rows" upsert_set
take upsert_rows
report "quarrow Upsert, one row at a time" "$row_rows" upsert_rows

echo
awk -v b="$rate_bulk" -v f="$rate_freebcp" -v r="$rate_rows" -v us="$rate_upsert_set" -v ur="$rate_upsert_rows" 'BEGIN {
  printf "bulk Append takes %.2f times as long as freebcp\n", f / b
  printf "bulk Append is %.1f times as fast as one row at a time\n", b / r
  printf "set-based Upsert is %.1f times as fast as one row at a time\n", us / ur }'
