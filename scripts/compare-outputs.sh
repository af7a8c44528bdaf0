#!/usr/bin/env bash
# Compares what two builds of tallora print for the same recipes, byte for
# byte: the raw printer bytes of every combination of the options (with a
# seed each), one PDF of a run, numbered PDFs and a raw file of TALLORA_PRINTER,
# for a spread of seeds and counts. Used before and after a change that must
# not change any output:
#
#   scripts/compare-outputs.sh OLD/tallora NEW/tallora
#
# Prints how many outputs were compared and every one that differs; exits 1
# when any does.
set -euo pipefail
old=${1:?usage: scripts/compare-outputs.sh OLD_TALLORA NEW_TALLORA}
new=${2:?usage: scripts/compare-outputs.sh OLD_TALLORA NEW_TALLORA}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000 TALLORA_PRINTER= CUPS_SERVER=/nonexistent
compared=0
differ=0

same() { # WHAT OLD_FILE NEW_FILE
  compared=$((compared + 1))
  if ! cmp -s "$2" "$3"; then
    differ=$((differ + 1))
    echo "differs: $1"
  fi
}

# Every combination of the options as raw bytes on standard output.
seed=1
for op in + - x /; do
  for pages in 1 2 3 4 5 6 7 8 9; do
    for d1 in 1 2 3 4; do
      for d2 in 1 2 3 4; do
        for rule in y n; do
          for large in y n; do
            seed=$(((seed * 1103515245 + 12345) % 4294967296))
            args=(print --seed "$seed" --operation "$op" --pages "$pages" --digits "$d1,$d2"
                  --carry "$rule" --borrow "$rule" --remainder "$rule" --large "$large")
            "$old" "${args[@]}" -o - >"$work/old.prn" 2>"$work/old.err"
            "$new" "${args[@]}" -o - >"$work/new.prn" 2>"$work/new.err"
            same "${args[*]} -o -" "$work/old.prn" "$work/new.prn"
            same "${args[*]} -o - (messages)" "$work/old.err" "$work/new.err"
          done
        done
      done
    done
  done
done

# PDFs and the other destinations for a spread of recipes.
for case in "1 + 1 2,2 y" "2 - 3 3,2 n" "3 x 9 4,4 y" "4 / 2 3,1 n" "5 / 9 4,2 y"; do
  read -r count op pages digits large <<<"$case"
  seed=$(((seed * 1103515245 + 12345) % 4294967296))
  args=(print --seed "$seed" --count "$count" --operation "$op" --pages "$pages" --digits "$digits"
        --large "$large")
  for variant in "" "--no-label"; do
    for who in old new; do
      bin=$old; [ "$who" = new ] && bin=$new
      mkdir -p "$work/$who/dir"
      (cd "$work/$who" && "$bin" "${args[@]}" $variant -o run.pdf 2>messages-pdf &&
        "$bin" "${args[@]}" $variant --printer dir/ 2>messages-dir &&
        "$bin" "${args[@]}" $variant --printer job.prn 2>messages-prn)
    done
    for file in run.pdf job.prn messages-pdf messages-dir messages-prn; do
      same "${args[*]} $variant: $file" "$work/old/$file" "$work/new/$file"
    done
    for pdf in "$work"/old/dir/*.pdf; do
      same "${args[*]} $variant: dir/${pdf##*/}" "$pdf" "$work/new/dir/${pdf##*/}"
    done
    rm -rf "$work/old" "$work/new"
  done
done

echo "compare-outputs: $compared outputs compared, $differ differ"
[ "$differ" -eq 0 ]
