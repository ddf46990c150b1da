#!/usr/bin/env bash
# Builds the show as a web page: a folder of static files (index.html and
# music.js, the player as vantor.js + vantor.wasm, the show's files packed
# in show.data, the music as the browser decodes it in music.opus and
# music-head.opus; the workbench make.html with its player workbench.js +
# workbench.wasm and what its download needs: page-template.html, fflate.js
# and its licence) that any static file
# server serves, e.g.
# `python3 -m http.server`.
#
#   bash scripts/build-web.sh [--data DIR] [--out DIR] [--title TEXT]
#
# --data DIR   the show's data folder (default: data/ of this checkout, made
#              by the build when missing); the page plays DIR as the player
#              plays it from DIR's parent folder
# --out DIR    where the page goes (default: build-web/site/); an existing
#              folder is replaced only when it holds an earlier page
# --title TEXT the show's name on the page's title and start screen (default:
#              "Vantor Demo System" for the default show, else the name of
#              the folder that holds DIR, or of DIR when it is not "data")
#
# Installs what it needs (Debian packages; fflate with npm), builds the native tools it uses
# (the model generator, the loading check and, for the default show, the
# content generator) in build-web/native, the libraries in emcc once per
# version under ~/.cache/vantor-web, and the player in build-web/wasm.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
data=""
out="$top/build-web/site"
title=""
usage() { echo "usage: bash scripts/build-web.sh [--data DIR] [--out DIR] [--title TEXT]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --data) [ $# -ge 2 ] || usage; data=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --title) [ $# -ge 2 ] || usage; title=$2; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
done
defaultShow=0
if [ -z "$data" ]; then data="$top/data"; defaultShow=1; fi
if [ "$defaultShow" = 0 ] && [ ! -d "$data" ]; then
  echo "build-web: $data: not a folder" >&2; exit 2
fi
data=$(cd "$data" && pwd)
if [ -z "$title" ]; then
  if [ "$defaultShow" = 1 ]; then title="Vantor Demo System"
  elif [ "$(basename "$data")" = data ]; then title=$(basename "$(dirname "$data")")
  else title=$(basename "$data"); fi
fi
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
if [ -e "$out" ] && { [ ! -d "$out" ] || { [ -n "$(ls -A "$out")" ] && [ ! -f "$out/.vantor-page" ]; }; }; then
  echo "build-web: $out exists and is not a page this script wrote; name another --out" >&2; exit 2
fi

work="$top/build-web"
mkdir -p "$work"
started=$(date +%s)

# ---- packages -------------------------------------------------------------------
bash "$top/scripts/setup.sh"
webPackages=(emscripten dpkg-dev xz-utils ffmpeg python3)
command -v npm >/dev/null || webPackages+=(npm)  # the workbench's zip writer comes from npm
missing=()
for p in "${webPackages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-web: installing ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export NODE_OPTIONS=--no-experimental-fetch

# ---- native tools ------------------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
makeData=OFF
nativeTargets=(vantor-loadcheck)  # its core library generates the model's source too
if [ "$defaultShow" = 1 ]; then makeData=ON; nativeTargets+=(demo-data); fi
echo "build-web: native tools"
cmake -S "$top" -B "$work/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVANTOR_MAKE_DATA=$makeData "${launcher[@]}" >/dev/null
cmake --build "$work/native" -j2 --target "${nativeTargets[@]}" >/dev/null
meshData="$work/native/generated/mesh_data.cpp"

# ---- the show: checked as the player loads it, then staged for the page ----------
stage="$work/stage"
rm -rf "$stage"
mkdir -p "$stage/check"
ln -s "$data" "$stage/check/data"
echo "build-web: checking the show in $data"
# The files the player read, as loadcheck lists them: the page stages exactly those.
(cd "$stage/check" && "$work/native/vantor-loadcheck" --files >"$stage/files") || {
  status=$?
  echo "build-web: the player refuses this show (see above); no page written" >&2
  exit $status
}
# The page is made in a hidden temporary folder beside --out, a name no user
# folder has, and moved into place at the end; an earlier page goes to
# another such folder until the new one is in. Nothing else beside --out is
# touched, and an interrupted or failed build leaves the earlier page whole.
next=$(mktemp -d "$(dirname "$out")/.$(basename "$out").new.XXXXXX")
retired=""
keepEarlierPage() {
  if [ -n "$retired" ] && [ -e "$retired/page" ] && [ ! -e "$out" ]; then mv "$retired/page" "$out"; fi
  rm -rf "$next" ${retired:+"$retired"}
}
trap keepEarlierPage EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
chmod "$(printf '%o' $((0777 & ~0$(umask))))" "$next"  # mktemp's folder is private; a page is served
python3 "$top/web/stage.py" --data "$data" --files "$stage/files" --stage "$stage/data" --videos "$work/videos" \
  --page "$next" --describe "$stage/music.json"

# ---- libraries and player in emcc -------------------------------------------------
prefix=$(bash "$top/scripts/web-deps.sh" | tail -1)
echo "build-web: the player in WebAssembly"
# The same tree as the native build, configured for emcc (web/libraries.cmake).
# A folder an earlier build configured from web/ alone is made afresh.
if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$top/web\$" "$work/wasm/CMakeCache.txt"; then rm -rf "$work/wasm"; fi
emcmake cmake -S "$top" -B "$work/wasm" -DCMAKE_BUILD_TYPE=Release -DWEB_DEPS="$prefix" \
  -DMESH_DATA="$meshData" >/dev/null
cmake --build "$work/wasm" -j2 >/dev/null

# ---- what the site carries from npm (web/package.json): the workbench's zip writer ----
npmDir="$work/npm"
mkdir -p "$npmDir"
if ! cmp -s "$top/web/package-lock.json" "$npmDir/package-lock.json" || [ ! -f "$npmDir/node_modules/fflate/umd/index.js" ]; then
  echo "build-web: fflate from npm (web/package-lock.json)"
  cp "$top/web/package.json" "$top/web/package-lock.json" "$npmDir/"
  # Node trusts only its own certificate list: a network that re-signs HTTPS needs the system's.
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  fi
  (cd "$npmDir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null)
fi

# ---- the page ---------------------------------------------------------------------------
python3 /usr/share/emscripten/tools/file_packager.py "$next/show.data" --preload "$stage/data@/data" \
  --js-output="$next/show-data.js" --no-heap-copy >/dev/null
cp "$work/wasm/web/vantor.js" "$work/wasm/web/vantor.wasm" "$top/web/music.js" "$top/web/make.html" "$next/"
# The workbench's own player: the page's with the check.
cp "$work/wasm/web/workbench.js" "$work/wasm/web/workbench.wasm" "$next/"
# The workbench's download: the page's template, and the zip writer with its licence.
cp "$top/web/index.html" "$next/page-template.html"
cp "$npmDir/node_modules/fflate/umd/index.js" "$next/fflate.js"
cp "$npmDir/node_modules/fflate/LICENSE" "$next/fflate-LICENSE.txt"
python3 "$top/web/page.py" --template "$top/web/index.html" --title "$title" --music "$stage/music.json" \
  --out "$next/index.html"
touch "$next/.vantor-page"
if [ -e "$out" ]; then
  retired=$(mktemp -d "$(dirname "$out")/.$(basename "$out").old.XXXXXX")
  mv "$out" "$retired/page"
fi
mv "$next" "$out"

echo "build-web: page written to $out in $(( $(date +%s) - started )) s:"
(cd "$out" && for f in index.html music.js vantor.js vantor.wasm show-data.js show.data music-head.opus music.opus late-*; do
  [ -f "$f" ] || continue
  printf '  %-16s %9d bytes (%d gzipped)\n' "$f" "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)"
done
printf '  %-16s %9d bytes\n' all "$(find . -maxdepth 1 -type f ! -name make.html ! -name 'workbench.*' ! -name page-template.html ! -name 'fflate*' ! -name .vantor-page -printf '%s\n' | awk '{ s += $1 } END { print s }')")
echo "build-web: serve it with: (cd $out && python3 -m http.server 8000), then open http://localhost:8000/"
