# Sourced by the benchmarks: measured runs, the figures of each round, and
# the tables printed from them.
#
# A round measures the raw limits and the launcher back to back, so each of
# its ratios divides two figures taken under the same load; the summary gives
# the median of those per-round ratios (never a median divided by another
# median, which may come from different rounds).
#
# The caller sets $work (its scratch folder), $rounds (how many) and, inside
# the loop, $round (the current one).

# figure[NAME,ROUND]: a time (ms), a ratio ("NAME/ANCHOR"), a count; "failed"
# when the run failed. peak_rss[NAME]: the peak RSS (kB) of NAME's last run.
declare -A figure peak_rss

load() { cut -d' ' -f1-3 /proc/loadavg; }

# Writes back what earlier steps left dirty on the scratch folder's file
# system, so that a measured flush pays for its own writes only.
settle() { sync -f "$work"; }

# run NAME COMMAND...: runs the command with its output in $work/NAME.out and
# $work/NAME.err and sets ran_ms to its wall time. On a failure shows the end
# of its output and returns 1.
run() {
  local name=$1 line
  shift
  if ! build/bench/bench-measure "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "[bench] $name failed:" >&2
    grep -v '^measure: ' "$work/$name.err" | tail -5 >&2
    tail -c 600 "$work/$name.out" >&2
    return 1
  fi
  line=$(grep '^measure: ' "$work/$name.err" | tail -1)
  ran_ms=$(sed -E 's/.*wall_ms=([0-9.]+).*/\1/' <<<"$line")
  peak_rss[$name]=$(sed -E 's/.*max_rss_kb=([0-9]+).*/\1/' <<<"$line")
}

# keep NAME VALUE: this round's NAME is VALUE. this NAME: this round's NAME
# (empty when it was never kept).
keep() { figure[$1,$round]=$2; }
this() { echo "${figure[$1,$round]:-}"; }

# measure NAME COMMAND...: runs the command and keeps its time as this round's
# NAME, or "failed" (and returns 1).
measure() {
  local name=$1
  shift
  if run "$name" "$@"; then keep "$name" "$ran_ms"; else keep "$name" failed; return 1; fi
}

# keep_sum NAME PART...: this round's NAME is the sum of this round's PARTs.
keep_sum() {
  local name=$1 part
  shift
  keep "$name" "$(for part; do this "$part"; done |
    awk '!/^-?[0-9.]+$/ { bad = 1 } { s += $1 } END { if (bad) print "failed"; else printf "%.3f", s }')"
}

# keep_ratios NAME ANCHOR...: this round's NAME/ANCHOR for each ANCHOR.
keep_ratios() {
  local name=$1 anchor
  shift
  for anchor; do
    keep "$name/$anchor" "$(awk -v a="$(this "$name")" -v b="$(this "$anchor")" \
      'BEGIN { if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "failed"; else printf "%.4f", a / b }')"
  done
}

# The median of the numbers on stdin, one a line (other lines are left out);
# nothing when there is none.
median() {
  numbers | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else if (NR) print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
numbers() { grep -E '^-?[0-9.]+$' || true; }

# Of every round's NAME: the median ("failed" when every round failed), the
# spread ("lowest-highest") and the number of failed rounds.
median_of() {
  local value
  value=$(over_rounds "$1" | median)
  if [ -n "$value" ]; then echo "$value"; elif [ -n "$(over_rounds "$1")" ]; then echo failed; fi
}
spread_of() {
  over_rounds "$1" | numbers | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END {
    if (NR > 1) printf (hi < 100 && lo > -100 ? "%.1f-%.1f" : "%.0f-%.0f"), lo, hi }'
}
failed_rounds() { over_rounds "$1" | grep -c '^failed$' || true; }
over_rounds() {
  local r
  for r in $(seq "$rounds"); do [ -z "${figure[$1,$r]:-}" ] || echo "${figure[$1,$r]}"; done
}

# A time in ms (one decimal below 100 ms), a ratio; "failed" or nothing as given.
as_ms() {
  case $1 in
    '' | failed) echo "$1" ;;
    *) awk -v v="$1" 'BEGIN { printf (v < 100 && v > -100 ? "%.1f ms" : "%.0f ms"), v }' ;;
  esac
}
as_ratio() {
  case $1 in
    '' | failed) echo "$1" ;;
    *) awk -v v="$1" 'BEGIN { printf "%.2fx", v }' ;;
  esac
}

# The tables: one row per run, its time, and its ratios to the raw limit, to
# the two durable raw limits and to the hashing limit, where they were kept.
# The label is padded by characters, not bytes (labels may hold a "−").
label_width=60
cells_format=' %10s %8s %10s %10s %9s  %s\n'
row() {
  local label=$1
  shift
  printf '%s%*s' "$label" $((label_width - ${#label})) ''
  printf "$cells_format" "$@"
}
table_head() {
  row "$1" "time" "vs raw" "vs raw+" "vs raw+" "vs hash" "$2"
  row "" "" "" "syncfs" "fsyncs" "" ""
}
# round_head LOAD_BEFORE: the heading of this round's table.
round_head() {
  echo
  echo "round $round of $rounds: load average before $1, after $(load)"
  table_head "run" "note"
}
# summary_head TITLE: the heading of the summary.
summary_head() {
  echo
  echo "$1:"
  echo "the median of $rounds round(s); each ratio is the median of the rounds' own ratios"
  table_head "run" "spread of the rounds; note"
}
# round_row LABEL NAME [NOTE]: this round's NAME and its ratios.
round_row() {
  local anchor ratios=()
  for anchor in raw raw_syncfs raw_fsync hash; do ratios+=("$(as_ratio "$(this "$2/$anchor")")"); done
  row "$1" "$(as_ms "$(this "$2")")" "${ratios[@]}" "${3:-}"
}
# summary_row LABEL NAME [NOTE]: the median of NAME over the rounds and the
# medians of its per-round ratios; the note tells the spread of the times and
# the failed rounds.
summary_row() {
  local anchor ratios=() note failed
  for anchor in raw raw_syncfs raw_fsync hash; do ratios+=("$(as_ratio "$(median_of "$2/$anchor")")"); done
  note=$(spread_of "$2")
  [ -z "$note" ] || note="$note ms"
  failed=$(failed_rounds "$2")
  [ "$failed" = 0 ] || note="${note:+$note, }failed in $failed of $rounds round(s)"
  [ -z "${3:-}" ] || note="${note:+$note; }$3"
  row "$1" "$(as_ms "$(median_of "$2")")" "${ratios[@]}" "$note"
}
