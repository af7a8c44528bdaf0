#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# twice: once plain, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# The plain build is also installed and packaged, and the package checked.
# The sources must be in the house style (.clang-format) first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-format.sh
jobs="$(nproc)"

cmake -S . -B build -DTALLORA_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
scripts/check-package.sh build

cmake -S . -B build-san -DTALLORA_WERROR=ON -DTALLORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-san -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j"$jobs"
