#!/usr/bin/env bash
# Installs the Debian 12 packages Quarrow needs to build, test and run. Safe to run again:
# it asks apt only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3
  freetds-dev freetds-bin
  libpcre2-dev nettle-dev libssh-dev libfmt-dev
  openssh-server openssh-client
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pymssql
  time ccache
  qt6-base-dev  # the window (Qt 6 Widgets) and its QtTest tests
  xvfb xauth    # scripts/screenshots.sh runs the window on a virtual display
  fonts-wqy-zenhei  # ... and shows the sample's Chinese names in it
  desktop-file-utils libxml2-utils  # the install test validates the desktop entry and the icon
  cron          # crontab: the schedule command's cron backend; its tests check lines with crontab -n
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
