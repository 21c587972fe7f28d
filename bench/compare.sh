#!/usr/bin/env bash
# Runs the listing benchmark (side by side with a bare getdents+statx loop and
# ls -lU), then counts the system calls of one ShowFolder of 100,000 entries:
# strace -c -f of a window showing that folder, less one showing an empty folder.
set -euo pipefail
bench=${1:?usage: compare.sh path/to/listing_bench [benchmark flags]}
shift
"$bench" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --make 100000 "$work/big"
mkdir "$work/empty"

count_calls() {
  strace -c -f -o "$work/trace" "$bench" --show "$1" >/dev/null 2>&1
  awk '$NF=="total" {print $4}' "$work/trace"
}
empty=$(count_calls "$work/empty")
full=$(count_calls "$work/big")
echo
echo "System calls of one ShowFolder: empty folder $empty, 100000 entries $full"
awk -v e="$empty" -v f="$full" 'BEGIN{printf "  per entry: %.3f\n", (f-e)/100000}'
