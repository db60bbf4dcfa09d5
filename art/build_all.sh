#!/usr/bin/env bash
# Regenerates every texture and model the game ships (assets/textures, assets/models).
# Needs Blender 3.4+ on the PATH; the outputs are committed, so play and CI never run this.
# QL_PREVIEWS=<folder> also renders a preview PNG of each model there.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 art/make_textures.py
for script in vehicles people cars pickups; do
  blender -b --factory-startup --python-exit-code 1 -P "art/$script.py" 2>&1 | grep -E "^MODEL|Error|Traceback" || true
  test "${PIPESTATUS[0]}" -eq 0
done
