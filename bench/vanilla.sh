#!/usr/bin/env bash
# The vanilla install beside the raw limit and two npm launcher libraries, in
# one run, on a loopback mirror with the real shape of Minecraft 1.20.1
# (every library and the client jar at their real sizes, the 3,583 objects of
# the real asset index "5"; about 710 MB of deterministic bytes) served by
# nginx on 127.0.0.1. Each round measures:
#   1. the raw limits (bench/raw_limits.sh): curl --parallel --parallel-max 24
#      of every file, then the SHA-1 of every file with OpenSSL on all cores
#      (not durable), plus one syncfs (the durable limit, like for like) or
#      plus an fsync of every file;
#   2. a fresh install_main_instance_vanilla_dependencies into an empty data folder;
#   3. 5 warm re-runs (cache present: requests sent and time), each paired
#      with the floor (the same tool's get_main_instance_config: process start
#      and storage, which no run can go below) and with a warm re-run of an
#      install from a second mirror with twice the asset objects; the round's
#      figures are the medians of the 5, of warm − floor run by run, and of
#      (larger warm - warm) / extra files run by run: the cost of one more file;
#   4. a cold re-verify (cache deleted, files present);
#   5. the same fresh install by minecraft-launcher-core (which does not verify
#      what it downloads) and by @xmcl/installer's verifying install path, each
#      with the bench's 24 transfers at once and with the library's default;
#      a failed run is shown as failed, and a peer's file count is the number
#      of files it left whose SHA-1 is right;
# and prints its table (times, and its ratios to its own raw limits) with the
# load average before and after it. Then the summary: the median of each time
# over the rounds and the median of each per-round ratio.
#
# Usage: bash scripts/setup.sh --bench   (once: nginx and the npm peers)
#        bash bench/vanilla.sh             (needs about 6 GB free under $TMPDIR)
#        ROUNDS=N (default 3); QUORVANE_INVOKE=PATH measures another build of
#        quorvane-invoke (an older one, to compare on the same machine);
#        SIZE_FACTOR=F (default 1) scales the asset objects of both mirrors
#        (0.1 for a quick check of the script; the figures then stop being
#        those of the real install).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

for tool in curl openssl node sha1sum; do
  command -v "$tool" >/dev/null 2>&1 || { echo "[bench] $tool is missing: run bash scripts/setup.sh --bench" >&2; exit 1; }
done
[ -d bench/node_modules/minecraft-launcher-core ] && [ -d bench/node_modules/@xmcl/installer ] ||
  { echo "[bench] the npm peers are missing: run bash scripts/setup.sh --bench" >&2; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target quorvane-invoke vanilla-mirror-generator bench-measure >&2
invoke=${QUORVANE_INVOKE:-$root/build/quorvane-invoke}
rounds=${ROUNDS:-3}
size_factor=${SIZE_FACTOR:-1}
warm_runs=5

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-vanilla.XXXXXX")
source bench/nginx_loopback.sh
source bench/rounds.sh
source bench/raw_limits.sh
cleanup() {
  stop_loopback_nginx
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the two mirrors, served by nginx --------------------------------------------
# The server starts first: the documents name its address. Each mirror is
# served under its own folder.
mkdir -p "$work/mirrors"
start_loopback_nginx "$work/mirrors" "$work"
for mirror in real larger; do
  factor=$size_factor
  [ "$mirror" = larger ] && factor=$(awk -v f="$size_factor" 'BEGIN { print 2 * f }')
  echo "[bench] generating the $mirror mirror under $work" >&2
  build/bench/vanilla-mirror-generator tests/fixtures/minecraft "$work/mirrors/$mirror" "$NGINX_BASE/$mirror/www" "$factor" >&2
done
base=$NGINX_BASE/real/www
curl -fsS -o /dev/null "$base/mc/game/version_manifest_v2.json"
fetch_list=$work/mirrors/real/fetch-list.tsv
files=$(wc -l <"$fetch_list")
larger_files=$(wc -l <"$work/mirrors/larger/fetch-list.tsv")
extra_files=$((larger_files - files))

# ---- helpers -----------------------------------------------------------------------------
requests() { wc -l <"$work/access.log"; }
# install_command ARRAY DATA BASE: ARRAY becomes the launcher's vanilla
# install into the data folder DATA from the mirror at BASE.
install_command() {
  local -n into=$1
  into=(env APPDATA="$2" QUORVANE_VERSION_MANIFEST_ORIGIN="$3" QUORVANE_LIBRARIES_ORIGIN="$3/libraries"
    QUORVANE_ASSETS_ORIGIN="$3" "$invoke" install_main_instance_vanilla_dependencies)
}
install_command launcher "$work/data" "$base"
install_command larger_launcher "$work/data-larger" "$NGINX_BASE/larger/www"
# verified_files ROOT: how many files of the fetch list have their bytes
# (their SHA-1) in a file under ROOT, wherever the peer keeps it.
verified_files() {
  [ -d "$1" ] || { echo 0; return; }
  find "$1" -type f -print0 | xargs -0 -r -n 64 -P "$(nproc)" sha1sum | cut -d' ' -f1 | sort -u >"$work/peer.sha1"
  cut -f3 "$fetch_list" | sort -u | comm -12 - "$work/peer.sha1" | wc -l
}
awk -F'\t' -v out="$work/raw" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\n", $1, out, $2 }' "$fetch_list" >"$work/curl.config"
peers=(mclc-24 mclc-default xmcl-24 xmcl-default)
describe_peer() {
  local what
  case $1 in
    mclc-*) what="minecraft-launcher-core 3.18.2, no check" ;;
    xmcl-*) what="@xmcl/installer 6.3.4, SHA-1 checked" ;;
  esac
  case $1 in
    *-24) echo "$what, 24 at once" ;;
    mclc-default) echo "$what, default 2" ;;
    xmcl-default) echo "$what, default 32" ;;
  esac
}
# extra_file_row MICROSECONDS [NOTE]: the table's row of the cost of one more file.
extra_file_row() {
  row "   cost per extra file ($files -> $larger_files files), paired" \
    "$(awk -v v="$1" 'BEGIN { printf "%.2f us", v }')" "" "" "" "" "${2:-}"
}

# The larger mirror is installed once: only its warm re-runs are measured.
echo "[bench] installing from the larger mirror" >&2
mkdir -p "$work/data-larger"
run larger-fresh "${larger_launcher[@]}"

# ---- the rounds -----------------------------------------------------------------------
for round in $(seq "$rounds"); do
  load_before=$(load)
  echo "[bench] round $round of $rounds" >&2
  measure_raw_limits 24 sha1

  rm -rf "$work/data"
  mkdir -p "$work/data"
  settle
  measure fresh "${launcher[@]}"
  fresh_reply=$(cat "$work/fresh.out")
  keep_ratios fresh raw raw_syncfs raw_fsync

  warm=() floor=() above_floor=() per_extra_file=() warm_requests=()
  for _ in $(seq "$warm_runs"); do
    before=$(requests)
    run warm "${launcher[@]}"
    warm+=("$ran_ms")
    warm_requests+=("$(( $(requests) - before ))")
    run floor env APPDATA="$work/data" "$invoke" get_main_instance_config
    floor+=("$ran_ms")
    above_floor+=("$(awk -v w="${warm[-1]}" -v f="$ran_ms" 'BEGIN { print w - f }')")
    run warm-larger "${larger_launcher[@]}"
    per_extra_file+=("$(awk -v l="$ran_ms" -v w="${warm[-1]}" -v n="$extra_files" 'BEGIN { print (l - w) * 1000 / n }')")
  done
  keep warm "$(printf '%s\n' "${warm[@]}" | median)"
  keep floor "$(printf '%s\n' "${floor[@]}" | median)"
  keep warm_above_floor "$(printf '%s\n' "${above_floor[@]}" | median)"
  keep warm_per_extra_file "$(printf '%s\n' "${per_extra_file[@]}" | median)"
  keep warm_requests "$(printf '%s\n' "${warm_requests[@]}" | sort -un | paste -sd/)"

  rm -f "$work/data/Launcher Quorvane/temp/vanilla-validation-cache.json"
  measure cold "${launcher[@]}"
  keep_ratios cold hash

  for peer in "${peers[@]}"; do
    concurrency=${peer#*-}
    [ "$concurrency" = default ] && concurrency=
    measure "$peer" node "bench/peers/${peer%%-*}.js" "$work/$peer" "$base" $concurrency || true
    keep_ratios "$peer" raw raw_syncfs raw_fsync
    keep "$peer-verified" "$(verified_files "$work/$peer")"
    rm -rf "${work:?}/$peer"
  done

  round_head "$load_before"
  raw_limit_rows round 24 sha1
  round_row "2. launcher, fresh install" fresh
  round_row "3. launcher, warm re-run, median of $warm_runs" warm "$(this warm_requests) request(s) each"
  round_row "   floor (get_main_instance_config), median of $warm_runs" floor
  round_row "   warm − floor, paired" warm_above_floor
  extra_file_row "$(this warm_per_extra_file)"
  round_row "4. launcher, cold re-verify" cold
  for peer in "${peers[@]}"; do
    round_row "5. $(describe_peer "$peer")" "$peer" "$(this "$peer-verified") of $files files verified"
  done
done

# ---- summary -----------------------------------------------------------------------------
summary_head "Vanilla install of 1.20.1 on a loopback mirror ($files files, size factor $size_factor, $(nproc) cores)"
raw_limit_rows summary 24 sha1
summary_row "2. launcher, fresh install" fresh
summary_row "3. launcher, warm re-run (median of $warm_runs per round)" warm \
  "$(over_rounds warm_requests | sort -u | paste -sd/) request(s) per run"
summary_row "   floor: get_main_instance_config (median of $warm_runs)" floor
summary_row "   warm − floor, paired" warm_above_floor
extra_file_row "$(median_of warm_per_extra_file)" "$(spread_of warm_per_extra_file) us"
summary_row "4. launcher, cold re-verify" cold
for peer in "${peers[@]}"; do
  summary_row "5. $(describe_peer "$peer")" "$peer" \
    "files verified per round: $(over_rounds "$peer-verified" | paste -sd/) of $files"
done
echo "launcher peak RSS (last round): fresh $(( ${peak_rss[fresh]:-0} / 1024 )) MB, warm $(( ${peak_rss[warm]:-0} / 1024 )) MB, cold $(( ${peak_rss[cold]:-0} / 1024 )) MB"
echo "targets: fresh <= 1.50x raw and below the durable raw limit (raw + syncfs); warm = 1 request and warm − floor, paired < 25 ms; cold <= 1.30x hashing; peak RSS < 64 MB"
echo "fresh reply (last round): $fresh_reply"
