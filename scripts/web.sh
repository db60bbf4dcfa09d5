#!/usr/bin/env bash
# The game in a browser: installs what is missing (Debian packages, Debian source packages, the
# npm packages of web/), builds the libraries once into a cache outside the clone, builds the
# game as WebAssembly into build/web/site (static files) and serves that folder on 127.0.0.1.
#
#   bash scripts/web.sh                 build and serve (Ctrl+C stops the server)
#   bash scripts/web.sh --build-only    build only
#   bash scripts/web.sh --port N        serve on port N (default 8080)
#   bash scripts/web.sh --test          build, then run the WebAssembly unit tests and the browser test
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$(pwd)"

mode=serve
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) mode=build ;;
    --test) mode=test ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1'" >&2; sed -n '6,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
  shift
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# Debian packages (the web ones are in scripts/packages.txt too).
bash scripts/install-deps.sh >&2

# The libraries are built from Debian's source packages, which need deb-src entries.
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
  echo "web.sh: adding deb-src entries for bookworm" >&2
  $sudo tee /etc/apt/sources.list.d/quadline-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -q >&2
fi

export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs
deps="$(bash scripts/web-deps.sh | tail -n1)"

build=build/web
if [ ! -f "$build/build.ninja" ] || ! grep -q "QL_WEB_DEPS:PATH=$deps\$" "$build/CMakeCache.txt" 2>/dev/null; then
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_WEB_DEPS="$deps" \
    -DQL_BUILD_TESTS=OFF -DQL_BUILD_BENCH=OFF -DQL_WERROR="$([ "${CI:-}" = true ] && echo ON || echo OFF)" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" >/dev/null
fi
targets=(quadline_web)
if [ "$mode" = test ]; then targets+=(quadline_web_tests); fi
cmake --build "$build" -j5 --target "${targets[@]}"
site="$root/$build/site"
echo "web.sh: the game is in $site"

case "$mode" in
  build) exit 0 ;;
  test)
    # puppeteer-core drives the system's Chromium; it never downloads a browser of its own.
    if ! command -v npm >/dev/null; then $sudo apt-get install -y -q --no-install-recommends npm >&2; fi
    if [ ! -d web/node_modules/puppeteer-core ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
      (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    fi
    echo "web.sh: the engine's tests as WebAssembly under Node"
    # Emscripten's layer over Node's file system makes no FIFOs, which two cases of these suites
    # feed the game; they run in the desktop suite.
    no_fifos="SettingsTest.AnOverrideThatIsNoRegularFileIsRefusedAtOnce:HostileSceneFiles.AreRefusedWithFileAndPlaceAndAShortMessage"
    # The page has no store threads (each commit runs in the caller), so there is no checkpoint or
    # prime off the main thread for this case to wait for.
    no_threads="PrefsTest.AFlushIsFollowedByACheckpointAndAPrimeOffTheMainThread"
    node --no-experimental-fetch "$build/quadline_web_tests.js" --gtest_brief=1 "--gtest_filter=-$no_fifos:$no_threads"
    echo "web.sh: the page in headless Chromium"
    node web/browser_test.mjs "$site" --figures "$build/browser-figures.json"
    ;;
  serve)
    echo "web.sh: Quadline in a browser at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
    ;;
esac
