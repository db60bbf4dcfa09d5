"""Survival, Time Attack and Loop Count: routes through the off-road country."""
import math

from .common import GeneratorError, component, mesh, obj, prefab_at, r, write, PREFABS
from .country import Country, SHORT_FROM, length
from .levels import (CHECKPOINT_COLOUR, check_props_clear, fall_catcher, finish_line, group, level, level_model, limit_factor, marker,
                     par, pick_up_point, scene, second_vehicle_marker, spawn)

LEVELS = 5
# The HUD's reference times (its time table): a checkpoint pays while more seconds are left
# than these, so the clock of a level is its reference time plus its time limit.
TIME_ATTACK_REFERENCE = [80, 120, 150, 180, 210]
LOOP_REFERENCE = [120, 150, 180, 240, 300]
GATE_WIDTH = 11.0
SPAWN_MARGIN = 10.0  # metres by which the gate a bike faces at the start is nearer than any behind it


class Path:
    """Distances along a track's points."""

    def __init__(self, country, points, closed=False):
        self.c, self.points, self.closed = country, points, closed
        pts = points + ([points[0]] if closed else [])
        self.cum = [0.0]
        for a, b in zip(pts, pts[1:]):
            self.cum.append(self.cum[-1] + math.dist(a, b))
        self.length = self.cum[-1]
        self.pts = pts

    def at(self, s):
        if self.closed:
            s %= self.length
        s = max(0.0, min(self.length, s))
        for k in range(len(self.cum) - 1):
            if self.cum[k + 1] >= s:
                a, b = self.pts[k], self.pts[k + 1]
                t = (s - self.cum[k]) / max(1e-9, self.cum[k + 1] - self.cum[k])
                x, z = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
                d = ((b[0] - a[0]), (b[1] - a[1]))
                n = math.hypot(*d)
                return self.c.y3((x, z)), (d[0] / n, d[1] / n)
        return self.c.y3(self.pts[-1]), (0, 1)

    def yaw(self, s, backwards=False):
        _, d = self.at(s)
        y = math.degrees(math.atan2(d[0], d[1]))
        return y + 180 if backwards else y

    def turn(self, s, span=25.0):
        """How sharply the track turns around s (degrees over +-span metres)."""
        _, a = self.at(s - span)
        _, b = self.at(s + span)
        return abs(math.degrees(math.atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1])))


# The gate model (art/pickups.py): its posts' spacing, and how far under its origin they reach.
GATE_MODEL = "models/checkpoint_gate.glb"
GATE_SPAN = 12.4
GATE_FOOT = 1.5


def checkpoint_zone(seconds, width=GATE_WIDTH):
    """A trigger zone right across the track: it cannot be ridden round. Its colour is a line
    across the track under the gate's banner (over the drawn track); the parking bay's markings
    stay off."""
    return {"prefab": "parking_zone", "name": "Zone", "components": [component("PointModel", numSec=seconds)],
            "overrides": [{"fields": {"Material": {"color": CHECKPOINT_COLOUR},
                                      "BoxCollider": {"size": [width, 3, 5]},
                                      "MeshRenderer": {"mesh": "box", "size": [width - 1, 0.04, 0.6], "center": [0, 0.1, 0]}}},
                          {"path": "Markings", "active": False}]}


def gate_look(country, where, position, yaw):
    """The gate standing over a checkpoint at `position` (on the track's centre line) across the
    track: its posts stand on the verges, in the ground however it lies there."""
    a = math.radians(yaw)
    across = (math.cos(a), -math.sin(a))  # the gate's +x in the world
    for side in (-1, 1):
        x, z = position[0] + across[0] * side * GATE_SPAN / 2, position[2] + across[1] * side * GATE_SPAN / 2
        drop = position[1] - country.ground(x, z)
        if drop > GATE_FOOT - 0.2:
            raise GeneratorError("%s: the ground under the gate's post at (%.1f, %.1f) lies %.1f m below the track; "
                                 "the post reaches only %.1f m down" % (where, x, z, drop, GATE_FOOT))
    return obj("Gate", components=[component("ModelRenderer", model=GATE_MODEL)])


def gate(country, where, position, yaw, seconds):
    return obj("Checkpoint", position=position, rotation=(0, yaw, 0), components=[component("PointModel", numSec=seconds)],
               children=[checkpoint_zone(seconds), gate_look(country, where, position, yaw)])


def extra_time_prefab():
    """A clock to ride through: 120 s more on the countdown, then it is gone."""
    import os
    from .common import ROOT
    spin = [component("Animation", clips=[{"name": "spin", "length": 2, "wrapMode": "loop", "motion": "spin",
                                           "axis": [0, 1, 0], "amount": 180}], clip="spin", playAutomatically=True)]
    if os.path.exists(os.path.join(ROOT, "assets", "models", "extra_time.glb")):
        look = obj("Stopwatch", position=[0, 1.0, 0], components=[component("ModelRenderer", model="models/extra_time.glb")] + spin)
        return obj("ExtraTime", tag="ExtraTimer", components=[
            component("BoxCollider", isTrigger=True, size=[3, 2.5, 3], center=[0, 1.25, 0])], children=[look])
    return obj("ExtraTime", tag="ExtraTimer", components=[
        component("BoxCollider", isTrigger=True, size=[3, 2.5, 3], center=[0, 1.25, 0])], children=[
        obj("Clock", position=[0, 1.4, 0], rotation=(90, 0, 0), components=mesh("cylinder", [1.2, 0.2, 1.2], [0.3, 0.9, 1.0, 1])
            + [component("Animation", clips=[{"name": "spin", "length": 2, "wrapMode": "loop", "motion": "spin",
                                               "axis": [0, 0, 1], "amount": 180}], clip="spin", playAutomatically=True)])])


def write_prefabs():
    import os
    write(os.path.join(PREFABS, "extra_time.json"), extra_time_prefab())


def extra_time(country, name, p):
    country.w.require_ground(name, p)
    return prefab_at("extra_time", name, p)


# ---- Survival -----------------------------------------------------------------------------------

SURVIVAL_HAZARDS = {1: 3, 2: 4, 3: 6, 4: 7, 5: 9}


def survival_levels(country):
    road = Path(country, country.long_road)
    L = road.length
    short = length(country.long_road[:SHORT_FROM + 1]) + length(country.short_road) + length(country.long_road[-12:])
    levels = []
    branch_s, merge_s = road.cum[SHORT_FROM], road.cum[len(country.long_road) - 12]
    for n in range(1, LEVELS + 1):
        back = n % 2 == 0  # levels 2 and 4 ride the road from its north-east end
        def s_of(s):
            return L - s if back else s
        marks = {"spawn": 12, 1: branch_s - 40, 2: 0.3 * L, 3: 0.5 * L, 4: 0.7 * L, 5: merge_s + 40, "finish": L - 25}
        if back:
            marks = {"spawn": 12, 1: L - merge_s - 40, 2: 0.3 * L, 3: 0.5 * L, 4: 0.7 * L, 5: L - branch_s + 40,
                     "finish": L - 25}
        seconds = int(round(limit_factor(n, LEVELS) * par("SuvivalMode", n, L, 0, "country")))
        start, _ = road.at(s_of(marks["spawn"]))
        children = [spawn(start, road.yaw(s_of(marks["spawn"]), back))]
        for g in range(1, 6):
            p, _ = road.at(s_of(marks[g]))
            where = "Survival %d checkpoint %d" % (n, g)
            country.w.require_ground(where, p)
            children.append(group("Checkpoints_%d" % g, [gate(country, where, p, road.yaw(s_of(marks[g]), back), seconds)],
                                  active=g == 1))
        finish, _ = road.at(s_of(marks["finish"]))
        country.w.require_ground("Survival %d finish" % n, finish)
        children.append(finish_line(finish, road.yaw(s_of(marks["finish"]), back)))
        children += short_road(country, n)
        children.append(obj("Hazards", children=survival_hazards(country, road, n, marks, s_of)))
        model = level_model("Survive the road: pass the blue checkpoints and reach the finish line. The short road "
                            "over the narrow bridge is %d%% shorter, and riskier." % round(100 * (1 - short / L)),
                            numOfCustomer=5)
        levels.append(level(n, model, children))
    return levels, short / L


def short_road(country, n):
    """The short road's own pieces: the narrow bridge over the river, its drawn track, the sign;
    on the long road two barriers close its ends."""
    pts = country.short_road
    pieces = [obj("Track", components=[component("ModelRenderer", model=country.SHORT_MODEL)])]
    x, z = country.river
    d = country.road_dir(pts, country.river)
    deck = country.track_heights[id(pts)][pts.index(country.river)]
    a = [x - d[0] * 14, deck + 0.1, z - d[1] * 14]
    b = [x + d[0] * 14, deck + 0.1, z + d[1] * 14]
    bridge = country.w.plank("Bridge", a, b, 3.6, [0.45, 0.3, 0.16, 1], thickness=0.4)
    extra = obj("ExtraRoad", components=[component("ExtraRoad", blockers=["../Blocker_0", "../Blocker_1"])],
                children=pieces + [bridge])
    blockers = []
    def clear_of_long_road(p):
        return min(math.dist(p, q) for q in country.long_road) > 13.0
    # the first and last points of the short road that stand well clear of the long road
    first = next(i for i in range(len(pts)) if clear_of_long_road(pts[i]))
    last = next(i for i in reversed(range(len(pts))) if clear_of_long_road(pts[i]))
    for k, idx in enumerate((first, last)):
        p = country.y3(pts[idx])
        dd = country.road_dir(pts, pts[idx])
        yaw = math.degrees(math.atan2(dd[0], dd[1]))
        # drawn as three road barriers side by side, each standing on the ground under it
        across = (math.cos(math.radians(yaw)), -math.sin(math.radians(yaw)))
        looks = [prefab_at("kit/barrier", "Barrier_%d" % j,
                           [x, country.ground(p[0] + across[0] * x, p[2] + across[1] * x) - (p[1] + 0.6), 0])
                 for j, x in enumerate((-3.0, 0.0, 3.0))]
        blockers.append(obj("Blocker_%d" % k, position=[p[0], p[1] + 0.6, p[2]], rotation=(0, yaw, 0),
                            components=[component("BoxCollider", size=[9, 1.2, 0.6])], children=looks))
    sp = country.y3(country.long_road[SHORT_FROM - 3])
    sign = obj("ShortCutSign", position=[sp[0] + 6, sp[1] + 2.5, sp[2]], rotation=(0, 90, 0),
               components=mesh("arrow", [0.6, 0.2, 1.2], [0.2, 0.9, 0.3, 1]) + [component("ShortRoads")])
    return blockers + [extra, sign]


def survival_hazards(country, road, n, marks, s_of):
    """Boulders and logs on the racing line, breakable fences across it, repair crates and an
    extra-time clock beside it; more of them at each level."""
    out = []
    count = SURVIVAL_HAZARDS[n]
    start, end = marks[1] + 30, marks[5] - 30
    for k in range(count):
        s = start + (end - start) * (k + 0.5) / count
        p, d = road.at(s_of(s))
        side = [-1.5, 1.5, 0][k % 3]
        q = [p[0] + d[1] * side, p[1], p[2] - d[0] * side]
        kind = k % 3
        if kind == 0:
            out.append(prefab_at("damage_obstacle", "Boulder_%d" % k, country.y3((q[0], q[2]))))
        elif kind == 1:
            out.append(prefab_at("breakable_prop", "Fence_%d" % k, country.y3((q[0], q[2])), rotation=(0, road.yaw(s_of(s)), 0)))
        else:
            out.append({"prefab": "kit/log", "name": "Log_%d" % k, "transform": {
                "position": r(country.y3((q[0] + d[1] * 2.5, q[2] - d[0] * 2.5))), "rotation": [0, r(road.yaw(s_of(s)) + 90), 0]}})
    for k, f in enumerate((0.4, 0.8)):
        s = start + (end - start) * f
        p, d = road.at(s_of(s))
        q = country.y3((p[0] - d[1] * 3.5, p[2] + d[0] * 3.5))
        country.w.require_ground("Survival %d repair" % n, q)
        out.append(prefab_at("repair_pickup", "Repair_%d" % k, q))
    p, d = road.at(s_of(marks[3] - 20))
    out.append(extra_time(country, "ExtraTime", p))
    return out


# ---- Time Attack and Loop Count -----------------------------------------------------------

def time_attack_levels(country):
    lap = Path(country, country.circuit, closed=True)
    features = [s for s in range(0, int(lap.length), 5) if lap.turn(s) > 35]
    crest_s = min(range(0, int(lap.length), 5), key=lambda s: -lap.at(s)[0][1])
    levels = []
    for n in range(1, LEVELS + 1):
        count = n + 2
        # the last gate stays well short of the spawn: the bike must not start inside a gate
        fraction = 0.45 + 0.1175 * (n - 1)
        s0 = lap.length * 0.1 * n
        route = fraction * lap.length
        reference = TIME_ATTACK_REFERENCE[n - 1]
        seconds = reference + int(round(limit_factor(n, LEVELS) * par("TimeAttackMode", n, route, 0, "country")))
        gates = []
        for k in range(count):
            s = s0 + route * (k + 1) / count
            # gates stand round corners and over the crest
            near = [f for f in features + [crest_s] if abs(((f - s + lap.length / 2) % lap.length) - lap.length / 2) < 30]
            if near and k < count - 1:
                s = min(near, key=lambda f: abs(((f - s + lap.length / 2) % lap.length) - lap.length / 2))
            gates.append(s)
        # the bike starts facing the way the gates run; should the last gate lie nearer behind it
        # than the first ahead, it starts farther on, so the nearest gate is the one it faces
        first, last = gates[0] - s0, s0 + lap.length - gates[-1]
        start_s = s0 + max(0.0, (first - last) / 2 + SPAWN_MARGIN)
        start, _ = lap.at(start_s)
        checkpoints = []
        marks = []
        for k, s in enumerate(gates):
            p, _ = lap.at(s)
            where = "Time Attack %d gate %d" % (n, k + 1)
            country.w.require_ground(where, p)
            checkpoints.append(obj("Checkpoint_%d" % (k + 1), position=p, rotation=(0, lap.yaw(s), 0),
                                   children=[checkpoint_zone(seconds), gate_look(country, where, p, lap.yaw(s))]))
            m, _ = lap.at(s - 8)
            marks.append(prefab_at("checkpoint", "CheckpointMarker_%d" % (k + 1), m, rotation=(0, lap.yaw(s - 8), 0)))
        course = obj("Course", components=[component("PointModel", numSec=seconds)], children=checkpoints)
        p, _ = lap.at(gates[0] - 30)
        model = level_model("Beat the clock: ride the circuit through all %d blue gates before the time runs out." % count,
                            numOfCustomer=count)
        children = [spawn(start, lap.yaw(start_s)), group("Checkpoints", [course]), group("Unused", [], active=False),
                    second_vehicle_marker(country.y3((start[0] + 4, start[2]))), group("Markers", marks),
                    extra_time(country, "ExtraTime", p)]
        levels.append(level(n, model, children))
    return levels


def loop_count_levels(country):
    """Each lap group's gate stands half a circuit from the one before: the far side, then the
    start line, and so on, so no gate can be reached but by riding round."""
    lap = Path(country, country.circuit, closed=True)
    levels = []
    for n in range(1, LEVELS + 1):
        reaches = n + 1
        laps = reaches / 2
        reference = LOOP_REFERENCE[n - 1]
        metres = reaches * lap.length / 2 - 15  # from just past the start line
        seconds = reference + int(round(limit_factor(n, LEVELS) * par("LoopCountMode", n, metres, 0, "country")))
        line_s = lap.length * (0.15 * n)
        # just past the start line, facing on round: the gate on the far side is nearer ahead
        # than back the other way, so the lap is ridden the way the bike faces
        start_s = line_s + 15
        start, _ = lap.at(start_s)
        laps_text = {1: "one lap", 1.5: "a lap and a half"}.get(laps) or (
            ("%d laps" % laps) if laps == int(laps) else ("%d and a half laps" % int(laps)))
        model = level_model("Ride %s of the circuit, over the crest and through the ford: through the blue gate on "
                            "the far side, then the one on the start line, as each lights up." % laps_text)
        groups = []
        for g in range(1, 7):
            s = line_s + (lap.length / 2 if g % 2 else 0)
            p, _ = lap.at(s)
            where = "Loop Count %d gate %d" % (n, g)
            country.w.require_ground(where, p)
            point = pick_up_point("Checkpoint", p, seconds, yaw=lap.yaw(s))
            point["children"] = [checkpoint_zone(seconds), gate_look(country, where, p, lap.yaw(s))]
            groups.append(group("Lap_%d" % g, [point], active=g == 1))
        p, _ = lap.at(line_s + lap.length / 4)
        levels.append(level(n, model, [spawn(start, lap.yaw(start_s))] + groups + [extra_time(country, "ExtraTime", p)]))
    return levels


def country_scenes():
    country = Country()
    write_prefabs()
    country.objects.append(country.w.road_graph_object())
    country.objects.append(fall_catcher([0, 0], [800, 800]))
    survival, ratio = survival_levels(country)
    made = [("SuvivalMode", survival), ("TimeAttackMode", time_attack_levels(country)),
            ("LoopCountMode", loop_count_levels(country))]
    for name, levels in made:
        check_props_clear(country.w, name, levels)
    scenes = [scene(name, country.objects, levels, world=country.w) for name, levels in made]
    return country, scenes, ratio
