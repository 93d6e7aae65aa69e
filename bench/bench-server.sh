# Sourced by the benchmarks after `cd` to the top of the clone, with a name for the work folder:
# makes $work (a temporary folder) and starts the TDS test server on a free port, both gone when
# the script ends; $server_pid is the server and $logon its logon keys.
work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-$1.XXXXXX")"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
password="Bench-$$"
"$server" --port 0 --password "$password" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do grep -q '^port=' "$work/server.out" && break; sleep 0.1; done
port="$(sed -n 's/^port=//p' "$work/server.out" | head -n 1)"
logon=(mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master mssql_username=sa
       mssql_password="$password" mssql_auth=server)
