# Sourced by the benchmarks: wide_columns source|target|select prints the 199 columns after the
# first of the 200-column table, as SQLite column definitions, SQL Server ones, or the values of
# row i in a select over a counter.
wide_columns() {  # source|target|select
  local c
  for c in $(seq 1 199); do
    case $((c % 4)) in
      0) [ "$1" = source ] && printf ', c%d integer' "$c"; [ "$1" = target ] && printf ', c%d int' "$c"
         [ "$1" = select ] && printf ', i %% %d' "$((c + 7))" ;;
      1) [ "$1" = source ] && printf ', c%d real' "$c"; [ "$1" = target ] && printf ', c%d float' "$c"
         [ "$1" = select ] && printf ', i * 0.%d' "$c" ;;
      2) [ "$1" = source ] && printf ', c%d text' "$c"; [ "$1" = target ] && printf ', c%d nvarchar(20)' "$c"
         [ "$1" = select ] && printf ", 'v%d-' || i" "$c" ;;
      3) [ "$1" = source ] && printf ', c%d numeric(12,2)' "$c"; [ "$1" = target ] && printf ', c%d decimal(12,2)' "$c"
         [ "$1" = select ] && printf ', (i %% 100000) / 100.0' ;;
    esac
  done
  return 0
}
