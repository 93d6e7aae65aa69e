#!/usr/bin/env bash
# What an SSH tunnel costs the bulk path: the same Append of a mixed-column SQLite table into the TDS
# test server, straight and through a private sshd on this machine (Quarrow's own tunnel, key
# logon), in turns; rows per second of the fastest of `runs` runs of each, and their ratio. Both
# ends of the tunnel are local, so the figure is the cost of encrypting and forwarding, not of a
# network.
# Usage: bench/ssh_tunnel_bench.sh [rows] [runs]   (defaults 300,000 and 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
quarrow="$root/build/bin/quarrow"
server="$root/build/bin/quarrow-tds-test-server"
[ -x "$quarrow" ] && [ -x "$server" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
[ -x /usr/sbin/sshd ] || { echo "needs /usr/sbin/sshd: bash scripts/install-deps.sh" >&2; exit 1; }
rows="${1:-300000}"
runs="${2:-3}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quarrow-ssh-bench.XXXXXX")"
server_pid=""
sshd_pid=""
trap '[ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null; [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
password="Bench-$$"
"$server" --port 0 --password "$password" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do grep -q '^port=' "$work/server.out" && break; sleep 0.1; done
port="$(sed -n 's/^port=//p' "$work/server.out" | head -n 1)"

# A private sshd with its own keys; Quarrow runs with a home of its own that trusts it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p -m 0700 "$HOME/.ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
ssh_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $work/host_key
PidFile none
UsePAM no
StrictModes no
AuthorizedKeysFile $work/client_key.pub
AllowTcpForwarding yes
PermitRootLogin prohibit-password
PasswordAuthentication no
EOF
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 1 50); do grep -q 'Server listening' "$work/sshd.log" && break; sleep 0.1; done
echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$HOME/.ssh/known_hosts"

logon=(sqlite_database="$work/source.db" mssql_server=127.0.0.1 mssql_port="$port" mssql_database=master
       mssql_username=sa mssql_password="$password" mssql_auth=server)
tunnel=(mssql_ssh_host=127.0.0.1 mssql_ssh_port="$ssh_port" mssql_ssh_user="$(id -un)"
        mssql_ssh_keyfile="$work/client_key")

sqlite3 "$work/source.db" <<SQL
create table wide (id integer primary key, qty integer, price real, code text, name text, ordered_at text,
                   payload blob, note text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < $rows)
insert into wide select i, i % 1000, i * 0.37, printf('C%07d', i), printf('Kunde Ünïcødé 東京 %d', i),
  printf('2024-%02d-%02d %02d:%02d:%02d', i % 12 + 1, i % 28 + 1, i % 24, i % 60, i % 60), randomblob(16),
  case when i % 2 = 0 then null else 'note ' || i end
from n;
SQL
cat >"$work/mk.sql" <<SQL
drop table if exists dbo.wide
go
create table dbo.wide (id int not null primary key, qty int, price float, code nvarchar(20), name nvarchar(100),
  ordered_at datetime2, payload varbinary(16), note nvarchar(50))
SQL
printf '[Load]\nConvertType=TableToTable\nSourceTable=wide\nDestSchema=dbo\nDestTable=wide\nLoadType=0\nErrorsToAllow=0\n' \
  >"$work/wide.uld"

best_direct=""
best_tunnel=""
run() {  # extra keys...
  "$quarrow" "${logon[@]}" dest_sql="$work/mk.sql" logfile="$work/run.log" >/dev/null 2>&1
  local start end
  start=$(date +%s.%N)
  "$quarrow" "${logon[@]}" "$@" session="$work/wide.uld" logfile="$work/run.log" >/dev/null 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; tail -n 20 "$work/run.log" >&2; exit 1; }
  end=$(date +%s.%N)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
}
faster() { [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

for _ in $(seq 1 "$runs"); do
  run
  faster "$seconds" "$best_direct" && best_direct="$seconds"
  run "${tunnel[@]}"
  faster "$seconds" "$best_tunnel" && best_tunnel="$seconds"
done

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1); fastest of $runs runs, $rows rows"
awk -v r="$rows" -v d="$best_direct" -v t="$best_tunnel" 'BEGIN {
  printf "%-32s %9.2f s %10.0f rows/s\n", "bulk Append, straight", d, r / d
  printf "%-32s %9.2f s %10.0f rows/s\n", "bulk Append, through SSH tunnel", t, r / t
  printf "the tunnel makes the bulk path take %.2f times as long\n", t / d }'
