#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quarrow and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release
build/bin/quarrow --version
build/bin/quarrow --help
