#!/usr/bin/env bash
# Whole-process time and peak memory of wardctl, against the minimal client making the same call.
#   bench/cli/wardctl_process_bench.sh [BUILD_DIR]     (default: build-release)
# Needs hyperfine and GNU time. Starts its own ward-devserver on a free loopback port with a temporary
# data folder, and stops it at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build-release}"
BIN="$BUILD/bin"
WARDCTL="$BIN/wardctl"
MINIMAL="$BIN/wardctl_bench_minimal_client"
SERVER="$BIN/ward-devserver"
RUNS="${RUNS:-50}"
ADMIN_PW="${ADMIN_PW:-benchpass}"
for f in "$WARDCTL" "$MINIMAL" "$SERVER"; do [ -x "$f" ] || { echo "missing $f (build it first)" >&2; exit 2; }; done

DATA=$(mktemp -d)
OUT=$(mktemp)
cleanup() { [ -n "${SRV_PID:-}" ] && kill "$SRV_PID" 2>/dev/null && wait "$SRV_PID" 2>/dev/null; rm -rf "$DATA" "$OUT"; }
trap cleanup EXIT

"$SERVER" init "$DATA" >/dev/null
# A new configuration has no administrator password; give it one (MD5 of the ASCII password).
HASH=$(printf '%s' "$ADMIN_PW" | md5sum | cut -d' ' -f1)
sed -i "s|<SSHDConfig>|<SSHDConfig><AdminPassHash>$HASH</AdminPassHash>|" "$DATA/sshdconf.xml"
"$SERVER" serve --data "$DATA" --listen 127.0.0.1:0 >"$OUT" 2>/dev/null &
SRV_PID=$!
for _ in $(seq 100); do grep -q '^listening on ' "$OUT" && break; sleep 0.05; done
ADDR=$(sed -n 's/^listening on //p' "$OUT" | head -n1)
[ -n "$ADDR" ] || { echo "ward-devserver did not start" >&2; exit 2; }
HOST=${ADDR%:*}
PORT=${ADDR##*:}

ADD="$WARDCTL --s=$ADDR --p=$ADMIN_PW --c=adduser --username=bench --homedir=C:\\bench"
MIN="$MINIMAL $HOST $PORT $ADMIN_PW bench C:\\bench"
DEL="$WARDCTL --s=$ADDR --p=$ADMIN_PW --c=deleteuser --username=bench"
BAD="$WARDCTL --p=$ADMIN_PW --c=adduser --username=bench"

# Sanity: both programs really add the user.
$DEL >/dev/null || true
[ "$($ADD | head -n1)" = "000 User Added" ] || { echo "wardctl adduser failed" >&2; exit 1; }
$DEL >/dev/null
[ "$($MIN)" = "000 User Added" ] || { echo "minimal client failed" >&2; exit 1; }

echo "== time (hyperfine, $RUNS runs each; the user is deleted before every run, untimed)"
hyperfine -N --warmup 5 --runs "$RUNS" --style none --export-markdown "$OUT.md" \
  -n "wardctl input error (002)" "$BAD" >/dev/null 2>&1
grep '^|' "$OUT.md"
hyperfine -N --warmup 5 --runs "$RUNS" --style none --export-markdown "$OUT.md" --prepare "$DEL" \
  -n "wardctl adduser" "$ADD" -n "minimal client adduser" "$MIN" >/dev/null 2>&1
grep '^|' "$OUT.md" | tail -n +3
rm -f "$OUT.md"

peak() {  # peak resident set size in kB of one run
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo "== peak RSS (GNU time, kB)"
echo "wardctl input error (002): $(peak $BAD)"
$DEL >/dev/null
echo "wardctl adduser:           $(peak $ADD)"
$DEL >/dev/null
echo "minimal client adduser:    $(peak $MIN)"
