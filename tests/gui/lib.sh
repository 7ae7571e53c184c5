# Shared helpers of the real-window tests: a private X server, finding a box
# by its title, answering it, screenshots, and the checks' bookkeeping.
# Sourced by gtk_boxes.sh and wine_boxes.sh; bash only.

GUI_FAILURES=0
GUI_PASSES=0

# Ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why; with
# NCRELOC_GUI_REQUIRED=1 (CI, where the packages are installed) it fails.
gui_skip() {
  if [ "${NCRELOC_GUI_REQUIRED:-0}" = 1 ]; then
    echo "FAIL - required but cannot run: $*"
    echo "0 passed, 1 failed"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}

# Skips unless every named program is on the PATH.
gui_need() {
  local missing=()
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    gui_skip "missing ${missing[*]} (Debian packages: xvfb xdotool imagemagick, and wine wine64 g++-mingw-w64-x86-64 for the Windows build)"
  fi
}

gui_pass() {
  GUI_PASSES=$((GUI_PASSES + 1))
  echo "ok   - $*"
}

gui_fail() {
  GUI_FAILURES=$((GUI_FAILURES + 1))
  echo "FAIL - $*"
}

# gui_check DESCRIPTION COMMAND...: passes when the command succeeds.
gui_check() {
  local what=$1
  shift
  if "$@"; then gui_pass "$what"; else gui_fail "$what"; fi
}

# Prints the closing line and exits with the verdict.
gui_finish() {
  echo "$GUI_PASSES passed, $GUI_FAILURES failed"
  [ "$GUI_FAILURES" -eq 0 ]
  exit $?
}

# Starts a private X server on a free display and exports DISPLAY for it.
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is turned away.
GUI_XVFB_PID=
gui_start_x() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
  GUI_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fd_file" ]; then break; fi
    sleep 0.1
  done
  local number
  number=$(tr -dc '0-9' <"$fd_file")
  rm -f "$fd_file"
  if [ -z "$number" ]; then
    kill "$GUI_XVFB_PID" 2>/dev/null
    gui_skip "Xvfb did not start"
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}

gui_stop_x() {
  if [ -n "$GUI_XVFB_PID" ]; then
    kill "$GUI_XVFB_PID" 2>/dev/null
    wait "$GUI_XVFB_PID" 2>/dev/null
    GUI_XVFB_PID=
  fi
}

# Prints the id of the visible window whose title is exactly TITLE, waiting up
# to TIMEOUT seconds (default 30) or until process PID (when given) has ended;
# prints nothing when none appears.
gui_find_window() {
  local title=$1 timeout=${2:-30} pid=${3:-}
  local pattern="^${title}\$"
  local deadline=$((SECONDS + timeout))
  local id
  while [ $SECONDS -lt "$deadline" ]; do
    if [ -n "$pid" ] && ! gui_running "$pid"; then return 1; fi
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# The title of any visible window with a title (for the failure report).
gui_visible_titles() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

# gui_screenshot ID FILE: the window alone, decorations included.
gui_screenshot() {
  # The first frame may not be drawn yet.
  sleep 0.5
  import -window "$1" "$2" 2>/dev/null || import -window root "$2" 2>/dev/null
}

# gui_answer ID KEY: focuses the box and presses the key.  The KEY
# "close-button" clicks the close button at the right end of the title bar,
# GUI_CLOSE_DX pixels left of the box's right edge and GUI_CLOSE_DY below its
# top (the defaults fit a GTK title bar).
gui_answer() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1
  sleep 0.2
  if [ "$2" = close-button ]; then
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + WIDTH - ${GUI_CLOSE_DX:-28})) $((Y + ${GUI_CLOSE_DY:-26})) click 1
  else
    xdotool key --clearmodifiers "$2"
  fi
}

# Waits up to 30 s for the background process PID (a child of this shell)
# and sets GUI_EXIT to its exit code, or to "timeout" after killing it.
GUI_EXIT=
gui_wait_exit() {
  local pid=$1
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt "$deadline" ] && gui_running "$pid"; do sleep 0.1; done
  if gui_running "$pid"; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    GUI_EXIT=timeout
  else
    wait "$pid"
    GUI_EXIT=$?
  fi
}

# gui_gone ID SECONDS: true once window ID is gone or hidden, within SECONDS.
gui_gone() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt "$deadline" ]; do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}

# True while process PID runs.  A finished child stays a zombie until it is
# waited for, so its state is read from /proc.
gui_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != "Z" ]
}

# gui_run_boxes NAME EXPECTED_EXIT "TITLE=KEY"... -- COMMAND...
# Runs the command in the background; for each TITLE=KEY in turn waits for
# the box of that title, takes its screenshot (ARTEFACTS/NAME-N.png) and
# answers it with KEY; then checks the exit code and that stdout stayed
# empty.  Output goes to ARTEFACTS/NAME.out and NAME.err.  With GUI_BOX_TEXT
# set to a command, that command is given each box's title before the answer
# and what it prints, the box's text, is kept in ARTEFACTS/NAME-N.txt.
gui_run_boxes() {
  local name=$1 expected=$2
  shift 2
  local boxes=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    boxes+=("$1")
    shift
  done
  shift
  "$@" >"$ARTEFACTS/$name.out" 2>"$ARTEFACTS/$name.err" </dev/null &
  local pid=$!
  local n=0 box title key id shown
  for box in "${boxes[@]}"; do
    n=$((n + 1))
    title=${box%=*}
    key=${box##*=}
    id=$(gui_find_window "$title" 40 "$pid")
    if [ -z "$id" ]; then
      gui_fail "$name: no box titled \"$title\" appeared (visible: $(gui_visible_titles); stderr: $(head -c 300 "$ARTEFACTS/$name.err"))"
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      return
    fi
    shown=$(xdotool getwindowname "$id")
    gui_check "$name: box $n is titled \"$title\"" test "$shown" = "$title"
    gui_screenshot "$id" "$ARTEFACTS/$name-$n.png"
    if [ -n "${GUI_BOX_TEXT:-}" ]; then
      # shellcheck disable=SC2086 # the command is split into its words on purpose
      $GUI_BOX_TEXT "$title" >"$ARTEFACTS/$name-$n.txt" 2>/dev/null
    fi
    gui_answer "$id" "$key"
    # A key that reached the box before it had the focus is lost: a box
    # still open after a while gets its answer once more.
    if ! gui_gone "$id" 8; then
      echo "     ($name: box $n still open, answering again)"
      gui_answer "$id" "$key"
    fi
  done
  gui_wait_exit "$pid"
  gui_check "$name: exit code $expected (got $GUI_EXIT)" test "$GUI_EXIT" = "$expected"
  gui_check "$name: nothing on stdout" test ! -s "$ARTEFACTS/$name.out"
}

# gui_same_bytes DESCRIPTION FILE1 FILE2
gui_same_bytes() {
  gui_check "$1" cmp -s "$2" "$3"
}
