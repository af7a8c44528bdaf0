#!/usr/bin/env bash
# Installs whatever Debian packages from packages.txt are missing, and puts
# what the tests take from npm in npm's cache.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/packages.txt"
# The tests take axe-core from npm: Debian's npm, unless a nodejs of another
# source already brings one.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# What the browser test takes from npm (axe-core, pinned by
# tests/web/package-lock.json), into npm's cache: the test then installs it
# into its build directory without the network.
npm_dir="$(mktemp -d)"
trap 'rm -rf "$npm_dir"' EXIT
cp "$here/../tests/web/package.json" "$here/../tests/web/package-lock.json" "$npm_dir/"
npm ci --prefix "$npm_dir" --no-audit --no-fund --loglevel=error
