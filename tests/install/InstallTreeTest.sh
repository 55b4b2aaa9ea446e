#!/usr/bin/env bash
# Installs the build into a temporary root and checks it with packaging/check-tree; then takes a man page
# and an icon away and expects the check to fail naming both.
set -euo pipefail
build="$1"
src="$2"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root/usr" >/dev/null
"$src/packaging/check-tree" "$root"

rm "$root/usr/share/man/man8/wardportnote.8.gz" "$root/usr/share/icons/hicolor/48x48/apps/com.halvix.wardconsole.png"
if out=$("$src/packaging/check-tree" "$root" 2>&1); then
  echo "FAIL: check-tree passed a tree without a man page and an icon" >&2
  exit 1
fi
for f in /usr/share/man/man8/wardportnote.8.gz /usr/share/icons/hicolor/48x48/apps/com.halvix.wardconsole.png; do
  grep -qF "missing $f" <<<"$out" || { echo "FAIL: check-tree did not name $f:"$'\n'"$out" >&2; exit 1; }
done
echo "install tree: passed"
