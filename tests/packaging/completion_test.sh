#!/usr/bin/env bash
# The bash completion as a shell meets it: key names from the usage text with "=", file names
# after the keys that take a file, values of mssql_auth, with and without "=" as a word break.
# Usage: completion_test.sh QUARROW_BINARY COMPLETION_SCRIPT
set -uo pipefail

quarrow=$1
completion=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The completion calls the program by the name typed; put it on PATH under its own name.
mkdir -p "$work/bin" "$work/files/sub dir"
ln -s "$quarrow" "$work/bin/quarrow"
touch "$work/files/orders.uld" "$work/files/orders.log" "$work/files/shop.ula"
export PATH="$work/bin:$PATH"
cd "$work/files" || exit 1

# shellcheck source=/dev/null
source "$completion"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Completes the words as bash would split them; prints the replies one per line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _quarrow quarrow "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local what=$1 expected=$2 actual=$3
  if [[ $actual != "$expected" ]]; then
    fail "$what: expected [${expected//$'\n'/ }] got [${actual//$'\n'/ }]"
  fi
}

# Every key of the usage text, each with "=", and nothing else.
usage_keys=$(quarrow --help | grep -oE '(^|[[:space:]])[a-z][a-z_]*=' | tr -d ' \t' | sort -u)
count=$(printf '%s\n' "$usage_keys" | grep -c .)
[[ $count -ge 17 ]] || fail "the usage text names only $count keys"
expect "all keys and the commands" "$(printf '%s\n' $usage_keys copy schedule script | sort)" "$(complete_words quarrow "")"
expect "a command word" "copy" "$(complete_words quarrow co)"
copy_keys=$( { quarrow --help; quarrow --help copy; } | grep -oE '(^|[[:space:]])[a-z][a-z_]*=' | tr -d ' \t' | sort -u)
expect "keys of copy" "$copy_keys" "$(complete_words quarrow copy "")"
expect "a key of copy" $'table=\ntables=' "$(complete_words quarrow copy tab)"
expect "a key of script" "out=" "$(complete_words quarrow script ou)"
expect "schedule subcommands" $'add\ndelete\nlist\nrun' "$(complete_words quarrow schedule "")"
expect "a key of schedule" $'week=\nweekdays=' "$(complete_words quarrow schedule add wee)"
expect "every values" $'month\nonce' "$(complete_words quarrow schedule add every = mo; complete_words quarrow schedule add every = on)"
expect "weekdays after a comma" $'mon,thu\nmon,tue' "$(complete_words quarrow schedule add weekdays = mon,t)"
expect "no command after the first word" "" "$(complete_words quarrow session=x cop)"
expect "mode values" $'update\nupsert' "$(complete_words quarrow copy mode = up)"
expect "create values" $'no\nyes' "$(complete_words quarrow copy create =)"
expect "prefix mssql_p" $'mssql_password=\nmssql_password_file=\nmssql_port=' "$(complete_words quarrow mssql_p)"
expect "a logon key of a line with three" "sqlite_unicode=" "$(complete_words quarrow sqlite_u)"
expect "options" $'--dry-run\n--help\n--version' "$(complete_words quarrow --)"

# File names after the keys that take a file; "=" is a word of its own by default.
for key in session workspace source_sql dest_sql sql logfile sqlite_database save out; do
  expect "$key= files" $'orders.log\norders.uld' "$(complete_words quarrow "$key" = ord)"
  expect "$key= all" $'orders.log\norders.uld\nshop.ula\nsub dir' "$(complete_words quarrow "$key" =)"
done
expect "a later key" "shop.ula" "$(complete_words quarrow parallel = 2 session = sh)"
expect "mssql_auth values" $'server\nwindows' "$(complete_words quarrow mssql_auth =)"
expect "strict values" $'0\n1' "$(complete_words quarrow strict =)"
expect "no files for a number" "" "$(complete_words quarrow parallel = o)"

# Without "=" in COMP_WORDBREAKS the word is the whole pair, and so are the replies.
expect "whole pair" $'session=orders.log\nsession=orders.uld' "$(complete_words quarrow session=ord)"
expect "whole pair auth" "mssql_auth=server" "$(complete_words quarrow mssql_auth=s)"

if [[ $failures -gt 0 ]]; then
  echo "$failures completion check(s) failed" >&2
  exit 1
fi
echo "completion: all checks passed"
