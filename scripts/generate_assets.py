#!/usr/bin/env python3
"""Writes every generated asset, in a fixed order (later generators read what earlier ones wrote):

  1. make_sounds.py --no-voices   effects, engines, music (the spoken lines need espeak-ng and stay)
  2. make_hud.py                  the HUD prefab and its sprites
  3. make_menu.py                 the main menu scene and its clips
  4. make_vehicles.py             the six player vehicles
  5. make_traffic.py              the traffic car prefabs
  6. make_levels.py               the prop kit, the three worlds and the six gameplay scenes, maps

  python3 scripts/generate_assets.py            regenerate into the repository
  python3 scripts/generate_assets.py --check    regenerate into a temporary copy and fail when
                                                anything differs from what is committed

Every generator writes under $QL_ASSET_ROOT (default: the repository), so --check points it at
the copy.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STEPS = [["make_sounds.py", "--no-voices"], ["make_hud.py"], ["make_menu.py"], ["make_vehicles.py"], ["make_traffic.py"], ["make_levels.py"]]
# What the generators write into besides assets/ (fixtures of the tests).
EXTRA_TREES = [os.path.join("tests", "data", "menu")]
COMPARED = ["assets"] + EXTRA_TREES + [os.path.join("docs", "maps")]


def run_all(root):
    env = dict(os.environ, QL_ASSET_ROOT=root)
    for step in STEPS:
        result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", step[0])] + step[1:], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout)
            sys.exit("generate_assets: %s failed (exit %d)" % (" ".join(step), result.returncode))


def differences(a, b, rel=""):
    out = []
    cmp = filecmp.dircmp(a, b)
    out += [os.path.join(rel, n) + " (only in the regenerated copy)" for n in cmp.left_only]
    out += [os.path.join(rel, n) + " (not regenerated)" for n in cmp.right_only if not n.startswith(".")]
    for name in cmp.common_files:
        if not filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False):
            out.append(os.path.join(rel, name) + " (differs)")
    for name in cmp.common_dirs:
        out += differences(os.path.join(a, name), os.path.join(b, name), os.path.join(rel, name))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="regenerate into a temporary copy and compare")
    args = parser.parse_args()
    if not args.check:
        run_all(ROOT)
        return
    with tempfile.TemporaryDirectory(prefix="quadline-assets-") as tmp:
        for tree in COMPARED:
            source = os.path.join(ROOT, tree)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(tmp, tree))
        run_all(tmp)
        found = []
        for tree in COMPARED:
            if os.path.isdir(os.path.join(ROOT, tree)):
                found += [os.path.join(tree, d) for d in differences(os.path.join(tmp, tree), os.path.join(ROOT, tree))]
    if found:
        print("generated assets differ from the committed ones; run scripts/generate_assets.py:\n  " + "\n  ".join(found))
        sys.exit(1)
    print("generate_assets: every generated asset matches")


if __name__ == "__main__":
    main()
