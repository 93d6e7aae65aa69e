#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds both configurations and runs the whole test suite in
# each: the plain build first, then under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The SSH password test needs a local user of its own; creating one needs root.
if [ "$(id -u)" -eq 0 ]; then bash scripts/ssh-test-user.sh; fi
jobs="$(nproc)"

for config in release sanitize; do
  echo "=== $config: build"
  bash scripts/build.sh "$config"
  dir=build; [ "$config" = sanitize ] && dir=build-sanitize
  echo "=== $config: test"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600
done
