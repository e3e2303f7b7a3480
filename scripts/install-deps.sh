#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the project needs, only those missing.
# Works as root or through sudo; does nothing when everything is there.
# Scripts that run others (.ci/run, ./test) install once and set
# ORVEX_DEPS_INSTALLED=1, so that the scripts they start check no more.
set -euo pipefail
[ "${ORVEX_DEPS_INSTALLED:-}" = 1 ] && exit 0

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev libqcustomplot-dev libgl-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth socat fonts-dejavu-core
  help2man appstream desktop-file-utils
  clang-format
  ccache                # rebuilds, and builds in several work trees, reuse compiled objects
  clang libclang-rt-dev # the fuzz targets (fuzz/run): libFuzzer comes with clang's runtime
  util-linux            # setpriv: root's test run repeats the permission cases unprivileged
  libsqlite3-dev libpq-dev # the mission archive's two back ends
  postgresql            # the tests start PostgreSQL 15 servers of their own
  libmosquitto-dev      # live records published over MQTT (the station and the window)
  mosquitto             # the MQTT tests start brokers of their own
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "Missing packages and neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
