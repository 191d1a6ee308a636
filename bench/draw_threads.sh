#!/bin/sh
# The drawing benchmark once per llvmpipe thread count (the driver reads it once per process).
# Usage: bench/draw_threads.sh [BUILD_DIR] [-- pq_bench arguments, e.g. --scene FILE]
set -e
build=${1:-build/release}
[ $# -gt 0 ] && shift
[ "$1" = "--" ] && shift
for threads in 2 4 8 default; do
  if [ "$threads" = default ]; then unset LP_NUM_THREADS; else export LP_NUM_THREADS=$threads; fi
  SDL_VIDEODRIVER=offscreen "$build/pq_bench" --benchmark_filter=BM_DrawScene "$@"
done
