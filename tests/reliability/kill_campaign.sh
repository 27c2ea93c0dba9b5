#!/usr/bin/env bash
# The full kill campaign, by hand or in a long CI job: every operation that
# writes the data folder killed with SIGKILL at 50 random moments (or
# KILL_RUNS), each killed run followed by a normal one. Builds what it needs
# in build/ first; extra arguments go to the campaign (--seed S, --only NAMES).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"${QUORVANE_JOBS:-$(nproc)}" --target quorvane-kill-campaign
exec build/quorvane-kill-campaign --runs "${KILL_RUNS:-50}" "$@"
