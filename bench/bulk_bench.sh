#!/usr/bin/env bash
# Rows per second, CPU time (Quarrow's and the server's) and peak memory of Quarrow's SQL Server
# load paths against the TDS test server, next to the limits of the machine: the sqlite3 export of
# the same rows (the read limit) and freebcp loading that export (the wire limit: no reading, no
# conversion).
# Usage: bench/bulk_bench.sh [rows] [row-path rows] [runs]   (defaults 1,000,000, 50,000 and 3)
# Three tables: `narrow` (3 columns, `rows` rows), `mixed` (10 columns, a fifth of `rows`) and
# `wide` (200 columns, a twentieth of `rows`). Each is loaded by freebcp and by Append through
# the staging table and straight into the destination (DirectBulkCopy=0 and 1); the mixed rows
# also one row at a time, and Upserted set-based (through a staging table typed like the target,
# and through the staging table of texts) and one row at a time (`row-path rows` rows).
# Each Quarrow figure is the fastest of `runs` runs (the target table made afresh before each), and
# the paths compared take turns, so a busy moment of a shared machine does not decide a ratio;
# peak memory is the largest of the runs. Server CPU is the TDS test server's user + system time
# during the run.
# The mixed table has integers, a 64-bit integer, a float, short ASCII text, 50-character Unicode
# text, ISO date text, decimal text (decimal comma), a boolean, a 16-byte blob and a text that is
# NULL in every other row.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
quarrow="$root/build/bin/quarrow"
server="$root/build/bin/quarrow-tds-test-server"
[ -x "$quarrow" ] && [ -x "$server" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
rows="${1:-1000000}"
row_rows="${2:-50000}"
runs="${3:-3}"

. bench/bench-server.sh bench
mkdir -p "$work/bulk/Quarrow" "$work/staged/Quarrow" "$work/rows/Quarrow"
printf '[DBImport]\nDirectBulkCopy=1\n' >"$work/bulk/Quarrow/config.ini"
printf '[DBImport]\nDirectBulkCopy=0\n' >"$work/staged/Quarrow/config.ini"
printf '[DBImport]\nBulkBatchRows=0\n' >"$work/rows/Quarrow/config.ini"
clock_ticks=$(getconf CLK_TCK)
narrow_rows="$rows"
mixed_rows=$((rows / 5))
wide_rows=$((rows / 20))

# The 200 columns of `wide` after its id: integers, doubles, short texts and decimals in turn.
. bench/wide-columns.sh

make_source() {  # file shape rows
  rm -f "$1"
  case "$2" in
    narrow) sqlite3 "$1" <<SQL
create table narrow (id integer primary key, qty integer, code text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $3)
insert into narrow select i, i % 1000, printf('C%07d', i) from n;
SQL
    ;;
    mixed) sqlite3 "$1" <<SQL
create table mixed (id integer primary key, qty integer, big integer, price real, code text, name text,
                    ordered_at text, amount text, active integer, payload blob, note text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $3)
insert into mixed select i, i % 1000, i * 1000003 + 9007199254740993, i * 0.37, printf('C%07d', i),
  printf('%s %d', 'Kunde Ünïcødé 東京 Zürich 😀 Lyon Øresund Ærø ąę', i),
  printf('2024-%02d-%02d %02d:%02d:%02d', i % 12 + 1, i % 28 + 1, i % 24, i % 60, i % 60),
  printf('%d,%02d', i % 100000, i % 100), i % 2, randomblob(16),
  case when i % 2 = 0 then null else 'note ' || i end
from n;
SQL
    ;;
    wide) sqlite3 "$1" <<SQL
create table wide (id integer primary key $(wide_columns source));
with recursive n(i) as (select 1 union all select i + 1 from n where i < $3)
insert into wide select i $(wide_columns select) from n;
SQL
    ;;
  esac
}

export_select() {  # shape
  case "$1" in
    mixed) echo "select id, qty, big, price, code, name, ordered_at, replace(amount, ',', '.'), active, hex(payload), note from mixed" ;;
    *) echo "select * from $1" ;;
  esac
}

target_table() {  # shape name
  local columns
  case "$1" in
    narrow) columns="id int not null primary key, qty int, code nvarchar(20)" ;;
    mixed) columns="id int not null primary key, qty int, big bigint, price float, code nvarchar(20),
  name nvarchar(100), ordered_at datetime2, amount decimal(12,2), active bit, payload varbinary(16), note nvarchar(50)" ;;
    wide) columns="id int not null primary key $(wide_columns target)" ;;
  esac
  printf 'drop table if exists dbo.%s\ngo\ncreate table dbo.%s (%s)\n' "$2" "$2" "$columns" >"$work/mk.sql"
  "$quarrow" "${logon[@]}" sqlite_database="$work/narrow.db" dest_sql="$work/mk.sql" logfile="$work/run.log"
}

session() {  # file source-table table [load]
  printf '[Load]\nConvertType=TableToTable\nSourceTable=%s\nDestSchema=dbo\nDestTable=%s\nLoadType=%s\nUpdateKey=id\nErrorsToAllow=0\n' \
    "$2" "$3" "${4:-0}" >"$1"
}

server_ticks() { awk '{ print $14 + $15 }' "/proc/$server_pid/stat"; }

# Runs a command under /usr/bin/time; sets seconds, cpu, server_cpu and peak_mb.
timed() {
  local before
  before=$(server_ticks)
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" "$work/out.txt" >&2; tail -n 20 "$work/run.log" >&2 2>/dev/null; exit 1; }
  server_cpu=$(awk -v a="$before" -v b="$(server_ticks)" -v t="$clock_ticks" 'BEGIN { printf "%.2f", (b - a) / t }')
  read -r seconds kb user sys <"$work/time.txt"; cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  peak_mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
}

# One run of a command after `prepare`; keeps under `key` the fastest run's seconds and CPU times
# and the largest peak memory.
attempt() {  # key prepare command...
  local key="$1" prepare="$2"
  shift 2
  $prepare
  timed "$@"
  local best="best_seconds_$key" top="top_mb_$key"
  if [ -z "${!best:-}" ] || awk -v a="$seconds" -v b="${!best}" 'BEGIN { exit !(a < b) }'; then
    eval "best_seconds_$key=$seconds best_cpu_$key=$cpu best_server_$key=$server_cpu"
  fi
  eval "top_mb_$key=$(awk -v a="$peak_mb" -v b="${!top:-0}" 'BEGIN { print (a > b ? a : b) }')"
}

# The figures kept under `key`, for report.
take() {  # key
  local s="best_seconds_$1" c="best_cpu_$1" v="best_server_$1" m="top_mb_$1"
  seconds="${!s}"; cpu="${!c}"; server_cpu="${!v}"; peak_mb="${!m}"
}

report() {  # label rows key
  rate=$(awk -v r="$2" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? r / s : 0) }')
  printf '%-40s %9d %8.2f %10s %8s %9s %9s\n' "$1" "$2" "$seconds" "$rate" "$peak_mb" "$cpu" "$server_cpu"
  eval "rate_$3=$rate server_$3=$server_cpu"
}

# The way a load's batches go with DirectBulkCopy=1, as its engine log says (-v): the probe may
# keep a table off the direct path. One more run, after `prepare`, untimed.
path_of() {  # prepare database session
  $1
  XDG_CONFIG_HOME="$work/bulk" "$quarrow" -v "${logon[@]}" sqlite_database="$2" session="$3" \
    logfile="$work/run.log" 2>&1 >/dev/null | { grep -o 'batches go [^(]*' || echo 'no path in the log'; } | tail -n 1
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1); Quarrow figures: fastest of $runs runs"
printf '%-40s %9s %8s %10s %8s %9s %9s\n' "what" rows seconds "rows/s" "peak MB" "CPU s" "server s"
export TDSVER=7.4 TDSPORT="$port"
paths=""
for shape in narrow mixed wide; do
  shape_rows_var="${shape}_rows"
  n="${!shape_rows_var}"
  make_source "$work/$shape.db" "$shape" "$n"
  timed sqlite3 -separator $'\t' -noheader "$work/$shape.db" ".output $work/$shape.tsv" "$(export_select "$shape")"
  report "$shape: sqlite3 export (read limit)" "$n" "${shape}_export"
  target_table "$shape" "${shape}_bcp"
  timed freebcp "dbo.${shape}_bcp" in "$work/$shape.tsv" -c -t $'\t' -b 10000 -S 127.0.0.1 -U sa -P "$password" -D master
  report "$shape: freebcp of the export" "$n" "${shape}_freebcp"
  session "$work/$shape.uld" "$shape" "${shape}_q"
  fresh() { target_table "$shape" "${shape}_q"; }
  for _ in $(seq 1 "$runs"); do
    XDG_CONFIG_HOME="$work/staged" attempt "${shape}_staged" fresh "$quarrow" "${logon[@]}" \
      sqlite_database="$work/$shape.db" session="$work/$shape.uld" logfile="$work/run.log"
    XDG_CONFIG_HOME="$work/bulk" attempt "${shape}_direct" fresh "$quarrow" "${logon[@]}" \
      sqlite_database="$work/$shape.db" session="$work/$shape.uld" logfile="$work/run.log"
  done
  # The way the last run's batches took, as its log says (the probe may keep a table off the direct path).
  paths+="$shape: $(path_of fresh "$work/$shape.db" "$work/$shape.uld")"$'\n'
  take "${shape}_staged"; report "$shape: quarrow Append, staging table" "$n" "${shape}_staged"
  take "${shape}_direct"; report "$shape: quarrow Append, straight in" "$n" "${shape}_direct"
done

# The row path and Upsert on fewer of the mixed rows.
make_source "$work/rows.db" mixed "$row_rows"
session "$work/rows.uld" mixed mixed_rows
session "$work/bulk_rows.uld" mixed mixed_bulk_rows
fresh_rows() { target_table mixed mixed_rows; }
fresh_bulk_rows() { target_table mixed mixed_bulk_rows; }
for _ in $(seq 1 "$runs"); do
  XDG_CONFIG_HOME="$work/bulk" attempt bulk_rows fresh_bulk_rows "$quarrow" "${logon[@]}" \
    sqlite_database="$work/rows.db" session="$work/bulk_rows.uld" logfile="$work/run.log"
  XDG_CONFIG_HOME="$work/rows" attempt rows fresh_rows "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/rows.uld" logfile="$work/run.log"
done
take bulk_rows; report "mixed: quarrow Append, straight in" "$row_rows" bulk_rows
take rows; report "mixed: quarrow Append, one row at a time" "$row_rows" rows

# Upsert of the same rows over the table the row path filled: every key exists.
session "$work/upsert.uld" mixed mixed_rows 3
for _ in $(seq 1 "$runs"); do
  XDG_CONFIG_HOME="$work/rows" attempt upsert_rows : "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/upsert.uld" logfile="$work/run.log"
  XDG_CONFIG_HOME="$work/staged" attempt upsert_staged : "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/upsert.uld" logfile="$work/run.log"
  XDG_CONFIG_HOME="$work/bulk" attempt upsert_set : "$quarrow" "${logon[@]}" sqlite_database="$work/rows.db" \
    session="$work/upsert.uld" logfile="$work/run.log"
done
paths+="upsert: $(path_of : "$work/rows.db" "$work/upsert.uld")"$'\n'
take upsert_set; report "mixed: quarrow Upsert, typed staging" "$row_rows" upsert_set
take upsert_staged; report "mixed: quarrow Upsert, text staging" "$row_rows" upsert_staged
take upsert_rows; report "mixed: quarrow Upsert, one row at a time" "$row_rows" upsert_rows

echo
printf '%s' "$paths"
for shape in narrow mixed wide; do
  shape_rows_var="${shape}_rows"
  awk -v shape="$shape" -v n="${!shape_rows_var}" -v d="$(eval echo "\$rate_${shape}_direct")" \
      -v s="$(eval echo "\$rate_${shape}_staged")" -v f="$(eval echo "\$rate_${shape}_freebcp")" \
      -v sd="$(eval echo "\$server_${shape}_direct")" -v ss="$(eval echo "\$server_${shape}_staged")" 'BEGIN {
    printf "%s: straight in is %.2f times as fast as the staging table; server CPU per row %.2f us against %.2f us; freebcp takes %.2f times as long as straight in\n",
      shape, d / s, sd * 1e6 / n, ss * 1e6 / n, d / f }'
done
awk -v b="$rate_bulk_rows" -v r="$rate_rows" -v us="$rate_upsert_set" -v ur="$rate_upsert_rows" \
    -v ut="$rate_upsert_staged" -v n="$row_rows" -v sus="$server_upsert_set" -v sut="$server_upsert_staged" 'BEGIN {
  printf "straight-in Append is %.1f times as fast as one row at a time\n", b / r
  printf "set-based Upsert (typed staging) is %.1f times as fast as one row at a time\n", us / ur
  printf "Upsert: typed staging is %.2f times as fast as text staging; server CPU per row %.2f us against %.2f us\n",
    us / ut, sus * 1e6 / n, sut * 1e6 / n }'
