#!/usr/bin/env bash
# The vanilla install beside the raw limit and two npm launcher libraries, in
# one run, on a loopback mirror with the real shape of Minecraft 1.20.1
# (every library and the client jar at their real sizes, the 3,583 objects of
# the real asset index "5"; about 710 MB of deterministic bytes) served by
# nginx on 127.0.0.1. Each round measures:
#   1. two raw limits: curl --parallel --parallel-max 24 of every file, then the
#      SHA-1 of every file with OpenSSL on all cores (not durable: nothing is
#      flushed); and the same plus a flush of every file to disk (durable);
#   2. a fresh install_main_instance_vanilla_dependencies into an empty data folder;
#   3. a warm re-run (cache present): requests sent and time;
#   4. a cold re-verify (cache deleted, files present);
#   5. the same fresh install by minecraft-launcher-core (which does not verify
#      what it downloads) and by @xmcl/installer's verifying install path, each
#      with the bench's 24 transfers at once and with the library's default;
# with the load average before and after the round. Then the median of the
# rounds and their spread, the ratios to both raw limits and the launcher's
# peak RSS.
#
# Usage: bash scripts/setup.sh --bench   (once: nginx and the npm peers)
#        bash bench/vanilla.sh             (needs about 4 GB free under $TMPDIR)
#        ROUNDS=N (default 3); QUORVANE_INVOKE=PATH measures another build of
#        quorvane-invoke (an older one, to compare on the same machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

for tool in curl openssl node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "[bench] $tool is missing: run bash scripts/setup.sh --bench" >&2; exit 1; }
done
[ -d bench/node_modules/minecraft-launcher-core ] && [ -d bench/node_modules/@xmcl/installer ] ||
  { echo "[bench] the npm peers are missing: run bash scripts/setup.sh --bench" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target quorvane-invoke vanilla-mirror-generator bench-measure >&2
invoke=${QUORVANE_INVOKE:-$root/build/quorvane-invoke}
rounds=${ROUNDS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-vanilla.XXXXXX")
source bench/nginx_loopback.sh
source bench/raw_limits.sh
cleanup() {
  stop_loopback_nginx
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the mirror, served by nginx -------------------------------------------------
# The server starts first: the documents name its address.
mkdir -p "$work/mirror/www"
start_loopback_nginx "$work/mirror/www" "$work"
base=$NGINX_BASE
echo "[bench] generating the mirror under $work" >&2
build/bench/vanilla-mirror-generator tests/fixtures/minecraft "$work/mirror" "$base" >&2
curl -fsS -o /dev/null "$base/mc/game/version_manifest_v2.json"

# ---- helpers -----------------------------------------------------------------------------
# measure NAME COMMAND...: runs the command, adds its wall time (ms) to the runs
# of NAME and keeps its peak RSS (kB).
declare -A runs rss
measure() {
  local name=$1
  shift
  if ! build/bench/bench-measure "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "[bench] $name failed:" >&2
    tail -5 "$work/$name.err" >&2
    runs[$name]="${runs[$name]:-} failed"
    return 0
  fi
  local line
  line=$(grep '^measure: ' "$work/$name.err" | tail -1)
  runs[$name]="${runs[$name]:-} $(sed -E 's/.*wall_ms=([0-9]+).*/\1/' <<<"$line")"
  rss[$name]=$(sed -E 's/.*max_rss_kb=([0-9]+).*/\1/' <<<"$line")
}
last() { awk '{ print $NF }' <<<"${runs[$1]}"; }
# The median of the runs of NAME, and their spread (lowest-highest).
median() { tr ' ' '\n' <<<"${runs[$1]}" | grep -E '^[0-9]+$' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
spread() { tr ' ' '\n' <<<"${runs[$1]}" | grep -E '^[0-9]+$' | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%d-%d", lo, hi }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
requests() { wc -l <"$work/access.log"; }
launcher=(env APPDATA="$work/data"
  QUORVANE_VERSION_MANIFEST_ORIGIN="$base" QUORVANE_LIBRARIES_ORIGIN="$base/libraries" QUORVANE_ASSETS_ORIGIN="$base"
  "$invoke" install_main_instance_vanilla_dependencies)
awk -F'\t' -v out="$work/raw" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\n", $1, out, $2 }' \
  "$work/mirror/fetch-list.tsv" >"$work/curl.config"
peers=(mclc-24 mclc-default xmcl-24 xmcl-default)
declare -A peer_files
round_lines=()

for round in $(seq "$rounds"); do
  load_before=$(load)
  # ---- 1. the raw limits -------------------------------------------------------------------
  measure_raw_limits 24 sha1

  # ---- 2-4. the launcher -------------------------------------------------------------------
  rm -rf "$work/data"
  mkdir -p "$work/data"
  measure fresh "${launcher[@]}"
  before=$(requests)
  measure warm "${launcher[@]}"
  warm_requests=$(( $(requests) - before ))
  # What any command costs through the tool here (process start, storage): the floor under the warm run.
  measure floor env APPDATA="$work/data" "$invoke" get_main_instance_config
  rm -f "$work/data/Launcher Quorvane/temp/vanilla-validation-cache.json"
  measure cold "${launcher[@]}"
  fresh_reply=$(cat "$work/fresh.out")

  # ---- 5. the npm libraries ----------------------------------------------------------------
  for peer in "${peers[@]}"; do
    concurrency=${peer#*-}
    [ "$concurrency" = default ] && concurrency=
    measure "$peer" node "bench/peers/${peer%%-*}.js" "$work/$peer" "$base" $concurrency
    peer_files[$peer]=$(find "$work/$peer" -type f \( -path '*/libraries/*' -o -path '*/objects/*' -o -name '*.jar' \) | wc -l)
    rm -rf "${work:?}/$peer"
  done
  echo "[bench] round $round: raw $(( $(last curl) + $(last hash) )) ms (+ flush $(last flush) ms)," \
    "fresh $(last fresh) ms, warm $(last warm) ms ($warm_requests request(s)), floor $(last floor) ms, cold $(last cold) ms;" \
    "load average before $load_before, after $(load)" >&2
  round_lines+=("round $round: raw $(( $(last curl) + $(last hash) )) ms, durable raw $(( $(last curl) + $(last hash) + $(last flush) )) ms, fresh $(last fresh) ms, warm $(last warm) ms, floor $(last floor) ms, cold $(last cold) ms; load average before $load_before, after $(load)")
done

# ---- report -----------------------------------------------------------------------------
declare -A wall
for name in curl hash flush fresh warm floor cold "${peers[@]}"; do wall[$name]=$(median "$name"); done
raw=$(( ${wall[curl]} + ${wall[hash]} ))
durable=$(( raw + ${wall[flush]} ))
ratio() { if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; else echo "n/a"; fi; }
ms() { if [ -n "$1" ]; then echo "$1 ms"; else echo "failed"; fi; }
row() { printf '%-96s %10s %8s %8s %12s\n' "$1" "$(ms "$2")" "$3" "$4" "$5"; }
files=$(wc -l <"$work/mirror/fetch-list.tsv")
echo
echo "Vanilla install of 1.20.1 on a loopback mirror ($files files, $(nproc) cores, $rounds round(s), median and spread)"
printf '%-96s %10s %8s %8s %12s\n' "run" "time" "vs raw" "vs dur." "spread ms"
row "1. raw limit: curl --parallel-max 24 + openssl sha1 -P$(nproc) (not durable)" "$raw" "1.00x" "" ""
row "   of which curl" "${wall[curl]}" "" "" "$(spread curl)"
row "   of which parallel hashing (the hashing limit)" "${wall[hash]}" "" "" "$(spread hash)"
row "1. durable raw limit: the same + fsync of every file" "$durable" "" "1.00x" ""
row "   of which the flush" "${wall[flush]}" "" "" "$(spread flush)"
row "2. launcher, fresh install" "${wall[fresh]}" "$(ratio "${wall[fresh]}" "$raw")" "$(ratio "${wall[fresh]}" "$durable")" "$(spread fresh)"
row "3. launcher, warm re-run ($warm_requests request(s))" "${wall[warm]}" "" "" "$(spread warm)"
row "   floor: the same tool running get_main_instance_config" "${wall[floor]}" "" "" "$(spread floor)"
row "4. launcher, cold re-verify (vs the hashing limit)" "${wall[cold]}" "$(ratio "${wall[cold]}" "${wall[hash]}")" "" "$(spread cold)"
for peer in "${peers[@]}"; do
  case $peer in
    mclc-*) what="minecraft-launcher-core 3.18.2 (downloads not verified)" ;;
    xmcl-*) what="@xmcl/installer 6.3.4 (verifying install, SHA-1)" ;;
  esac
  case $peer in
    *-24) what="$what, 24 at once" ;;
    mclc-default) what="$what, its default (2 sockets)" ;;
    xmcl-default) what="$what, its default (32 at once)" ;;
  esac
  row "5. $what (${peer_files[$peer]} files)" "${wall[$peer]}" "$(ratio "${wall[$peer]}" "$raw")" \
    "$(ratio "${wall[$peer]}" "$durable")" "$(spread "$peer")"
done
printf '%s\n' "${round_lines[@]}"
echo "launcher peak RSS (last round): fresh $(( ${rss[fresh]:-0} / 1024 )) MB, warm $(( ${rss[warm]:-0} / 1024 )) MB, cold $(( ${rss[cold]:-0} / 1024 )) MB"
echo "warm run per file beyond the floor: $(awk -v w="${wall[warm]}" -v f="${wall[floor]}" -v n="$files" 'BEGIN { printf "%.1f us", (w - f) * 1000 / n }')"
echo "targets: fresh <= 1.50x raw and below the durable raw limit; warm = 1 request and < 25 ms (never below the floor row); cold <= 1.30x hashing; peak RSS < 64 MB"
echo "fresh reply: $fresh_reply"
