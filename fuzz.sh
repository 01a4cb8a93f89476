#!/usr/bin/env bash
# ./fuzz.sh [SECONDS] -- builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz and runs each for SECONDS (default 60), one after the other. Corpora grow in
# build-fuzz/fuzz/corpus/<target>; a crash, leak or hang leaves its input in
# build-fuzz/fuzz/findings/<target>/ and makes the script fail. FUZZ_TARGETS="a b" picks targets.
set -euo pipefail
cd "$(dirname "$0")"
seconds="${1:-60}"
source tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTARVELO_FUZZ=ON \
    -DTARVELO_TESTS=OFF -DTARVELO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all
cd build-fuzz/fuzz
targets=(${FUZZ_TARGETS:-fuzz_clip_header fuzz_store_header fuzz_po_reader fuzz_cli_arguments
    fuzz_decoder_open fuzz_marker_chunks fuzz_rf64_reader})
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/../../tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for target in "${targets[@]}"; do
    seeds="seeds/${target#fuzz_}"
    mkdir -p "corpus/$target" "findings/$target"
    echo "== $target: $seconds s"
    # -timeout: an input taking longer is a hang; -rss_limit_mb: a small input must stay small.
    if ! ./"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
            -print_final_stats=1 -artifact_prefix="findings/$target/" \
            "corpus/$target" "$seeds" 2>"$target.log"; then
        status=1
        tail -n 40 "$target.log"
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$target.log" || true
done
exit $status
