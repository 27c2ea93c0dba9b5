# Sourced by the benchmarks after rounds.sh: one round of the raw limits of
# an install.
#
# measure_raw_limits MAX_PARALLEL DIGEST: keeps this round's
#   curl        every file of $work/curl.config fetched into $work/raw by curl,
#               MAX_PARALLEL transfers at once;
#   hash        `openssl DIGEST` of every file on every core (the hashing limit);
#   raw         curl + hash: nothing flushed, not durable;
#   syncfs      one syncfs of the file system right after them, and raw_syncfs =
#               raw + syncfs: the durable limit of an install that flushes once
#               at the end, as the launcher does (like for like);
#   fsync       an fsync of every file instead, and raw_fsync = raw + fsync: the
#               durable limit of an install that flushes file by file. Measured
#               on a second fetch, since the syncfs leaves nothing to flush.
# The files are removed afterwards.
measure_raw_limits() {
  local parallel=$1 digest=$2 per_core
  local fetch=(curl --parallel --parallel-max "$parallel" --create-dirs -fsS -K "$work/curl.config")
  # One process per core, each with its share of the files (starting a
  # process per file would measure its start-up, not the work).
  per_core=$(( ($(grep -c '^url' "$work/curl.config") + $(nproc) - 1) / $(nproc) ))
  rm -rf "$work/raw"
  settle
  measure curl "${fetch[@]}"
  measure hash bash -c "find '$work/raw' -type f -print0 | xargs -0 -n $per_core -P $(nproc) openssl $digest >/dev/null"
  measure syncfs sync -f "$work/raw"
  rm -rf "$work/raw"
  settle
  run curl-again "${fetch[@]}"
  measure fsync bash -c "find '$work/raw' -type f -print0 | xargs -0 -n $per_core -P $(nproc) sync"
  rm -rf "$work/raw"
  keep_sum raw curl hash
  keep_sum raw_syncfs raw syncfs
  keep_sum raw_fsync raw fsync
  # Each anchor against itself and the durable ones against the plain one.
  keep_ratios raw raw
  keep_ratios raw_syncfs raw raw_syncfs
  keep_ratios raw_fsync raw raw_fsync
  keep_ratios hash hash
}

# raw_limit_rows round|summary MAX_PARALLEL DIGEST: the raw limits' rows of this
# round's table or of the summary.
raw_limit_rows() {
  local digest=$3
  if [ "$1" = round ]; then
    round_row "1. raw limit: curl + $digest (not durable)" raw "curl $(as_ms "$(this curl)") + $digest $(as_ms "$(this hash)")"
    round_row "   durable: + one syncfs" raw_syncfs "syncfs $(as_ms "$(this syncfs)")"
    round_row "   durable: + an fsync of every file" raw_fsync "fsyncs $(as_ms "$(this fsync)")"
    round_row "   hashing limit" hash
  else
    summary_row "1. raw limit: curl --parallel-max $2 + openssl $digest -P$(nproc)" raw
    summary_row "   of which curl" curl
    summary_row "   of which parallel hashing (the hashing limit)" hash
    summary_row "   durable raw limit: + one syncfs (like for like)" raw_syncfs
    summary_row "   durable raw limit: + an fsync of every file" raw_fsync
  fi
}
