#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test suite.
# Exits non-zero on any failure; the last lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# The fuzz targets replay their corpora among the tests below; the fuzzing
# itself (a clang build of its own) is tests/reliability/fuzz.sh, run by hand.

if [ -f ui/package.json ]; then
  # Page logic (Vitest), then the built page in chromium with a scripted bridge;
  # its screenshots are left in build/page-artefacts/.
  (cd ui && npm test --silent && npm run --silent build:harness && npm run --silent test:page)
fi

cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300
