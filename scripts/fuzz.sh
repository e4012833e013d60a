#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time
# (FUZZ_SECONDS, 30 unless set), all at once, starting from the seeds under tests/fuzz/corpus.
# A crash, a sanitizer report or a broken invariant fails the run and leaves the input that
# caused it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKESTROW_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
cmake --build build-fuzz -j "$(nproc)"

mkdir -p build-fuzz/artifacts
pids=()
names=()
for pair in number_text_fuzz:numbers image_fuzz:image picture_fuzz:picture scan_fuzz:scan; do
    target=${pair%%:*}
    seeds=tests/fuzz/corpus/${pair##*:}
    # The seeds stay as committed; what the fuzzer finds goes to a working copy.
    work=build-fuzz/corpus/$target
    mkdir -p "$work"
    QT_QPA_PLATFORM=offscreen ./build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/"$target"- "$work" "$seeds" \
        > build-fuzz/"$target".log 2>&1 &
    pids+=($!)
    names+=("$target")
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -m1 -E '^Done [0-9]+ runs' build-fuzz/"${names[$i]}".log || echo done)"
    else
        echo "fuzz ${names[$i]} FAILED; its log:"
        tail -n 60 build-fuzz/"${names[$i]}".log
        status=1
    fi
done
exit $status
