#!/usr/bin/env bash
# Installs everything the launcher needs to build, run and test. Safe to run again:
# packages already present are skipped, so a second run is quick.
# With --bench, also what the benchmarks in bench/ need (nginx, the npm peers).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=false
if [ "${1:-}" = "--bench" ]; then bench=true; fi

packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libarchive-dev libsodium-dev libfmt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  xvfb xauth x11-utils libxtst-dev clang-16 libclang-rt-16-dev
  chromium
  openjdk-17-jre-headless openjdk-17-jdk-headless
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
if $bench; then packages+=(nginx-light curl openssl); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages of a folder, reinstalled only when its lock file changed.
npm_install() {
  local folder=$1
  [ -f "$folder/package-lock.json" ] || return 0
  local stamp=$folder/node_modules/.quorvane-lock.sha
  local want
  want=$(sha256sum "$folder/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    (cd "$folder" && npm ci --no-audit --no-fund)
    echo "$want" > "$stamp"
  fi
}
npm_install ui
if $bench; then npm_install bench; fi
