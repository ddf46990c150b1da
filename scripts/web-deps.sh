#!/usr/bin/env bash
# Builds the libraries the web player links (FFmpeg, libpng, zlib) with emcc
# from Debian's own source packages, once per source version and set of
# options, into a cache outside the source tree. Prints the install prefix on
# its last line. Sourced settings: WEB_CACHE (default ~/.cache/vantor-web).
#
# The machine's apt sources carry no deb-src lines, so a private sources list
# is derived from them (the same archives and suites, minus the security
# suite, which publishes no sources) with its own lists and cache folders; the
# system's apt state is never touched.
set -euo pipefail

cache=${WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantor-web}
aptdir=$cache/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/parts" "$cache/src"
# One build at a time per cache: a second one waits, then finds the libraries made.
exec 9>"$cache/.lock"
flock 9

# emcc's node helpers need acorn from Debian's node modules; node 20's own
# fetch breaks configure probes that run test programs under node.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
export NODE_OPTIONS=--no-experimental-fetch
export EMCC_SKIP_SANITY_CHECK=1  # once per call is many times per configure

jobs=${WEB_JOBS:-2}

aptOptions=(-o "Dir::Etc::SourceList=$aptdir/sources.list" -o "Dir::Etc::SourceParts=$aptdir/parts"
            -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache"
            -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")

# deb-src lines for every Debian archive the machine uses, security suite left out.
writeSourcesList() {
  {
    # one-line format
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      awk '$1 == "deb" { print }' | sed 's/^deb /deb-src /'
    # deb822 format: one stanza per blank-line-separated block
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
        {
          types = ""; uris = ""; suites = ""; comps = ""; key = ""
          for (i = 1; i <= NF; i++) {
            line = $i; sub(/#.*/, "", line)
            n = index(line, ":"); if (n == 0) continue
            name = substr(line, 1, n - 1); value = substr(line, n + 1)
            gsub(/^[ \t]+|[ \t]+$/, "", value)
            if (name == "Types") types = value
            else if (name == "URIs") uris = value
            else if (name == "Suites") suites = value
            else if (name == "Components") comps = value
            else if (name == "Signed-By") key = value
            else if (name == "Enabled" && value == "no") types = ""
          }
          if (types !~ /(^| )deb( |$)/) next
          split(uris, u, " "); split(suites, s, " ")
          for (i in u) for (j in s)
            printf "deb-src %s%s %s %s\n", (key != "" && key ~ /^\//) ? "[signed-by=" key "] " : "", u[i], s[j], comps
        }' "$f"
    done
  } | awk '$0 !~ /-security/ && $0 ~ /debian/' | sort -u |
    # One line per archive and suite: apt refuses the same one twice with
    # different keys (a one-line entry beside its deb822 stanza), and the
    # one naming its key is kept.
    awk '{ n = $2 ~ /^\[/ ? 3 : 2; key = $n " " $(n + 1) }
         !(key in line) || n == 3 { line[key] = $0 }
         END { for (k in line) print line[k] }' | sort
}

sourceVersion() {  # newest source version of package $1 in the private lists
  apt-cache "${aptOptions[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -1
}

ensureSourceLists() {
  writeSourcesList > "$aptdir/sources.list.new"
  if ! [ -s "$aptdir/sources.list.new" ]; then
    echo "build-web: no Debian archive found in the apt sources" >&2; exit 1
  fi
  if ! cmp -s "$aptdir/sources.list.new" "$aptdir/sources.list" || [ -z "$(sourceVersion zlib)" ]; then
    mv "$aptdir/sources.list.new" "$aptdir/sources.list"
    echo "build-web: reading Debian's source index ($(wc -l < "$aptdir/sources.list") lines)"
    apt-get "${aptOptions[@]}" update -q >/dev/null
  else
    rm -f "$aptdir/sources.list.new"
  fi
}

# Unpacks source package $1 at version $2 into $cache/src/$1-$2 (once).
unpackSource() {
  local dir=$cache/src/$1-${2//:/_}  # no colon: make takes it for a rule
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$cache/src/dl-$1"
    mkdir -p "$cache/src/dl-$1"
    (cd "$cache/src/dl-$1" && apt-get "${aptOptions[@]}" source -q --download-only "$1=$2" >/dev/null)
    dpkg-source -q --no-check -x "$cache/src/dl-$1"/*.dsc "$dir" >/dev/null
    rm -rf "$cache/src/dl-$1"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

ffmpegFeatures=(
  --enable-demuxer=mp3,ogg,wav,flac,matroska,avi,mov
  --enable-decoder=mp3float,mp3,vorbis,flac,pcm_s16le,pcm_s24le,pcm_f32le,h264,mpeg4
  --enable-parser=mpegaudio,vorbis,flac,h264,mpeg4video
  --enable-protocol=file
)

# awk reads all of emcc's lines: `head -1` would close the pipe early, and
# emcc's SIGPIPE would end this script silently under pipefail.
emccVersion=$(emcc --version 2>/dev/null | awk 'NR == 1 { print $NF == "()" ? $(NF-1) : $NF }')
optionsTag=$(printf '%s\n' "$emccVersion" "${ffmpegFeatures[@]}" | md5sum | cut -c1-8)

ensureSourceLists
zlibVersion=$(sourceVersion zlib)
pngVersion=$(sourceVersion libpng1.6)
ffmpegVersion=$(sourceVersion ffmpeg)
prefix=$cache/prefix-zlib${zlibVersion}-png${pngVersion}-ffmpeg${ffmpegVersion}-$optionsTag
prefix=${prefix//:/_}

# FFmpeg's configure runs several hundred compiler probes, and emcc's own
# start-up costs several times the compile of a probe; so the probes and the
# build call emcc's clang with the flags emcc gives it (the same objects), and
# probes that link call wasm-ld on emcc's libraries, where only the symbols
# the page's JavaScript provides may stay undefined.
makeWasmTools() {
  local bin=$prefix.build/bin sysroot libs
  sysroot=$(em-config CACHE)/sysroot
  libs=$sysroot/lib/wasm32-emscripten
  mkdir -p "$bin"
  local line flags clang
  printf 'int probe;\n' > "$bin/probe.c"
  line=$(emcc -v -c "$bin/probe.c" -o "$bin/probe.o" 2>&1)
  line=$(echo "$line" | awk '/-target wasm32/ { print; exit }' | tr -d '"' | sed 's/^ *//')
  clang=$(echo "$line" | awk '{ print $1 }')
  flags=$(echo "$line" | tr ' ' '\n' | sed 1d | grep -v -e '^-c$' -e '^-o$' -e '^-v$' -e 'probe\.[co]$' | tr '\n' ' ')
  # Compiles with emcc's clang; anything that links goes to emcc itself.
  printf '#!/bin/sh\ncase " $* " in\n  *" -c "*|*" -E "*|*" -S "*) exec %s %s "$@" ;;\nesac\nexec emcc "$@"\n' \
    "$clang" "$flags" > "$bin/wasm-cc"
  { llvm-nm-14 --undefined-only --format=just-symbols "$libs"/lib{c,stubs,compiler_rt,dlmalloc,noexit,sockets}.a | sort -u > "$bin/undefined"
    llvm-nm-14 --defined-only --format=just-symbols "$libs"/lib{c,stubs,compiler_rt,dlmalloc,noexit,sockets,html5}.a | sort -u > "$bin/defined"; } 2>/dev/null
  comm -23 "$bin/undefined" "$bin/defined" > "$bin/js-symbols"
  cat > "$bin/wasm-link" <<LINK
#!/bin/sh
# A probe's link: its objects against emcc's C libraries.
args=""
for a in "\$@"; do
  case "\$a" in
    -Wl,*) args="\$args \$(echo "\${a#-Wl,}" | tr ',' ' ')" ;;
    -O*|-g*|-f*|-m*|-W*|-std=*|-pthread|-lm) ;;
    *) args="\$args \$a" ;;
  esac
done
exec wasm-ld-14 \$args -L$libs -lc -lstubs -lnoexit -ldlmalloc -lcompiler_rt -lsockets \
  --allow-undefined-file=$bin/js-symbols --no-entry --export-if-defined=main
LINK
  chmod +x "$bin/wasm-cc" "$bin/wasm-link"
}

if [ -f "$prefix/.complete" ]; then
  echo "build-web: libraries cached in $prefix"
  echo "$prefix"; exit 0
fi
mkdir -p "$prefix.build" "$prefix/lib/pkgconfig" "$prefix/include"
makeWasmTools

wasmEnv=(CC="$prefix.build/bin/wasm-cc" AR=llvm-ar-14 RANLIB=llvm-ranlib-14 NM=llvm-nm-14)
if [ ! -f "$prefix/.zlib" ]; then
echo "build-web: building zlib $zlibVersion with emcc"
src=$(unpackSource zlib "$zlibVersion")
rm -rf "$prefix.build/zlib"
cp -a "$src" "$prefix.build/zlib"
(cd "$prefix.build/zlib" && env "${wasmEnv[@]}" CHOST=wasm32 ./configure --static --prefix="$prefix" >/dev/null &&
  make -j"$jobs" libz.a >/dev/null &&
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" &&
  cp libz.a "$prefix/lib/" && cp zlib.h zconf.h "$prefix/include/" && cp zlib.pc "$prefix/lib/pkgconfig/")
touch "$prefix/.zlib"
fi

if [ ! -f "$prefix/.libpng" ]; then
echo "build-web: building libpng $pngVersion with emcc"
src=$(unpackSource libpng1.6 "$pngVersion")
rm -rf "$prefix.build/libpng"
cp -a "$src" "$prefix.build/libpng"
# libpng's own configure spends minutes on link probes; its sources and the
# prebuilt configuration header it ships are all a static library needs.
(cd "$prefix.build/libpng" && cp scripts/pnglibconf.h.prebuilt pnglibconf.h &&
  for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio \
           pngwrite pngwtran pngwutil; do
    "$prefix.build/bin/wasm-cc" -O2 -DPNG_NO_CONFIG_H -I. -I"$prefix/include" -c $f.c -o $f.o || exit 1
  done &&
  llvm-ar-14 rcs "$prefix/lib/libpng16.a" png*.o &&
  mkdir -p "$prefix/include/libpng16" && cp png.h pngconf.h pnglibconf.h "$prefix/include/libpng16/" &&
  cp png.h pngconf.h pnglibconf.h "$prefix/include/" && ln -sf libpng16.a "$prefix/lib/libpng.a")
touch "$prefix/.libpng"
fi

echo "build-web: building FFmpeg $ffmpegVersion with emcc (a few minutes, once)"
src=$(unpackSource ffmpeg "$ffmpegVersion")
mkdir -p "$prefix.build/ffmpeg"
(cd "$prefix.build/ffmpeg" && "$src/configure" --prefix="$prefix" \
   --cc="$prefix.build/bin/wasm-cc" --ld="$prefix.build/bin/wasm-link" --ar=llvm-ar-14 --ranlib=llvm-ranlib-14 \
   --nm=llvm-nm-14 \
   --target-os=none --arch=x86_32 --enable-cross-compile --disable-asm --disable-inline-asm \
   --disable-programs --disable-doc --disable-debug --disable-runtime-cpudetect --disable-pthreads \
   --disable-w32threads --disable-os2threads --disable-network --disable-autodetect \
   --disable-everything --disable-avdevice --disable-avfilter --disable-postproc \
   --enable-avformat --enable-avcodec --enable-swscale --enable-swresample --enable-zlib \
   "${ffmpegFeatures[@]}" \
   --extra-cflags="-O2 -I$prefix/include" --extra-ldflags="-L$prefix/lib" >configure.log 2>&1 ||
   { tail -30 configure.log >&2; exit 1; }
 make -j"$jobs" >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
 make install >/dev/null)

rm -rf "$prefix.build"
touch "$prefix/.complete"
echo "$prefix"
