#!/usr/bin/env bash
# ./test.sh -- installs what is missing, builds with AddressSanitizer and UBSan, runs every test.
# TARVELO_WERROR=ON makes compiler warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTARVELO_SANITIZE=ON -DTARVELO_TESTS=ON -DTARVELO_BENCH=OFF \
    -DTARVELO_WERROR="${TARVELO_WERROR:-OFF}" >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
