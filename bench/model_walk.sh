#!/usr/bin/env bash
# One long random walk of the catalog model through the real window (tests/catalog/tst_catalogmodel):
# the same actions and checks as the suite's short walks, for as many actions as asked. Locked clicks
# each wait out the engine's two-second busy timeout, so the long walk asks for a tenth of them
# (QUELLMARK_MODEL_LOCKS=1000 asks for all).
#   bench/model_walk.sh [BUILD_DIR] [SEED] [ACTIONS]
set -euo pipefail
build=${1:-build}
seed=${2:-20261213}
actions=${3:-100000}
# The walk's database lives in memory when it can: a walk of 100,000 actions commits about as many
# writes, and what it checks is the program's logic, not the disk.
[ -d /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}
start=$(date +%s)
QUELLMARK_MODEL_LOCKS=${QUELLMARK_MODEL_LOCKS:-100} QTEST_FUNCTION_TIMEOUT=86400000 QUELLMARK_MODEL_SEED=$seed QUELLMARK_MODEL_STEPS=$actions QT_QPA_PLATFORM=offscreen \
    "$build/tests/tst_catalogmodel" randomWalks 2>&1 | grep --line-buffered -v propagateSizeHints
echo "model walk: seed $seed, $actions actions, $(( $(date +%s) - start )) s"
