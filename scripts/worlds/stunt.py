"""The stunt park: a walled yard of fenced lanes, each a course of more features than the last:
kickers, gap jumps, the lava ditch, banked U-turns, a loop, quarter pipes at the yard's ends,
and a raised finish platform at the end of every course."""
import math

from . import kit
from .common import GeneratorError, obj, prefab_at, r
from .geometry import World
from .levels import (course_point, destination_point, fall_catcher, finish_line, group, level, level_model,
                     scene, second_vehicle_marker, spawn, time_limit)
from .town import kicker

X0, X1, Z0, Z1 = -150.0, 150.0, -30.0, 480.0     # the yard inside its walls
CONCRETE, WALL, TRACK = [0.5, 0.5, 0.52, 1], [0.7, 0.3, 0.2, 1], [0.35, 0.35, 0.4, 1]
LEVELS = 5
COINS = 10  # Stunt 5 shows the coin counter: its course carries this many coins
# A coin's pick-up box rises 2.2 m from its foot, its model turns 1.1 m up (prefabs/coin.json):
# hung 1.6 m down, the model hangs just under the track above it and the box reaches the rider.
COIN_REACH, COIN_HUNG = 2.2, 1.6

# Each course: the x of its way out (+z) and, for a U-shaped course, of its way back (-z), and
# the features in riding order as (kind, distance along the course).
COURSES = {
    1: (-130, None, [("kicker", 50), ("gap", 120), ("finish", 200)]),
    2: (-100, None, [("kicker", 50), ("gap", 120), ("lava", 210), ("finish", 300)]),
    3: (-65, -25, [("kicker", 50), ("gap", 120), ("lava", 210), ("bank", 420), ("finish", 620)]),
    4: (5, 45, [("kicker", 50), ("gap", 120), ("lava", 210), ("bank", 420), ("loop", 560), ("finish", 720)]),
    5: (80, 120, [("kicker", 50), ("gap", 120), ("lava", 210), ("gap", 300), ("bank", 420), ("loop", 560),
                  ("kicker", 660), ("finish", 780)]),
}
WALLS_X = [-115, -85, -45, -10, 25, 62.5, 100]   # between and inside the lanes
DIVIDERS = {-45: 3, 25: 4, 100: 5}             # the wall a U-shaped course turns round
BANK_CENTRE_Z = 420.0
START_Z = 0.0


class Stunt:
    def __init__(self):
        self.w = World("stunt park")
        self.objects = []
        self.levels_data = {}
        self.build_yard()
        for n in range(1, LEVELS + 1):
            self.levels_data[n] = self.course(n)

    def build_yard(self):
        w = self.w
        ground = []
        for i in range(int((X1 - X0) / 60) + 1):
            for j in range(int((Z1 - Z0) / 60) + 1):
                x, z = X0 + 30 + 60 * i, Z0 + 30 + 60 * j
                ground.append(w.box("Ground_%d_%d" % (i, j), [x, -0.5, z], [60, 1, 60], CONCRETE, texture=("asphalt.png", 6)))
        walls = []
        for k, x in enumerate(WALLS_X):
            top = BANK_CENTRE_Z - 12 if x in DIVIDERS else Z1
            walls.append(w.box("LaneWall_%d" % k, [x, 1.25, (Z0 + top) / 2], [1, 2.5, top - Z0], WALL))
        for name, p, size in (("WallW", [X0, 2, (Z0 + Z1) / 2], [1, 4, Z1 - Z0]), ("WallE", [X1, 2, (Z0 + Z1) / 2], [1, 4, Z1 - Z0]),
                              ("WallS", [0, 7, Z0], [X1 - X0, 14, 1]), ("WallN", [0, 7, Z1], [X1 - X0, 14, 1])):
            walls.append(w.box(name, p, size, WALL))
        # quarter pipes along both ends of the yard: ride up, come back down; the end walls stand
        # tall behind them, so a bike thrown off a lip comes down inside the yard
        pipes = [self.quarter_pipe("QuarterPipeN", [0, 0, Z1 - 6], 0, X1 - X0 - 2),
                 self.quarter_pipe("QuarterPipeS", [0, 0, Z0 + 6], 180, X1 - X0 - 2)]
        self.objects += [obj("Ground", children=ground), obj("Walls", children=walls), obj("QuarterPipes", children=pipes)]

    def quarter_pipe(self, name, foot, yaw, width, radius=5.0, pieces=8):
        """A curve from flat to nearly upright, rising ahead of `foot` (along yaw): kit sections
        side by side draw it, planks along the curve are its collider."""
        parts = []
        a = math.radians(yaw)
        d = [math.sin(a), 0, math.cos(a)]
        side = [d[2], 0, -d[0]]
        prev = None
        for k in range(pieces + 1):
            t = math.radians(80.0 * k / pieces)
            p = [foot[0] + d[0] * radius * math.sin(t), radius * (1 - math.cos(t)), foot[2] + d[2] * radius * math.sin(t)]
            if prev:
                parts.append(self.w.plank("Piece_%d" % k, prev, p, width, None, thickness=0.4))
            prev = p
        section, _, depth = kit.KIT["quarter_pipe"][0]
        count = int(round(width / section))
        for k in range(count):
            s = -width / 2 + section * (k + 0.5)
            c = [foot[0] + side[0] * s + d[0] * depth / 2, 0, foot[2] + side[2] * s + d[2] * depth / 2]
            parts.append(kit.place(self.w, "quarter_pipe", "Section_%d" % k, c, yaw))
        return obj(name, children=parts)

    # -- a course -----------------------------------------------------------------------------
    def course(self, n):
        out_x, back_x, features = COURSES[n]
        w = self.w
        parts, coins_at = [], []
        route = [[out_x, 0, START_Z]]
        nodes = [[out_x, 0, START_Z]]
        finish = None

        def frame(s):
            """Where a distance along the course is, and the way it heads there."""
            if back_x is None or s <= BANK_CENTRE_Z:
                return [out_x, 0, START_Z + s], [0, 0, 1]
            arc = math.pi * abs(back_x - out_x) / 2
            if s <= BANK_CENTRE_Z + arc:
                t = (s - BANK_CENTRE_Z) / arc * math.pi
                cx, rad = (out_x + back_x) / 2, abs(back_x - out_x) / 2
                return [cx - rad * math.cos(t), 0, BANK_CENTRE_Z + rad * math.sin(t)], [math.sin(t), 0, math.cos(t)]
            return [back_x, 0, BANK_CENTRE_Z - (s - BANK_CENTRE_Z - arc)], [0, 0, -1]

        for k, (kind, s) in enumerate(features):
            p, d = frame(s)
            name = "%s_%d" % (kind.capitalize(), k)
            if kind == "kicker":
                parts.append(kicker(w, name, p, d, "kicker"))
                top = [p[0] + d[0] * 6, 1.8, p[2] + d[2] * 6]
                nodes += [p, top, [p[0] + d[0] * 16, 0, p[2] + d[2] * 16]]
                coins_at.append([p[0] + d[0] * 11, 2.2, p[2] + d[2] * 11])
            elif kind == "gap":
                parts.append(self.gap_jump(name, p, d))
                nodes += [p, [p[0] + d[0] * 6, 1.8, p[2] + d[2] * 6], [p[0] + d[0] * 18, 1.8, p[2] + d[2] * 18],
                          [p[0] + d[0] * 26, 0, p[2] + d[2] * 26]]
                coins_at.append([p[0] + d[0] * 12, 3.0, p[2] + d[2] * 12])
            elif kind == "lava":
                parts.append(self.lava_ditch(name, p, d))
                nodes += [p, [p[0] + d[0] * 6, 1.8, p[2] + d[2] * 6], [p[0] + d[0] * 30, 0, p[2] + d[2] * 30]]
            elif kind == "bank":
                parts.append(self.banked_turn(name, out_x, back_x))
                nodes += self.bank_nodes
                coins_at.append(self.bank_nodes[len(self.bank_nodes) // 2])
            elif kind == "loop":
                parts.append(self.loop(name, p, d))
                nodes += self.loop_nodes
                coins_at.append(self.loop_nodes[len(self.loop_nodes) // 2])
            elif kind == "finish":
                platform, finish = self.finish_platform(name, p, d)
                parts.append(platform)
                nodes += [p, [p[0] + d[0] * 14, 3, p[2] + d[2] * 14], [p[0] + d[0] * 26, 3, p[2] + d[2] * 26]]
        w.road_line(nodes, 10, step=12)
        length = sum(math.dist(a, b) for a, b in zip(nodes, nodes[1:]))
        self.objects.append(obj("Course_%d" % n, children=parts))
        return {"spawn": route[0], "finish": finish, "length": length, "coins": coins_at, "nodes": nodes}

    def gap_jump(self, name, p, d):
        """Kicker, a 6 m gap over the ground, and a ramp back down."""
        w = self.w
        take_off = kicker(w, "TakeOff", p, d, "kicker")
        a = [p[0] + d[0] * 18, 1.8, p[2] + d[2] * 18]
        b = [p[0] + d[0] * 26, 0.0, p[2] + d[2] * 26]
        yaw = math.degrees(math.atan2(d[0], d[2]))
        # the steel deck plate the ridden pieces wear, so the landing reads as one of them
        deck = ("ramp_deck.png", 4)
        parts = [take_off,
                 w.box("LandingDeck", [a[0] - d[0] * 2, 0.9, a[2] - d[2] * 2], [6, 1.8, 4], TRACK, rotation=(0, yaw, 0), texture=deck),
                 w.plank("LandingRamp", a, b, 6, TRACK, thickness=0.4, texture=deck)]
        return obj(name, children=parts)

    def lava_ditch(self, name, p, d):
        """A kicker, then lava right across the lane: riding into it ends the level."""
        w = self.w
        yaw = math.degrees(math.atan2(d[0], d[2]))
        centre = [p[0] + d[0] * 12, 0.02, p[2] + d[2] * 12]
        lava = {"prefab": "failure_volume", "name": "Lava", "transform": {"position": r(centre), "rotation": [0, r(yaw), 0]},
                "overrides": [{"fields": {"BoxCollider": {"size": [34, 4, 8], "center": [0, 0, 0]}}}]}
        ditch = kit.place(w, "lava_ditch", "Ditch", [centre[0], 0, centre[2]], yaw)
        return obj(name, children=[kicker(w, "TakeOff", p, d, "kicker"), lava, ditch])

    def banked_turn(self, name, out_x, back_x, pieces=14):
        """A U-turn from the way out to the way back, tilted in towards its middle."""
        w = self.w
        cx, rad = (out_x + back_x) / 2, abs(back_x - out_x) / 2
        parts, self.bank_nodes = [], []
        bank = 15.0
        lift = 5.0 * math.sin(math.radians(bank))
        prev = None
        for k in range(pieces + 1):
            t = math.pi * k / pieces
            p = [cx - rad * math.cos(t), lift, BANK_CENTRE_Z + rad * math.sin(t)]
            self.bank_nodes.append([p[0], 0.3, p[2]])
            if prev:
                parts.append(w.plank("Piece_%d" % k, prev, p, 10.5, None, thickness=0.4, roll=-bank))
            prev = p
        parts += self.bank_wedges(out_x, back_x, lift, bank)
        # the kit's bank draws it: a 20 m turn from -x round to +x, its centre on the footprint's -z edge
        if back_x - out_x != 40:
            raise GeneratorError("stunt park: the banked turn from x %s to %s is not the kit bank's 40 m across" % (out_x, back_x))
        depth = kit.KIT["bank"][0][2]
        parts.append(kit.place(w, "bank", "Look", [cx, 0, BANK_CENTRE_Z + depth / 2], 0))
        return obj(name, children=parts)

    def bank_wedges(self, out_x, back_x, lift, bank, run=12.0, pieces=4):
        """Ramps that lift the lane onto the tilted turn and let it down again: without them the
        turn's middle stands as a step of `lift` across the way in."""
        w, parts = self.w, []
        for side, x, heading in (("In", out_x, 1), ("Out", back_x, -1)):
            for i in range(pieces):
                # from the ground (f = 0) to the turn's own height and tilt (f = 1)
                f0, f1 = i / pieces, (i + 1) / pieces
                if heading < 0:
                    f0, f1 = 1 - f0, 1 - f1
                a = [x, lift * f0, BANK_CENTRE_Z - run * (1 - f0)]
                b = [x, lift * f1, BANK_CENTRE_Z - run * (1 - f1)]
                roll = -bank * max(f0, f1)
                parts.append(w.plank("Wedge%s_%d" % (side, i), a, b, 10.5, TRACK, thickness=0.4, roll=roll,
                                     texture=("ramp_deck.png", 4)))
        return parts

    def loop(self, name, p, d, radius=5.5, pieces=28):
        """A vertical loop, shifted sideways as it turns so the way out clears the way in."""
        w = self.w
        yaw = math.degrees(math.atan2(d[0], d[2]))
        side = [d[2], 0, -d[0]]
        parts, self.loop_nodes = [], []
        entry = [p[0] + d[0] * 8, 0, p[2] + d[2] * 8]
        parts.append(w.plank("Entry", p, entry, 5, None, thickness=0.3))
        for k in range(pieces):
            t0, t1 = 2 * math.pi * k / pieces, 2 * math.pi * (k + 1) / pieces
            tm = (t0 + t1) / 2
            shift = 5.0 * tm / (2 * math.pi)
            along, up = radius * math.sin(tm), radius * (1 - math.cos(tm))
            # the piece's middle, pushed out from the loop's centre by half its thickness
            thick = 0.3
            c = [entry[0] + d[0] * along + side[0] * shift, up, entry[2] + d[2] * along + side[2] * shift]
            normal = [-d[0] * math.sin(tm), math.cos(tm), -d[2] * math.sin(tm)]
            c = [c[i] - normal[i] * thick / 2 for i in range(3)]
            length = 2 * radius * math.sin(math.pi / pieces) + 0.15
            parts.append(w.box("Piece_%d" % k, c, [4.2, thick, length], None, rotation=(-math.degrees(tm), yaw, 0)))
            self.loop_nodes.append([entry[0] + d[0] * along + side[0] * shift, up, entry[2] + d[2] * along + side[2] * shift])
        out = [entry[0] + side[0] * 5, 0, entry[2] + side[2] * 5]
        parts.append(w.plank("Exit", out, [out[0] + d[0] * 10, 0, out[2] + d[2] * 10], 5, None, thickness=0.3))
        self.loop_nodes = [entry] + self.loop_nodes + [out, [out[0] + d[0] * 10, 0, out[2] + d[2] * 10]]
        # the kit's loop draws all of it (its deck on these pieces' tops); its footprint's middle
        # is 2.5 m to the side of the way in and 1 m on from the bottom of the turn
        look = [entry[0] + side[0] * 2.5 + d[0] * 1.0, 0, entry[2] + side[2] * 2.5 + d[2] * 1.0]
        parts.append(kit.place(w, "loop", "Look", look, yaw))
        return obj(name, children=parts)

    def finish_platform(self, name, p, d):
        """A ramp up to a platform 3 m high; the finish line stands on it."""
        w = self.w
        top = [p[0] + d[0] * 14, 3.0, p[2] + d[2] * 14]
        yaw = math.degrees(math.atan2(d[0], d[2]))
        ramp = w.plank("Ramp", p, top, 8, TRACK, thickness=0.4)
        centre = [top[0] + d[0] * 7, 0, top[2] + d[2] * 7]
        platform = kit.place(w, "platform", "Platform", centre, yaw)
        finish = [top[0] + d[0] * 9, 3.0, top[2] + d[2] * 9]
        return obj(name, children=[ramp, platform]), (finish, yaw)


def stunt_levels(park):
    levels = []
    for n in range(1, LEVELS + 1):
        data = park.levels_data[n]
        seconds = time_limit("GamePlay_stunt", n, LEVELS, data["length"], 0, "stunt")
        flags = {"stuntLevel": True}
        if n in (2, 3):
            flags["hasCutScene"] = True  # the fly-over of the course
        names = [f for f, _ in COURSES[n][2] if f != "finish"]
        text = "Ride the course to the finish on the platform: %s." % ", ".join(
            {"kicker": "a kicker", "gap": "a gap jump", "lava": "the lava ditch", "bank": "a banked turn",
             "loop": "the loop"}[f] for f in names)
        if n == 5:
            # the coins are this level's goal: a finish line as well would win it twice
            text = ("Take all %d coins over the course: kickers, gap jumps, the lava ditch, a banked turn and the "
                    "loop. The last one waits on the finish platform." % COINS)
        finish, yaw = data["finish"]
        w = park.w
        w.require_ground("Stunt %d spawn" % n, data["spawn"])
        w.require_ground("Stunt %d finish" % n, finish)
        children = [spawn(data["spawn"], 0), group("PickUps", [course_point(seconds)]),
                    group("Destinations", [destination_point("Unused", [finish[0], 3.0, finish[2] + 3 * (1 if yaw == 0 else -1)])]),
                    second_vehicle_marker([data["spawn"][0] - 4, 0, data["spawn"][2] + 4])]
        if n != 5:
            children.append(finish_line(finish, yaw))
        if n == 5:
            hud = [{"fields": {"CoinCollected": {"gpui": "/HUD"}}}]
            spots = coin_spots(data, w)
            coins = []
            for k, q in enumerate(spots):
                coins.append(prefab_at("coin", "Coin_%d" % (k + 1), q, hud))
            children.append(group("Coins", coins))
        levels.append(level(n, level_model(text, **flags), children))
    return levels


def coin_spots(data, w):
    """Coins over the features (in the air over jumps, on the loop) and along the way, the last
    on the finish platform: taking them all is riding the whole course."""
    spots = list(data["coins"])
    nodes = data["nodes"]
    k = 1
    while len(spots) < COINS - 1:
        a, b = nodes[k % len(nodes)], nodes[(k + 1) % len(nodes)]
        if a[1] == 0 and b[1] == 0 and math.dist(a, b) > 8:
            spots.append([(a[0] + b[0]) / 2, 0, (a[2] + b[2]) / 2])
        k += 1
    finish, _ = data["finish"]
    spots = [list(q) for q in spots[:COINS - 1]] + [[finish[0], 3.0, finish[2]]]
    top = max(p[1] for p in nodes)
    for q in spots:
        w.require_ground("Stunt 5 coin", q, clearance=4.0)
        # The top of the loop (the course's highest point) is ridden upside down, under the track:
        # a coin standing on the track there would have its pick-up box in the piece, out of reach,
        # so it hangs from it instead.
        over = w.solids.ray_down(q[0], q[2], top=q[1] + COIN_REACH, depth=COIN_REACH)
        if q[1] > top - 0.01 and over is not None and over > q[1]:
            q[1] -= COIN_HUNG
    return spots


def stunt_scene():
    park = Stunt()
    park.objects.append(park.w.road_graph_object())
    park.objects.append(fall_catcher([(X0 + X1) / 2, (Z0 + Z1) / 2], [X1 - X0 + 100, Z1 - Z0 + 100]))
    data = scene("GamePlay_stunt", park.objects, stunt_levels(park), hud_fields={"totalCoins": COINS}, world=park.w,
                 cut_scene="cutScen_Stunt")
    return park, data
