#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test twice: once in
# a normal build and once built with AddressSanitizer and
# UndefinedBehaviorSanitizer. VANTOR_QUICK=1 skips the tests labelled "slow"
# (the full three-minute show, also played in the web page). The normal build
# also builds the web page with scripts/build-web.sh and runs the browser tests
# (label web) against it; VANTOR_WEB=0 leaves the page and its tests out. The
# sanitizer build always leaves them out, as they test the page, not the
# native build. The tests run in parallel, one a core (VANTOR_TEST_JOBS
# says otherwise); each test says how many cores it keeps busy, so those with
# wall-clock checks keep their pace (see vantor_add_test in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
web=0
if [ "${VANTOR_WEB:-1}" = 1 ]; then web=1; bash scripts/setup-web-test.sh; fi

jobs=$(nproc)
testJobs=${VANTOR_TEST_JOBS:-$jobs}
# Each stage's wall time, for the log.
stage() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
skip=(-LE web)
if [ "${VANTOR_QUICK:-0}" = 1 ]; then skip=(-LE 'slow|web'); fi
if [ "$web" = 1 ]; then
  skip=()
  if [ "${VANTOR_QUICK:-0}" = 1 ]; then skip=(-LE slow); fi
fi

stage "normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
if [ "$web" = 1 ]; then
  stage "web page"
  bash scripts/build-web.sh
  export VANTOR_WEB_REQUIRED=1
fi
stage "tests, normal build"
(cd build && ctest -j"$testJobs" --output-on-failure "${skip[@]}")

stage "sanitizer build (ASan + UBSan)"
# The show content is made once, by the normal build; the full-length show runs only there.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_MAKE_DATA=OFF
cmake --build build-asan -j"$jobs"
stage "tests, sanitizer build"
(cd build-asan && ctest -j"$testJobs" --output-on-failure -LE 'slow|web')
stage "done"
