#!/usr/bin/env bash
# Installs what is missing, builds Tallora and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tallora
exec build/tallora "$@"
