#!/usr/bin/env bash
# Builds the Debian package of the program from a build folder (default build/) with CPack and
# checks it: control fields and package dependencies (dpkg-deb --info), the files it installs
# (dpkg-deb --contents) and, when lintian is installed or can be, lintian. Lintian findings about
# the changelog and copyright file, which a local build does not have, are listed but do not fail.
# Usage: bash scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package: $build is not a configured build folder; run: bash scripts/build.sh" >&2
  exit 1
fi

# The package holds what the install rules install; the program target also builds the man page.
cmake --build "$build" --target quarrow
rm -f "$build"/quarrow_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/quarrow_*.deb)
echo "== $deb"

status=0
problem() {
  echo "package: $*" >&2
  status=1
}

echo "== dpkg-deb --info"
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libsqlite3-0 libsybdb5 libpcre2-8-0 libnettle8 libc6 libstdc++6; do
  case ", $depends" in
    *", $library "* | *", $library,"* | *", $library") ;;
    *) problem "Depends does not name $library: $depends" ;;
  esac
done

echo "== dpkg-deb --contents"
dpkg-deb --contents "$deb"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/quarrow ./usr/share/man/man1/quarrow.1.gz ./usr/share/bash-completion/completions/quarrow \
  ./usr/share/doc/quarrow/sessions.md ./usr/share/doc/quarrow/README.md; do
  grep -qx "$file" <<<"$contents" || problem "the package lacks $file"
done
# A build with the window also brings its desktop entry and icon.
if grep -q '^QUARROW_WITH_UI:BOOL=ON' "$build/CMakeCache.txt"; then
  for file in ./usr/share/applications/quarrow.desktop ./usr/share/icons/hicolor/scalable/apps/quarrow.svg; do
    grep -qx "$file" <<<"$contents" || problem "the package lacks $file"
  done
fi
if grep -E 'tds|fuzz|bench|_tests' <<<"$contents"; then problem "the package holds test tooling (above)"; fi

if ! command -v lintian >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "== installing lintian"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends lintian >/dev/null 2>&1 ||
    echo "package: lintian could not be installed; skipping it"
fi
if command -v lintian >/dev/null 2>&1; then
  echo "== lintian"
  findings=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
  # Tags a locally built package without Debian packaging files always has.
  local_build='copyright|changelog'
  accepted=$(grep -E "^[EW]: .*(${local_build})" <<<"$findings" || true)
  rejected=$(grep -E '^[EW]: ' <<<"$findings" | grep -vE "(${local_build})" || true)
  if [ -n "$accepted" ]; then
    echo "-- accepted for a local build (no Debian changelog or copyright file):"
    echo "$accepted"
  fi
  if [ -n "$rejected" ]; then
    echo "-- to be fixed:"
    echo "$rejected"
    problem "lintian findings above"
  fi
  [ -n "$findings" ] || echo "lintian: no findings"
else
  echo "== lintian not available; skipped"
fi

if [ "$status" -eq 0 ]; then echo "== $deb is ready: sudo apt install ./$deb"; fi
exit "$status"
