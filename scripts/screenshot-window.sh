#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the real main window during a live pass of the four
# satellites, taken in a virtual X display: orvex-sim serves a simulated
# pass on 127.0.0.1 as a software TNC does, and the window, connected over
# TCP with "View > Follow live data" on, receives it for a few seconds before
# each picture. Makes docs/window.png (the ADCS page, "SGP4 Alt" charted, the
# alarm strip with a critical and a warning satellite), the
# chart of "Bat0 Temp" as bars and of the spin rate triplet. Builds first if
# needed.
#
# Everything the window reads or writes (home, configuration, captures,
# archive) lies in a fresh folder under /tmp that is removed afterwards, so
# that nothing of this machine or of the user's settings shows in a picture.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
if [ ! -x build/bin/orvex-window-shot ] || [ ! -x build/bin/orvex-sim ]; then
  scripts/install-deps.sh
  scripts/build.sh
fi

demo=$(mktemp -d /tmp/orvex-demo.XXXXXX)
sim=
finish() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap finish EXIT
mkdir -p "$demo/home" "$demo/config" "$demo/data" "$demo/run"
chmod 700 "$demo/run"

# The pass: the four satellites, both transceivers each, longer than a picture
# waits, so the connection still stands when the picture is taken; Bat0 Temp
# of B critical from 30 s on and Bat0 Volt of C a warning, so that the alarm
# strip shows its levels.
pass=(--duration 30m --sats ABCD --seed 7 --anomaly "Bat0 Temp=55@30s+30m/B" --anomaly "Bat0 Volt=8.5@0+30m/C")
receive_seconds=8

# Starts the simulator on the first free port from 18700 on; sets sim and port.
start_sim() {
  for port in $(seq 18700 18739); do
    "$top/build/bin/orvex-sim" --listen "127.0.0.1:$port" "${pass[@]}" >"$demo/sim.log" 2>&1 &
    sim=$!
    for _ in $(seq 1 50); do
      grep -q "waiting for a client" "$demo/sim.log" && return 0
      kill -0 "$sim" 2>/dev/null || break
      sleep 0.1
    done
    wait "$sim" 2>/dev/null || true
    sim=
  done
  echo "screenshot-window: no free port for the simulator" >&2
  return 1
}

shot() {
  start_sim
  cat >"$demo/conf.ini" <<EOF
TNC_PORT=tcp://127.0.0.1:$port
CAPTURE_PATH=$demo/captures
ARCHIVE=$demo/archive.sqlite
EOF
  (cd "$demo" &&
    env HOME="$demo/home" XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" \
      XDG_RUNTIME_DIR="$demo/run" ORVEX_ARCHIVE="$demo/archive.sqlite" \
      xvfb-run -a -s "-screen 0 1024x768x24" "$top/build/bin/orvex-window-shot" --config conf.ini \
      --live "$receive_seconds" --follow "$@")
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=
}

# Following live data keeps the page of the charted parameter's kind in front.
shot --page adcs --select 70 --output "$top/docs/window.png"
shot --page eps --select 17 --output "$top/docs/chart-bat0-temp.png"
shot --page adcs --select 47 --triplet --output "$top/docs/chart-spinrate.png"
