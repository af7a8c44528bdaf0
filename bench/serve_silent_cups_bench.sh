#!/usr/bin/env bash
# tallora serve while its CUPS server has gone silent: how long /healthz and
# the page take while 50 /printers.json and 10 prints are under way.
#
# A cupsd of the bench's own (build/tests/web/web_test_cupsd) answers with
# its queues, then is stopped in its tracks (SIGSTOP): it takes connections
# and answers nothing.
#
#   bench/serve_silent_cups_bench.sh [build] [tallora]
#
# The cupsd helper comes from the build tree; tallora may be another (a
# Release build for the figures).
#
# Goal: /healthz and the page within 100 ms meanwhile.
set -euo pipefail
build="${1:-build}"
tallora="${2:-$build/tallora}"
helper="$build/tests/web/web_test_cupsd"
[ -x "$helper" ] || { echo "serve_silent_cups_bench: build $helper first" >&2; exit 1; }
command -v curl >/dev/null || { echo "serve_silent_cups_bench: curl is not installed" >&2; exit 1; }
scratch="$(mktemp -d)"
server_pid= helper_pid= cupsd_pid=
cleanup() {
  [ -n "$cupsd_pid" ] && kill -CONT "$cupsd_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  exec 7>&- 2>/dev/null || true
  [ -n "$helper_pid" ] && wait "$helper_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/stdin"
"$helper" <"$scratch/stdin" >"$scratch/socket" &
helper_pid=$!
exec 7>"$scratch/stdin"
for _ in $(seq 300); do [ -s "$scratch/socket" ] && break; sleep 0.1; done
socket="$(cat "$scratch/socket")"
[ -n "$socket" ] || { echo "serve_silent_cups_bench: cupsd did not start" >&2; exit 1; }
cupsd_pid="$(pgrep -P "$helper_pid" cupsd)"

CUPS_SERVER="$socket" "$tallora" serve --listen 127.0.0.1:0 --printers all >"$scratch/out" 2>"$scratch/log" &
server_pid=$!
for _ in $(seq 100); do grep -q http "$scratch/out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/out")"
url="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -s "$url/printers.json" | grep -q '"tallora"' && break; sleep 0.1; done
token="$(curl -s "$url/" | sed -n 's/.*name="tallora-print-token" content="\([0-9a-f]*\)".*/\1/p')"

kill -STOP "$cupsd_pid"
for i in $(seq 50); do curl -s -o /dev/null "$url/printers.json" & done
for i in $(seq 10); do
  curl -s -o /dev/null -X POST -H "Origin: $url" -H "Sec-Fetch-Site: same-origin" -H "X-Tallora-Token: $token" \
    --data queue=tallora "$url/print?seed=$i" &
done
sleep 0.2

# Times in ms of 20 requests, one after another, while the others wait.
times() {
  for _ in $(seq 20); do curl -s -o /dev/null -w '%{time_total}\n' "$url$1"; done |
    awk '{ print $1 * 1000 }' | sort -n | awk '{ t[NR] = $1 } END { printf "median %6.2f ms, most %6.2f ms\n", t[int((NR + 1) / 2)], t[NR] }'
}
echo "tallora serve on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); CUPS silent; 50 /printers.json and 10 prints under way"
printf '%-14s %s\n' "/healthz" "$(times /healthz)"
printf '%-14s %s\n' "the page (/)" "$(times /)"
printf '%-14s %s\n' "/printers.json" "$(times /printers.json)"
echo "prints still waiting: $(pgrep -c -P $$ curl || true)"
kill -CONT "$cupsd_pid"
wait $(jobs -p | grep -v "^$server_pid$\|^$helper_pid$") 2>/dev/null || true
