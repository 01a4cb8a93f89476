#!/usr/bin/env bash
# ./run.sh [FILE] -- installs what is missing, builds the editor in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVELO_TESTS=OFF >/dev/null
cmake --build build --target tarvelo -j"$(nproc)"
exec build/src/app/tarvelo "$@"
