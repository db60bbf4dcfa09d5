#!/usr/bin/env bash
# Builds the libraries of the browser build (SDL2, SDL2_mixer, Bullet, SQLite, meshoptimizer, stb,
# GoogleTest)
# with Emscripten from Debian's source packages, and stages the header-only libraries, into one
# prefix outside the clone. The prefix is keyed by a stamp of this script and the compiler
# version, so later runs (and later CI runs on the same machine) reuse it.
# Prints the prefix on its last line. Expects the packages of scripts/packages.txt and the
# deb-src entries (scripts/web.sh sees to both).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs
jobs=6

cache="${XDG_CACHE_HOME:-$HOME/.cache}/quadline-web"
stamp="$( { cat "$here/web-deps.sh"; emcc --version | head -n1; } | sha1sum | cut -c1-12)"
prefix="$cache/deps-$stamp"
if [ -f "$prefix/.complete" ]; then
  echo "web-deps: using the cached libraries in $prefix" >&2
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work="$(mktemp -d "$cache/build-$stamp.XXXXXX")"
stage="$work/prefix"
trap 'rm -rf "$work"' EXIT
mkdir -p "$stage/include" "$stage/lib"
log="$work/log"
echo "web-deps: building the browser libraries in $work" >&2

run() {  # run a step quietly; on failure show the end of its log
  if ! "$@" >>"$log" 2>&1; then
    echo "web-deps: failed: $*" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

cd "$work"
# apt-get source needs no root; as root it cannot drop to the _apt user in a private folder.
run apt-get source -q --download-only libsdl2 libsdl2-mixer bullet sqlite3 meshoptimizer
for dsc in *.dsc; do run dpkg-source -x "$dsc"; done
sdl_src="$(ls -d libsdl2-2.*/ | head -n1)"
mixer_src="$(ls -d libsdl2-mixer-*/ | head -n1)"
bullet_src="$(ls -d bullet-*/ | head -n1)"
sqlite_src="$(ls -d sqlite3-*/ | head -n1)"
meshopt_src="$(ls -d meshoptimizer-*/ | head -n1)"

common_cmake=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage"
  -DCMAKE_FIND_ROOT_PATH="$stage" -DBUILD_SHARED_LIBS=OFF)

build_sdl() {
  local log="$work/log.sdl"
  run emcmake cmake -S "$sdl_src" -B sdl-build "${common_cmake[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
  run cmake --build sdl-build -j"$jobs"
  run cmake --install sdl-build
}

build_bullet() {
  local log="$work/log.bullet"
  run emcmake cmake -S "$bullet_src" -B bullet-build "${common_cmake[@]}" \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
    -DBUILD_CLSOCKET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF
  run cmake --build bullet-build -j2 --target BulletDynamics BulletCollision LinearMath
  mkdir -p "$stage/include/bullet"
  (cd "$bullet_src/src" && find . -name '*.h' -exec cp --parents {} "$stage/include/bullet/" \;)
  for l in BulletDynamics BulletCollision LinearMath; do
    cp "$(find bullet-build -name "lib$l.a" | head -n1)" "$stage/lib/"
  done
}

build_sqlite() {
  local log="$work/log.sqlite"
  # The Debian source has no amalgamation; the host tools generate it.
  mkdir -p sqlite-host
  (cd sqlite-host && run "../$sqlite_src/configure" --disable-tcl && run make sqlite3.c)
  run emcc -O2 -c sqlite-host/sqlite3.c -o sqlite-host/sqlite3.o \
    -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0
  run emar rcs "$stage/lib/libsqlite3.a" sqlite-host/sqlite3.o
  cp sqlite-host/sqlite3.h sqlite-host/sqlite3ext.h "$stage/include/" 2>/dev/null ||
    cp sqlite-host/sqlite3.h "$stage/include/"
}

# SDL2_mixer needs the SDL2 just built.
build_mixer() {
  local log="$work/log.mixer"
  run emcmake cmake -S "$mixer_src" -B mixer-build "${common_cmake[@]}" \
    -DSDL2_DIR="$stage/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=STB \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_INSTALL=ON
  run cmake --build mixer-build -j"$jobs"
  run cmake --install mixer-build
}

# meshoptimizer: its handful of sources, as one static library.
build_meshopt() {
  local log="$work/log.meshopt"
  mkdir -p meshopt-build
  for f in "$meshopt_src"/src/*.cpp; do
    run em++ -O2 -c "$f" -o "meshopt-build/$(basename "$f" .cpp).o"
  done
  run emar rcs "$stage/lib/libmeshoptimizer.a" meshopt-build/*.o
  cp "$meshopt_src/src/meshoptimizer.h" "$stage/include/"
}

# stb: the implementations of the single-file headers the engine uses.
build_stb() {
  local log="$work/log.stb"
  mkdir -p "$stage/include/stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h /usr/include/stb/stb_truetype.h \
    /usr/include/stb/stb_rect_pack.h "$stage/include/stb/"
  cat >stb_impl.c <<'EOF'
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>
EOF
  run emcc -O2 -c stb_impl.c -I"$stage/include/stb" -o stb_impl.o
  run emar rcs "$stage/lib/libstb.a" stb_impl.o
}

# GoogleTest from Debian's sources, for the engine's tests as WebAssembly.
build_gtest() {
  local log="$work/log.gtest"
  run emcmake cmake -S /usr/src/googletest -B gtest-build "${common_cmake[@]}" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON \
    -DCMAKE_CXX_FLAGS=-fexceptions
  run cmake --build gtest-build -j1
  run cmake --install gtest-build
}

# SDL2's configure takes the longest; everything that does not need SDL2 builds meanwhile, on
# few enough jobs that the whole stays within six.
pids=()
for step in build_bullet build_sqlite build_meshopt build_stb build_gtest; do
  "$step" &
  pids+=($!)
done
(build_sdl && build_mixer) &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

# Header-only libraries: copies, so that /usr/include never reaches an emcc include path.
cp -r /usr/include/nlohmann /usr/include/glm /usr/include/CLI /usr/include/fmt /usr/include/tiny_gltf.h "$stage/include/"

# Functions SDL2's JavaScript calls that a self-built SDL2 does not pull in by itself.
echo '["$autoResumeAudioContext", "$dynCall"]' >"$stage/lib/sdl2_js_funcs.json"

touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
# Libraries of earlier versions of this script are never used again.
for old in "$cache"/deps-*; do
  if [ "$old" != "$prefix" ] && [ -d "$old" ]; then rm -rf "$old"; fi
done
echo "web-deps: libraries ready in $prefix" >&2
echo "$prefix"
