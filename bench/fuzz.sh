#!/usr/bin/env bash
# Fuzzes one target of fuzz/ with libFuzzer and prints what it did:
#
#   bench/fuzz.sh [--empty] TARGET MINUTES [libFuzzer options...]
#
# Builds the target with clang in build-fuzz (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for MINUTES minutes at the lowest
# priority on the corpus fuzz/corpus/TARGET with the dictionary
# fuzz/dict/TARGET.dict. New inputs go to build-fuzz/corpus/TARGET and
# findings to build-fuzz/findings/TARGET, never into the repository. Then
# builds it again in build-fuzz-cov for line coverage and runs the corpus
# and the new inputs once, for the coverage of the parser's own sources.
# Prints executions per second, the total, libFuzzer's coverage (cov, ft),
# the line coverage, and the findings.
#
# With --empty the run starts from nothing: the repository's corpus is left
# out, new inputs and findings go to build-fuzz/empty/{corpus,findings}/TARGET
# (emptied first), and the line coverage is that of what this run found
# alone. That measures what the fuzzer reaches by itself.
#
# Two runs may share the build folders: each build waits for the other's.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: bench/fuzz.sh [--empty] TARGET MINUTES [libFuzzer options...]"
empty=false
if [ "${1:-}" = --empty ]; then
  empty=true
  shift
fi
target=${1:?$usage}
minutes=${2:?$usage}
shift 2
if [ ! -d "fuzz/corpus/$target" ]; then
  echo "bench/fuzz.sh: no target $target (no folder fuzz/corpus/$target)" >&2
  exit 2
fi
cxx=${FUZZ_CXX:-clang++-14}
cc=${FUZZ_CC:-clang-14}
llvm=${FUZZ_LLVM_SUFFIX:--14}

build() { # DIR COVERAGE
  mkdir -p "$1"
  (
    flock 9
    cmake -S . -B "$1" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLORA_FUZZ=ON -DTALLORA_FUZZ_COVERAGE="$2" >/dev/null
    nice -n 19 cmake --build "$1" --target "fuzz_$target" -j2 >/dev/null
  ) 9>"$1/.fuzz-build.lock"
}

build build-fuzz OFF
if $empty; then
  scratch="build-fuzz/empty/corpus/$target"
  findings="build-fuzz/empty/findings/$target"
  log="build-fuzz/empty/fuzz-$target.log"
  rm -rf "$scratch" "$findings"
  starts=("$scratch")
else
  scratch="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  log="build-fuzz/fuzz-$target.log"
  starts=("$scratch" "fuzz/corpus/$target")
fi
mkdir -p "$scratch" "$findings"
options=(-max_total_time=$((minutes * 60)) -print_final_stats=1 -timeout=10 -rss_limit_mb=1024
         "-artifact_prefix=$findings/")
[ -f "fuzz/dict/$target.dict" ] && options+=("-dict=fuzz/dict/$target.dict")
echo "fuzzing $target for $minutes min (log: $log)"
status=0
nice -n 19 "build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$@" "${starts[@]}" 2>"$log" ||
  status=$?

stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
progress=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
echo "executions:        $(stat number_of_executed_units)"
echo "executions/second: $(stat average_exec_per_sec)"
echo "peak memory:       $(stat peak_rss_mb) MB"
echo "libFuzzer:         $(sed -E 's/^#[0-9]+ +[A-Z]+ +//' <<<"$progress")"
if $empty; then
  echo "corpus:            started empty, $(ls "$scratch" | wc -l) found now"
else
  echo "corpus:            $(ls "fuzz/corpus/$target" | wc -l) in the repository, $(ls "$scratch" | wc -l) found now"
fi

build build-fuzz-cov ON
profile="build-fuzz-cov/$target$($empty && echo -empty || true)"
rm -f "$profile".profraw
LLVM_PROFILE_FILE="$profile.profraw" "build-fuzz-cov/fuzz/fuzz_$target" -runs=0 "${starts[@]}" \
  >/dev/null 2>&1 || true
"llvm-profdata$llvm" merge -sparse "$profile.profraw" -o "$profile.profdata"
mapfile -t sources < <(tr ';' '\n' <"build-fuzz-cov/fuzz/$target.covers" | grep . |
  xargs -I{} find {} -name '*.cpp' -o -name '*.h' | sort)
echo "line coverage of the parser's own sources:"
"llvm-cov$llvm" report "build-fuzz-cov/fuzz/fuzz_$target" -instr-profile="$profile.profdata" "${sources[@]}" |
  sed 's/^/  /'

mapfile -t found < <(ls "$findings")
if [ "${#found[@]}" -eq 0 ] && [ "$status" -eq 0 ]; then
  echo "findings:          none"
else
  echo "findings:          ${#found[@]} (libFuzzer exit status $status; see $log)"
  for f in "${found[@]}"; do
    echo "  $findings/$f"
  done
  echo "Each becomes a corpus file and a test: fix it, then"
  echo "  cp $findings/FILE fuzz/corpus/$target/finding-WHAT-IT-BROKE"
  echo "and add the case, by name, to the target's unit tests."
fi
