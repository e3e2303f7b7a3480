#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the core, the frame sources, the archive, the live layer, the tools
# those tests run and the tests that need no widgets (the live layer's TNC tests included;
# the archive's, with the PostgreSQL server of their program) with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/, and runs
# those tests. Any sanitizer report fails the test that caused it.
#
# scripts/sanitize.sh [build|test]: only the build, or only the tests of the
# last build; both without an argument.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
folders="core;sources;decode;sim;tnc;archive"
if [ "$what" != test ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=ON \
    "-DORVEX_TEST_FOLDERS=${folders}" >/dev/null
  # The test programs and what they run (their targets' dependencies); no
  # other program.
  cmake --build build-asan -j"$(nproc)" --target $(printf '%s_tests ' ${folders//;/ })
fi
[ "$what" = build ] && exit 0
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cd build-asan
ctest --output-on-failure -j"$(nproc)"
