# Sourced by the benchmarks: one round of the raw limits of an install.
#
# measure_raw_limits MAX_PARALLEL DIGEST: fetches every file of
# $work/curl.config into $work/raw with curl (MAX_PARALLEL transfers at once),
# hashes them with `openssl DIGEST` on every core, then flushes every file to
# disk (what a durable install adds: sync with file names calls fsync on
# each); adds the three times to the runs of curl, hash and flush through the
# caller's `measure`, and removes the files.
measure_raw_limits() {
  local parallel=$1 digest=$2 per_core
  # One process per core, each with its share of the files (starting a
  # process per file would measure its start-up, not the work).
  per_core=$(( ($(grep -c '^url' "$work/curl.config") + $(nproc) - 1) / $(nproc) ))
  rm -rf "$work/raw"
  measure curl curl --parallel --parallel-max "$parallel" --create-dirs -fsS -K "$work/curl.config"
  measure hash bash -c "find '$work/raw' -type f -print0 | xargs -0 -n $per_core -P $(nproc) openssl $digest >/dev/null"
  measure flush bash -c "find '$work/raw' -type f -print0 | xargs -0 -n $per_core -P $(nproc) sync"
  rm -rf "$work/raw"
}
