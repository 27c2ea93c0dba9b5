#!/usr/bin/env bash
# Builds the launcher and its tests with sanitizers and runs the native suites:
#   bash scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer (and leaks)
#   bash scripts/sanitize.sh thread    # ThreadSanitizer
# Each kind builds into its own folder (build-asan/, build-tsan/). Every
# report about our code fails the run, from whatever process or thread; the
# only ones set aside are what the checkers cannot follow inside prebuilt
# system libraries: leaks listed by the library frames that make them
# (tests/sanitizers/system-leaks.supp), what WebKit leaks by itself while it
# builds a view (src/platform/gtk_host.cpp), and the libraries' own calls into
# the C library, which the thread checker takes for races
# (tests/sanitizers/thread-races.supp). QUORVANE_JOBS sets how many compile
# and test jobs run at once (all processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-address}
# g++ 12 raises false "may be used uninitialized" warnings in sanitizer
# builds (std::variant internals), which warnings-as-errors would stop on.
quiet="-Wno-maybe-uninitialized"
# QUORVANE_SANITIZED keeps the checks the sanitizer builds keep, built with
# NDEBUG like the release (a reentrant mutex's unlock by a thread that does not
# hold it stops the program), and widens the tests' bounds on real time.
common="-fno-omit-frame-pointer -DQUORVANE_SANITIZED=1 $quiet"
case "$kind" in
  address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined $common"; dir=build-asan ;;
  thread) flags="-fsanitize=thread $common"; dir=build-tsan ;;
  *) echo "usage: scripts/sanitize.sh [address|thread]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
if [ -f ui/package.json ]; then (cd ui && npm run --silent build); fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
jobs=${QUORVANE_JOBS:-$(nproc)}
cmake --build "$dir" -j"$jobs"
# Every report goes to a file of its own (report.PROGRAM.PID), whatever the
# program does with its standard error: a test that captures it (to look for
# tokens in the log) or a second launcher whose output only its test reads
# would otherwise swallow it. The files are printed after each part of the
# run, and any file fails it.
reports=$PWD/$dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
to_file=log_path=$reports/report:log_exe_name=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}:$to_file
# The leak checker cannot follow how some system libraries keep their own
# memory (see the file). The suppressions it used are not listed: any output
# of a checker is a report.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/system-leaks.supp:print_suppressions=0}:$to_file
# No accessibility bus runs on the virtual displays of the window tests, so
# GTK's accessibility bridge is not loaded.
export NO_AT_BRIDGE=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:$to_file
# Races are judged in every frame of ours, on whatever thread it runs. The
# system libraries (GLib, GTK, WebKit) come prebuilt without the checker and
# hand data between their own threads in ways it cannot see: the file names
# each of them, so that their own calls into the C library are not taken for
# accesses (see the file, and tests/fakes/fake_http_server.cpp for the one
# race cpp-httplib shows).
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/thread-races.supp}:$to_file
# WebKit's JavaScript collector stops a thread to read its stack with a signal
# (SIGUSR1 by default) and resumes it with the same signal, caught inside the
# handler's sigsuspend. The thread checker holds such signals back until the
# thread next calls into the C library, and the handshake does not survive
# that: the collector or the stopped thread can be left waiting for good (the
# window's main thread stopped answering in the play-through), and the late
# handler hands the code it interrupted the errno its sigsuspend set. The
# checker delivers SIGTRAP at once, as the system does, so the collector is
# told to use that signal in this run (WebKit then prints that it does not know
# the variable as an option of its own; it is read all the same).
if [ "$kind" = thread ]; then export JSC_SIGNAL_FOR_GC=5; fi
cd "$dir"
status=0
# Prints the reports written so far, and fails when there is one.
show_reports() {
  local found=0 file
  for file in "$reports"/report.*; do
    [ -e "$file" ] || continue
    echo "==== sanitizer report ${file##*/report.} ===="
    cat "$file"
    rm -f "$file"
    found=1
  done
  [ "$found" = 0 ] || { echo "[sanitize] the $kind checker reported (above)"; return 1; }
}
ctest --output-on-failure -j"$jobs" --timeout 600 -LE window "${@:2}" || status=$?
show_reports || status=1
# The window tests load WebKit and fontconfig, built without frame pointers:
# their leaks are matched against the list by whole stacks, which only the
# slow unwinder finds (too slow for the rest, whose time limits it would
# break).
slow_unwind=
[ "$kind" = address ] && slow_unwind=:fast_unwind_on_malloc=0
ASAN_OPTIONS="$ASAN_OPTIONS$slow_unwind" ctest --output-on-failure --timeout 900 -L window "${@:2}" || status=$?
show_reports || status=1
exit "$status"
