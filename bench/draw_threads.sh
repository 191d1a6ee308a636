#!/bin/sh
# The drawing benchmark once per llvmpipe thread count (the driver reads LP_NUM_THREADS once per
# process), through SDL's offscreen driver.
# Usage: bench/draw_threads.sh [BUILD_DIR] [-- pq_bench arguments, e.g. --scene FILE]
set -e
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
if [ "$1" = "--" ]; then shift; fi
for threads in 2 4 8 default; do
  if [ "$threads" = default ]; then unset LP_NUM_THREADS; else export LP_NUM_THREADS=$threads; fi
  SDL_VIDEODRIVER=offscreen "$build/pq_bench" --benchmark_filter=BM_DrawScene "$@"
done
