#!/usr/bin/env bash
# The vanilla install beside the raw limit and two npm launcher libraries, in
# one run, on a loopback mirror with the real shape of Minecraft 1.20.1
# (every library and the client jar at their real sizes, the 3,583 objects of
# the real asset index "5"; about 710 MB of deterministic bytes) served by
# nginx on 127.0.0.1. Prints:
#   1. the raw limit: curl --parallel --parallel-max 24 of every file, then the
#      SHA-1 of every file with OpenSSL on all cores;
#   2. a fresh install_main_instance_vanilla_dependencies into an empty data folder;
#   3. a warm re-run (cache present): requests sent and time;
#   4. a cold re-verify (cache deleted, files present);
#   5. the same fresh install by minecraft-launcher-core and @xmcl/installer;
# with the ratios to the raw limit and the launcher's peak RSS.
#
# Usage: bash scripts/setup.sh --bench   (once: nginx and the npm peers)
#        bash bench/vanilla.sh             (needs about 4 GB free under $TMPDIR)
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

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-vanilla.XXXXXX")
source bench/nginx_loopback.sh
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
# measure NAME COMMAND...: runs the command, keeps its wall time (ms) and peak RSS (kB).
declare -A wall rss
measure() {
  local name=$1
  shift
  if ! build/bench/bench-measure "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "[bench] $name failed:" >&2
    tail -5 "$work/$name.err" >&2
    wall[$name]=""
    return 0
  fi
  local line
  line=$(grep '^measure: ' "$work/$name.err" | tail -1)
  wall[$name]=$(sed -E 's/.*wall_ms=([0-9]+).*/\1/' <<<"$line")
  rss[$name]=$(sed -E 's/.*max_rss_kb=([0-9]+).*/\1/' <<<"$line")
}
requests() { wc -l <"$work/access.log"; }
launcher=(env APPDATA="$work/data"
  QUORVANE_VERSION_MANIFEST_ORIGIN="$base" QUORVANE_LIBRARIES_ORIGIN="$base/libraries" QUORVANE_ASSETS_ORIGIN="$base"
  "$root/build/quorvane-invoke" install_main_instance_vanilla_dependencies)

# ---- 1. the raw limit --------------------------------------------------------------------
awk -F'\t' -v out="$work/raw" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\n", $1, out, $2 }' \
  "$work/mirror/fetch-list.tsv" >"$work/curl.config"
measure curl curl --parallel --parallel-max 24 --create-dirs -fsS -K "$work/curl.config"
# One openssl process per core, each with its share of the files (starting a
# process per file would measure OpenSSL's start-up, not hashing).
per_core=$(( ($(wc -l <"$work/mirror/fetch-list.tsv") + $(nproc) - 1) / $(nproc) ))
measure hash bash -c "find '$work/raw' -type f -print0 | xargs -0 -n $per_core -P $(nproc) openssl sha1 >/dev/null"
raw=$(( ${wall[curl]} + ${wall[hash]} ))
rm -rf "$work/raw"

# ---- 2-4. the launcher ---------------------------------------------------------------------
mkdir -p "$work/data"
measure fresh "${launcher[@]}"
before=$(requests)
measure warm "${launcher[@]}"
warm_requests=$(( $(requests) - before ))
# What any command costs through the tool here (process start, storage): the floor under the warm run.
measure floor env APPDATA="$work/data" "$root/build/quorvane-invoke" get_main_instance_config
rm -f "$work/data/Launcher Quorvane/temp/vanilla-validation-cache.json"
measure cold "${launcher[@]}"
fresh_reply=$(cat "$work/fresh.out")

# ---- 5. the npm libraries -------------------------------------------------------------------
declare -A peer_files
for peer in mclc xmcl; do
  measure $peer node "bench/peers/$peer.js" "$work/$peer" "$base"
  peer_files[$peer]=$(find "$work/$peer" -type f \( -path '*/libraries/*' -o -path '*/objects/*' -o -name '*.jar' \) | wc -l)
  rm -rf "${work:?}/$peer"
done

# ---- report -----------------------------------------------------------------------------
ratio() { if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; else echo "n/a"; fi; }
ms() { if [ -n "$1" ]; then echo "$1 ms"; else echo "failed"; fi; }
files=$(wc -l <"$work/mirror/fetch-list.tsv")
echo
echo "Vanilla install of 1.20.1 on a loopback mirror ($files files, $(nproc) cores)"
printf '%-58s %12s %10s\n' "run" "time" "ratio"
printf '%-58s %12s %10s\n' "1. raw limit: curl --parallel-max 24 + openssl sha1 -P$(nproc)" "$(ms "$raw")" "1.00x"
printf '%-58s %12s\n' "   of which curl" "$(ms "${wall[curl]}")"
printf '%-58s %12s\n' "   of which parallel hashing (the hashing limit)" "$(ms "${wall[hash]}")"
printf '%-58s %12s %10s\n' "2. launcher, fresh install" "$(ms "${wall[fresh]}")" "$(ratio "${wall[fresh]}" "$raw")"
printf '%-58s %12s %10s\n' "3. launcher, warm re-run ($warm_requests request(s))" "$(ms "${wall[warm]}")" ""
printf '%-58s %12s\n' "   floor: the same tool running get_main_instance_config" "$(ms "${wall[floor]}")"
printf '%-58s %12s %10s\n' "4. launcher, cold re-verify (vs the hashing limit)" "$(ms "${wall[cold]}")" \
  "$(ratio "${wall[cold]}" "${wall[hash]}")"
printf '%-58s %12s %10s\n' "5. minecraft-launcher-core 3.18.2, fresh install (${peer_files[mclc]} files)" \
  "$(ms "${wall[mclc]}")" "$(ratio "${wall[mclc]}" "$raw")"
printf '%-58s %12s %10s\n' "5. @xmcl/installer 6.3.4, fresh install (${peer_files[xmcl]} files)" \
  "$(ms "${wall[xmcl]}")" "$(ratio "${wall[xmcl]}" "$raw")"
echo "launcher peak RSS: fresh $(( ${rss[fresh]:-0} / 1024 )) MB, warm $(( ${rss[warm]:-0} / 1024 )) MB, cold $(( ${rss[cold]:-0} / 1024 )) MB"
echo "targets: fresh <= 1.50x raw; warm = 1 request and < 150 ms; cold <= 1.30x hashing; peak RSS < 64 MB"
echo "fresh reply: $fresh_reply"
