#!/usr/bin/env bash
# Drives teskwin.exe under Wine on the X display it is given (xvfb-run provides one)
# and reports what it saw as key=value lines on standard output; the test program
# checks them and the files. Screenshots go to $ARTIFACTS.
#
#   gui_session.sh command-line <install> <export>   the program imports and ends alone,
#                                                    shot after shot while it works
#   gui_session.sh dialog <install> <export>          show, "Import...", choose, "Done"
#   gui_session.sh command-line-error <install> <export>  an "Error" box, closed with Enter
#
# <install> is the native installation folder holding teskwin.exe, <export> the export
# file's path as the Windows program sees it.
set -u
# The system's own dialogs ("Open", the boxes) are found by their English titles.
export LANG=C LC_ALL=C
mode=$1
install=$2
export_path=$3
artifacts=${ARTIFACTS:-.}
caption="Zelvane Database Import Utility"
mkdir -p "$artifacts"
cd "$install" || exit 2

# Waits up to $2 tenths of a second for a window named exactly $1; prints its id.
wait_window() {
  local i id
  for ((i = 0; i < $2; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 tenths of a second for process $1 to end; sets exit_status.
wait_exit() {
  local i
  for ((i = 0; i < $2; i++)); do
    if ! kill -0 "$1" 2>/dev/null; then
      wait "$1"
      exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  exit_status=timeout
  return 1
}

# Screenshot $1 of the whole screen, or of window $2 alone; prints its colour count.
shot() {
  timeout 10 import -window "${2:-root}" "$artifacts/$1.png" 2>/dev/null
  echo "$1_colours=$(convert "$artifacts/$1.png" -format %k info: 2>/dev/null)"
}

# The colour count of status line $2 (top, middle, bottom) in window shot $1: a line
# without text is one colour.
line_colours() {
  local y
  case $2 in
    top) y=12 ;;
    middle) y=25 ;;
    bottom) y=35 ;;
  esac
  local geometry
  geometry="$(((134 * WIDTH + 113) / 227))x$(((9 * HEIGHT + 39) / 78))"
  geometry+="+$(((84 * WIDTH + 113) / 227))+$(((y * HEIGHT + 39) / 78))"
  echo "$1_$2_line_colours=$(convert "$artifacts/$1.png" -crop "$geometry" +repage \
    -format %k info: 2>/dev/null)"
}

# The status lines are painted by the controls themselves; give the server a moment.
settle() { sleep "${1:-1}"; }

# The archive's inode and time: the run writes a new file in place of the old one, under
# a name whose letter case may differ.
stamp() {
  find "$install/system" -maxdepth 1 -iname airport.epd -printf '%i %T@\n' 2>/dev/null
}

if [ "$mode" = command-line ]; then
  # The path goes as one argument; Wine hands a path with a blank over in quotes, as
  # Windows hands over a dropped file.
  wine teskwin.exe "$export_path" &
  pid=$!
  if id=$(wait_window "$caption" 600); then
    echo "command_line_window=1"
    # Shots of the window in bursts of 40, a few milliseconds apart, until the program
    # ends; looked at afterwards, so that no time goes between the bursts. Each shot's
    # "Done" button and lower two lines are cut out and told apart by their pixels'
    # signatures: a shot is taken during the run while its "Done" button looks other
    # than in the last shot, which shows the ended run. The builds of one table count
    # the same records, so a count is told apart by the step line above it too.
    eval "$(xdotool getwindowgeometry --shell "$id")"
    bursts=0
    while kill -0 "$pid" 2>/dev/null && ((bursts < 200)); do
      # A window that goes in the middle of a shot would keep the shot waiting.
      timeout 10 import -silent -window "$id" -snaps 40 -pause 0 -compress Zip \
        "$artifacts/burst-$(printf %03d $bursts)-%02d.miff" 2>/dev/null || break
      bursts=$((bursts + 1))
    done
    # Crops in dialog units: x, y, width, height.
    crop() {
      echo "$((($3 * WIDTH + 113) / 227))x$((($4 * HEIGHT + 39) / 78))+$((($1 * WIDTH + 113) / 227))+$((($2 * HEIGHT + 39) / 78))"
    }
    : >"$artifacts/running.txt"
    for ((b = 0; b < bursts; b++)); do
      burst=("$artifacts"/burst-$(printf %03d $b)-*.miff)
      [ -f "${burst[0]}" ] || continue
      # Per shot: its file, the signatures of the "Done" button and the middle line,
      # the bottom line's signature and colour count, and the whole shot's colour count.
      paste -d ' ' <(printf '%s\n' "${burst[@]}") \
        <(convert "${burst[@]}" -crop "$(crop 78 54 70 17)" +repage -format '%#\n' info:) \
        <(convert "${burst[@]}" -crop "$(crop 84 25 134 9)" +repage -format '%#\n' info:) \
        <(convert "${burst[@]}" -crop "$(crop 84 35 134 9)" +repage -format '%# %k\n' info:) \
        <(convert "${burst[@]}" -format '%k\n' info:) >>"$artifacts/running.txt"
    done
    # The first shot of each bottom line stays, to be looked at.
    awk '!seen[$3 $4]++ { print $1 }' "$artifacts/running.txt" | while read -r kept; do
      convert "$kept" "${kept%.miff}.png"
    done
    rm -f "$artifacts"/burst-*.miff
    n=$(wc -l <"$artifacts/running.txt")
    echo "running_shots=$n"
    if ((n > 0)); then
      read -r _ last_done _ < <(tail -n 1 "$artifacts/running.txt")
      # The counts seen during the run, each under its step; a line without text is one
      # colour.
      echo "running_counts=$(awk -v last="$last_done" '$2 != last && $5 > 1 { print $3, $4 }' \
        "$artifacts/running.txt" | sort -u | wc -l)"
      echo "running_min_colours=$(awk 'NR == 1 || $6 < min { min = $6 } END { print min }' \
        "$artifacts/running.txt")"
    fi
  fi
  wait_exit "$pid" 1200 || kill "$pid"
  echo "command_line_status=$exit_status"
  shot command-line-after
  exit 0
fi

if [ "$mode" = command-line-error ]; then
  wine teskwin.exe "$export_path" &
  pid=$!
  if id=$(wait_window Error 600); then
    echo "error_box=1"
    settle 1
    shot error-box "$id"
    xdotool key Return
  fi
  wait_exit "$pid" 300 || kill "$pid"
  echo "command_line_status=$exit_status"
  exit 0
fi

before=$(stamp)
wine teskwin.exe &
pid=$!
id=$(wait_window "$caption" 600) || {
  echo "dialog_window=none"
  kill "$pid"
  exit 0
}
settle 2
eval "$(xdotool getwindowgeometry --shell "$id")"
echo "dialog_width=$WIDTH"
echo "dialog_height=$HEIGHT"
shot dialog-shown "$id"
for line in top middle bottom; do line_colours dialog-shown $line; done

# The window is the dialog's client area; its dialog units follow from the template's
# 227 x 78 units. "Import..." sits at 7,7 (70 x 17), "Done" at 78,54 (70 x 17).
click_units() {
  local x=$(((($1) * WIDTH + 113) / 227))
  local y=$(((($2) * HEIGHT + 39) / 78))
  xdotool mousemove --window "$id" "$x" "$y" click 1
}
click_units 42 15
if open=$(wait_window "Open" 300); then
  echo "open_dialog=1"
  settle 1
  shot open-file-dialog
  # Typed into the focused window: events sent to a named window lose their shift state.
  xdotool type --delay 30 "$export_path"
  settle 0.5
  shot open-file-typed
  xdotool key Return
else
  echo "open_dialog=none"
fi

# The run ends with the archive written anew and its extracted files gone, or with a
# box that the test did not expect.
for ((i = 0; i < 600; i++)); do
  now=$(stamp)
  if [ "$now" != "$before" ] && [ -z "$(find "$install" -type f -not -path "$install/system/*" -not -path "$install/exports/*" -not -iname "*.exe" -not -name TESKAR.LCK)" ]; then
    echo "archive_rewritten=1"
    break
  fi
  for title in Error Warning; do
    if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
      echo "box=$title"
      shot "box-$title" "$(xdotool search --onlyvisible --name "^$title\$" | head -1)"
      break 2
    fi
  done
  sleep 0.1
done
settle 2
shot dialog-after-import "$id"
for line in top middle bottom; do line_colours dialog-after-import $line; done
shot screen-after-import

click_units 113 62
if wait_exit "$pid" 300; then
  echo "dialog_status=$exit_status"
else
  echo "dialog_status=still-running"
  shot dialog-not-closed
  kill "$pid"
fi
if xdotool search --onlyvisible --name "^$caption\$" >/dev/null 2>&1; then
  echo "window_gone=0"
else
  echo "window_gone=1"
fi
exit 0
