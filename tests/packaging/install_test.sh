#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a user's machine gets: the program, its
# man page, the bash completion and the documentation, the desktop entry and icon of a build with
# the window, and nothing of the test tooling.
# Usage: install_test.sh BUILD_DIR [window|no-window]
set -uo pipefail

build=$1
window=${2:-no-window}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$prefix.log"

expected=(
  bin/quarrow
  share/man/man1/quarrow.1.gz
  share/bash-completion/completions/quarrow
  share/doc/quarrow/README.md
  share/doc/quarrow/sessions.md
)
if [[ $window == window ]]; then
  expected+=(share/applications/quarrow.desktop share/icons/hicolor/scalable/apps/quarrow.svg)
fi
for file in "${expected[@]}"; do
  [[ -s $prefix/$file ]] || fail "$file is not installed"
done

# Only what the list names: no test server, fuzzer, benchmark, test program or library.
while IFS= read -r file; do
  listed=0
  for want in "${expected[@]}"; do [[ $file == "$want" ]] && listed=1; done
  [[ $listed -eq 1 ]] || fail "unexpected file installed: $file"
done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)

# The installed program runs, and its man page is the one of its version.
if [[ -x $prefix/bin/quarrow ]]; then
  version=$("$prefix/bin/quarrow" --version | sed 's/^Quarrow //')
  [[ -n $version ]] || fail "quarrow --version printed no version"
  if [[ -s $prefix/share/man/man1/quarrow.1.gz ]]; then
    header=$(gzip -dc "$prefix/share/man/man1/quarrow.1.gz" | grep '^\.TH ')
    [[ $header == *"\"Quarrow $version\""* ]] || fail "man page header [$header] is not of version $version"
  fi
  "$prefix/bin/quarrow" --help | tail -n 1 | grep -q "man quarrow" || fail "--help does not point to the man page"
else
  fail "bin/quarrow is not executable"
fi

# The desktop entry starts the window and names an icon that is installed.
if [[ $window == window && -s $prefix/share/applications/quarrow.desktop ]]; then
  entry=$prefix/share/applications/quarrow.desktop
  grep -qx 'Exec=quarrow --gui %f' "$entry" || fail "the desktop entry does not start quarrow --gui"
  grep -qx 'Icon=quarrow' "$entry" || fail "the desktop entry names another icon"
  grep -qx 'Categories=Development;Database;' "$entry" || fail "the desktop entry's categories differ"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the desktop entry"
  fi
  if command -v xmllint >/dev/null 2>&1; then
    xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/quarrow.svg" || fail "the icon is no well-formed SVG"
  fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install: all checks passed"
