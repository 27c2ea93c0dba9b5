#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test suite.
# Exits non-zero on any failure; the last lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# The fuzz targets (JSON reader, archive extraction) must keep building; they are run by hand, not here.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"

if [ -f ui/package.json ]; then
  # Page logic (Vitest), then the built page in chromium with a scripted bridge;
  # its screenshots are left in build/page-artefacts/.
  (cd ui && npm test --silent && npm run --silent build:harness && npm run --silent test:page)
fi

cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300
