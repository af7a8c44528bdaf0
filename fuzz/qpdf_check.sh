#!/bin/sh
# Draws each printer stream of a corpus with tallora-pdf and has qpdf check
# the PDF: tallora-pdf CORPUS-FOLDER.
set -eu
tool=$1
corpus=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checked=0
for stream in "$corpus"/*; do
    if ! "$tool" -o "$scratch/out.pdf" "$stream" 2>"$scratch/err"; then
        # A stream that prints nothing makes no PDF, and says so.
        grep -q "nothing to print" "$scratch/err" && continue
        cat "$scratch/err" >&2
        exit 1
    fi
    qpdf --check "$scratch/out.pdf" >"$scratch/check" 2>&1 || {
        echo "qpdf finds fault with the PDF of $stream:" >&2
        cat "$scratch/check" >&2
        exit 1
    }
    checked=$((checked + 1))
done
echo "$checked PDFs checked"
[ "$checked" -gt 0 ]
