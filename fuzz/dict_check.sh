#!/bin/sh
# Fails on a dictionary line that libFuzzer would not read: a quoted string,
# optionally named (NAME="..."), whose only escapes are \\, \" and \xNN.
# libFuzzer stops at the first bad line, so a campaign with it never runs.
# dict_check.sh DICT...
set -eu
status=0
for dict in "$@"; do
    bad=$(grep -nvE '^[[:space:]]*(#.*)?$|^[[:space:]]*([A-Za-z0-9_]+=)?"([^"\\]|\\\\|\\"|\\x[0-9A-Fa-f]{2})*"[[:space:]]*(#.*)?$' "$dict" || true)
    if [ -n "$bad" ]; then
        printf "%s\n" "$bad" | sed "s|^|$dict:|" >&2
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "$# dictionaries read"
exit "$status"
