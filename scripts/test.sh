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
# The web page and the sanitizer build are made while the normal build's
# tests run, at the lowest priority (their logs: build/*.log).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
web=0
if [ "${VANTOR_WEB:-1}" = 1 ]; then web=1; bash scripts/setup-web-test.sh; fi

jobs=$(nproc)
testJobs=${VANTOR_TEST_JOBS:-$jobs}
# Each stage's wall time, for the log.
stage() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
native=(-LE web)
browser=(-L web)
if [ "${VANTOR_QUICK:-0}" = 1 ]; then native=(-LE 'web|slow'); browser=(-L web -LE slow); fi

stage "normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

# The web page and then the sanitizer build are made beside the normal
# build's tests, at the lowest priority: they take the processor time the
# tests leave (a full show waits on the music's clock, many tests wait on
# the programs they run), and the tests' wall-clock checks keep their pace.
# Each writes its log to build/ and a status file when it ends.
sideBuilds() {
  renice -n 19 -p "$BASHPID" >/dev/null || true
  local status=0
  if [ "$web" = 1 ]; then
    bash scripts/build-web.sh >build/web-page.log 2>&1 || status=$?
    echo "$status" >build/web-page.status
  fi
  # The show content is made once, by the normal build; the full-length show runs only there.
  status=0
  { cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_MAKE_DATA=OFF &&
    cmake --build build-asan -j"$jobs"; } >build/sanitizer-build.log 2>&1 || status=$?
  echo "$status" >build/sanitizer-build.status
}
# Waits for a side build's status; on a failure shows its log and stops.
waitForSideBuild() {
  while [ ! -f "build/$1.status" ] && kill -0 "$side" 2>/dev/null; do sleep 2; done
  [ -f "build/$1.status" ] || echo 1 >"build/$1.status"
  if [ "$(cat "build/$1.status")" != 0 ]; then
    cat "build/$1.log"
    echo "test.sh: the $1 failed (its log above, and in build/$1.log)" >&2
    exit 1
  fi
  echo "test.sh: $1 done (log: build/$1.log)"
}
rm -f build/web-page.status build/sanitizer-build.status
set -m  # the side builds in a process group of their own, ended with the script
sideBuilds &
side=$!
set +m
trap 'kill -- -"$side" 2>/dev/null || true' EXIT

stage "tests, normal build (the web page and the sanitizer build made beside them)"
(cd build && ctest -j"$testJobs" --output-on-failure "${native[@]}")
if [ "$web" = 1 ]; then
  waitForSideBuild web-page
  stage "browser tests of the web page"
  (cd build && VANTOR_WEB_REQUIRED=1 ctest -j"$testJobs" --output-on-failure "${browser[@]}")
fi

waitForSideBuild sanitizer-build
stage "tests, sanitizer build (ASan + UBSan)"
(cd build-asan && ctest -j"$testJobs" --output-on-failure -LE 'slow|web')
stage "done"
