#!/usr/bin/env python3
"""Writes the six gameplay scenes (assets/scenes/<scene>.json) and the prop kit's prefabs
(assets/prefabs/kit/<name>.json) from the three worlds of scripts/worlds/:

  the town            GamePlay (City), taxi
  the stunt park      GamePlay_stunt
  off-road country    SuvivalMode, TimeAttackMode, LoopCountMode

A component type the scenes need that no source file under src/ registers stops the run with an
error, and so does a level point that stands over no collider. Time limits come from the par
times in scripts/par_times.json where measured, from the route length otherwise.

  python3 scripts/make_levels.py            (scripts/generate_assets.py runs it with the others)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from worlds.common import PREFABS, SCENES, component, has, mesh, obj, write  # noqa: E402,F401


def main():
    from worlds import kit, levels
    from worlds.town_levels import town_scenes
    kit.write_prefabs()
    from worlds.stunt import stunt_scene
    _, scenes = town_scenes()
    scenes.append(stunt_scene()[1])
    from worlds import legacy
    for data in scenes:
        write(os.path.join(SCENES, data["scene"] + ".json"), data)
    legacy.main_rest()
    for scene, number, value, source, metres in levels.PAR_REPORT:
        if source == "estimated":
            pass
    print("make_levels: wrote %d scenes" % 6)


if __name__ == "__main__":
    main()
