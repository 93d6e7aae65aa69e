#!/usr/bin/env bash
# Peak memory of Quarrow's bulk Append into the TDS test server on wide and on large rows, through
# the staging table and straight in (DirectBulkCopy=0 and 1).
# Usage: bench/memory_bench.sh [wide rows] [blob rows] [blob MB]   (defaults 50,000, 1,000,000 and 50)
# Three tables: `wide` (200 columns: integers, doubles, short texts and decimals in turn, `wide
# rows` rows); `blobs` (`blob rows` narrow rows with a 1 MB blob in every thousandth); `one_blob`
# (a single row holding a `blob MB` MB blob). A count of 0 leaves its table out. Reports seconds
# and peak resident memory of each load (/usr/bin/time). With HEAPTRACK=1 each Quarrow run goes
# under heaptrack instead, its profile written to build/bench-heaptrack/
# (heaptrack_print --print-peaks shows where the peak went). QUARROW= measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
quarrow="${QUARROW:-$root/build/bin/quarrow}"
server="$root/build/bin/quarrow-tds-test-server"
[ -x "$quarrow" ] && [ -x "$server" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
wide_rows="${1:-50000}"
blob_rows="${2:-1000000}"
blob_mb="${3:-50}"

. bench/bench-server.sh memory
mkdir -p "$work/direct/Quarrow" "$work/staged/Quarrow"
printf '[DBImport]\nDirectBulkCopy=1\n' >"$work/direct/Quarrow/config.ini"
printf '[DBImport]\nDirectBulkCopy=0\n' >"$work/staged/Quarrow/config.ini"

# The 200 columns of `wide` after its id.
. bench/wide-columns.sh

make_source() {  # shape
  local file="$work/$1.db"
  case "$1" in
    wide) sqlite3 "$file" <<SQL
create table wide (id integer primary key $(wide_columns source));
with recursive n(i) as (select 1 union all select i + 1 from n where i < $wide_rows)
insert into wide select i $(wide_columns select) from n;
SQL
    ;;
    blobs) sqlite3 "$file" <<SQL
create table blobs (id integer primary key, qty integer, code text, payload blob);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $blob_rows)
insert into blobs select i, i % 1000, printf('C%07d', i), case when i % 1000 = 0 then randomblob(1048576) end from n;
SQL
    ;;
    one_blob) sqlite3 "$file" <<SQL
create table one_blob (id integer primary key, payload blob);
insert into one_blob values (1, randomblob($blob_mb * 1048576));
SQL
    ;;
  esac
}

target_table() {  # shape
  local columns
  case "$1" in
    wide) columns="id int not null primary key $(wide_columns target)" ;;
    blobs) columns="id int not null primary key, qty int, code nvarchar(20), payload varbinary(max)" ;;
    one_blob) columns="id int not null primary key, payload varbinary(max)" ;;
  esac
  printf 'drop table if exists dbo.%s\ngo\ncreate table dbo.%s (%s)\n' "$1" "$1" "$columns" >"$work/mk.sql"
  "$quarrow" "${logon[@]}" sqlite_database="$work/$1.db" dest_sql="$work/mk.sql" logfile="$work/run.log"
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-36s %9s %8s %8s\n' "what" rows seconds "peak MB"
for shape in wide blobs one_blob; do
  case "$shape" in wide) n="$wide_rows" ;; blobs) n="$blob_rows" ;; *) n=$((blob_mb > 0 ? 1 : 0)) ;; esac
  [ "$n" -gt 0 ] || continue
  make_source "$shape"
  printf '[Load]\nConvertType=TableToTable\nSourceTable=%s\nDestSchema=dbo\nDestTable=%s\nLoadType=0\nErrorsToAllow=0\n' \
    "$shape" "$shape" >"$work/$shape.uld"
  for path in staged direct; do
    target_table "$shape"
    run=("$quarrow" "${logon[@]}" sqlite_database="$work/$shape.db" session="$work/$shape.uld" logfile="$work/run.log")
    if [ "${HEAPTRACK:-0}" = 1 ]; then
      mkdir -p "$root/build/bench-heaptrack"
      XDG_CONFIG_HOME="$work/$path" heaptrack -o "$root/build/bench-heaptrack/$shape-$path" "${run[@]}" >/dev/null
      continue
    fi
    XDG_CONFIG_HOME="$work/$path" /usr/bin/time -f '%e %M' -o "$work/time.txt" "${run[@]}" >"$work/out.txt" 2>&1 || {
      echo "failed: $shape $path" >&2; cat "$work/out.txt" >&2; tail -n 20 "$work/run.log" >&2; exit 1; }
    read -r seconds kb <"$work/time.txt"
    printf '%-36s %9d %8.2f %8.1f\n' "$shape, $path" "$n" "$seconds" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
  done
done
