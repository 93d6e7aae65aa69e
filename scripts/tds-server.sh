# Sourced by scripts that need a SQL Server stand-in: start_tds_server BINARY PASSWORD FOLDER NAME
# starts the project's TDS test server on a free port and sets `server_pid` and `port`; NAME is how
# a failure to start calls it. The caller stops it (kill "$server_pid").
start_tds_server() {
  local binary=$1 password=$2 folder=$3 name=$4
  "$binary" --port 0 --password "$password" >"$folder/server.out" 2>"$folder/server.err" &
  server_pid=$!
  for _ in $(seq 1 50); do
    grep -q '^port=' "$folder/server.out" 2>/dev/null && break
    sleep 0.1
  done
  port="$(sed -n 's/^port=//p' "$folder/server.out" | head -n 1)"
  if [ -z "$port" ]; then
    echo "$name did not start:" >&2
    cat "$folder/server.err" >&2
    exit 1
  fi
}
