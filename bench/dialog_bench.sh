#!/usr/bin/env bash
# The dialog program against the console program: teskwin.exe and TESKAR.exe import the
# same export into fresh copies of the same installation under Wine on a virtual X
# display, with one wineserver kept running. Under Wine a windowed program takes
# seconds to show its window and seconds more to end, so the dialog is timed from its
# window's appearance to its exit and the console program from its start to its exit,
# on the large imports and on one of 1,000 records; the goal compares what the large
# import adds to the small one's time: the dialog's within 1.2x of the console's, as
# medians. Figures are printed, never asserted: the exit status is 1 only when an
# import fails. scripts/bench runs this; without Wine, Xvfb, xdotool or the cross
# compiler it prints a note and ends with status 0.
#
#   bash bench/dialog_bench.sh [--build-dir DIR] [--quick] [--repeat N] [--work DIR] [--keep]
#
# --build-dir   the native tree holding sample/make_sample (default build-bench); the
#               Windows programs are built in DIR-win
# --quick       tables of 100,000 records only, one run each: a check that it still runs
# --repeat N    runs of each import, whose median counts (default 5)
# --work DIR    scratch folder; its installations are kept and reused (default: a
#               temporary folder, removed at the end unless --keep)
set -euo pipefail
# Decimal points as the arithmetic below reads them.
export LC_ALL=C
cd "$(dirname "$0")/.."

build=build-bench
quick=0
repeat=5
work=
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --quick) quick=1; shift ;;
    --repeat) repeat="$2"; shift 2 ;;
    --work) work="$2"; keep=1; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "dialog_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
if ((quick)); then
  sizes=(100000)
  repeat=1
else
  sizes=(100000 1000000)
fi
baseline=10000  # its exports hold 1,000 records
tables=(waypoint airport)
caption="Zelvane Database Import Utility"

for tool in wine xvfb-run xdotool i686-w64-mingw32-g++-posix; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "note: $tool is not installed; the dialog benchmark is left out"
    exit 0
  fi
done

# On a virtual display of its own, unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" --build-dir "$build" --repeat "$repeat" \
    $( ((quick)) && echo --quick) ${work:+--work "$work"} $( ((keep)) && echo --keep)
fi

win="$build-win"
if [ ! -f "$win/CMakeCache.txt" ]; then
  cmake --preset windows -B "$win" >/dev/null
fi
cmake --build "$win" -j "$(nproc)" --target TESKAR teskwin >/dev/null
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset bench -B "$build" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target make_sample >/dev/null
make_sample="$build/sample/make_sample"

if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/teskwin-bench.XXXXXX)
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# One bench at a time on this prefix: its server is ended at the end.
export WINEPREFIX=/tmp/teskwin-bench-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
exec 9>/tmp/teskwin-bench.lock
flock 9
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  ((keep)) || rm -rf "$work"
}
trap cleanup EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -u >/dev/null 2>&1
  wineserver -w
fi
# The server is kept running, so that no run pays for starting it (one left by an
# earlier bench that was cut short is ended first). Its output must not hold the
# caller's pipes open.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 </dev/null

# The installation of `scale` records per table, with exports of a tenth of each.
installation() {
  local folder="$work/install-$1"
  if [ ! -f "$folder/.complete" ]; then
    rm -rf "$folder"
    "$make_sample" "$folder" --scale "$1" --export-fraction 0.1 --tables airport,waypoint \
      >"$work/make_sample.out" 2>&1 || { cat "$work/make_sample.out" >&2; exit 1; }
    touch "$folder/.complete"
  fi
  echo "$folder"
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Prepares a fresh run folder for `table` of installation $1: the archives and the
# export as hard links (a run writes a new archive in place of the old one and leaves
# the old file alone), and the program, which finds the installation as its own.
fresh_run() {
  local install=$1 table=$2 program=$3
  rm -rf "$work/run"
  mkdir -p "$work/run/system" "$work/run/exports"
  ln "$install/system/airport.epd" "$work/run/system/"
  [ "$table" = airport ] || ln "$install/system/$table.epd" "$work/run/system/"
  ln "$install/exports/$table-fraction.dex" "$work/run/exports/"
  cp "$win/$program" "$work/run/"
}

# Fails unless the run replaced the table's archive and left no extracted file.
check_run() {
  local install=$1 table=$2 status=$3
  local archive
  archive=$(find "$work/run/system" -maxdepth 1 -iname "$table.epd")
  if [ "$status" != 0 ] || [ -z "$archive" ] ||
    [ "$(stat -c %i "$archive")" = "$(stat -c %i "$install/system/$table.epd")" ] ||
    [ -n "$(find "$work/run" -type f -not -path "*/system/*" -not -path "*/exports/*" \
      -not -iname '*.exe' -not -name TESKAR.LCK -not -name out.txt)" ]; then
    echo "dialog_bench: the import of $table failed (status $status)" >&2
    cat "$work/run/out.txt" >&2 2>/dev/null || true
    exit 1
  fi
}

# Seconds from the start of `wine TESKAR.exe` to its exit.
time_console() {
  local install=$1 table=$2
  fresh_run "$install" "$table" TESKAR.exe
  local start end status=0
  cd "$work/run"
  start=$EPOCHREALTIME
  wine TESKAR.exe "exports\\$table-fraction.dex" >out.txt 2>&1 || status=$?
  end=$EPOCHREALTIME
  cd - >/dev/null
  grep -q "Successfully completed" "$work/run/out.txt" || status="$status (no success line)"
  check_run "$install" "$table" "$status"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# Seconds from the dialog's window's appearance to the program's exit. The window is
# looked for in a tight loop: `xdotool search --sync` looks only twice a second.
time_dialog() {
  local install=$1 table=$2
  fresh_run "$install" "$table" teskwin.exe
  local pid shown end status=0 tries=0
  cd "$work/run"
  wine teskwin.exe "exports\\$table-fraction.dex" >out.txt 2>&1 &
  pid=$!
  cd - >/dev/null
  until xdotool search --onlyvisible --name "^$caption\$" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null || ((++tries > 20000)); then
      echo "dialog_bench: teskwin.exe showed no window" >&2
      exit 1
    fi
  done
  shown=$EPOCHREALTIME
  wait "$pid" || status=$?
  end=$EPOCHREALTIME
  check_run "$install" "$table" "$status"
  awk -v a="$shown" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# Untimed runs first: the first programs on a new server start its services and read
# Wine's libraries from disk.
warm=$(installation "$baseline")
time_console "$warm" waypoint >/dev/null
time_dialog "$warm" waypoint >/dev/null

declare -A seconds
printf 'Dialog against console under Wine: medians of %d run(s) each, imports of a tenth of each table\n' "$repeat"
for scale in "$baseline" "${sizes[@]}"; do
  install=$(installation "$scale")
  for table in "${tables[@]}"; do
    for program in console dialog; do
      runs=()
      for ((r = 0; r < repeat; r++)); do
        run=$("time_$program" "$install" "$table")
        runs+=("$run")
      done
      seconds[$table,$scale,$program]=$(printf '%s\n' "${runs[@]}" | median)
    done
  done
done

printf '\n%-9s %9s %8s %11s %11s %12s %12s %9s\n' table records imported "TESKAR s" "teskwin s" \
  "TESKAR +s" "teskwin +s" ratio
for table in "${tables[@]}"; do
  c0=${seconds[$table,$baseline,console]}
  d0=${seconds[$table,$baseline,dialog]}
  printf '%-9s %9s %8s %11.3f %11.3f %12s %12s %9s\n' "$table" "$baseline" $((baseline / 10)) \
    "$c0" "$d0" - - -
  for scale in "${sizes[@]}"; do
    c=${seconds[$table,$scale,console]}
    d=${seconds[$table,$scale,dialog]}
    read -r cplus dplus ratio < <(awk -v c="$c" -v c0="$c0" -v d="$d" -v d0="$d0" \
      'BEGIN { printf "%.3f %.3f %.2f\n", c - c0, d - d0, (c > c0 ? (d - d0) / (c - c0) : 0) }')
    printf '%-9s %9s %8s %11.3f %11.3f %12.3f %12.3f %8.2fx\n' "$table" "$scale" $((scale / 10)) \
      "$c" "$d" "$cplus" "$dplus" "$ratio"
    seconds[$table,$scale,ratio]=$ratio
  done
done

cat <<'EOF'

TESKAR s: from start to exit; teskwin s: from the window's appearance to the exit;
+s: what the import adds to the 1,000-record one; ratio: teskwin +s over TESKAR +s.
EOF
top=${sizes[-1]}
echo "Goal: the dialog's import within 1.2x of the console's at $top records"
for table in "${tables[@]}"; do
  ratio=${seconds[$table,$top,ratio]}
  verdict=$(awk -v r="$ratio" 'BEGIN { print (r > 0 && r <= 1.2 ? "holds" : "MISSED") }')
  ((quick)) && verdict="$verdict (one run each: not judged)"
  printf '  %-9s %6.2fx  %s\n' "$table" "$ratio" "$verdict"
done
