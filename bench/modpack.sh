#!/usr/bin/env bash
# The modpack synchronisation beside the raw limit, in one run, on a loopback
# content server: a pack of 200 files, about 500 MB of deterministic bytes (20
# large jars, 180 of mixed sizes, some in a subfolder) served by nginx on
# 127.0.0.1. Each round measures:
#   1. the raw limits (bench/raw_limits.sh): curl --parallel --parallel-max 8 of
#      every file, then the SHA-256 of every file with OpenSSL on all cores
#      (the hashing limit), not durable; plus one syncfs (the durable limit,
#      like for like) or plus an fsync of every file;
#   2. a fresh sync_main_instance_modpack into an empty data folder;
#   3. check_main_instance_modpack_state of the ready pack;
#   4. sync_main_instance_modpack of the ready pack (requests sent and time);
# and prints its table (times, and its ratios to its own raw limits) with the
# load average before and after it. Then the summary: the median of each time
# over the rounds, the median of each per-round ratio, and the launcher's peak
# RSS. Files stay in the page cache throughout (the machine is expected to
# have a few GB free).
#
# Usage: bash bench/modpack.sh   (needs nginx: apt-get install nginx-light; about
#                                 1.5 GB free under $TMPDIR)
#        ROUNDS=N (default 3); QUORVANE_INVOKE=PATH measures another build of
#        quorvane-invoke (an older one, to compare on the same machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/nginx_loopback.sh
source bench/rounds.sh
source bench/raw_limits.sh

for tool in curl openssl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "[bench] $tool is missing" >&2; exit 1; }
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target quorvane-invoke bench-measure >&2
invoke=${QUORVANE_INVOKE:-$root/build/quorvane-invoke}
rounds=${ROUNDS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-modpack.XXXXXX")
cleanup() {
  stop_loopback_nginx
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the pack -------------------------------------------------------------------------------
files=200
echo "[bench] generating the pack under $work" >&2
mkdir -p "$work/www/pack/mods/lib" "$work/www/quorvane/manifests"
# name<TAB>size, 500,000,000 bytes in all.
awk -v n="$files" 'BEGIN {
  big = 20; big_size = 10000000; rest = 500000000 - big * big_size; total_w = 0
  for (i = big; i < n; i++) { w[i] = 1 + (i * 37) % 50; total_w += w[i] }
  given = 0
  for (i = 0; i < n; i++) {
    if (i < big) size = big_size
    else if (i == n - 1) size = rest - given
    else { size = int(rest * w[i] / total_w); given += size }
    dir = (i % 25 == 24) ? "mods/lib" : "mods"
    printf "%s/quorvane-mod-%03d.jar\t%d\n", dir, i, size
  }
}' >"$work/pack.tsv"
i=0
while IFS=$'\t' read -r path size; do
  key=$(printf '%032x' "$i")
  # The cipher stream ends when head has enough (a broken pipe, not a failure).
  { openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000 </dev/zero 2>/dev/null || true; } |
    head -c "$size" >"$work/www/pack/$path"
  i=$((i + 1))
done <"$work/pack.tsv"

start_loopback_nginx "$work/www" "$work"
base=$NGINX_BASE
{
  printf '{"manifestVersion":1,"packName":"Quorvane RP","packVersion":"bench","channel":"stable",'
  printf '"minecraftVersion":"1.20.1","forgeVersion":"47.4.10","baseUrl":"%s/pack/","files":[' "$base"
  sep=""
  while IFS=$'\t' read -r path size; do
    digest=$(openssl sha256 -r "$work/www/pack/$path" | cut -d' ' -f1)
    printf '%s{"path":"%s","sha256":"%s","size":%s}' "$sep" "$path" "$digest" "$size"
    sep=","
  done <"$work/pack.tsv"
  printf ']}'
} >"$work/www/quorvane/manifests/stable.json"
curl -fsS -o /dev/null "$base/quorvane/manifests/stable.json"

# ---- rounds: the raw limits, then the launcher ------------------------------------------
requests() { wc -l <"$work/access.log"; }
launcher=(env APPDATA="$work/data" QUORVANE_CONTENT_ORIGIN="$base" "$invoke")
# expect NAME TEXT: the reply of NAME's last run holds TEXT, or the bench stops.
expect() {
  grep -qF "$2" "$work/$1.out" || { echo "[bench] unexpected reply to $1: $(head -c 600 "$work/$1.out")" >&2; exit 1; }
}
while IFS=$'\t' read -r path _; do
  printf 'url = "%s/pack/%s"\noutput = "%s/raw/%s"\n' "$base" "$path" "$work" "$path"
done <"$work/pack.tsv" >"$work/curl.config"
for round in $(seq "$rounds"); do
  load_before=$(load)
  echo "[bench] round $round of $rounds" >&2
  measure_raw_limits 8 sha256

  rm -rf "$work/data"
  mkdir -p "$work/data"
  settle
  measure fresh "${launcher[@]}" sync_main_instance_modpack
  expect fresh '"downloadedFiles":200,'
  keep_ratios fresh raw raw_syncfs raw_fsync
  measure check "${launcher[@]}" check_main_instance_modpack_state
  expect check '"status":"ready"'
  keep_ratios check hash
  before=$(requests)
  measure resync "${launcher[@]}" sync_main_instance_modpack
  keep resync_requests "$(( $(requests) - before ))"
  expect resync '"reusedFiles":200,'
  keep_ratios resync hash

  round_head "$load_before"
  raw_limit_rows round 8 sha256
  round_row "2. launcher, fresh sync" fresh
  round_row "3. launcher, ready re-check" check
  round_row "4. launcher, ready re-sync" resync "$(this resync_requests) request(s)"
done

# ---- summary -----------------------------------------------------------------------------
mb=$(awk -F'\t' '{ s += $2 } END { printf "%.0f", s / 1000000 }' "$work/pack.tsv")
summary_head "Modpack sync on a loopback content server ($files files, $mb MB, $(nproc) cores, nginx $(nginx -v 2>&1 | sed 's/.*\///'))"
raw_limit_rows summary 8 sha256
summary_row "2. launcher, fresh sync" fresh
summary_row "3. launcher, ready re-check" check
summary_row "4. launcher, ready re-sync" resync "$(over_rounds resync_requests | sort -u | paste -sd/) request(s)"
echo "launcher peak RSS (last round): fresh $(( ${peak_rss[fresh]} / 1024 )) MB, re-check $(( ${peak_rss[check]} / 1024 )) MB, re-sync $(( ${peak_rss[resync]} / 1024 )) MB"
echo "targets: fresh <= 1.50x raw and below the durable raw limit (raw + syncfs); ready re-check <= 1.30x hashing"
echo "reads of the pack: fresh = download + 2 scans; re-check = 1 scan; re-sync = per-file checks + 2 scans"
