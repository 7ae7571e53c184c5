#!/usr/bin/env bash
# The GTK boxes of the Linux build in real windows under Xvfb: each box is
# found by its title, answered with a key as a user would, and the exit code
# and the files on disk are checked.
#
#   gtk_boxes.sh NCRELOC_BINARY ARTEFACT_DIR [HAVE_GTK]
#
# Screenshots of every box stay in ARTEFACT_DIR.  With NCRELOC_GUI_DOCS set
# to a folder, one screenshot of each kind of box is copied there too.
# Exits 77 (skipped) when the tools or GTK are missing.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$HERE/lib.sh"

BIN=$(realpath -m "${1:?ncreloc binary}")
ARTEFACTS=$(realpath -m "${2:?artefact folder}")
HAVE_GTK=${3:-ON}
EXAMPLES="$HERE/../../examples"

[ "$HAVE_GTK" = "ON" ] || gui_skip "ncreloc was built without GTK (libgtk-3-dev missing at configure time)"
gui_need Xvfb xdotool import
[ -x "$BIN" ] || gui_skip "no binary at $BIN"

rm -rf "$ARTEFACTS"
mkdir -p "$ARTEFACTS"
WORK="$ARTEFACTS/work"
mkdir -p "$WORK"
# The tool reads the settings file beside itself: run a copy whose folder
# this test controls.
mkdir -p "$WORK/bin" "$WORK/bin-test"
cp "$BIN" "$WORK/bin/ncreloc"
cp "$BIN" "$WORK/bin-test/ncreloc"
printf '[common]\ntest=1\n' >"$WORK/bin-test/ncreloc.ini"
TOOL="$WORK/bin/ncreloc"
TEST_TOOL="$WORK/bin-test/ncreloc"

gui_start_x
trap gui_stop_x EXIT
unset NCRELOC_DIALOGS
# A sanitizer build would report GTK's own lasting allocations at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cd "$WORK" || exit 1

# The expected result of a Yes, from the console boxes of the same build.
cp "$EXAMPLES/pocket.nc" expected.nc
printf 'j\n' | NCRELOC_DIALOGS=console "$TOOL" expected.nc 2>/dev/null
gui_check "the example is changed by a Yes" sh -c '! cmp -s expected.nc "$1"' _ "$EXAMPLES/pocket.nc"

# Plain message box: no argument, and a missing file (Esc closes it too).
gui_run_boxes no_argument 0 "ncreloc=Return" -- "$TOOL"
gui_run_boxes missing_file 0 "ncreloc=Escape" -- "$TOOL" "missing 100%s.nc"
gui_check "missing_file: nothing on the console" test ! -s "$ARTEFACTS/missing_file.err"

# The question: Enter is Yes, Esc and n are No.
cp "$EXAMPLES/pocket.nc" yes.nc
gui_run_boxes yes 0 "Bestätigen=Return" -- "$TOOL" yes.nc
gui_same_bytes "yes: the file is relocated" yes.nc expected.nc
cp "$EXAMPLES/pocket.nc" escape.nc
gui_run_boxes escape 0 "Bestätigen=Escape" -- "$TOOL" escape.nc
gui_same_bytes "escape: the file is unchanged" escape.nc "$EXAMPLES/pocket.nc"
cp "$EXAMPLES/pocket.nc" no.nc
gui_run_boxes no 0 "Bestätigen=n" -- "$TOOL" no.nc
gui_same_bytes "no: the file is unchanged" no.nc "$EXAMPLES/pocket.nc"

# Closing the question by its title bar is no No: the run goes on.
cp "$EXAMPLES/pocket.nc" closed.nc
gui_run_boxes close_button 0 "Bestätigen=close-button" -- "$TOOL" closed.nc
gui_same_bytes "close_button: the file is relocated" closed.nc expected.nc

# A Yes followed by a message of the call-site pass: nothing is written.
printf 'G0 X0 Y0\r\nG0 Z5\r\nSUBCALL NOPE\r\nM30\r\nSUBBEGIN P1\r\nG0 X10 Y20\r\nG1 X15 Y20\r\nSUBEND\r\n' >unknown.nc
cp unknown.nc unknown.orig
gui_run_boxes unknown_call 3 "Bestätigen=Return" "ncreloc=Return" -- "$TOOL" unknown.nc
gui_same_bytes "unknown_call: the file is unchanged" unknown.nc unknown.orig

# The error box: a UTF-8 file that is not well-formed.
printf '\xef\xbb\xbfG0 X1 Y1\xff\r\n' >bad.nc
cp bad.nc bad.orig
gui_run_boxes undecodable 1 "Anwendungsfehler=Return" -- "$TOOL" bad.nc
gui_same_bytes "undecodable: the file is unchanged" bad.nc bad.orig

# Thirteen lines whose X cannot be converted: ten boxes, the tenth telling
# of the three more; the run then ends without an eleventh.  The console
# prints all thirteen.
mkdir -p "$WORK/bin-unchecked"
cp "$BIN" "$WORK/bin-unchecked/ncreloc"
printf '[common]\ntest=1\nverify=0\n' >"$WORK/bin-unchecked/ncreloc.ini"
{
  printf 'G0 X0 Y0\r\nG0 Z5\r\nSUBCALL P1\r\nM30\r\nSUBBEGIN P1\r\nG0 X10 Y20\r\n'
  for k in $(seq 1 13); do printf 'G1 X Y%d\r\n' "$k"; done
  printf 'SUBEND\r\n'
} >convert.nc
ten=()
for k in $(seq 1 10); do ten+=("ncreloc=Return"); done
gui_run_boxes ten_boxes 0 "Bestätigen=Return" "${ten[@]}" -- "$WORK/bin-unchecked/ncreloc" convert.nc
gui_check "ten_boxes: the result is written" test -s convert.tax
printf 'j\n' | NCRELOC_DIALOGS=console timeout 20 "$WORK/bin-unchecked/ncreloc" convert.nc >/dev/null 2>convert.err
gui_check "ten_boxes: the console prints all thirteen" test "$(grep -c '^ncreloc: Error during convert Number:' convert.err)" = 13

# Test mode from the settings file beside the executable: a .tax file.
cp "$EXAMPLES/pocket.nc" testmode.nc
gui_run_boxes test_mode 0 "Bestätigen=Return" -- "$TEST_TOOL" testmode.nc
gui_same_bytes "test_mode: the .tax file holds the result" testmode.tax expected.nc
gui_same_bytes "test_mode: the program itself is unchanged" testmode.nc "$EXAMPLES/pocket.nc"

# NCRELOC_DIALOGS=console keeps the boxes on the console even with a display,
# and a display that cannot be opened falls back to the console.
NCRELOC_DIALOGS=console timeout 20 "$TOOL" >console.out 2>console.err </dev/null
gui_check "console choice: the message is on stderr" grep -qx 'ncreloc: No Parameter given' console.err
DISPLAY=":31999" timeout 20 "$TOOL" >nodisplay.out 2>nodisplay.err </dev/null
gui_check "unreachable display: the console takes over" grep -qx 'ncreloc: No Parameter given' nodisplay.err

if [ -n "${NCRELOC_GUI_DOCS:-}" ]; then
  mkdir -p "$NCRELOC_GUI_DOCS"
  cp "$ARTEFACTS/missing_file-1.png" "$NCRELOC_GUI_DOCS/gtk-message.png"
  cp "$ARTEFACTS/yes-1.png" "$NCRELOC_GUI_DOCS/gtk-question.png"
  cp "$ARTEFACTS/undecodable-1.png" "$NCRELOC_GUI_DOCS/gtk-error.png"
fi

gui_finish
