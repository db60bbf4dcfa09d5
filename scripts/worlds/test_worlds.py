"""Checks of the world generator and of the level data it wrote (run by CTest)."""
import json
import math
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from worlds import common, kit, levels  # noqa: E402
from worlds.geometry import World  # noqa: E402

SCENES = os.path.join(common.ROOT, "assets", "scenes")


def load(name):
    with open(os.path.join(SCENES, name + ".json"), encoding="utf-8") as f:
        return json.load(f)


def level_objects(scene):
    return [o for o in scene["objects"] if o["name"] == "Levels"][0]["children"]


def hud_fields(scene):
    hud = [o for o in scene["objects"] if o.get("name") == "HUD"][0]
    return hud["overrides"][0]["fields"]["GPUIController"]


def seconds(point):
    return [c for c in point["components"] if c["type"] == "PointModel"][0]["fields"]["numSec"]


class GeneratorRefusesWhatItCannotWrite(unittest.TestCase):
    def test_an_unregistered_component_type_stops_the_run(self):
        with self.assertRaises(common.GeneratorError) as e:
            common.component("NoSuchComponentAnywhere", speed=1)
        self.assertIn("NoSuchComponentAnywhere", str(e.exception.code))

    def test_a_point_over_nothing_stops_the_run_and_one_over_ground_passes(self):
        w = World("test")
        w.box("Ground", [0, -0.5, 0], [20, 1, 20], [1, 1, 1, 1])
        ok = [{"name": "Level_1", "children": [{"name": "SpawnPoint", "transform": {"position": [3, 0.6, -4]}}]}]
        levels.check_level_points(w, "test", ok)
        off = [{"name": "Level_1", "children": [{"name": "Group", "children": [
            {"name": "Coin_1", "transform": {"position": [30, 0, 0]}}]}]}]
        with self.assertRaises(common.GeneratorError) as e:
            levels.check_level_points(w, "test", off)
        self.assertIn("Coin_1", str(e.exception.code))

    def test_the_run_exits_non_zero_on_a_missing_type(self):
        code = ("import sys; sys.path.insert(0, %r); from worlds import common; common.component('Nope')"
                % os.path.join(common.ROOT, "scripts"))
        result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Nope", result.stderr)


class PropsStayOffTheRoutes(unittest.TestCase):
    @staticmethod
    def world_with(kind, position, yaw):
        w = World("test")
        w.box("Ground", [0, -0.5, 0], [100, 1, 100], [1, 1, 1, 1])
        w.road_line([[0, 0, -40], [0, 0, 40]], 8)
        kit.place(w, kind, "Prop", position, yaw)
        return w

    def test_a_prop_on_a_road_stops_the_run_and_one_beside_it_passes(self):
        # the road runs along z at x = 0, 8 m wide; a fence is 10 m long along its own x
        cases = [("bin on the road", "bin", [1, 0, 20], 0, True),
                 ("bin beside the road", "bin", [6, 0, 20], 0, False),
                 ("fence along the road's edge", "fence", [5, 0, 20], 90, False),
                 ("fence reaching onto the road", "fence", [5, 0, 20], 0, True),
                 ("fence turned partly onto it", "fence", [5, 0, 20], 70, True)]
        for what, kind, position, yaw, blocks in cases:
            with self.subTest(what):
                w = self.world_with(kind, position, yaw)
                if blocks:
                    with self.assertRaises(common.GeneratorError) as e:
                        w.check_props_clear("test", [])
                    self.assertIn("Prop", str(e.exception.code))
                else:
                    w.check_props_clear("test", [])

    def test_a_prop_by_a_level_point_stops_the_run(self):
        coin = [("Level_1 Coin_1", [20, 0, 20])]
        self.world_with("bin", [35, 0, 20], 0).check_props_clear("test", coin)
        with self.assertRaises(common.GeneratorError) as e:
            self.world_with("bin", [21.5, 0, 20], 0).check_props_clear("test", coin)
        self.assertIn("Coin_1", str(e.exception.code))


class TimeLimitsAndPayouts(unittest.TestCase):
    def test_limits_run_from_one_point_six_to_one_point_two_five_times_par(self):
        for count in (5, 10):
            self.assertAlmostEqual(levels.limit_factor(1, count), 1.6)
            self.assertAlmostEqual(levels.limit_factor(count, count), 1.25)
            factors = [levels.limit_factor(n, count) for n in range(1, count + 1)]
            self.assertEqual(factors, sorted(factors, reverse=True))

    def test_checkpoints_pay_for_every_finish_within_the_limit(self):
        # a checkpoint pays 150 x (1 + laps / 10) x (seconds left - reference): the clock of each
        # level must leave more than the reference time for as long as the limit lasts
        for scene, reference in (("TimeAttackMode", [80, 120, 150, 180, 210]), ("LoopCountMode", [120, 150, 180, 240, 300])):
            for n, lv in enumerate(level_objects(load(scene)), start=1):
                group = lv["children"][1]
                limit = seconds(group["children"][0]) - reference[n - 1]
                self.assertGreater(limit, 30, "%s %d" % (scene, n))

    def test_every_taxi_fare_and_time_score_pays(self):
        taxi = load("taxi")
        reference = hud_fields(taxi)["numOfSecs"]
        for n, lv in enumerate(level_objects(taxi), start=1):
            clock = seconds(lv["children"][1]["children"][0])
            fares = n + 2
            # a fare pays 60 + 7.5 x (reference - seconds left); seconds left never pass the clock
            # plus the 30 s each earlier delivery added
            self.assertLess(clock + 30 * fares, reference, "taxi %d" % n)

    def test_every_level_has_a_clock(self):
        for scene in ("GamePlay", "GamePlay_stunt", "taxi", "SuvivalMode", "TimeAttackMode", "LoopCountMode"):
            for lv in level_objects(load(scene)):
                self.assertGreater(seconds(lv["children"][1]["children"][0]), 30, "%s %s" % (scene, lv["name"]))


def along(path, p):
    """Where on a track a point stands: the distance along it of the nearest point."""
    best, at = None, 0.0
    for k, (a, b) in enumerate(zip(path.pts, path.pts[1:])):
        dx, dz = b[0] - a[0], b[1] - a[1]
        n = dx * dx + dz * dz
        t = 0.0 if n == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[2] - a[1]) * dz) / n))
        d = (a[0] + dx * t - p[0]) ** 2 + (a[1] + dz * t - p[2]) ** 2
        if best is None or d < best:
            best, at = d, path.cum[k] + t * math.sqrt(n)
    return at


def world_position(o, names):
    """The world position of the child reached by the names, under a level (its groups sit at 0)."""
    x = [0.0, 0.0, 0.0]
    for name in names:
        o = [c for c in o["children"] if c["name"] == name][0]
        x = [a + b for a, b in zip(x, o.get("transform", {}).get("position", [0, 0, 0]))]
    return x


class CountryStarts(unittest.TestCase):
    def test_every_level_starts_along_the_track_facing_the_nearest_first_gate(self):
        from worlds.country import Country
        from worlds.country_levels import Path
        country = Country()
        circuit, road = Path(country, country.circuit, closed=True), Path(country, country.long_road)
        firsts = {"TimeAttackMode": (circuit, lambda lv: [["Checkpoints", "Course", c["name"]] for c in
                                                          lv["children"][1]["children"][0]["children"]]),
                  "LoopCountMode": (circuit, lambda lv: [["Lap_1", "Checkpoint"]]),
                  "SuvivalMode": (road, lambda lv: [["Checkpoints_1", "Checkpoint"]])}
        for scene, (path, targets) in firsts.items():
            for lv in level_objects(load(scene)):
                where = "%s %s" % (scene, lv["name"])
                spawn = lv["children"][0]
                yaw = math.radians(spawn["transform"]["rotation"][1])
                s0 = along(path, spawn["transform"]["position"])
                _, d = path.at(s0)
                facing = math.sin(yaw) * d[0] + math.cos(yaw) * d[1]
                self.assertGreater(abs(facing), 0.95, "%s: the bike starts across the track" % where)
                way = 1 if facing > 0 else -1
                ahead, behind = [], []
                for names in targets(lv):
                    gap = (along(path, world_position(lv, names)) - s0) * way
                    if path.closed:
                        gap %= path.length
                        ahead.append(gap)
                        behind.append(path.length - gap)
                    else:
                        (ahead if gap >= 0 else behind).append(abs(gap))
                self.assertTrue(ahead, "%s: no gate ahead of the bike" % where)
                self.assertLess(min(ahead), min(behind + [math.inf]), "%s: the nearest gate is behind the bike" % where)


if __name__ == "__main__":
    unittest.main()
