#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the real main window with the sample pass loaded, taken in a
# virtual X display: docs/window.png, and the chart of "Bat0 Temp" as bars and
# of the spin rate triplet. Builds first if needed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/bin/orvex-window-shot ]; then
  scripts/install-deps.sh
  scripts/build.sh
fi
shot() {
  xvfb-run -a -s "-screen 0 1024x768x24" build/bin/orvex-window-shot --kiss examples/sample-pass.kss "$@"
}
shot --page adcs --output docs/window.png
shot --page eps --select 17 --output docs/chart-bat0-temp.png
shot --page adcs --select 47 --triplet --output docs/chart-spinrate.png
