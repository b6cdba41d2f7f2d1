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
  # Test fixtures named in fuzz/fixture_seeds.txt join the working corpus.
  awk -v n="$name" '$1 == n { print $2 }' fuzz/fixture_seeds.txt | while read -r seed; do
    cp -r "$seed"/. "build-fuzz/corpus/$name/" 2>/dev/null || cp "$seed" "build-fuzz/corpus/$name/"
  done
  corpora=("$top/build-fuzz/corpus/$name")
  if [ -d "fuzz/corpus/$name" ]; then
    corpora+=("$top/fuzz/corpus/$name")
  fi
  echo "== $name: $seconds s"
  if ! "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$top/build-fuzz/artifacts/${name}-" "${corpora[@]}"; then
    status=1
  fi
done
exit $status
