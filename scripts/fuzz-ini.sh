#!/usr/bin/env bash
# A long run of the fuzz test of the INI reader, in the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer). The test command runs
# 100,000 inputs; this runs as many as asked, with a seed of its own, in the
# test's four shards, two at a time. A failing input is kept in
# build/fuzz/failure-<shard>.ini; ZELK_FUZZ_REPLAY=<that file> with the test
# IniFuzzReplay.KeptInput runs it again.
# Usage: scripts/fuzz-ini.sh [inputs (default 2000000)] [seed (default: the time)]
set -euo pipefail
cd "$(dirname "$0")/.."
inputs=${1:-2000000}
seed=${2:-$(date +%s)}
scripts/install-deps.sh test
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZELK_TESTS=ON -DZELK_SANITIZE=ON >/dev/null
cmake --build build/test -j2 --target test_fuzz
mkdir -p build/fuzz
cd build/fuzz
echo "fuzzing the INI reader: $inputs inputs, seed $seed"
start=$(date +%s)
status=0
shard() {
  ZELK_FUZZ_INPUTS="$inputs" ZELK_FUZZ_SEED="$seed" ZELK_FUZZ_FAILURE="failure-$1.ini" \
    ASAN_OPTIONS=detect_leaks=1 \
    ../test/tests/test_fuzz --gtest_filter="Shards/IniFuzz.RandomAndMutatedFiles/$1" > "shard-$1.log" 2>&1 || true
}
shard 0 & shard 1 & wait
shard 2 & shard 3 & wait
grep -h "\[ fuzz" shard-*.log || true
for log in shard-*.log; do
  if ! grep -q "\[  PASSED  \] 1 test" "$log"; then
    echo "--- $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
echo "$(( $(date +%s) - start )) s"
exit "$status"
