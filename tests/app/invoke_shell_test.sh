#!/usr/bin/env bash
# The headless harness as outside checks use it: a value and exit 0, an error
# value and exit 1, from a real data folder.
set -u
invoke=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect NAME WANTED_STATUS WANTED_STDOUT_PATTERN -- COMMAND...
expect() {
  local name=$1 status=$2 pattern=$3
  shift 4
  local out rc
  out=$("$@" 2>"$work/stderr")
  rc=$?
  if [ "$rc" -ne "$status" ] || ! printf '%s' "$out" | grep -Eq -- "$pattern"; then
    echo "FAIL $name: exit $rc, stdout: $out, stderr: $(cat "$work/stderr")"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

appdata=$(mktemp -d -p "$work")
root="$appdata/Launcher Quorvane"
expect "storage state in a fresh data folder" 0 \
  '^\{"config":\{.*"discordRichPresenceEnabled":true.*\},"mainInstance":\{"id":"main",.*"gamePath":"'"$root"'/instances/main/game".*\}\}$' \
  -- env APPDATA="$appdata" "$invoke" initialize_launcher_storage
[ -f "$root/config.json" ] && [ -f "$root/instances/main/instance.json" ] || {
  echo "FAIL the storage files were not written"
  failures=$((failures + 1))
}
expect "main instance config once created" 0 '^\{"id":"main",' \
  -- env APPDATA="$appdata" "$invoke" get_main_instance_config

expect "an empty skin library" 0 \
  '^\{"skinsDir":"'"$root"'/skins","activeSkinId":null,"skins":\[\]\}$' \
  -- env APPDATA="$appdata" "$invoke" list_minecraft_skins

expect "argument error of a task command" 1 \
  '^"invalid args `forgeVersion` for command `install_main_instance_forge`: command install_main_instance_forge missing required key forgeVersion"$' \
  -- "$invoke" install_main_instance_forge '{}'

expect "no data folder at all" 1 \
  '^\{"code":"appDataMissing","message":"La variable d'"'"'environnement APPDATA est introuvable\."\}$' \
  -- env -u APPDATA -u HOME -u XDG_DATA_HOME "$invoke" initialize_launcher_storage

expect "unknown command" 1 '^"command no_such_command not found"$' -- "$invoke" no_such_command

[ "$failures" -eq 0 ]
