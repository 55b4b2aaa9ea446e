#!/usr/bin/env bash
# Drives the bash completion functions of wardctl and ward-devserver as bash does on <Tab> (without the
# bash-completion package, so "=" is a word of its own as plain bash splits it) and compares the offers.
set -uo pipefail
src="$1"
source "$src/cli/wardctl.bash-completion"
source "$src/devserver/ward-devserver.bash-completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/demo-data" "$work/docs"
touch "$work/demo-feed.log"
cd "$work"

fails=0
# expect FUNCTION "WORDS..." "OFFERS (sorted, space separated)"; the last word is the one being completed.
expect() {
  local fn="$1" line="$2" want="$3"
  read -r -a COMP_WORDS <<<"$line"
  [[ "$line" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [[ "$got" != "$want" ]]; then
    echo "FAIL: [$line] offers [$got], expected [$want]" >&2
    fails=$((fails + 1))
  fi
}

expect _ward_devserver "ward-devserver " "demo init reformat serve"
expect _ward_devserver "ward-devserver se" "serve"
expect _ward_devserver "ward-devserver init demo" "demo-data"
expect _ward_devserver "ward-devserver init demo-data x" ""
expect _ward_devserver "ward-devserver reformat demo-f" "demo-feed.log"
expect _ward_devserver "ward-devserver serve --d" "--data"
expect _ward_devserver "ward-devserver serve --data demo" "demo-data"
expect _ward_devserver "ward-devserver serve --data demo-data --l" "--latest-version --listen --log-feed"
expect _ward_devserver "ward-devserver serve --data demo-data --log-feed demo-f" "demo-feed.log"
expect _ward_devserver "ward-devserver serve --data=demo-data --" \
  "--latest-version --listen --log-feed --secure-key --version"
expect _ward_devserver "ward-devserver serve --secure-key " ""
expect _ward_devserver "ward-devserver serve --data = demo" "demo-data"
expect _ward_devserver "ward-devserver serve --log-feed =" "=demo-data =demo-feed.log =docs"

expect _wardctl "wardctl --c = edit" "edituser editvdir"
expect _wardctl "wardctl --allowsftp = t" "true"
expect _wardctl "wardctl --pkb" "--pkbits"

[[ $fails -eq 0 ]] && echo "completion: passed"
exit $((fails > 0))
