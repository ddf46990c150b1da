#!/usr/bin/env bash
# scripts/build-web.sh --out DIR removes nothing it did not make: folders
# DIR.new and DIR.old of the user's stay as they were, its own temporaries
# (hidden folders beside DIR) are gone afterwards, and a second build
# replaces the page it wrote; --title names the page and its start screen. Runs the build twice (seconds each once the
# page has been built; without a built page it is skipped like the browser
# tests, unless VANTOR_WEB_REQUIRED=1).
set -euo pipefail
src=${VANTOR_SOURCE_DIR:?}
if [ ! -f "$src/build-web/site/index.html" ] && [ "${VANTOR_WEB_REQUIRED:-0}" != 1 ]; then
  echo "skipped: no page in $src/build-web/site (run scripts/build-web.sh)"
  exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantor-build-out.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$tmp/site.new" "$tmp/site.old"
echo "the user's" >"$tmp/site.new/notes.txt"
echo "the user's" >"$tmp/site.old/notes.txt"
for round in first second; do
  titled=()
  if [ $round = second ]; then titled=(--title 'Night & <Day>'); fi
  if ! bash "$src/scripts/build-web.sh" --out "$tmp/site" "${titled[@]}" >"$tmp/log" 2>&1; then
    cat "$tmp/log"
    fail "the $round build failed"
    break
  fi
  [ -f "$tmp/site/index.html" ] && [ -f "$tmp/site/vantor.wasm" ] || fail "$round build: no page in site/"
  [ ! -e "$tmp/site/stray" ] || fail "$round build: the earlier page's stray file is still there"
  touch "$tmp/site/stray"
  # The show's name on the page's title and start screen: the default, then --title's.
  name="Vantor Demo System"
  if [ $round = second ]; then name='Night &amp; &lt;Day&gt;'; fi
  [ "$(grep -c -F -e "<title>$name</title>" -e "<h1>$name</h1>" "$tmp/site/index.html")" = 3 ] ||
    fail "$round build: the page is not called $name: $(grep -e '<title>' -e '<h1>' "$tmp/site/index.html" | head -3)"
  for d in site.new site.old; do
    [ "$(cat "$tmp/$d/notes.txt" 2>/dev/null)" = "the user's" ] || fail "$round build: $d/notes.txt lost"
    [ "$(ls -A "$tmp/$d")" = notes.txt ] || fail "$round build: $d changed: $(ls -A "$tmp/$d")"
  done
  left=$(cd "$tmp" && ls -A | grep -v -x -e site -e site.new -e site.old -e log || true)
  [ -z "$left" ] || fail "$round build left beside the page: $left"
done
[ $failed = 0 ] && echo "passed: site.new and site.old kept, no temporaries left, the page replaced"
exit $failed
