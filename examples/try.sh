#!/usr/bin/env bash
# Runs ncreloc on a copy of a bundled example program, answers its question
# with "j", and shows what it changed.  The bundled file itself stays as it is.
#
#   examples/try.sh build/ci/ncreloc              # examples/pocket.nc
#   examples/try.sh build/ci/ncreloc my_part.nc   # any other program
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <path to ncreloc> [program.nc]" >&2
  exit 2
fi
tool=$(realpath "$1")
program=$(realpath "${2:-$(dirname "$0")/pocket.nc}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tool reads ncreloc.ini beside itself: a copy in the work folder has
# none, so the run is in normal mode and rewrites the program in place.
cp "$tool" "$work/ncreloc"
cp "$program" "$work/"
copy="$work/$(basename "$program")"

echo "== ncreloc $(basename "$program")"
status=0
echo j | NCRELOC_DIALOGS=console "$work/ncreloc" "$copy" || status=$?
echo "== exit code $status"
echo "== changes (line breaks aside):"
diff -u --strip-trailing-cr --label before --label after "$program" "$copy" || true
exit "$status"
