#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds and runs the test suite: the whole suite in the plain
# build, again under AddressSanitizer and UndefinedBehaviorSanitizer, and the tests that run
# threads (bulk batches on two connections, tables at once, stopping, reruns, two runs at once, a
# run watched, stopped and cancelled from another thread) under ThreadSanitizer; the plain build is
# also packaged as a .deb and the package checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The SSH password test needs a local user of its own; creating one needs root.
if [ "$(id -u)" -eq 0 ]; then bash scripts/ssh-test-user.sh; fi
jobs="$(nproc)"

for config in release sanitize tsan; do
  echo "=== $config: build"
  bash scripts/build.sh "$config"
  case "$config" in
    release) dir=build; only=() ;;
    sanitize) dir=build-sanitize; only=() ;;
    tsan) dir=build-tsan; only=(-R 'BulkPath|DirectPath|ParallelItems|StopTest|RerunTest|MultiItemRun|ConvertRunTest|TwoRuns|MsSqlProvider|ProviderCancel|ProgressSnapshot|RunObserver|LogAppender') ;;
  esac
  echo "=== $config: test"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 "${only[@]}"
  if [ "$config" = release ]; then
    # The Debian package of the tested build: its dependencies, contents and lintian's view.
    echo "=== release: package"
    bash scripts/package.sh build
  fi
done
