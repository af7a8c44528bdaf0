#!/usr/bin/env bash
# tallora serve under load, with wrk (Debian's package) and 50 connections:
# the page and PDFs of varied seeds (each request another sheet, so no
# answer comes from a cache).
#
# - Time to answer: 50 clients at once, each asking every 250 ms on average
#   at random (200 requests a second in all), the median and the 99th
#   percentile.
# - Answers a second: the same 50 clients asking as fast as answers come.
# - The server's resident memory before and after.
#
#   bench/serve_bench.sh [build/tallora] [seconds]
#
# Goals: the page and a nine-page PDF within 10 ms at the median and 50 ms
# at the 99th percentile with 50 clients at once on a 2-core machine; over
# 1000 nine-page PDFs a second; memory flat under load.
set -euo pipefail
tallora="${1:-build/tallora}"
seconds="${2:-10}"
command -v wrk >/dev/null || { echo "serve_bench: wrk is not installed (Debian package wrk)" >&2; exit 1; }
scratch="$(mktemp -d)"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" || true
  rm -rf "$scratch"
}
trap cleanup EXIT

CUPS_SERVER=/nonexistent/cups.sock "$tallora" serve --listen 127.0.0.1:0 --printers none \
  >"$scratch/out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q http "$scratch/out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/out")"
[ -n "$port" ] || { echo "serve_bench: the server did not start" >&2; exit 1; }
url="http://127.0.0.1:$port"

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$server_pid/status"; }

# Each wrk thread numbers its requests from its own base, so that every
# request names another seed.
cat >"$scratch/varied.lua" <<'LUA'
local made = 0
function setup(thread)
  made = made + 1
  thread:set("base", made * 100000000)
end
function init(args)
  counter = 0
  math.randomseed(base)
end
-- Clients that ask at random moments, every `pause` ms on average, as
-- people do, not all in step.
function delay()
  if pause == 0 then
    return 0
  end
  return math.random(0, 2 * pause)
end
function request()
  counter = counter + 1
  return wrk.format("GET", path .. (base + counter))
end
function done(summary, latency, requests)
  io.write(string.format("RESULT %.2f %.2f %d %.1f %d\n", latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.requests, summary.requests / (summary.duration / 1e6),
    summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write +
    summary.errors.timeout))
end
LUA

# One run: its name, the path (the seed is added to it), and each client's
# pause between an answer and its next request in ms (0: none).
run() {
  local path="$1" pause="$2"
  { printf 'path = "%s"\npause = %d\n' "$path" "$pause"; cat "$scratch/varied.lua"; } >"$scratch/run.lua"
  wrk -t2 -c50 -d"${seconds}s" --latency -s "$scratch/run.lua" "$url" | awk '/^RESULT/'
}

measure() {
  local name="$1" path="$2" median p99 count rate errors max errors_max
  read -r _ median p99 count rate errors <<<"$(run "$path" 250)"
  read -r _ _ _ _ max errors_max <<<"$(run "$path" 0)"
  printf '%-30s at %5.0f/s: median %6.2f ms, p99 %6.2f ms;  most: %7.0f/s  (errors: %d, %d)\n' \
    "$name" "$rate" "$median" "$p99" "$max" "$errors" "$errors_max"
}

# A first request loads the font and the paper.
curl -s -o /dev/null "$url/sheet.pdf?pages=9&seed=1"
before="$(rss)"
echo "tallora serve on $(nproc) cores; wrk (2 threads, same machine), 50 connections, ${seconds} s a run"
echo "each client asks every 250 ms on average for the times, then as fast as it can for the most a second"
measure "the page (/)" "/?seed="
measure "nine-page PDF, varied seeds" "/sheet.pdf?pages=9&operation=/&digits=4,2&seed="
measure "one-page PDF, varied seeds" "/sheet.pdf?seed="
measure "sheet.json, varied seeds" "/sheet.json?pages=9&seed="
after="$(rss)"
measure "nine-page PDF again" "/sheet.pdf?pages=9&operation=/&digits=4,2&seed="
again="$(rss)"
echo "resident memory: ${before} kB before, ${after} kB after the first runs, ${again} kB after one more"
