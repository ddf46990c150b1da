#!/usr/bin/env bash
# Installs what the project needs, builds the player and its default content
# (nothing else: no tests, no tools), and plays the show. Without a display it
# plays under a virtual X server, so it still runs to its end (and exits 0).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The player, and the content it plays unless the build was told to keep data/ as it is.
targets=(vantor)
if grep -q '^VANTOR_MAKE_DATA:BOOL=ON' build/CMakeCache.txt; then targets+=(demo-data); fi
cmake --build build -j"$(nproc)" --target "${targets[@]}"

if [ -n "${DISPLAY:-}" ]; then
  exec ./build/vantor
fi
echo "run: no display, playing under a virtual X server"
exec xvfb-run -a -s "-screen 0 ${VANTOR_XVFB_SCREEN:-800x600x24}" ./build/vantor
