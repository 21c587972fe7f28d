#!/usr/bin/env bash
# Installs what the tests need and runs every test twice: built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/test), then built
# optimised as the program ships (build/test-release, RelWithDebInfo), where
# a read of freed or out-of-scope memory that the sanitizer build's layout
# happens to forgive shows up. First it checks that the code is formatted
# (scripts/format.sh --check). Arguments go to both ctest runs. Fails when
# the check or either run fails; each runs even when one before failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
# The date tests read the user's locale; make sure a Japanese one exists too.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  sed -i 's/^# *ja_JP.UTF-8/ja_JP.UTF-8/' /etc/locale.gen 2>/dev/null && locale-gen >/dev/null 2>&1 || true
fi
jobs="$(nproc)"
failed=()

# One build and its whole suite: name, build folder, then the cache options.
suite() {
  local name="$1" dir="$2"
  shift 2
  echo "== ${name} (${dir})"
  if cmake -S . -B "$dir" -DZELK_TESTS=ON "$@" >/dev/null \
      && cmake --build "$dir" -j"$jobs" \
      && (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "${ctest_args[@]}"); then
    return 0
  fi
  failed+=("$name")
}

ctest_args=("$@")
# Code that is not in the shape .clang-format describes fails the run (the
# suites still run, so one pass shows every failure).
echo "== format"
scripts/format.sh --check || failed+=("format")
suite "sanitizers" build/test -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON
suite "optimised" build/test-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE=OFF

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "Both suites passed."
