#!/usr/bin/env python3
"""Writes the six gameplay scenes (assets/scenes/<scene>.json), the prop kit's prefabs
(assets/prefabs/kit/<name>.json) and top-down maps (docs/maps/<world>.png) of the three worlds
of scripts/worlds/:

  the town            GamePlay (City), taxi
  the stunt park      GamePlay_stunt
  off-road country    SuvivalMode, TimeAttackMode, LoopCountMode

A component type the scenes need that no source file under src/ registers stops the run with an
error, and so does a level point that stands over no collider. Time limits come from the par
times in scripts/par_times.json where measured, from the route length otherwise.

  python3 scripts/make_levels.py            (scripts/generate_assets.py runs it with the others)
  python3 scripts/make_levels.py --pars     also list every level's par and where it came from
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from worlds.common import OUT_ROOT, PREFABS, SCENES, component, has, mesh, obj, write  # noqa: E402,F401


def main():
    from worlds import country, kit, levels, pictures, stunt
    from worlds.country_levels import country_scenes
    from worlds.stunt import stunt_scene
    from worlds.town_levels import town_scenes

    kit.write_prefabs()
    town, scenes = town_scenes()
    park, stunt_data = stunt_scene()
    scenes.append(stunt_data)
    land, country_data, short_ratio = country_scenes()
    scenes += country_data
    for data in scenes:
        write(os.path.join(SCENES, data["scene"] + ".json"), data)
    maps = os.path.join(OUT_ROOT, "docs", "maps")
    pictures.draw_map(town.w, os.path.join(maps, "town.png"), (-330, -330, 330, 330), 1.2)
    pictures.draw_map(park.w, os.path.join(maps, "stunt_park.png"),
                      (stunt.X0 - 10, stunt.Z0 - 10, stunt.X1 + 10, stunt.Z1 + 10), 1.6)
    pictures.draw_map(land.w, os.path.join(maps, "country.png"), (-country.HALF, -country.HALF, country.HALF, country.HALF), 1.2)
    estimated = sum(1 for row in levels.PAR_REPORT if row[3] == "estimated")
    print("make_levels: wrote %d scenes; %d of %d par times estimated from route lengths; the Survival short road is "
          "%d%% shorter" % (len(scenes), estimated, len(levels.PAR_REPORT), round(100 * (1 - short_ratio))))
    if "--pars" in sys.argv:
        for scene, number, value, source, metres in levels.PAR_REPORT:
            print("  %-15s %2d  par %6.1f s  %-9s  route %5d m" % (scene, number, value, source, metres))


if __name__ == "__main__":
    main()
