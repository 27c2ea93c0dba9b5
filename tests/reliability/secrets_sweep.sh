#!/usr/bin/env bash
# Runs the test suites and searches everything they wrote for the fake secrets
# the suites hand out (tokens, codes, verifiers): the output of every test
# (launcher diagnostics on stderr, failure messages with replies), and every
# file left in the scratch folders (logs, config and instance files, recorded
# arguments of fake programs). Prints the occurrences per secret; exits 1 when
# there is any.
#
#   tests/reliability/secrets_sweep.sh [CTEST_REGEX]
#
# The only places a secret belongs are the stored session ("auth_session.json"
# and its temporary siblings while it is written), which holds the tokens by
# design, and the fake game's record of the arguments it was handed
# ("fake-game-report.txt": the game is given the token to play); they are left
# out of the search and counted apart.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${BUILD_DIR:-build}
pattern=${1:-.}

mapfile -t secrets < <(
  sed -n 's/^inline constexpr std::string_view k[A-Za-z]* = "\([^"]*\)";$/\1/p' tests/auth/service_answers.hpp
  grep -rhoE '"(Token|access_token)" *: *"[^"]+"' tests/fixtures/remote | sed 's/.*: *"\([^"]*\)"$/\1/'
)
if [ "${#secrets[@]}" -eq 0 ]; then
  echo "[secrets] no fake secret found in the test support" >&2
  exit 2
fi

sweep=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-sweep-XXXXXX")
trap 'rm -rf "$sweep"' EXIT
mkdir -p "$sweep/tmp"
# Open like /tmp: one test serves a socket from its scratch folder as another
# user.
chmod 755 "$sweep"
chmod 1777 "$sweep/tmp"

# Scratch folders stay (QUORVANE_KEEP_SCRATCH) under a TMPDIR of our own;
# every test's whole output is kept (verbose), the passing ones' included.
status=0
(cd "$build" && TMPDIR=$sweep/tmp QUORVANE_KEEP_SCRATCH=1 \
  ctest -j"${SWEEP_JOBS:-4}" --timeout 300 -R "$pattern" -V >"$sweep/ctest.log" 2>&1) || status=$?
grep -E "tests passed|tests failed" "$sweep/ctest.log" | tail -1
if [ "$status" -ne 0 ]; then
  echo "[secrets] some tests failed (exit $status): their output is searched as well"
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/[secrets]   \1/p' "$sweep/ctest.log"
fi

files=$(find "$sweep/tmp" -type f | wc -l)
found=0
stored=0
recorded=0
for secret in "${secrets[@]}"; do
  in_output=$(grep -cF -- "$secret" "$sweep/ctest.log" || true)
  in_files=0
  in_store=0
  in_game=0
  while IFS= read -r -d '' file; do
    case $(basename "$file") in
      auth_session.json | .auth_session.json.part-* | .auth_session.json.tmp-*) in_store=$((in_store + 1)) ;;
      fake-game-report.txt) in_game=$((in_game + 1)) ;;
      *)
        in_files=$((in_files + 1))
        echo "[secrets] $secret in ${file#"$sweep/tmp/"}"
        ;;
    esac
  done < <(grep -rlZF -- "$secret" "$sweep/tmp" || true)
  printf '%-45s output %3d  files %3d  (session store %d, game record %d)\n' "$secret" "$in_output" "$in_files" \
    "$in_store" "$in_game"
  found=$((found + in_output + in_files))
  stored=$((stored + in_store))
  recorded=$((recorded + in_game))
done
echo "[secrets] ${#secrets[@]} secrets, $files files left by the suites, $stored session-store files and $recorded game records holding them"
if [ "$found" -ne 0 ]; then
  echo "[secrets] $found occurrences outside the session store and the game's record"
  exit 1
fi
echo "[secrets] no secret outside the session store and the game's record"
