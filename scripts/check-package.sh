#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, installs it as a user would (apt-get install
# ./orvex-*.deb), uses the installed programs from PATH, saves a picture of the
# installed window under a virtual X display, checks that the installed copy
# reads conf.ini from the user's configuration folder, and removes the package
# again.
# Needs root or sudo. The package and the picture stay in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
step() { echo "== $*"; }
fail() { echo "check-package: $*" >&2; exit 1; }

step "packages for building and for this check"
scripts/install-deps.sh
extras=()
for p in dpkg-dev x11-utils imagemagick xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extras+=("$p")
done
if [ ${#extras[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${extras[@]}" >/dev/null
fi

step "build for /usr and cpack -G DEB"
out=build-package
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$out" -j"$(nproc)" --target orvex-telemetry orvex-decode orvex-sim orvex-archive orvex-station \
  nconvert orvex_icons orvex_manual_pages
rm -f "$out"/orvex-*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/orvex-*.deb)
echo "$deb"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$'

if dpkg-query -W -f='${Status}' orvex-telemetry 2>/dev/null | grep -q "install ok installed"; then
  fail "orvex-telemetry is installed already; remove it first (apt-get remove orvex-telemetry)"
fi
remove() {
  step "apt-get remove orvex-telemetry"
  "${as_root[@]}" apt-get remove -y -qq --purge orvex-telemetry >/dev/null
}
trap remove EXIT

step "apt-get install ./$(basename "$deb")"
(cd "$out" && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./orvex-*.deb >/dev/null)

step "the installed programs from PATH"
hash -r
for program in orvex-telemetry orvex-decode orvex-sim orvex-station; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
command -v nconvert >/dev/null && fail "nconvert is on PATH: $(command -v nconvert)"
[ -x /usr/libexec/orvex/nconvert ] || fail "no /usr/libexec/orvex/nconvert"
orvex-decode --version
orvex-decode examples/sample-pass.kss >"$out/sample-pass-eps.csv"
rows=$(($(wc -l <"$out/sample-pass-eps.csv") - 1))
[ "$rows" -gt 0 ] || fail "orvex-decode wrote no records"
echo "orvex-decode examples/sample-pass.kss: $rows EPS records"
for page in orvex-telemetry orvex-decode orvex-sim orvex-station; do
  [ -s "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
# The station's unit is there for systemd and not enabled.
grep -q '^ExecStart=/usr/bin/orvex-station ' /usr/lib/systemd/system/orvex-station.service ||
  [ -s /lib/systemd/system/orvex-station.service ] || fail "no unit for orvex-station"
ls /etc/systemd/system/*.wants/orvex-station.service 2>/dev/null && fail "orvex-station is enabled by the package"
desktop-file-validate /usr/share/applications/org.orvex.telemetry.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.orvex.telemetry.metainfo.xml
[ -s /usr/share/icons/hicolor/48x48/apps/org.orvex.telemetry.png ] || fail "no icon"

# The id of the installed program's window, once it appears (30 s at most).
installed_window() {
  local window
  for _ in $(seq 1 60); do
    window=$(xwininfo -root -tree | awk '/"ORVEX Telemetry Decoder - ORVEX ground station team"/ {print $1; exit}')
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.5
  done
  echo "the window did not appear" >&2
  return 1
}
# xvfb-run is a POSIX shell script, which passes no exported function on:
# each script run under it gets the definition at its head instead.
window_helper=$(declare -f installed_window)

step "the installed window under a virtual display"
picture="$top/$out/installed-window.png"
rm -f "$picture"
runtime=$(mktemp -d)
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$window_helper"'
  orvex-telemetry examples/sample-pass.kss &
  pid=$!
  window=$(installed_window) || { kill "$pid"; exit 1; }
  sleep 3
  import -window "$window" "$1"
  kill "$pid"
  wait "$pid" || true
' check "$picture"
rm -rf "$runtime"
[ -s "$picture" ] || fail "no picture of the window"
echo "picture of the installed window: $picture"

step "conf.ini from the user's configuration folder"
# IMAGE_PATH there sends the picture of S into a folder of this check.
home=$(mktemp -d)
mkdir -p "$home/config/ORVEX Telemetry Decoder" "$home/shots"
echo "IMAGE_PATH=$home/shots/" >"$home/config/ORVEX Telemetry Decoder/conf.ini"
runtime=$(mktemp -d)
XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$window_helper"'
  orvex-telemetry examples/sample-pass.kss &
  pid=$!
  window=$(installed_window) || { kill "$pid"; exit 1; }
  sleep 2
  # The S button: the lower left corner of the client area, below the menu bar.
  xdotool mousemove --window "$window" 20 648 click 1
  for _ in $(seq 1 40); do
    [ -s "$1/sample-pass.png" ] && break
    sleep 0.5
  done
  kill "$pid"
  wait "$pid" || true
' check "$home/shots"
ls "$home/shots"
[ -s "$home/shots/sample-pass.png" ] || fail "the installed copy did not read ~/.config/ORVEX Telemetry Decoder/conf.ini"
rm -rf "$runtime" "$home"

trap - EXIT
remove
hash -r
command -v orvex-decode >/dev/null && fail "orvex-decode is still on PATH after removal"
[ -e /usr/libexec/orvex ] && fail "/usr/libexec/orvex is still there after removal"
echo "check-package: all checks passed"
