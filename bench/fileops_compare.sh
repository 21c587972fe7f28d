#!/usr/bin/env bash
# The file-operation engine side by side with cp, mv and rm in the same run:
#   copy of one 1 GiB file          vs cp --preserve=mode,timestamps
#   copy of a tree of 20,000 files  vs cp -r --preserve=mode,timestamps
#   copy of a sparse 8 GiB image    vs cp --sparse=auto --preserve=mode,timestamps
#     holding 512 MiB of data in 2,048 runs
#   move of that tree to a tmpfs    vs mv        (needs root to mount the tmpfs)
#   permanent delete of that tree   vs rm -rf
# and the peak memory of a copy job for a 64 MiB and a 1 GiB file.
# Each pair runs alternately RUNS times (7) after a sync; the medians are compared.
# The machine should be otherwise idle: other work makes the figures swing.
# Usage: fileops_compare.sh path/to/fileops_bench [work folder on the disk to test]
# PARTS="file tree sparse move delete memory" (the default) picks the measurements.
set -euo pipefail
bench=$(realpath "${1:?usage: fileops_compare.sh path/to/fileops_bench [work folder]}")
base=${2:-${TMPDIR:-/var/tmp}}
runs=${RUNS:-7}
parts=" ${PARTS:-file tree sparse move delete memory} "
want() { [[ $parts == *" $1 "* ]]; }
work=$(mktemp -d "$base/zelk-fileops-bench-XXXXXX")
mnt=""
cleanup() {
  if [ -n "$mnt" ]; then umount "$mnt" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

now() { date +%s.%N; }
# Runs a command, prints its wall time in seconds.
timed() {
  local t0 t1
  sync
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f\n", b-a}'
}
median() { sort -g | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
spread() { sort -g | awk 'NR==1{lo=$1} {hi=$1} END{printf "%.3f-%.3f", lo, hi}'; }
report() { # name reference-median zelk-median limit; the spreads come from ref.t and zelk.t
  awk -v n="$1" -v r="$2" -v z="$3" -v l="$4" -v rs="$(spread < ref.t)" -v zs="$(spread < zelk.t)" 'BEGIN{
    ratio = z / r
    printf "%-34s reference %8.3f s (%s)   zelk %8.3f s (%s)   ratio %.3f (limit %.2f) %s\n", n, r, rs, z, zs, ratio, l, (ratio <= l ? "ok" : "OVER")}'
}

echo "Making the fixtures in $work ..."
if want file || want memory; then head -c 1G /dev/urandom > big.bin; fi
"$bench" make-tree tree 20000
mkdir out-ref out-zelk

# 1. one 1 GiB file
if want file; then
: > ref.t; : > zelk.t
# Each run starts from the same state: no earlier copy left to free or flush.
for i in $(seq "$runs"); do
  rm -f out-ref/big.bin out-zelk/big.bin
  timed cp --preserve=mode,timestamps big.bin out-ref/ >> ref.t
  rm -f out-ref/big.bin out-zelk/big.bin
  timed "$bench" copy "$work/big.bin" "$work/out-zelk" >> zelk.t
done
cmp -s big.bin out-zelk/big.bin || { echo "the copy differs"; exit 1; }
report "copy 1 GiB file" "$(median < ref.t)" "$(median < zelk.t)" 1.05
fi

# 2. a tree of 20,000 small files
if want tree; then
: > ref.t; : > zelk.t
for i in $(seq "$runs"); do
  rm -rf out-ref/tree out-zelk/tree
  timed cp -r --preserve=mode,timestamps tree out-ref/ >> ref.t
  rm -rf out-ref/tree out-zelk/tree
  timed "$bench" copy "$work/tree" "$work/out-zelk" >> zelk.t
done
diff -r tree out-zelk/tree >/dev/null || { echo "the copied tree differs"; exit 1; }
report "copy tree of 20,000 files" "$(median < ref.t)" "$(median < zelk.t)" 1.10
fi

# 2b. a sparse disk image: only its data is copied, its holes stay holes
if want sparse; then
# 2,048 runs of 256 KiB of data, one every 4 MiB, in an 8 GiB file.
truncate -s 8G sparse.img
head -c 512M /dev/urandom > sparse.data
for i in $(seq 0 2047); do
  dd if=sparse.data of=sparse.img bs=256K count=1 skip="$i" seek=$((i * 16)) conv=notrunc status=none
done
rm -f sparse.data
: > ref.t; : > zelk.t
for i in $(seq "$runs"); do
  rm -f out-ref/sparse.img out-zelk/sparse.img
  timed cp --sparse=auto --preserve=mode,timestamps sparse.img out-ref/ >> ref.t
  rm -f out-ref/sparse.img out-zelk/sparse.img
  timed "$bench" copy "$work/sparse.img" "$work/out-zelk" >> zelk.t
done
cmp -s sparse.img out-zelk/sparse.img || { echo "the sparse copy differs"; exit 1; }
cp --sparse=auto --preserve=mode,timestamps sparse.img out-ref/
echo "sparse image on the disk: source $(du -k sparse.img | cut -f1) KiB, cp $(du -k out-ref/sparse.img | cut -f1) KiB, zelk $(du -k out-zelk/sparse.img | cut -f1) KiB"
report "copy sparse 8 GiB image" "$(median < ref.t)" "$(median < zelk.t)" 1.10
rm -f sparse.img out-ref/sparse.img out-zelk/sparse.img
fi

# 3. the tree moved across file systems, onto a tmpfs
if ! want move; then
  :
elif [ "$(id -u)" -eq 0 ] && mkdir tmpfs && mount -t tmpfs -o size=2g tmpfs tmpfs 2>/dev/null; then
  mnt="$work/tmpfs"
  : > ref.t; : > zelk.t
  for i in $(seq "$runs"); do
    rm -rf tmpfs/* move-ref move-zelk
    cp -r --preserve=mode,timestamps tree move-ref
    cp -r --preserve=mode,timestamps tree move-zelk
    timed mv move-ref tmpfs/ >> ref.t
    timed "$bench" move "$work/move-zelk" "$work/tmpfs" >> zelk.t
    [ ! -e move-zelk ] || { echo "the move left its source"; exit 1; }
  done
  diff -r tmpfs/move-ref tmpfs/move-zelk >/dev/null || { echo "the moved trees differ"; exit 1; }
  report "move tree to another file system" "$(median < ref.t)" "$(median < zelk.t)" 1.10
  rm -rf tmpfs/*
else
  echo "move tree to another file system: skipped (mounting a tmpfs needs root)"
fi

# 4. permanent delete of the tree
if want delete; then
: > ref.t; : > zelk.t
for i in $(seq "$runs"); do
  rm -rf del-ref del-zelk
  cp -r --preserve=mode,timestamps tree del-ref
  cp -r --preserve=mode,timestamps tree del-zelk
  timed rm -rf del-ref >> ref.t
  timed "$bench" delete "$work/del-zelk" >> zelk.t
  [ ! -e del-zelk ] || { echo "the delete left something"; exit 1; }
done
report "delete tree of 20,000 files" "$(median < ref.t)" "$(median < zelk.t)" 1.10
fi

# 5. memory of a copy job against the size of the file
want memory || exit 0
head -c 64M big.bin > small.bin
rm -rf out-zelk/*
small=$("$bench" copy "$work/small.bin" "$work/out-zelk" | sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p')
large=$("$bench" copy "$work/big.bin" "$work/out-zelk" | sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p')
tree=$("$bench" copy "$work/tree" "$work/out-zelk" | sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p')
echo "peak memory of a copy job: 64 MiB file ${small} KB, 1 GiB file ${large} KB, 20,000-file tree ${tree} KB"
