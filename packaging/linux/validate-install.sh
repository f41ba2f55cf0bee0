#!/usr/bin/env bash
# Installs the build into a throw-away prefix, as `make install` does, and checks the installed
# desktop entry the way distributions' packaging checks do: desktop-file-validate must print
# nothing (no error, warning or hint), and the entry must start the installed program.
# Usage: validate-install.sh <build-folder>
set -euo pipefail
build=${1:?usage: validate-install.sh <build-folder>}
command -v desktop-file-validate >/dev/null ||
  { echo "desktop-file-validate is missing: run scripts/install-deps" >&2; exit 1; }
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sorvik-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/com.tindralux.sorvik.desktop"
[[ -f $entry ]] || { echo "no desktop entry at $entry" >&2; exit 1; }
report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report" >&2; exit 1; }
[[ -z $report ]] || { echo "$report" >&2; exit 1; }
grep -qxF "Exec=$prefix/bin/Sorvik %U" "$entry" || { echo "Exec does not name $prefix/bin/Sorvik" >&2; exit 1; }
[[ -x $prefix/bin/Sorvik ]] || { echo "$prefix/bin/Sorvik is not installed" >&2; exit 1; }
[[ -f $prefix/share/icons/hicolor/scalable/apps/com.tindralux.sorvik.svg ]] ||
  { echo "the icon is not installed" >&2; exit 1; }
echo "desktop entry valid: $entry"
