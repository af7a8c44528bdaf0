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

cmake -S . -B build -DTALLORA_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --output-junit "$PWD/build/ctest-junit.xml"
scripts/check-package.sh build

cmake -S . -B build-san -DTALLORA_WERROR=ON -DTALLORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTALLORA_BENCHMARKS=OFF
cmake --build build-san -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j"$jobs" --output-junit "$PWD/build-san/ctest-junit.xml"

# A build for installing only: it must configure without GoogleTest.
cmake -S . -B build-install-only -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  --no-warn-unused-cli >/dev/null

echo "test.sh: passed: $(described build/ctest-junit.xml 'in the plain build');" \
  "$(described build-san/ctest-junit.xml 'under ASan/UBSan');" \
  "package checked; install-only build configured without GoogleTest;" \
  "in $((SECONDS / 60)) min $((SECONDS % 60)) s"
