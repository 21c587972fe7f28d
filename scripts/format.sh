#!/usr/bin/env bash
# Keeps the code in the shape .clang-format describes and looks for the
# faults .clang-tidy names (use after move, dangling references, narrowing).
#   scripts/format.sh                  reformats every source file in place
#   scripts/format.sh --check          names the files that are not formatted; fails when there are any
#   scripts/format.sh --tidy [build]   runs clang-tidy over the sources a build compiles (build/test by
#                                      default, configured if it is not yet); fails on any finding
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

sources() { git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'; }

case "${1:-}" in
  "")
    sources | xargs -r clang-format -i
    ;;
  --check)
    bad=()
    while IFS= read -r f; do
      if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
    done < <(sources)
    if [ ${#bad[@]} -gt 0 ]; then
      printf 'not formatted (run scripts/format.sh): %s\n' "${bad[@]}" >&2
      exit 1
    fi
    echo "Every source file is formatted."
    ;;
  --tidy)
    build="${2:-build/test}"
    if [ ! -f "$build/compile_commands.json" ]; then
      cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZELK_TESTS=ON >/dev/null
    fi
    # The generated moc files need the build's own headers first.
    cmake --build "$build" -j"$(nproc)" >/dev/null
    run-clang-tidy -quiet -p "$build" -j"$(nproc)" "^${root}/(src|tests|bench)/.*\.cpp$"
    ;;
  *)
    echo "usage: scripts/format.sh [--check | --tidy [build-dir]]" >&2
    exit 2
    ;;
esac
