#!/bin/sh
# The drawing benchmark once per llvmpipe thread count (the driver reads LP_NUM_THREADS once per
# process), through SDL's offscreen driver. The last row is every CPU this process may run on:
# llvmpipe's own default follows the affinity mask, so under taskset that is the pinned CPUs, not
# the machine's. Each row's label says how many drawing threads the driver really ran (counted by
# their names), beside what LP_NUM_THREADS asked for.
# Usage: bench/draw_threads.sh [BUILD_DIR] [-- pq_bench arguments, e.g. --scene FILE]
set -e
build=build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
if [ "$1" = "--" ]; then shift; fi
usable=$(nproc)
for threads in 2 4 8 "$usable"; do
  echo "llvmpipe threads: $threads (of $usable CPUs this process may use)"
  LP_NUM_THREADS=$threads SDL_VIDEODRIVER=offscreen "$build/pq_bench" --benchmark_filter=BM_DrawScene "$@"
done
