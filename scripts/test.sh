#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test through CTest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
preset=debug
# CI builds with warnings as errors.
if [ "${CI:-}" = "true" ]; then preset=ci; fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
export SDL_AUDIODRIVER=dummy
# The autoplay cases drive every level under the sanitizers; spread the suite over the cores.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
ctest --preset "$preset" -j "$jobs"
# Every loader under libFuzzer for a bounded time (fuzz/): clang, in a build folder of its own.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
# The same engine and game built for the browser: its unit tests under Node, the page in Chromium.
bash scripts/web.sh --test
