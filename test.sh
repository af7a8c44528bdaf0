#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# twice: once plain, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# The plain build is also installed and packaged, and the package checked;
# the install-only configuration (BUILD_TESTING=OFF) must not look for
# GoogleTest. The sources must be in the house style (.clang-format) first.
# The last line says what ran and that it passed.
set -euo pipefail
cd "$(dirname "$0")"
SECONDS=0
scripts/install-deps.sh
scripts/check-format.sh
jobs="$(nproc)"

# "TESTS SKIPPED WHY" from a ctest JUnit report: the number of tests, the
# number skipped, and each reason GTEST_SKIP gave with how many times.
summarise() {
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    /^\ttests="/ { split($0, f, "\""); tests = f[2] }
    /^\tskipped="/ { split($0, f, "\""); skipped = f[2] }
    /<testcase / { notrun = index($0, "status=\"notrun\"") > 0 }
    notrun && reason_next { why[unescape($0)]++; reason_next = 0; next }
    notrun && /: Skipped$/ { reason_next = 1 }
    END {
      text = ""
      for (w in why)
        text = text (text == "" ? "" : "; ") w (why[w] > 1 ? " [" why[w] " tests]" : "")
      printf "%d %d %s\n", tests, skipped, text
    }' "$1"
}

# "N tests in BUILD, S skipped (why: ...)" for one build.
described() {
  local tests skipped why
  read -r tests skipped why < <(summarise "$1")
  printf '%s tests %s' "$tests" "$2"
  [ "$skipped" -eq 0 ] || printf ', %s skipped (why: %s)' "$skipped" "$why"
}

# Ends whatever this script left running in the background, when it ends.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

cmake -S . -B build -DTALLORA_WERROR=ON
cmake --build build -j"$jobs"

# The plain build's tests and the package check run while the sanitizer
# build compiles: the tests spend most of their time waiting on programs,
# terminals and servers, and the compiler, at a lower priority, takes only
# what they leave. Their output follows the build's.
ctest --test-dir build --output-on-failure -j"$jobs" --output-junit "$PWD/build/ctest-junit.xml" \
  >build/ctest.log 2>&1 &
plain_tests=$!
scripts/check-package.sh build >build/check-package.log 2>&1 &
package_check=$!

cmake -S . -B build-san -DTALLORA_WERROR=ON -DTALLORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTALLORA_BENCHMARKS=OFF
nice -n 10 cmake --build build-san -j"$jobs"

plain_status=0
wait "$plain_tests" || plain_status=$?
cat build/ctest.log
[ "$plain_status" -eq 0 ] || { echo "test.sh: tests failed in the plain build" >&2; exit 1; }
package_status=0
wait "$package_check" || package_status=$?
cat build/check-package.log
[ "$package_status" -eq 0 ] || { echo "test.sh: the package check failed" >&2; exit 1; }

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j"$jobs" --output-junit "$PWD/build-san/ctest-junit.xml"

# A build for installing only: it must configure without GoogleTest.
cmake -S . -B build-install-only -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  --no-warn-unused-cli >/dev/null

echo "test.sh: passed: $(described build/ctest-junit.xml 'in the plain build');" \
  "$(described build-san/ctest-junit.xml 'under ASan/UBSan');" \
  "package checked; install-only build configured without GoogleTest;" \
  "in $((SECONDS / 60)) min $((SECONDS % 60)) s"
