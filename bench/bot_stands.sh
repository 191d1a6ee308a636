#!/bin/sh
# How long the play bot ever stands on one spot while it has a step to do: seeds 1..N (default 40)
# of 300 s each in the block and in the city, read from each run's summary
# (bot.longest_stand_seconds). Prints the five longest stands of each scene and the worst seed.
# Usage: bench/bot_stands.sh [BUILD_DIR] [SEEDS]
set -e
build=${1:-build/release}
seeds=${2:-40}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for scene in block city; do
  seq 1 "$seeds" | xargs -P "$(nproc)" -I{} sh -c "
    '$build/pebblequay' --headless --quiet --bot --scene assets/scenes/$scene.json --seconds 300 --seed {} \
      --data-dir '$scratch/$scene-{}' --summary '$scratch/$scene-{}.json' >/dev/null 2>&1"
  python3 - "$scratch" "$scene" "$seeds" <<'PY'
import json, sys
folder, scene, seeds = sys.argv[1], sys.argv[2], int(sys.argv[3])
stands = sorted(((json.load(open(f"{folder}/{scene}-{s}.json"))["bot"]["longest_stand_seconds"], s) for s in range(1, seeds + 1)), reverse=True)
print(f"{scene}: longest stands " + ", ".join(f"{t:.1f} s (seed {s})" for t, s in stands[:5]))
PY
done
