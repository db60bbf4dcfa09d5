#!/usr/bin/env bash
# Regenerates every texture and model the game ships (assets/textures, assets/models).
# Needs Blender 3.4+ on the PATH; the outputs are committed, so play and CI never run this.
# QL_PREVIEWS=<folder> also renders a preview PNG of each model there.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 art/make_textures.py
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for script in vehicles people cars pickups kit stunt showroom; do
  if ! blender -b --factory-startup --python-exit-code 1 -P "art/$script.py" >"$log" 2>&1; then
    cat "$log" >&2
    echo "art/$script.py failed" >&2
    exit 1
  fi
  grep -E "^MODEL" "$log" || true
done
