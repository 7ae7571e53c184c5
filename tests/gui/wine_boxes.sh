#!/usr/bin/env bash
# The Windows build under Wine, in real windows under Xvfb: the message
# boxes found by title and answered with keys or the close button, and the
# help and a dry run started without a console; then, with the console boxes
# so that messages can be read, the command-line rule with quotes and
# blanks, the settings file beside the .exe, the .exe's output compared byte
# for byte with the Linux build's, replacing files, and files that are
# read-only or held open by another program.
#
#   wine_boxes.sh LINUX_NCRELOC ARTEFACT_DIR
#
# The .exe is NCRELOC_WINDOWS_EXE when set, else it is cross-compiled with
# MinGW-w64 into ARTEFACT_DIR.build.  Screenshots of every box stay in
# ARTEFACT_DIR; with NCRELOC_GUI_DOCS set to a folder, one of each kind of box
# is copied there too.  Exits 77 (skipped) when the tools are missing.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
# shellcheck source=lib.sh
. "$HERE/lib.sh"

LINUX_BIN=$(realpath -m "${1:?Linux ncreloc binary}")
ARTEFACTS=$(realpath -m "${2:?artefact folder}")
EXAMPLES="$SOURCE/examples"
# A console run that has not ended after this many seconds hangs: it is
# stopped and fails its check, rather than holding up the whole run.
RUN_LIMIT=300

gui_need Xvfb xdotool import wine wineboot wineserver
[ -x "$LINUX_BIN" ] || gui_skip "no Linux binary at $LINUX_BIN"

EXE=${NCRELOC_WINDOWS_EXE:-}
if [ -z "$EXE" ]; then
  command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
    gui_skip "missing x86_64-w64-mingw32-g++ (Debian package g++-mingw-w64-x86-64) to build ncreloc.exe"
  EXE_BUILD="$ARTEFACTS.build"
  # Its log lies beside the artefact folder, whose parent the GTK test may
  # not have made yet when both run at once.
  mkdir -p "$(dirname "$ARTEFACTS")"
  echo "building ncreloc.exe in $EXE_BUILD"
  if ! { cmake -S "$SOURCE" -B "$EXE_BUILD" --toolchain "$SOURCE/cmake/mingw-w64-x86_64.cmake" \
           -DCMAKE_BUILD_TYPE=Release -DNCRELOC_WERROR=ON -DNCRELOC_TESTS=OFF >"$EXE_BUILD.log" 2>&1 &&
         cmake --build "$EXE_BUILD" -j2 >>"$EXE_BUILD.log" 2>&1; }; then
    tail -n 30 "$EXE_BUILD.log"
    echo "FAIL - the Windows build"
    echo "0 passed, 1 failed"
    exit 1
  fi
  EXE="$EXE_BUILD/ncreloc.exe"
fi
[ -f "$EXE" ] || gui_skip "no ncreloc.exe at $EXE"

# A Wine server that an interrupted run left behind goes with its prefix.
if [ -d "$ARTEFACTS/wineprefix" ]; then WINEPREFIX="$ARTEFACTS/wineprefix" wineserver -k >/dev/null 2>&1; fi
rm -rf "$ARTEFACTS"
mkdir -p "$ARTEFACTS"
WORK="$ARTEFACTS/work"
mkdir -p "$WORK/bin-test"
cp "$EXE" "$WORK/ncreloc.exe"
cp "$EXE" "$WORK/bin-test/ncreloc.exe"
printf '[common]\r\ntest=1\r\n' >"$WORK/bin-test/ncreloc.ini"

gui_start_x
# One fresh prefix for the whole run; its server stays up between the runs
# of the .exe, since Wine's start-up is the slow part.
export WINEPREFIX="$ARTEFACTS/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset NCRELOC_DIALOGS
cleanup() {
  wineserver -k >/dev/null 2>&1
  gui_stop_x
}
trap cleanup EXIT
echo "preparing a Wine prefix"
wineboot -i >"$ARTEFACTS/wineboot.log" 2>&1
wineserver -p >/dev/null 2>&1
# Without a window manager Wine draws the title bars itself.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n"Decorated"="Y"\r\n' \
  >"$ARTEFACTS/x11.reg"
wine regedit /S "$ARTEFACTS/x11.reg" >/dev/null 2>&1
cd "$WORK" || exit 1

# The Linux build's result of a Yes, for the comparisons.
cp "$EXAMPLES/pocket.nc" expected.nc
printf 'j\n' | NCRELOC_DIALOGS=console "$LINUX_BIN" expected.nc 2>/dev/null

# --- The boxes, answered in real windows.
gui_run_boxes no_argument 0 "ncreloc=Return" -- wine ncreloc.exe
gui_run_boxes missing_file 0 "ncreloc=Escape" -- wine ncreloc.exe "missing 100%s.nc"
cp "$EXAMPLES/pocket.nc" yes.nc
gui_run_boxes yes 0 "Bestätigen=Return" -- wine ncreloc.exe yes.nc
gui_same_bytes "yes: the file is relocated as by the Linux build" yes.nc expected.nc
cp "$EXAMPLES/pocket.nc" escape.nc
gui_run_boxes escape 0 "Bestätigen=Escape" -- wine ncreloc.exe escape.nc
gui_same_bytes "escape: the file is unchanged" escape.nc "$EXAMPLES/pocket.nc"
cp "$EXAMPLES/pocket.nc" no.nc
gui_run_boxes no 0 "Bestätigen=n" -- wine ncreloc.exe no.nc
gui_same_bytes "no: the file is unchanged" no.nc "$EXAMPLES/pocket.nc"
# Closing the question by its title bar is no No: the run goes on.
cp "$EXAMPLES/pocket.nc" closed.nc
GUI_CLOSE_DX=12 GUI_CLOSE_DY=11 gui_run_boxes close_button 0 "Bestätigen=close-button" -- wine ncreloc.exe closed.nc
gui_same_bytes "close_button: the file is relocated as by the Linux build" closed.nc expected.nc
printf '\xef\xbb\xbfG0 X1 Y1\xff\r\n' >bad.nc
cp bad.nc bad.orig
gui_run_boxes undecodable 1 "Anwendungsfehler=Return" -- wine ncreloc.exe bad.nc
gui_same_bytes "undecodable: the file is unchanged" bad.nc bad.orig
# The settings file beside the .exe switches test mode on.
cp "$EXAMPLES/pocket.nc" testmode.nc
gui_run_boxes test_mode 0 "Bestätigen=Return" -- wine bin-test/ncreloc.exe testmode.nc
gui_same_bytes "test_mode: the .tax file holds the result" testmode.tax expected.nc
gui_same_bytes "test_mode: the program itself is unchanged" testmode.nc "$EXAMPLES/pocket.nc"

# Two files dropped on the .exe: each is run in turn with its own question.
cp "$EXAMPLES/pocket.nc" dropped1.nc
cp "$EXAMPLES/pocket.nc" dropped2.nc
gui_run_boxes two_dropped 0 "Bestätigen=Return" "Bestätigen=n" -- wine ncreloc.exe dropped1.nc dropped2.nc
gui_same_bytes "two_dropped: the first is relocated" dropped1.nc expected.nc
gui_same_bytes "two_dropped: the second, answered No, is unchanged" dropped2.nc "$EXAMPLES/pocket.nc"

# --- Started by start.exe, as Explorer starts a program: without the
# caller's standard handles and with no console to write to.  --help then
# shows its text in a box, and a dry run writes its diff beside the program
# (the same bytes as the Linux build's standard output) and names it in a
# box.  box_text.exe reads what a box says.
MINGW_CXX=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
if [ -n "$MINGW_CXX" ] &&
   "$MINGW_CXX" -O1 -static -municode -o box_text.exe "$HERE/box_text.cpp" 2>box_text.log; then
  box_text="wine box_text.exe"
else
  gui_fail "building box_text.exe: $(head -c 300 box_text.log 2>/dev/null)"
  box_text=
fi
NCRELOC_DIALOGS=console "$LINUX_BIN" --help >help.linux </dev/null
GUI_BOX_TEXT=$box_text gui_run_boxes help_box 0 "ncreloc=Return" -- \
  wine start /wait /unix "$WORK/ncreloc.exe" --help
gui_same_bytes "help_box: the box shows the Linux build's help" "$ARTEFACTS/help_box-1.txt" help.linux
mkdir -p dry_linux
cp "$EXAMPLES/pocket.nc" dry_linux/dry.nc
(cd dry_linux && NCRELOC_DIALOGS=console "$LINUX_BIN" --dry-run dry.nc >../dry.linux 2>/dev/null </dev/null)
cp "$EXAMPLES/pocket.nc" dry.nc
GUI_BOX_TEXT=$box_text gui_run_boxes dry_run_box 0 "ncreloc=Return" -- \
  wine start /wait /unix "$WORK/ncreloc.exe" --dry-run dry.nc
gui_check "dry_run_box: the Linux build prints a diff" grep -q '^+++ b/dry.nc$' dry.linux
gui_same_bytes "dry_run_box: dry.nc.diff holds the Linux build's output" dry.nc.diff dry.linux
gui_same_bytes "dry_run_box: the program is unchanged" dry.nc "$EXAMPLES/pocket.nc"
gui_check "dry_run_box: the box names dry.nc.diff" test "$(tr -d '\r' <"$ARTEFACTS/dry_run_box-1.txt")" = \
  $'Dry run: what would change is in dry.nc.diff\n  The program was not written.'

# --- The command-line rule, with the console boxes so that the messages can
# be read.  A batch file hands each command line to the .exe exactly as
# written (a Unix shell or Wine's own start-up would quote it anew).
export NCRELOC_DIALOGS=console
mkdir -p "my dir"
cp "$EXAMPLES/pocket.nc" "my dir/part 1.nc"
{
  printf '@ncreloc.exe my dir\\part 1.nc\r\n'
  printf '@ncreloc.exe "my dir\\part 1.nc"\r\n'
  printf '@ncreloc.exe "" my" dir"\\part" 1.nc" second.nc\r\n'
  printf '@ncreloc.exe ""\r\n'
  printf '@ncreloc.exe "my dir\\100%%%%s.nc" "part 1.nc"\r\n'
  printf '@ncreloc.exe C:\\nc\\\\"x y\\" z\r\n'
  printf '@ncreloc.exe "my dir"\r\n'
} >arguments.bat
wine cmd /c arguments.bat >arguments.out 2>arguments.err </dev/null
# (Windows counts the NUL device as a terminal: the prompt then ends in a blank.)
tr -d '\r' <arguments.err | sed 's/ *$//' >arguments.txt
# Every argument is a file of its own, run in turn; each file read ends
# with its summary line.
expected_lines=(
  'ncreloc: File (my) does not exists'
  'ncreloc: File (dir\part) does not exists'
  'ncreloc: File (1.nc) does not exists'
  'Bestätigen: Soll das Programm Optimiert Werden? [J/n]'
  'ncreloc: my dir\part 1.nc: answered No, nothing written'
  'Bestätigen: Soll das Programm Optimiert Werden? [J/n]'
  'ncreloc: my dir\part 1.nc: answered No, nothing written'
  'ncreloc: File (second.nc) does not exists'
  'ncreloc: No Parameter given'
  'ncreloc: File (my dir\100%s.nc) does not exists'
  'ncreloc: File (part 1.nc) does not exists'
  'ncreloc: File (C:\nc\\x y\) does not exists'
  'ncreloc: File (z) does not exists'
  'ncreloc: File (my dir) does not exists'
)
mapfile -t got_lines <arguments.txt
for i in "${!expected_lines[@]}"; do
  gui_check "command line $((i + 1)): ${expected_lines[$i]}" \
    test "${got_lines[$i]:-<none>}" = "${expected_lines[$i]}"
done
gui_check "command lines: no further message" test "${#got_lines[@]}" -eq "${#expected_lines[@]}"
gui_same_bytes "command lines: end of input answers No" "my dir/part 1.nc" "$EXAMPLES/pocket.nc"

# --- The options, run by the .exe started from a console as by the Linux
# build: the same exit code, stdout, stderr (line breaks aside) and files.
# Each row in fresh copies of the same files; stdin is empty (No).
cp "$EXAMPLES/pocket.nc" cl_part.nc
printf 'G91\r\nG0 X10 Y10\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\nSUBBEGIN P1\r\nG0 X5 Y5\r\nG1 X6 Y5\r\nSUBEND\r\n' >cl_refused.nc
option_rows=(
  "--help"
  "--version"
  "--bogus part.nc"
  "-x.nc"
  "-y part.nc other.nc"
  "part.nc other.nc"
  "-n part.nc"
  "-n refused.nc"
  "-yt part.nc"
  "-y -b part.nc"
  "-y -- -x.nc"
  "-- --help"
  "-y refused.nc part.nc"
)
row=0
for args in "${option_rows[@]}"; do
  row=$((row + 1))
  for side in linux win; do
    rm -rf "options/$side"
    mkdir -p "options/$side"
    cp cl_part.nc "options/$side/part.nc"
    cp cl_part.nc "options/$side/other.nc"
    cp cl_part.nc "options/$side/-x.nc"
    cp cl_refused.nc "options/$side/refused.nc"
  done
  # shellcheck disable=SC2086 # the row is split into its arguments on purpose
  (cd options/linux && NCRELOC_DIALOGS=console "$LINUX_BIN" $args >../linux.out 2>../linux.err </dev/null)
  linux_code=$?
  # shellcheck disable=SC2086
  (cd options/win && NCRELOC_DIALOGS=console timeout "$RUN_LIMIT" wine ../../ncreloc.exe $args \
     >../win.out 2>../win.err </dev/null)
  win_code=$?
  gui_check "options $row ($args): same exit code ($linux_code, $win_code)" test "$linux_code" = "$win_code"
  gui_check "options $row ($args): same stdout" cmp -s <(tr -d '\r' <options/linux.out) <(tr -d '\r' <options/win.out)
  gui_check "options $row ($args): same stderr" cmp -s <(tr -d '\r' <options/linux.err) \
    <(tr -d '\r' <options/win.err | sed 's/ *$//')
  gui_check "options $row ($args): same files" diff -r options/linux options/win
done

# --- The .exe writes what the Linux build writes, byte for byte: the bundled
# examples and the same program in each encoding a file may carry.
mkdir -p same
for f in "$EXAMPLES"/*.nc; do cp "$f" "same/$(basename "$f")"; done
iconv -f UTF-8 -t UTF-16LE "$EXAMPLES/pocket.nc" | { printf '\xff\xfe'; cat; } >same/utf16le.nc
iconv -f UTF-8 -t UTF-16BE "$EXAMPLES/pocket.nc" | { printf '\xfe\xff'; cat; } >same/utf16be.nc
{ printf '\xef\xbb\xbf(Tasche f\xc3\xbcr \xc3\x9cbung)\r\n'; cat "$EXAMPLES/pocket.nc"; } >same/utf8bom.nc
# Names in mixed case, with umlauts: matched ignoring case on both systems.
printf '\xef\xbb\xbfG0 X0 Y0\r\nG0 Z5\r\nSUBCALL tasche_\xc3\xa4\r\nG0 X5 Y5\r\nG0 Z5\r\nN20 SUBCALL TASCHE_\xc3\x84\r\nM30\r\nsubbegin Tasche_\xc3\x84\r\nG0 X12.5 Y10\r\nG1 X20 Y10\r\nSubEnd\r\n' \
  >same/names.nc
# No mark: the ANSI code page, with bytes that Windows-1252 leaves unassigned.
{ printf '(Ma\xdf \xb0 \x81\x8d\x8f\x90\x9d \x80)\n'; tr -d '\r' <"$EXAMPLES/pocket.nc"; } >same/ansi_lf.nc
for f in same/*.nc; do
  base=$(basename "$f" .nc)
  cp "$f" "same/$base.linux"
  cp "$f" "same/$base.win"
  printf 'j\n' | NCRELOC_DIALOGS=console "$LINUX_BIN" "same/$base.linux" 2>/dev/null
  linux_code=$?
  printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe "same\\$base.win" 2>/dev/null
  win_code=$?
  gui_check "$base: both builds end with exit code 0 ($linux_code, $win_code)" \
    test "$linux_code$win_code" = "00"
  gui_check "$base: the input was relocated" sh -c '! cmp -s "$1" "$2"' _ "$f" "same/$base.win"
  gui_same_bytes "$base: .exe output equals the Linux output" "same/$base.win" "same/$base.linux"
done

# Real-world programs, where the project's shared folder has them (they stay
# out of the project; the copies here are scratch files of this run).
REALWORLD="$SOURCE/../shared/realworld"
if [ -d "$REALWORLD" ]; then
  mkdir -p realworld
  for f in "$REALWORLD"/*.nc; do
    base=$(basename "$f" .nc)
    cp "$f" "realworld/$base.linux"
    cp "$f" "realworld/$base.win"
    # The shared folder may be read-only, and its modes come along: a
    # read-only program is never replaced on Windows.
    chmod u+w "realworld/$base.linux" "realworld/$base.win"
    printf 'j\n' | NCRELOC_DIALOGS=console "$LINUX_BIN" "realworld/$base.linux" 2>/dev/null
    linux_code=$?
    printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe "realworld\\$base.win" 2>/dev/null
    win_code=$?
    gui_check "real-world $base: same exit code ($linux_code, $win_code)" test "$linux_code" = "$win_code"
    gui_same_bytes "real-world $base: .exe output equals the Linux output" \
      "realworld/$base.win" "realworld/$base.linux"
  done
else
  echo "(no folder $REALWORLD: the real-world programs are not compared)"
fi

# --- A double-byte ANSI code page (Wine takes Japanese, 932, from the
# locale): the file is read in blocks, and a block must not end inside a
# character.  Every character here starts at an odd offset, so every block
# boundary that falls inside a line would cut one; the .exe must pass all
# bytes through as the Linux build (Windows-1252, one byte each) does.
kanji_run=$(printf '\x88\x9f%.0s' $(seq 1 500))
for i in $(seq 1 2200); do printf '(%s)\r\n' "$kanji_run"; done >same_dbcs.nc
cat "$EXAMPLES/pocket.nc" >>same_dbcs.nc
cp same_dbcs.nc dbcs.linux
cp same_dbcs.nc dbcs.win
printf 'j\n' | NCRELOC_DIALOGS=console "$LINUX_BIN" dbcs.linux 2>/dev/null
printf 'j\r\n' | timeout "$RUN_LIMIT" env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine ncreloc.exe dbcs.win 2>/dev/null
gui_check "double-byte code page: the input was relocated" sh -c '! cmp -s same_dbcs.nc dbcs.win'
gui_same_bytes "double-byte code page: every other byte passes through" dbcs.win dbcs.linux

# --- The settings file as Windows reads it: names in any case, blanks around
# names and values, quotes around the value.
mkdir -p ini
cp "$EXAMPLES/pocket.nc" ini/source.nc
ini_case() {
  local name=$1 content=$2 expect_tax=$3
  rm -rf "ini/$name"
  mkdir -p "ini/$name"
  cp ncreloc.exe "ini/$name/ncreloc.exe"
  printf "%b" "$content" >"ini/$name/ncreloc.ini"
  cp ini/source.nc "ini/$name/part.nc"
  printf 'j\r\n' | timeout "$RUN_LIMIT" wine "ini/$name/ncreloc.exe" "ini\\$name\\part.nc" 2>/dev/null
  if [ "$expect_tax" = yes ]; then
    gui_same_bytes "settings $name: test mode, the .tax file holds the result" "ini/$name/part.tax" expected.nc
    gui_same_bytes "settings $name: test mode, the program is unchanged" "ini/$name/part.nc" ini/source.nc
  else
    gui_check "settings $name: normal mode, no .tax file" test ! -e "ini/$name/part.tax"
    gui_same_bytes "settings $name: normal mode, the program is relocated" "ini/$name/part.nc" expected.nc
  fi
}
ini_case case_and_blanks '[COMMON]\r\n  Test =  -1  \r\n' yes
ini_case quoted_hex '; settings\r\n[common]\r\ntest="$1"\r\n' yes
ini_case zero '[common]\r\ntest=0\r\n' no
ini_case other_section '[other]\r\ntest=1\r\n[common]\r\nfoo=1\r\n' no
# Only 2047 characters of the value are seen: a 1 in the 2047th counts, one
# in the 2048th does not.
zeros=$(printf '0%.0s' $(seq 1 2046))
ini_case value_2047 "[common]\r\ntest=${zeros}1\r\n" yes
ini_case value_2048 "[common]\r\ntest=${zeros}01\r\n" no

# --- Replacing: an existing .tax file, a program with a second name (a hard
# link keeps sharing the new content), and a program in a folder that takes
# no new file (written in place).
printf 'old\r\n' >testmode.tax
printf 'j\r\n' | timeout "$RUN_LIMIT" wine bin-test/ncreloc.exe testmode.nc 2>/dev/null
gui_same_bytes "existing .tax: replaced by the result" testmode.tax expected.nc
cp "$EXAMPLES/pocket.nc" linked.nc
ln -f linked.nc linked_too.nc
printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe linked.nc 2>/dev/null
gui_same_bytes "hard link: the program is relocated" linked.nc expected.nc
gui_same_bytes "hard link: the other name shows the same" linked_too.nc expected.nc
mkdir -p locked
cp "$EXAMPLES/pocket.nc" locked/part.nc
if chattr +i locked 2>/dev/null; then
  printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe 'locked\part.nc' >locked.out 2>locked.err
  code=$?
  chattr -i locked
  gui_check "folder without new files: exit code 0 ($code)" test "$code" = 0
  gui_same_bytes "folder without new files: the program is rewritten in place" locked/part.nc expected.nc
else
  echo "(no chattr here: the folder that takes no new file is not tried)"
fi

# --- A read-only program is never replaced: the error box, and no file left over.
cp "$EXAMPLES/pocket.nc" readonly.nc
chmod a-w readonly.nc
printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe readonly.nc >readonly.out 2>readonly.err
code=$?
gui_check "readonly: exit code 1 ($code)" test "$code" = 1
gui_check "readonly: EFCreateError with the create message" \
  grep -q 'Exception EFCreateError in Modul ncreloc.exe bei [0-9A-F]\{16\}\.' readonly.err
gui_check "readonly: the path made absolute in quotes" \
  grep -q '^Datei "Z:\\.*\\readonly.nc" kann nicht erstellt werden\. ' readonly.err
gui_same_bytes "readonly: the file is unchanged" readonly.nc "$EXAMPLES/pocket.nc"
gui_check "readonly: no temporary file left" test -z "$(ls -A . | grep ncreloc- || true)"
chmod u+w readonly.nc

# --- Sharing with other programs: a program that writes the file keeps it
# from being loaded; one that only reads it keeps it from being replaced.
# hold_file.exe opens the file and keeps it open until told to let go.
if [ -n "$MINGW_CXX" ] &&
   "$MINGW_CXX" -O1 -static -municode -o hold_file.exe "$HERE/hold_file.cpp" 2>hold_file.log; then
  # hold_case NAME MODE EXPECTED_KIND EXPECTED_TEXT
  hold_case() {
    local name=$1 mode=$2 kind=$3 text=$4
    cp "$EXAMPLES/pocket.nc" "$name.nc"
    rm -f "$name.ready" "$name.release"
    wine hold_file.exe "$name.nc" "$mode" "$name.ready" "$name.release" &
    local holder=$!
    local i
    for i in $(seq 1 300); do [ -e "$name.ready" ] && break; sleep 0.1; done
    printf 'j\r\n' | timeout "$RUN_LIMIT" wine ncreloc.exe "$name.nc" >"$name.out" 2>"$name.err"
    local code=$?
    touch "$name.release"
    wait "$holder"
    gui_check "$name: exit code 1 ($code)" test "$code" = 1
    gui_check "$name: $kind" grep -q "Exception $kind in Modul ncreloc.exe" "$name.err"
    gui_check "$name: $text" grep -q "$text" "$name.err"
    gui_same_bytes "$name: the file is unchanged" "$name.nc" "$EXAMPLES/pocket.nc"
    gui_check "$name: no temporary file left" test -z "$(ls -A . | grep "$name.nc.ncreloc-" || true)"
  }
  hold_case held_for_writing write EFOpenError "^Datei Z:.*held_for_writing.nc kann nicht geöffnet werden"
  hold_case held_for_reading read EFCreateError '^Datei "Z:.*held_for_reading.nc" kann nicht erstellt werden'
else
  gui_fail "building hold_file.exe: $(head -c 300 hold_file.log 2>/dev/null)"
fi

# --- Name lookup keys agree with the comparison of the passes, in the
# locales of several users (name_case_check.exe tries every pair of a set
# of names with umlauts, ß, dotless and dotted i, ligatures and the like).
if [ -n "$MINGW_CXX" ] &&
   "$MINGW_CXX" -std=c++20 -O1 -static -municode -I"$SOURCE" -o name_case_check.exe \
     "$HERE/name_case_check.cpp" "$SOURCE/os/name_case_win32.cpp" 2>name_case_check.log; then
  for locale in en_US.UTF-8 de_DE.UTF-8 tr_TR.UTF-8; do
    LANG=$locale LC_ALL=$locale wine name_case_check.exe >"name_case_$locale.txt" 2>&1
    gui_check "name keys and comparison agree in $locale ($(tail -n 1 "name_case_$locale.txt" | tr -d "\r"))" \
      grep -q '^0 disagreements' "name_case_$locale.txt"
  done
else
  gui_fail "building name_case_check.exe: $(head -c 300 name_case_check.log 2>/dev/null)"
fi
unset NCRELOC_DIALOGS

if [ -n "${NCRELOC_GUI_DOCS:-}" ]; then
  mkdir -p "$NCRELOC_GUI_DOCS"
  cp "$ARTEFACTS/missing_file-1.png" "$NCRELOC_GUI_DOCS/windows-message.png"
  cp "$ARTEFACTS/yes-1.png" "$NCRELOC_GUI_DOCS/windows-question.png"
  cp "$ARTEFACTS/undecodable-1.png" "$NCRELOC_GUI_DOCS/windows-error.png"
fi

gui_finish
