#!/usr/bin/env bash
# What the launcher's window costs in CPU while it sits on the main screen:
# the real program under Xvfb (software rendering), its processes (the program
# and WebKit's web and network processes) sampled together from
# /proc/PID/stat. Prints, as % of one core, the median [min–max] of SAMPLES
# samples of SECONDS seconds each, for:
#   1. the window focused and in use (the pointer moves over it every 2 s:
#      the main screen's endless animations running);
#   2. the window focused and left alone (no input for 10 s, the player
#      looking at it or away from the desk);
#   3. the window not focused (another program has the keyboard);
#   4. the window hidden (unmapped, as a window manager minimises it);
#   5. the game running, the window focused and in use as in 1, so that only
#      the game holds the animations still. The game process and everything
#      below it are left out of the sum: the figure is the launcher's own;
#   6. the window focused and left alone as in 2, during an install: the
#      staged button's glow, which goes on without input, is the only motion
#      (the Java package is held back, so no other work is done and no figure
#      changes). Row 6 less row 2 is what the glow costs;
#   7. the same install with the window not focused (the player works in a
#      window beside it): the glow goes on there too;
#   8. to 10. a signed-in player's Appearance panel open (the 3D preview of a
#      library skin), the window focused and in use as in 1, focused and left
#      alone as in 2 (the preview turns, the rest holds still), and not
#      focused (the preview rests: the window should cost next to nothing).
# Rows 1 to 4 and 8 to 10 run with every remote origin on an unreachable
# loopback port; for 8 to 10 the data folder holds a stored session (whose
# renewal cannot reach the services, so the player stays signed in) and one
# skin of the tests' fixtures in the library.
# Rows 5 to 7 are reached as a player on a fresh machine reaches them,
# against the play-through test's fakes on loopback (bench-window-game:
# sign-in, Java, Minecraft and Forge, modpack, "Jouer", the launch suites'
# fake game; for rows 6 and 7 sign-in and "Préparer le launcher"), which takes
# a few minutes per launcher. The launcher gives up on a package held back for
# 60 s, so rows 6 and 7 need SAMPLES × SECONDS_PER_SAMPLE of 37 s at most.
# The same for a second launcher given as argument (an older build, for the
# before/after ratio), with the ratio of the two. The floor, the program with
# nothing to draw, is row 4. The load average is printed beside each launcher
# and each game run, as the machine may be shared.
#
# Usage: bash bench/window_cpu.sh [BASELINE_LAUNCHER]
#   SAMPLES=3 SECONDS_PER_SAMPLE=10 by default. WebKit's own variables pass
#   through, so a rendering choice can be compared by hand, for example
#   WEBKIT_DISABLE_COMPOSITING_MODE=1 bash bench/window_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

samples=${SAMPLES:-3}
seconds=${SECONDS_PER_SAMPLE:-10}
baseline=${1:-}
launcher="$root/build/quorvane"
control="$root/build/bench/bench-window-control"
game="$root/build/bench/bench-window-game"
invoke="$root/build/quorvane-invoke"
title="Quorvane"

# One X server of our own, the size of the real-window tests' screen.
if [[ -z "${QUORVANE_BENCH_IN_XVFB:-}" ]]; then
  command -v xvfb-run >/dev/null 2>&1 || { echo "[bench] xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON -DQUORVANE_TESTS=ON >/dev/null
  cmake --build build -j3 --target quorvane quorvane-invoke bench-window-control bench-window-game >&2
  QUORVANE_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-window.XXXXXX")
launcher_pid=""
# The game's processes, left out of the launcher's tree (row 5).
game_pids=""
mover_pid=""
stop_launcher() {
  if [[ -n "$launcher_pid" ]] && kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
  fi
  launcher_pid=""
}
# The player's hand: the pointer moves over the window every 2 s, well within
# the page's quiet time, until stop_moving.
start_moving() {
  (while :; do "$control" move "$title" || true; sleep 2; done) &
  mover_pid=$!
}
stop_moving() {
  if [[ -n "$mover_pid" ]]; then
    kill "$mover_pid" 2>/dev/null || true
    wait "$mover_pid" 2>/dev/null || true
  fi
  mover_pid=""
}
cleanup() {
  stop_moving
  stop_game
  stop_launcher
  rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)

# The launcher and every process below it, except the processes named after
# it and everything below them.
process_tree() {
  local -a tree=("$1") frontier=("$1")
  local -A left_out=()
  local pid
  for pid in "${@:2}"; do left_out[$pid]=1; done
  while ((${#frontier[@]})); do
    local -a next=()
    local parent
    for parent in "${frontier[@]}"; do
      local child
      for child in $(cat /proc/"$parent"/task/*/children 2>/dev/null); do
        [[ -n ${left_out[$child]:-} ]] || next+=("$child")
      done
    done
    tree+=("${next[@]}")
    frontier=("${next[@]}")
  done
  echo "${tree[@]}"
}

# user + system ticks of each process, as "pid ticks" lines.
ticks_of() {
  local pid
  for pid in "$@"; do
    # The name (field 2) may hold spaces: count the fields after its ')'.
    [[ -r /proc/$pid/stat ]] && sed -e 's/^.*) //' /proc/"$pid"/stat 2>/dev/null | awk -v p="$pid" '{ print p, $12 + $13 }'
  done
}

# % of one core used by the launcher's processes over `seconds`.
sample() {
  local pids before after
  pids=$(process_tree "$launcher_pid" $game_pids)
  before=$(ticks_of $pids)
  sleep "$seconds"
  after=$(ticks_of $pids)
  awk -v hz="$ticks_per_second" -v s="$seconds" '
    NR == FNR { start[$1] = $2; next }
    ($1 in start) { used += $2 - start[$1] }
    END { printf "%.1f\n", 100 * used / hz / s }' <(echo "$before") <(echo "$after")
}

# "median [min–max]" of the samples of the current state.
measure() {
  local -a values=()
  local i
  for ((i = 0; i < samples; i++)); do values+=("$(sample)"); done
  printf '%s\n' "${values[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%s [%s–%s]", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# What every run shares, in `shared` for the run with its data in the given
# folder: no Discord (a runtime folder of its own), the server's status port
# where nothing listens, no restart after an update.
shared=()
shared_settings() {
  mkdir -p "$1/runtime"
  shared=(XDG_RUNTIME_DIR="$1/runtime" QUORVANE_SERVER_HOST=127.0.0.1 QUORVANE_STATUS_PORT=9 QUORVANE_UPDATER_RESTART=0)
}

# A signed-in player's data in the data folder below `appdata`: a stored
# session (expiring long after the run) and one skin of the tests' fixtures in
# the library, imported by the command the page uses.
signed_in_data() {
  local appdata=$1
  local root_folder="$appdata/Launcher Quorvane"
  APPDATA="$appdata" TEMP="$appdata/../tmp" "$invoke" initialize_launcher_storage >/dev/null
  APPDATA="$appdata" TEMP="$appdata/../tmp" "$invoke" import_minecraft_skin_to_library \
    "{\"payload\":{\"skinPath\":\"$root/tests/fixtures/skins/classic-64x64.png\",\"name\":\"Banc\",\"variant\":\"classic\"}}" >/dev/null
  (umask 077 && cat >"$root_folder/auth_session.json" <<'JSON'
{
  "username": "Alexandrine",
  "uuid": "7d3f2a1c9b8e4f60a5d2c3b4e5f60718",
  "access_token": "bench-access",
  "minecraft_access_token": "bench-minecraft",
  "refresh_token": "bench-refresh",
  "expires_at": 4102444800000,
  "token_type": "Bearer",
  "skin_url": null,
  "cape_url": null
}
JSON
  )
}

# Starts `program` with its data in a fresh folder and every remote service on
# a loopback port where nothing listens, and waits for its window. With
# "signed-in", the data folder holds a signed-in player's data first.
start_launcher() {
  local program=$1 data
  data=$(mktemp -d "$work/run.XXXXXX")
  mkdir -p "$data/appdata" "$data/tmp"
  [[ ${2:-} == signed-in ]] && signed_in_data "$data/appdata"
  local unreachable="http://127.0.0.1:9"
  shared_settings "$data"
  env APPDATA="$data/appdata" TEMP="$data/tmp" "${shared[@]}" \
    QUORVANE_MICROSOFT_LOGIN_ORIGIN="$unreachable" QUORVANE_XBOX_USER_AUTH_ORIGIN="$unreachable" \
    QUORVANE_XSTS_ORIGIN="$unreachable" QUORVANE_MINECRAFT_SERVICES_ORIGIN="$unreachable" \
    QUORVANE_VERSION_MANIFEST_ORIGIN="$unreachable" QUORVANE_LIBRARIES_ORIGIN="$unreachable" \
    QUORVANE_ASSETS_ORIGIN="$unreachable" QUORVANE_FORGE_MAVEN_ORIGIN="$unreachable" \
    QUORVANE_ADOPTIUM_API_ORIGIN="$unreachable" QUORVANE_CONTENT_ORIGIN="$unreachable" \
    "$program" >/dev/null 2>"$data/stderr.txt" &
  launcher_pid=$!
  "$control" wait "$title"
  # Start-up work (the page, the update check, the first status query) done.
  sleep 8
}

# Starts `program` through bench-window-game (which keeps the launcher's data
# in a scratch folder of its own, and takes the options given after the
# program) and waits until the game runs in it, or the install is under way:
# launcher_pid and game_pids are then set, and bench-window-game waits for its
# standard input to close (stop_game) to stop the game and the launcher.
start_game() {
  local program=$1 data
  data=$(mktemp -d "$work/game.XXXXXX")
  shared_settings "$data"
  coproc GAME_RUN { env TMPDIR="$data" "${shared[@]}" "$game" "${@:2}" "$program" 2>"$data/stderr.txt"; }
  local -a pids=()
  if ! read -r -a pids -u "${GAME_RUN[0]}" || ((${#pids[@]} == 0)); then
    echo "[bench] the game or the install could not be started in $program:" >&2
    cat "$data/stderr.txt" >&2
    exit 1
  fi
  launcher_pid=${pids[0]}
  game_pids=${pids[*]:1}
  # The page learns that the game runs from a poll every 1.5 s; the launcher
  # settles after the start.
  sleep 5
}

# The Java package held back from the moment it is asked for until row 6 is
# measured: the page's quiet time after the press, the samples, and a margin.
install_hold=$((10 + samples * seconds + 8))

# Closes bench-window-game's standard input: it stops the game and the
# launcher, and ends.
stop_game() {
  if [[ -n "${GAME_RUN_PID:-}" ]]; then
    local pid=$GAME_RUN_PID input=${GAME_RUN[1]}
    exec {input}>&-
    wait "$pid" 2>/dev/null || echo "[bench] bench-window-game ended with an error" >&2
  fi
  launcher_pid=""
  game_pids=""
}

# One column: the ten states of one launcher.
declare -A figure
# The focused window in use, then left alone, then not focused: the figures
# "$1,$2active", "$1,$2resting" and "$1,$2unfocused".
measure_in_use_alone_unfocused() {
  local key=$1 prefix=$2
  start_moving
  sleep 2
  figure[$key,${prefix}active]=$(measure)
  stop_moving
  # Past the page's 8 s of quiet time.
  sleep 10
  figure[$key,${prefix}resting]=$(measure)
  "$control" unfocus "$title"
  # WebKit tells the page of the change after a moment.
  sleep 3
  figure[$key,${prefix}unfocused]=$(measure)
}

run_states() {
  local key=$1 program=$2
  echo "[bench] $key: $program, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  start_launcher "$program"
  "$control" focus "$title"
  measure_in_use_alone_unfocused "$key" ""
  "$control" hide "$title"
  sleep 2
  figure[$key,hidden]=$(measure)
  stop_launcher
  echo "[bench] $key with the Appearance panel open, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  start_launcher "$program" signed-in
  "$control" focus "$title"
  "$control" appearance "$title"
  # The panel's modules, the card's snapshots and the preview's skin.
  sleep 6
  measure_in_use_alone_unfocused "$key" appearance_
  stop_launcher
  echo "[bench] $key with the game running, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  start_game "$program"
  "$control" focus "$title"
  start_moving
  sleep 2
  figure[$key,game]=$(measure)
  stop_moving
  stop_game
  if ((install_hold > 55)); then
    echo "[bench] no install rows: SAMPLES × SECONDS_PER_SAMPLE is over 37 s" >&2
    figure[$key,installing]="-"
    figure[$key,installing_unfocused]="-"
    return
  fi
  echo "[bench] $key during an install, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  start_game "$program" --install "$install_hold"
  "$control" focus "$title"
  # Past the page's 8 s of quiet time since the press (start_game waited 5 s).
  sleep 5
  figure[$key,installing]=$(measure)
  stop_game
  # A package is held back once per run: the window out of focus is a run of its own.
  echo "[bench] $key during an install, not focused, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  start_game "$program" --install "$install_hold"
  "$control" unfocus "$title"
  sleep 5
  figure[$key,installing_unfocused]=$(measure)
  stop_game
}

run_states this "$launcher"
[[ -n "$baseline" ]] && run_states baseline "$baseline"

median_of() { echo "${1%% *}"; }
echo
echo "Window CPU under Xvfb, % of one core over ${seconds} s: median [min–max] of ${samples} samples"
if [[ -n "$baseline" ]]; then
  printf '%-58s %-22s %-22s %s\n' "state" "this build" "baseline" "this / baseline"
else
  printf '%-58s %s\n' "state" "this build"
fi
for state in active resting unfocused hidden game installing installing_unfocused \
  appearance_active appearance_resting appearance_unfocused; do
  case $state in
    active) label="focused, in use" ;;
    resting) label="focused, left alone" ;;
    unfocused) label="not focused" ;;
    hidden) label="hidden (floor: nothing to draw)" ;;
    game) label="game running (game left out)" ;;
    installing) label="focused, left alone, during an install" ;;
    installing_unfocused) label="not focused, during an install" ;;
    appearance_active) label="Appearance panel open, focused and in use" ;;
    appearance_resting) label="Appearance panel open, focused and left alone" ;;
    appearance_unfocused) label="Appearance panel open, not focused" ;;
  esac
  # The rows with a target carry it after their label.
  case $state in
    installing | installing_unfocused) label="$label (target <= 25)" ;;
    appearance_unfocused) label="$label (target <= 2)" ;;
  esac
  if [[ -n "$baseline" ]]; then
    ratio=$(awk -v a="$(median_of "${figure[this,$state]}")" -v b="$(median_of "${figure[baseline,$state]}")" \
      'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.3f", a / b; else print "-" }')
    printf '%-58s %-22s %-22s %s\n' "$label" "${figure[this,$state]}" "${figure[baseline,$state]}" "$ratio"
  else
    printf '%-58s %s\n' "$label" "${figure[this,$state]}"
  fi
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
