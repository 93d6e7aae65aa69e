#!/usr/bin/env bash
# Creates the local user that the SSH tunnel tests log on as with a password (no home folder, no
# login shell), unless it exists, and sets its test password. Needs root; without this user the
# password test is skipped (the key, agent and host-key tests need nothing of this).
# Override the name and password with QUARROW_SSH_TEST_USER and QUARROW_SSH_TEST_PASSWORD, as the
# tests do.
set -euo pipefail
user="${QUARROW_SSH_TEST_USER:-quarrow-ssh-test}"
password="${QUARROW_SSH_TEST_PASSWORD:-Quarrow-SSH-Test-1}"
if ! id "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
echo "$user:$password" | chpasswd
echo "ssh-test-user: $user can log on with its test password"
