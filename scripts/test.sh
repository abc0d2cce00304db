#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ (the normal build/ stays optimised) and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."

export OXA_BUILD_DIR=build-test
export OXA_BUILD_TYPE=Debug
export OXA_CMAKE_ARGS="-DOXA_SANITIZE=ON -DOXA_WERROR=ON"

# Any sanitizer report ends the test process with a failure.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The build runs each test program once to list its cases, so the sanitizer
# settings above are already in force there.
scripts/setup.sh

# Every source file names its licence.
scripts/check-licence.sh

# The code is laid out as .clang-format says.
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror

# The checks of .clang-tidy, where clang-tidy is installed. Clang does not know
# every flag of the GCC build; the database it reads leaves those out.
if command -v clang-tidy >/dev/null; then
  tidy_db=$(mktemp -d)
  trap 'rm -rf "$tidy_db"' EXIT
  sed -e 's/ -fno-gnu-unique//g' build-test/compile_commands.json >"$tidy_db/compile_commands.json"
  git ls-files '*.cpp' | grep -vE '^(tests|bench)/' |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$tidy_db" --quiet --extra-arg=-Wno-unknown-warning-option
fi

cd build-test
status=0
# One test a core: each case is a process of its own, mostly start-up under
# the sanitizers. Cases that share something (the user's window store, the
# build tree, a display) hold a CTest resource lock, given in oxa_add_test.
ctest --output-on-failure --timeout 300 -j "$(nproc)" || status=$?
exit $status
