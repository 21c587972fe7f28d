#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and runs them side by side
# with their references. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZELK_BENCH=ON >/dev/null
cmake --build build/bench -j"$(nproc)" --target listing_bench slowfs watch_bench fileops_bench preview_bench total_bench thumbnail_bench trash_bench
bench/compare.sh build/bench/bench/listing_bench "$@"
build/bench/bench/listing_bench --slow
build/bench/bench/listing_bench --accessible
build/bench/bench/listing_bench --million --rounds 9
build/bench/bench/listing_bench --churn 20 5
build/bench/bench/watch_bench
bench/fileops_compare.sh build/bench/bench/fileops_bench
build/bench/bench/preview_bench
build/bench/bench/total_bench
build/bench/bench/thumbnail_bench
build/bench/bench/thumbnail_bench --large
build/bench/bench/trash_bench
