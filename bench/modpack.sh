#!/usr/bin/env bash
# The modpack synchronisation beside the raw limit, in one run, on a loopback
# content server: a pack of 200 files, about 500 MB of deterministic bytes (20
# large jars, 180 of mixed sizes, some in a subfolder) served by nginx on
# 127.0.0.1. Prints:
#   1. two raw limits: curl --parallel --parallel-max 8 of every file, then the
#      SHA-256 of every file with OpenSSL on all cores (the hashing limit), not
#      durable; and the same plus a flush of every file to disk (durable);
#   2. a fresh sync_main_instance_modpack into an empty data folder;
#   3. check_main_instance_modpack_state of the ready pack;
#   4. sync_main_instance_modpack of the ready pack (requests sent and time);
# with the ratios and the launcher's peak RSS; each time is the median of the
# rounds (the machine may be shared), each round printed with the load average
# before and after it. Files stay in the page cache throughout (the machine is
# expected to have a few GB free).
#
# Usage: bash bench/modpack.sh   (needs nginx: apt-get install nginx-light; about
#                                 1.5 GB free under $TMPDIR)
#        ROUNDS=N (default 3); QUORVANE_INVOKE=PATH measures another build of
#        quorvane-invoke (an older one, to compare on the same machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/nginx_loopback.sh
source bench/raw_limits.sh

for tool in curl openssl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "[bench] $tool is missing" >&2; exit 1; }
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvane-invoke >&2
invoke=${QUORVANE_INVOKE:-$root/build/quorvane-invoke}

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

# ---- helpers -----------------------------------------------------------------------------
# measure NAME COMMAND...: runs the command, adds its wall time (ms) to the
# runs of NAME and keeps its peak RSS (kB).
declare -A runs rss
measure() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$work/$name.rss" "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "[bench] $name failed:" >&2
    tail -5 "$work/$name.err" >&2
    tail -c 600 "$work/$name.out" >&2
    exit 1
  fi
  end=$(date +%s%N)
  runs[$name]="${runs[$name]:-} $(( (end - start) / 1000000 ))"
  rss[$name]=$(tail -1 "$work/$name.rss")
}
# The median of the runs of NAME: the machine may be shared, so every figure
# is the middle one of $repeats runs.
median() { tr ' ' '\n' <<<"${runs[$1]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
requests() { wc -l <"$work/access.log"; }
last() { awk '{ print $NF }' <<<"${runs[$1]}"; }
spread() { tr ' ' '\n' <<<"${runs[$1]}" | grep . | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%d-%d", lo, hi }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
launcher=(env APPDATA="$work/data" QUORVANE_CONTENT_ORIGIN="$base" "$invoke")
repeats=${ROUNDS:-3}

# ---- rounds: the raw limits, then the launcher ------------------------------------------
while IFS=$'\t' read -r path _; do
  printf 'url = "%s/pack/%s"\noutput = "%s/raw/%s"\n' "$base" "$path" "$work" "$path"
done <"$work/pack.tsv" >"$work/curl.config"
round_lines=()
for round in $(seq $repeats); do
  load_before=$(load)
  measure_raw_limits 8 sha256

  rm -rf "$work/data"
  mkdir -p "$work/data"
  measure fresh "${launcher[@]}" sync_main_instance_modpack
  grep -q '"downloadedFiles":200,' "$work/fresh.out" || { echo "[bench] unexpected reply: $(cat "$work/fresh.out")" >&2; exit 1; }
  measure check "${launcher[@]}" check_main_instance_modpack_state
  grep -q '"status":"ready"' "$work/check.out" || { echo "[bench] not ready: $(head -c 300 "$work/check.out")" >&2; exit 1; }
  before=$(requests)
  measure resync "${launcher[@]}" sync_main_instance_modpack
  resync_requests=$(( $(requests) - before ))
  grep -q '"reusedFiles":200,' "$work/resync.out" || { echo "[bench] unexpected reply: $(cat "$work/resync.out")" >&2; exit 1; }
  round_lines+=("round $round: raw $(( $(last curl) + $(last hash) )) ms, durable raw $(( $(last curl) + $(last hash) + $(last flush) )) ms, fresh $(last fresh) ms, re-check $(last check) ms, re-sync $(last resync) ms; load average before $load_before, after $(load)")
  echo "[bench] ${round_lines[-1]}" >&2
done
declare -A wall
for name in curl hash flush fresh check resync; do wall[$name]=$(median $name); done
raw=$(( ${wall[curl]} + ${wall[hash]} ))
durable=$(( raw + ${wall[flush]} ))

# ---- report -----------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
mb=$(awk -F'\t' '{ s += $2 } END { printf "%.0f", s / 1000000 }' "$work/pack.tsv")
echo
echo "Modpack sync on a loopback content server ($files files, $mb MB, $(nproc) cores, nginx $(nginx -v 2>&1 | sed 's/.*\///'))"
printf '%-66s %10s %10s %12s\n' "run" "time" "ratio" "spread ms"
printf '%-66s %10s %10s\n' "1. raw limit: curl --parallel-max 8 + openssl sha256 -P$(nproc) (not durable)" "$raw ms" "1.00x"
printf '%-66s %10s %10s %12s\n' "   of which curl" "${wall[curl]} ms" "" "$(spread curl)"
printf '%-66s %10s %10s %12s\n' "   of which parallel hashing (the hashing limit)" "${wall[hash]} ms" "" "$(spread hash)"
printf '%-66s %10s %10s\n' "1. durable raw limit: the same + fsync of every file" "$durable ms" "1.00x"
printf '%-66s %10s %10s %12s\n' "   of which the flush" "${wall[flush]} ms" "" "$(spread flush)"
printf '%-66s %10s %10s %12s\n' "2. launcher, fresh sync (vs the raw limit)" "${wall[fresh]} ms" "$(ratio "${wall[fresh]}" "$raw")" \
  "$(spread fresh)"
printf '%-66s %10s %10s\n' "   the same vs the durable raw limit" "" "$(ratio "${wall[fresh]}" "$durable")"
printf '%-66s %10s %10s %12s\n' "3. launcher, ready re-check (vs the hashing limit)" "${wall[check]} ms" \
  "$(ratio "${wall[check]}" "${wall[hash]}")" "$(spread check)"
printf '%-66s %10s %10s %12s\n' "4. launcher, ready re-sync, $resync_requests request(s) (vs the hashing limit)" "${wall[resync]} ms" \
  "$(ratio "${wall[resync]}" "${wall[hash]}")" "$(spread resync)"
printf '%s\n' "${round_lines[@]}"
echo "launcher peak RSS: fresh $(( ${rss[fresh]} / 1024 )) MB, re-check $(( ${rss[check]} / 1024 )) MB, re-sync $(( ${rss[resync]} / 1024 )) MB"
echo "each time is the median of $repeats rounds"
echo "targets: fresh <= 1.50x raw and below the durable raw limit; ready re-check <= 1.30x hashing"
echo "reads of the pack: fresh = download + 2 scans; re-check = 1 scan; re-sync = per-file checks + 2 scans"
