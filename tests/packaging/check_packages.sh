#!/usr/bin/env bash
# Checks the packages the way users get them:
#   - the .deb: control fields, lintian, manual page, desktop entry, MIME type,
#     and as a desktop sees it: file types, "Open with", never the default;
#     unpacked into a scratch root, its tool run through the bin/ link on the
#     bundled example and compared byte for byte with the build's own tool,
#     and its settings file switching test mode on;
#   - the .deb installed for real with apt-get (root only), run from the
#     PATH, then removed and purged again;
#   - the Windows zip: its contents, CR LF text files, and its .exe under Wine
#     on the same example (skipped where Wine is not installed).
#
#   tests/packaging/check_packages.sh BUILD_DIR [WINDOWS_BUILD_DIR]
#
# BUILD_DIR is a Linux build folder after `cpack` (configured for /usr);
# WINDOWS_BUILD_DIR one of the Windows build after `cpack`.  With CI=true a
# part that cannot run fails instead of being skipped.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [WINDOWS_BUILD_DIR]" >&2
  exit 2
fi
build=$(realpath "$1")
windows_build=${2:+$(realpath "$2")}
example=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../examples/pocket.nc")

passes=0
failures=0
pass() { passes=$((passes + 1)); echo "ok   - $*"; }
fail() { failures=$((failures + 1)); echo "FAIL - $*"; }
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
skip() {
  if [ "${CI:-}" = true ]; then fail "cannot run here: $*"; else echo "skip - $*"; fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
deb="$build/ncreloc_${version}_amd64.deb"
if [ -z "$version" ] || [ ! -f "$deb" ]; then
  echo "FAIL - no ncreloc_${version}_amd64.deb in $build (run cpack there first)"
  exit 1
fi

scratch=$(mktemp -d)
installed_here=0
wine_prefix=
cleanup() {
  if [ -n "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1; fi
  if [ "$installed_here" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q ncreloc >/dev/null 2>&1
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# run_tool DIR TOOL...: copies the example into DIR and lets TOOL answer Yes on
# the console; prints nothing, leaves DIR/pocket.nc (and any .tax) behind.
run_tool() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cp "$example" "$dir/pocket.nc"
  (cd "$dir" && printf 'j\n' | NCRELOC_DIALOGS=console "$@" pocket.nc 2>"$dir/stderr")
  echo $? >"$dir/status"
}
ended_ok() { [ "$(cat "$1/status")" = 0 ] || { cat "$1/stderr"; false; }; }
# The run in DIR ended normally and wrote the build's own result in place.
wrote_expected() { ended_ok "$1" && cmp "$1/pocket.nc" "$expected"; }
# The run in DIR ended normally, left the program as it was and wrote the
# build's own result to pocket.tax.
wrote_tax() { ended_ok "$1" && cmp "$1/pocket.nc" "$example" && cmp "$1/pocket.tax" "$expected"; }
# Every line of every FILE ends with CR LF.
crlf_only() {
  local f
  for f; do [ "$(grep -c $'\r$' "$f")" = "$(wc -l <"$f")" ] || return 1; done
}

# The build's own result: its tool, copied away from any settings file.
mkdir -p "$scratch/reference"
cp "$build/ncreloc" "$scratch/reference/ncreloc"
run_tool "$scratch/reference/run" "$scratch/reference/ncreloc"
expected="$scratch/reference/run/pocket.nc"
check "the build's own tool relocates the example" \
  eval 'ended_ok "$scratch/reference/run" && ! cmp -s "$example" "$expected"'

echo "== $(basename "$deb")"
# Depends comes from dpkg-shlibdeps: the package of every library the
# executable links (GTK 3 among them when the build found it) must be named.
depends_cover_libraries() {
  local depends lib path pkg
  depends=", $(dpkg-deb -f "$deb" Depends),"
  echo "   Depends: ${depends:2:-1}"
  for lib in $(readelf -d "$build/ncreloc" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    path=$(ldd "$build/ncreloc" | awk -v lib="$lib" '$1 == lib { print $3 }')
    pkg=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null | sed -n '1s/:.*//p')
    [ -n "$pkg" ] || { echo "   no installed package holds $lib"; return 1; }
    case $depends in
      *", $pkg "* | *", $pkg,"*) ;;
      *) echo "   $pkg ($lib) is missing"; return 1 ;;
    esac
  done
}
check "Depends names the package of every library the executable links" depends_cover_libraries
check "the settings file is a conffile" \
  eval 'dpkg-deb -I "$deb" conffiles | grep -qx /etc/ncreloc/ncreloc.ini'
if command -v lintian >/dev/null; then
  echo "-- lintian:"
  check "lintian reports no errors" lintian --fail-on error "$deb"
else
  skip "lintian is not installed"
fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# The version of project(), and not a single warning from man (groff -ww).
man_page_ok() {
  local out
  zcat "$1" | grep -q "^\.TH NCRELOC 1 .*\"ncreloc $version\"" || return 1
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$out"; return 1; }
}
check "manual page: version $version, no warnings from man" man_page_ok "$root/usr/share/man/man1/ncreloc.1.gz"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry is valid" desktop-file-validate "$root/usr/share/applications/ncreloc.desktop"
else
  skip "desktop-file-validate is not installed (desktop-file-utils)"
fi
# A package does not choose default applications: no mimeapps.list or
# defaults.list, and no maintainer script that writes one.
sets_no_default() {
  dpkg-deb -e "$deb" "$scratch/control"
  ! dpkg-deb -c "$deb" | grep -E '(mimeapps|defaults)\.list$' &&
    ! grep -rlE 'xdg-mime|mimeapps|defaults\.list' "$scratch/control"
}
check "sets no default application (no mimeapps.list, defaults.list, xdg-mime)" sets_no_default

# File types and "Open with" as a desktop sees them once the package is
# installed, in a scratch data folder: the machine's shared MIME database
# with the package's types added, the package's desktop entry, and a text
# editor for text/plain.  XDG_CURRENT_DESKTOP=GNOME lets xdg-mime type files
# with GIO, as on GNOME, Cinnamon, MATE, Xfce and LXDE (without a desktop it
# asks file(1), which knows nothing of the shared MIME database).  GIO lists
# an application only when its Exec is on the PATH.
xdg="$scratch/xdg"
system_mime=/usr/share/mime/packages/freedesktop.org.xml
if ! command -v update-mime-database >/dev/null || [ ! -f "$system_mime" ]; then
  skip "update-mime-database is not installed (shared-mime-info)"
else
  mkdir -p "$xdg/share/mime/packages" "$xdg/share/applications" "$xdg/home" "$xdg/config" "$xdg/bin" "$xdg/files"
  cp "$system_mime" "$root/usr/share/mime/packages/ncreloc.xml" "$xdg/share/mime/packages/"
  XDG_DATA_HOME="$xdg/share" update-mime-database "$xdg/share/mime" >"$xdg/mime.err" 2>&1
  mime_ok() {
    local ext
    [ ! -s "$xdg/mime.err" ] || { cat "$xdg/mime.err"; return 1; }
    grep -qx "text/x-gcode text/plain" "$xdg/share/mime/subclasses" || return 1
    for ext in nc ngc tap cnc mpf; do grep -q ":text/x-gcode:\*\.$ext$" "$xdg/share/mime/globs2" || return 1; done
  }
  check "MIME type: text/x-gcode, a text/plain, for *.nc *.ngc *.tap *.cnc *.mpf" mime_ok

  if ! command -v xdg-mime >/dev/null || ! command -v gio >/dev/null || ! command -v update-desktop-database >/dev/null; then
    skip "xdg-mime, gio or update-desktop-database is missing (xdg-utils, libglib2.0-bin, desktop-file-utils)"
  else
    cp "$root/usr/share/applications/ncreloc.desktop" "$xdg/share/applications/"
    printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %%F\nMimeType=text/plain;\n' \
      >"$xdg/share/applications/editor.desktop"
    printf '#!/bin/sh\n' >"$xdg/bin/editor"
    chmod +x "$xdg/bin/editor"
    update-desktop-database "$xdg/share/applications"
    on_desktop() {
      env PATH="$root/usr/bin:$xdg/bin:$PATH" HOME="$xdg/home" XDG_DATA_HOME="$xdg/home" \
        XDG_DATA_DIRS="$xdg/share" XDG_CONFIG_HOME="$xdg/config" XDG_CONFIG_DIRS="$xdg/config" \
        XDG_CURRENT_DESKTOP=GNOME LC_ALL=C.UTF-8 "$@"
    }
    # FILE is typed TYPE.
    typed() {
      local got
      got=$(on_desktop xdg-mime query filetype "$1")
      [ "$got" = "$2" ] || { echo "   $(basename "$1"): $got"; return 1; }
    }
    # A double-click on a TYPE opens the editor, and ncreloc is offered.
    open_with_only() {
      local gio default
      gio=$(on_desktop gio mime "$1")
      default=$(on_desktop xdg-mime query default "$1")
      echo "   $1: xdg-mime query default: '$default'; gio: $(echo "$gio" | head -1)"
      [ "$default" != ncreloc.desktop ] || return 1
      echo "$gio" | head -1 | grep -q ': editor\.desktop$' || return 1
      echo "$gio" | sed -n '/^Registered applications:/,/^[^\t]/p' | grep -qx $'\tncreloc.desktop'
    }
    gcode_files_typed() {
      local ext ok=0
      for ext in nc ngc tap cnc mpf; do
        cp "$example" "$xdg/files/part.$ext"
        typed "$xdg/files/part.$ext" text/x-gcode || ok=1
      done
      printf 'G90 G0 X0 Y0\nM30\n' >"$xdg/files/plain.nc"
      typed "$xdg/files/plain.nc" text/x-gcode || ok=1
      cp "$example" "$xdg/files/part.gcode"
      typed "$xdg/files/part.gcode" text/x.gcode || ok=1
      return $ok
    }
    check "xdg-mime: NC programs are text/x-gcode (*.nc with or without % first, *.ngc *.tap *.cnc *.mpf), *.gcode text/x.gcode" \
      gcode_files_typed
    # The smallest classic NetCDF file: magic, no records, no dimensions,
    # attributes or variables.
    printf 'CDF\001\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$xdg/files/data.nc"
    check "xdg-mime: a NetCDF file data.nc stays application/x-netcdf" \
      typed "$xdg/files/data.nc" application/x-netcdf
    check "a double-click on text/x-gcode opens the text editor, Open with offers ncreloc" open_with_only text/x-gcode
    check "a double-click on text/x.gcode opens the text editor, Open with offers ncreloc" open_with_only text/x.gcode
    not_offered() { ! on_desktop gio mime "$1" | grep -q ncreloc; }
    check "Open with does not offer ncreloc for NetCDF" not_offered application/x-netcdf
    check "Open with does not offer ncreloc for every text file" not_offered text/plain
  fi
fi

# The scratch root stands for /: the settings link points to /etc of the
# machine, so it is pointed to the unpacked /etc instead.
settings_link="$root/usr/lib/ncreloc/ncreloc.ini"
check "lib/ncreloc/ncreloc.ini links to /etc/ncreloc/ncreloc.ini" \
  test "$(readlink "$settings_link")" = /etc/ncreloc/ncreloc.ini
ln -sfn "$root/etc/ncreloc/ncreloc.ini" "$settings_link"
run_tool "$scratch/unpacked" "$root/usr/bin/ncreloc"
check "unpacked: bin/ncreloc writes the build's result byte for byte" wrote_expected "$scratch/unpacked"
sed -i 's/^test=0$/test=1/' "$root/etc/ncreloc/ncreloc.ini"
run_tool "$scratch/test_mode" "$root/usr/bin/ncreloc"
check "unpacked: test=1 in /etc/ncreloc/ncreloc.ini writes pocket.tax, keeps pocket.nc" \
  wrote_tax "$scratch/test_mode"

echo "== apt-get install ./$(basename "$deb")"
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  skip "installing for real needs root and apt-get"
elif dpkg-query -W -f='${Status}' ncreloc 2>/dev/null | grep -q "ok installed"; then
  # Someone's own installation is not replaced and removed by a test.
  skip "ncreloc is installed on this machine already"
else
  installed_here=1
  (cd "$build" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "$deb")") \
    >"$scratch/apt-install.log" 2>&1
  check "apt-get installs it" sh -c 'dpkg-query -W -f="\${Status}" ncreloc | grep -q "ok installed" || { cat "$1"; false; }' \
    _ "$scratch/apt-install.log"
  check "ncreloc on the PATH is /usr/bin/ncreloc" test "$(command -v ncreloc)" = /usr/bin/ncreloc
  run_tool "$scratch/installed" ncreloc
  check "installed: ncreloc writes the build's result byte for byte" wrote_expected "$scratch/installed"
  check "installed: man finds the manual page" sh -c 'man -w ncreloc | grep -q "^/usr/share/man/man1/ncreloc.1.gz$"'
  # The triggers of shared-mime-info and desktop-file-utils: what file
  # managers read to offer "Open with ncreloc".
  if [ -x /usr/bin/update-mime-database ]; then
    check "installed: the MIME database knows text/x-gcode" test -f /usr/share/mime/text/x-gcode.xml
  fi
  if command -v gio >/dev/null; then
    check "installed: GIO (file managers) takes pocket.nc for text/x-gcode" sh -c '
      gio info -a standard::content-type "$1" | grep -q "content-type: text/x-gcode$"' _ "$scratch/installed/pocket.nc"
  fi
  if [ -x /usr/bin/update-desktop-database ]; then
    check "installed: ncreloc.desktop is listed for application/x-ncreloc-input only" sh -c '
      grep -qx "application/x-ncreloc-input=ncreloc\.desktop;" /usr/share/applications/mimeinfo.cache &&
        [ "$(grep -c ncreloc /usr/share/applications/mimeinfo.cache)" = 1 ]'
  fi
  if command -v xdg-mime >/dev/null; then
    check "installed: xdg-mime query default text/x-gcode is not ncreloc.desktop" \
      test "$(xdg-mime query default text/x-gcode)" != ncreloc.desktop
  fi
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q ncreloc >"$scratch/apt-remove.log" 2>&1
  check "apt-get remove: the program is gone, the settings file stays (a conffile)" \
    sh -c '[ ! -e /usr/bin/ncreloc ] && [ ! -e /usr/lib/ncreloc/ncreloc ] && [ -f /etc/ncreloc/ncreloc.ini ]'
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q ncreloc >>"$scratch/apt-remove.log" 2>&1
  check "apt-get purge: the settings are gone too" sh -c '[ ! -e /etc/ncreloc ]'
  installed_here=0
fi

if [ -n "$windows_build" ]; then
  zip="$windows_build/ncreloc-${version}-win64.zip"
  echo "== $(basename "$zip")"
  if [ ! -f "$zip" ]; then
    fail "no $(basename "$zip") in $windows_build (run cpack there first)"
  else
    unzip -l "$zip"
    check "the zip holds ncreloc.exe, ncreloc.ini, README.txt, LICENSE.txt" sh -c '
      [ "$(unzip -Z1 "$1" | sort | tr "\n" " ")" = "LICENSE.txt README.txt ncreloc.exe ncreloc.ini " ]' _ "$zip"
    win="$scratch/windows"
    unzip -q "$zip" -d "$win"
    check "ncreloc.ini, README.txt and LICENSE.txt have CR LF line breaks" \
      crlf_only "$win/ncreloc.ini" "$win/README.txt" "$win/LICENSE.txt"
    if command -v wine >/dev/null && command -v wineserver >/dev/null; then
      wine_prefix="$scratch/wineprefix"
      export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
      wineboot -i >"$scratch/wineboot.log" 2>&1
      run_tool "$win/run" wine "$win/ncreloc.exe"
      check "Wine: the zip's ncreloc.exe writes the Linux build's result byte for byte" \
        wrote_expected "$win/run"
      sed -i 's/^test=0\r$/test=1\r/' "$win/ncreloc.ini"
      run_tool "$win/test_mode" wine "$win/ncreloc.exe"
      check "Wine: test=1 in the zip's ncreloc.ini writes pocket.tax, keeps pocket.nc" \
        wrote_tax "$win/test_mode"
    else
      echo "skip - Wine is not installed: the zip's .exe is not run"
    fi
  fi
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
