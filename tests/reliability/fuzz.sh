#!/usr/bin/env bash
# Runs every libFuzzer target (ASan + UBSan, leaks included) for a number of
# inputs and prints, per target, the executions and the findings.
#
#   tests/reliability/fuzz.sh [-n RUNS] [-t SECONDS] [-j PARALLEL] [TARGET...]
#
# RUNS defaults to 1000000 (or $FUZZ_RUNS), PARALLEL to 1; -t stops each
# target after that many seconds even before RUNS (the slow targets, archive
# extraction and the records, run a few hundred inputs a second); TARGET names are the executables
# without "_fuzz" (json_reader, archive_extract, ...), all of them when none is
# given. The committed seeds in tests/fuzz/corpus-NAME are only read: what a run
# discovers goes to a scratch corpus, and what fails (crash, leak, time-out,
# memory) is kept in build-fuzz/fuzz-findings/NAME/ for replay:
#   build-fuzz/tests/fuzz/NAME_fuzz FILE
# Exits 1 when any target has a finding.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${FUZZ_RUNS:-1000000}
parallel=1
seconds=0
while getopts "n:t:j:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

build=build-fuzz
cxx=$(command -v clang++-16 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "[fuzz] clang is missing: bash scripts/setup.sh installs it (clang-16, libclang-rt-16-dev)" >&2
  exit 2
fi
cc=${cxx/clang++/clang}
if [ ! -f "$build/build.ninja" ]; then
  CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON >/dev/null
fi
# FUZZ_SKIP_BUILD=1 runs the targets as they were last built.
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" >/dev/null
fi

if [ $# -eq 0 ]; then
  set --
  for dir in tests/fuzz/corpus-*; do set -- "$@" "${dir#tests/fuzz/corpus-}"; done
fi

findings_root=$PWD/$build/fuzz-findings
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One target: its figures on one line, in a file of its own so parallel runs
# do not interleave.
run_target() {
  local name=$1 exe=$PWD/$build/tests/fuzz/$1_fuzz
  local work=$scratch/$name findings=$findings_root/$name
  mkdir -p "$work/corpus" "$work/tmp"
  rm -rf "$findings" && mkdir -p "$findings"
  local status=0
  # The archive target extracts each input to disk: a memory-backed TMPDIR
  # when there is one.
  local tmp=$work/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=$(mktemp -d /dev/shm/quorvane-fuzz-XXXXXX)
  TMPDIR=$tmp ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$exe" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work/corpus" "tests/fuzz/corpus-$name" >"$work/log" 2>&1 || status=$?
  [ "$tmp" != "$work/tmp" ] && rm -rf "$tmp"
  local executed found
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
    found=1  # a failure that left no input (the sanitizer's own report)
    cp "$work/log" "$findings/log"
  elif [ "$found" -ne 0 ]; then
    cp "$work/log" "$findings/log"
  fi
  printf '%-16s executions %10s  findings %s\n' "$name" "${executed:-?}" "$found" >"$work/summary"
}

echo "[fuzz] $runs inputs per target$([ "$seconds" -gt 0 ] && echo " (at most ${seconds}s each)"), $# targets, $parallel at a time"
active=0
for name in "$@"; do
  if [ ! -x "$build/tests/fuzz/${name}_fuzz" ]; then
    echo "[fuzz] no target named $name" >&2
    exit 2
  fi
  run_target "$name" &
  active=$((active + 1))
  if [ "$active" -ge "$parallel" ]; then wait -n || true; active=$((active - 1)); fi
done
wait

total=0
for name in "$@"; do
  cat "$scratch/$name/summary"
  total=$((total + $(awk '{print $NF}' "$scratch/$name/summary")))
done
if [ "$total" -ne 0 ]; then
  echo "[fuzz] $total findings, kept in $findings_root"
  exit 1
fi
echo "[fuzz] no findings"
