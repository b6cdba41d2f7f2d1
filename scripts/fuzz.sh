#!/usr/bin/env bash
# Runs every fuzz harness (or those named) with libFuzzer for the given number
# of seconds each: scripts/fuzz.sh 60 [request_parser storage_paths ...]
# New inputs collect in build-fuzz/corpus/<name>; a crash leaves its input in
# build-fuzz/artifacts/. Copy an input worth keeping into fuzz/corpus/<name>/,
# where the test command replays it from then on.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
shift || true

scripts/install-deps.sh
scripts/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORREL_FUZZ=ON -DQUORREL_BUILD_TESTS=OFF -DQUORREL_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$(nproc)"

names=("$@")
if [ "${#names[@]}" -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    base=$(basename "$source" .cpp)
    names+=("${base%_fuzz}")
  done
fi

mkdir -p build-fuzz/artifacts
status=0
for name in "${names[@]}"; do
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $name: $seconds s"
  if ! "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$top/build-fuzz/artifacts/${name}-" \
      "$top/build-fuzz/corpus/$name" "$top/fuzz/corpus/$name"; then
    status=1
  fi
done
exit $status
