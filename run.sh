#!/usr/bin/env bash
# Installs what is missing, builds Tallora where it lives, and starts it in
# this terminal in the directory you called it from, so that its PDFs land
# where you are. Arguments go to tallora: ./run.sh --pages 3, ./run.sh print ...
set -euo pipefail
here="$PWD"
repo="$(cd "$(dirname "$0")" && pwd)"
cd "$repo"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tallora
cd "$here"
exec "$repo/build/tallora" "$@"
