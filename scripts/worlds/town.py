"""The town of City and Taxi: a 4 x 4 street grid (16 junctions) inside a walled 640 m square,
blocks of buildings, a park with jumps, car parks and lay-bys, street furniture and traffic."""
import math

from . import kit
from .common import component, mesh, obj, prefab_at, r
from .geometry import World

ROADS = [-240, -80, 80, 240]        # centre lines of the avenues (x) and the streets (z)
EDGE = 320                          # the town wall stands on this square
ROAD_W, PAVE_W, LANE = 12.0, 4.0, 3.0
BLOCK_HALF = 70.0                   # block interior, from its middle to the inside of the pavement
ASPHALT, PAVEMENT, KERB = [0.24, 0.24, 0.26, 1], [0.62, 0.6, 0.57, 1], [0.8, 0.8, 0.78, 1]
GRASS, LINE, DIRT = [0.3, 0.52, 0.26, 1], [0.95, 0.95, 0.9, 1], [0.55, 0.45, 0.3, 1]
LOT = [0.3, 0.3, 0.32, 1]

BLOCK_CENTRES = [-160, 0, 160]
PARK = (1, 1)
# Car parks: block, the side of the block it opens on (the road it is entered from).
CAR_PARKS = {"NorthLot": ((0, 2), "-z"), "EastLot": ((2, 1), "-x"), "SouthLot": ((1, 0), "+z"), "WestLot": ((0, 0), "+x")}
# Lay-bys: the road (axis, centre), where along it, and which side of it (+1 = higher coordinate).
LAY_BYS = {"MarketLayBy": ("x", 80, 160, -1), "StationLayBy": ("z", -80, 160, +1), "HarbourLayBy": ("z", 240, -160, -1),
           "SchoolLayBy": ("x", -240, 0, +1), "MillLayBy": ("x", 240, -160, -1), "ChurchLayBy": ("z", 80, -160, -1)}
# The street frontage: every block is lined with buildings a few metres behind its pavements,
# fronts to the street, in rows with narrow gaps; behind them are back yards and a courtyard.
SETBACK = 2.5        # from the pavement's inside edge to a building's front
LAY_BY_SETBACK = 9.0  # a lay-by cuts 4 m into its block: the building behind it stands back
LOT_DEPTH, LOT_HALF = 44.0, 36.0  # a car park, its bays and the cars waiting by them, kept clear
# What lines a street, by how far out from the middle of the town it stands (the larger of |x|
# and |z|): offices and towers round the park, flats, shops and terraces further out, houses and
# warehouses by the ring road. A row takes them in turn; one that does not fit gives way to the next.
FRONTAGE = [
    (125.0, ["office_tall", "shop", "office_mid", "tower", "shop", "flats", "office_mid", "shop", "office_tall", "flats"]),
    (200.0, ["flats", "shop", "terrace", "office_mid", "shop", "terrace", "flats", "shop", "terrace", "house"]),
    (1e9, ["terrace", "terrace", "house", "shop", "warehouse", "house", "terrace", "house", "warehouse", "shop"]),
]
OUTSKIRTS = ["warehouse", "house", "terrace", "warehouse", "house", "house", "warehouse", "terrace", "shop"]
GAPS = [2.0, 3.0, 2.0, 7.0, 2.5, 3.0, 2.0, 6.0, 2.5]  # between neighbours; the wide ones lead to the yards
# Tints over the models' own colours, so that a row of one kind is not one colour.
TINTS = [[1, 1, 1, 1], [1, 0.9, 0.82, 1], [0.9, 0.93, 1, 1], [1, 0.97, 0.88, 1], [0.92, 0.88, 0.86, 1]]


def right_of(d):
    return [d[2], 0.0, -d[0]]


def norm(v):
    n = math.hypot(v[0], v[2])
    return [v[0] / n, 0.0, v[2] / n]


def yaw_of(d):
    return math.degrees(math.atan2(d[0], d[2]))


def footprint_rect(c, width, depth, yaw):
    """(x0, z0, x1, z1) of a footprint turned by a multiple of 90 degrees."""
    across = abs(round(yaw / 90.0)) % 2 == 1
    hx, hz = (depth / 2, width / 2) if across else (width / 2, depth / 2)
    return (c[0] - hx, c[2] - hz, c[0] + hx, c[2] + hz)


def overlaps(a, b, margin):
    return a[0] < b[2] + margin and b[0] < a[2] + margin and a[1] < b[3] + margin and b[1] < a[3] + margin


class Town:
    def __init__(self):
        self.w = World("town")
        self.places = {}     # name -> (position, yaw) of a parking zone's middle
        self.gaps = {}       # (block, side) -> list of (along_from, along_to) openings in the pavement
        self.ramps = []      # (name, foot, yaw)
        self.shops = []      # (centre, yaw) of every shop, for the benches and bins outside
        for name, (block, side) in CAR_PARKS.items():
            self.gaps.setdefault((block, side), []).append((-8.0, 8.0))
        for name, (axis, centre, along, side) in LAY_BYS.items():
            block, bside, at = self.lay_by_block(axis, centre, along, side)
            self.gaps.setdefault((block, bside), []).append((at - 15.0, at + 15.0))
        for side in ("-x", "+x", "-z", "+z"):
            self.gaps.setdefault((PARK, side), []).append((-5.0, 5.0))
        self.build()

    @staticmethod
    def lay_by_block(axis, centre, along, side):
        """Block and side whose pavement a lay-by opens, and the lay-by's place along that side."""
        across = centre + side * 80
        i = BLOCK_CENTRES.index(across) if axis == "x" else BLOCK_CENTRES.index(min(BLOCK_CENTRES, key=lambda c: abs(c - along)))
        j = BLOCK_CENTRES.index(min(BLOCK_CENTRES, key=lambda c: abs(c - along))) if axis == "x" else BLOCK_CENTRES.index(across)
        bx, bz = BLOCK_CENTRES[i], BLOCK_CENTRES[j]
        if axis == "x":
            return (i, j), ("-x" if side > 0 else "+x"), along - bz
        return (i, j), ("-z" if side > 0 else "+z"), along - bx

    # -- the ground and the roads -------------------------------------------------------------
    def build(self):
        w = self.w
        ground = []
        for i in range(8):
            for j in range(8):
                x, z = -EDGE + 40 + 80 * i, -EDGE + 40 + 80 * j
                ground.append(w.box("Ground_%d_%d" % (i, j), [x, -0.5, z], [80, 1, 80], GRASS, texture=("grass.png", 8)))
        roads, marks = [], []
        lo, hi = ROADS[0], ROADS[-1]
        for k, c in enumerate(ROADS):
            for a, b in zip(ROADS, ROADS[1:]):
                length = b - a - ROAD_W
                mid = (a + b) / 2
                roads.append(w.box("Avenue_%d_%d" % (k, a), [c, 0.0, mid], [ROAD_W, 0.04, length], ASPHALT, collide=False,
                                   texture=("asphalt.png", 6)))
                roads.append(w.box("Street_%d_%d" % (k, a), [mid, 0.0, c], [length, 0.04, ROAD_W], ASPHALT, collide=False,
                                   texture=("asphalt.png", 6)))
                marks.append(w.box("AvenueLine_%d_%d" % (k, a), [c, 0.025, mid], [0.25, 0.02, length - 8], LINE, collide=False))
                marks.append(w.box("StreetLine_%d_%d" % (k, a), [mid, 0.025, c], [length - 8, 0.02, 0.25], LINE, collide=False))
                for end, sign in ((a, 1), (b, -1)):
                    # stop lines across the right-hand lane before each junction
                    marks.append(w.box("Stop_%d_%d_%d" % (k, a, end), [c + LANE * sign, 0.025, end + sign * (ROAD_W / 2 + 1)],
                                       [ROAD_W / 2 - 0.4, 0.02, 0.4], LINE, collide=False))
                    marks.append(w.box("StopS_%d_%d_%d" % (k, a, end), [end + sign * (ROAD_W / 2 + 1), 0.025, c - LANE * sign],
                                       [0.4, 0.02, ROAD_W / 2 - 0.4], LINE, collide=False))
            for c2 in ROADS:
                roads.append(w.box("Junction_%d_%d" % (c, c2), [c, 0.0, c2], [ROAD_W, 0.04, ROAD_W], ASPHALT, collide=False))
            w.road_line([[c, 0, lo], [c, 0, hi]], ROAD_W)
            w.road_line([[lo, 0, c], [hi, 0, c]], ROAD_W)
        self.objects = [obj("Ground", children=ground), obj("Roads", children=roads), obj("Markings", children=marks)]
        self.objects.append(obj("Pavements", children=self.pavements()))
        self.objects.append(obj("Blocks", children=self.blocks()))
        self.objects.append(obj("Outskirts", children=self.outskirts()))
        self.objects.append(obj("Park", children=self.park()))
        self.objects.append(obj("CarParks", children=self.car_parks()))
        self.objects.append(obj("LayBys", children=self.lay_bys()))
        self.objects.append(obj("StreetFurniture", children=self.furniture()))
        self.objects.append(obj("TownWall", children=self.walls()))

    def side_frame(self, block, side):
        """Middle of a block side's pavement, its direction along the side and its outward normal."""
        bx, bz = BLOCK_CENTRES[block[0]], BLOCK_CENTRES[block[1]]
        offset = BLOCK_HALF + PAVE_W / 2
        return {"-x": ([bx - offset, 0, bz], [0, 0, 1], [-1, 0, 0]), "+x": ([bx + offset, 0, bz], [0, 0, 1], [1, 0, 0]),
                "-z": ([bx, 0, bz - offset], [1, 0, 0], [0, 0, -1]), "+z": ([bx, 0, bz + offset], [1, 0, 0], [0, 0, 1])}[side]

    def pavements(self):
        w, out = self.w, []
        full = 2 * (BLOCK_HALF + PAVE_W)
        for i in range(3):
            for j in range(3):
                for side in ("-x", "+x", "-z", "+z"):
                    mid, along, normal = self.side_frame((i, j), side)
                    gaps = sorted(self.gaps.get(((i, j), side), []))
                    cuts, start = [], -full / 2
                    for a, b in gaps:
                        cuts.append((start, a))
                        start = b
                    cuts.append((start, full / 2))
                    for k, (a, b) in enumerate(cuts):
                        if b - a < 0.5:
                            continue
                        c = (a + b) / 2
                        centre = [mid[0] + along[0] * c, 0.075, mid[2] + along[2] * c]
                        size = [PAVE_W, 0.15, b - a] if along[2] else [b - a, 0.15, PAVE_W]
                        out.append(w.box("Pave_%d%d%s_%d" % (i, j, side, k), centre, size, PAVEMENT, texture=("pavement.png", 2)))
                        kerb = [centre[0] + normal[0] * (PAVE_W / 2 - 0.15), 0.09, centre[2] + normal[2] * (PAVE_W / 2 - 0.15)]
                        ksize = [0.3, 0.18, b - a] if along[2] else [b - a, 0.18, 0.3]
                        out.append(w.box("Kerb_%d%d%s_%d" % (i, j, side, k), kerb, ksize, KERB, collide=False))
                    if (i, j) != PARK:
                        out += self.forecourts((i, j), side, gaps)
        return out

    def forecourts(self, block, side, gaps):
        """The paving on from the pavement to the building fronts, broken where the pavement is and
        along a car park's front."""
        mid, along, normal = self.side_frame(block, side)
        reach = BLOCK_HALF - (SETBACK if side in ("-x", "+x") else 0.0)  # the corners are the -z/+z strips'
        # a car park's lot (64 m wide) meets the pavement itself
        gaps = list(gaps) + [(-LOT_HALF + 4.0, LOT_HALF - 4.0) for b, s in CAR_PARKS.values() if (b, s) == (block, side)]
        cuts, start = [], -reach
        for a, b in sorted(gaps):
            cuts.append((start, a))
            start = max(start, b)
        cuts.append((start, reach))
        out = []
        depth = PAVE_W / 2 + SETBACK / 2
        for k, (a, b) in enumerate(cuts):
            if b - a < 0.5:
                continue
            c = (a + b) / 2
            centre = [mid[0] + along[0] * c - normal[0] * depth, 0.075, mid[2] + along[2] * c - normal[2] * depth]
            size = [SETBACK, 0.15, b - a] if along[2] else [b - a, 0.15, SETBACK]
            out.append(self.w.box("Forecourt_%d%d%s_%d" % (block[0], block[1], side, k), centre, size, PAVEMENT,
                                  texture=("pavement.png", 2)))
        return out

    def blocks(self):
        """Buildings along every side of every block but the park, round its car park and lay-by."""
        out, taken = [], []
        for i in range(3):
            for j in range(3):
                if (i, j) == PARK:
                    continue
                clear = self.block_clearings((i, j))
                for v in sorted(LAY_BYS.values()):
                    block, side, at = self.lay_by_block(*v)
                    if block == (i, j):
                        out += self.lay_by_building(block, side, at, taken)
                for side in ("-z", "+z", "-x", "+x"):  # the -x/+x rows fill in between the others' corners
                    mid, along, normal = self.side_frame((i, j), side)
                    edge = [mid[0] - normal[0] * PAVE_W / 2, 0, mid[2] - normal[2] * PAVE_W / 2]
                    out += self.frontage("B%d%d%s" % (i, j, side), edge, along, [-normal[0], 0, -normal[2]],
                                         BLOCK_HALF - 2.0, SETBACK, taken + clear, taken)
                out += self.behind_lot((i, j), taken)
                out += self.courtyard((i, j), taken + clear)
        return out

    def block_clearings(self, block):
        """Rectangles of a block nothing may be built on: its car park and its lay-by's forecourt."""
        out = []
        for name, (b, side) in CAR_PARKS.items():
            if b == block:
                out.append(self.side_rect(block, side, -LOT_HALF, LOT_HALF, 0.0, LOT_DEPTH))
        for axis, centre, along, side in LAY_BYS.values():
            b, bside, at = self.lay_by_block(axis, centre, along, side)
            if b == block:
                out.append(self.side_rect(block, bside, at - 18.0, at + 18.0, 0.0, LAY_BY_SETBACK))
        return out

    def side_rect(self, block, side, t0, t1, d0, d1):
        """(x0, z0, x1, z1) of a block side's strip from t0 to t1 along it, d0 to d1 in from its pavement."""
        mid, along, normal = self.side_frame(block, side)
        edge = [mid[0] - normal[0] * PAVE_W / 2, mid[2] - normal[2] * PAVE_W / 2]
        pts = [(edge[0] + along[0] * t - normal[0] * d, edge[1] + along[2] * t - normal[2] * d) for t in (t0, t1) for d in (d0, d1)]
        return (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts))

    def frontage(self, name, edge, along, inward, reach, setback, blocked, taken, kinds=None):
        """A row of buildings fronting a street: `edge` is the middle of the building line's street
        side, `along` runs down the row (to +-reach), `inward` away from the street. Buildings take
        the row's kinds in turn and skip what `blocked` holds; each one placed joins `taken`."""
        out = []
        t, turn, n = -reach, 0, 0
        yaw = yaw_of([-inward[0], 0, -inward[2]])
        while t < reach - 10.0:
            here = [edge[0] + along[0] * t, 0, edge[2] + along[2] * t]
            row = kinds or self.zone_kinds(here)
            placed = False
            for k in range(len(row)):
                kind = row[(turn + k) % len(row)]
                width, _, depth = kit.KIT[kind][0]
                if t + width > reach:
                    continue
                c = [edge[0] + along[0] * (t + width / 2) + inward[0] * (setback + depth / 2), 0,
                     edge[2] + along[2] * (t + width / 2) + inward[2] * (setback + depth / 2)]
                rect = footprint_rect(c, width, depth, yaw)
                if any(overlaps(rect, o, 1.0) for o in blocked):
                    continue
                out.append(self.building(kind, "%s_%d" % (name, n), c, yaw, n))
                rects = [rect]
                if kind in ("house", "terrace"):
                    # the back yard's fence, 6 m behind the back wall
                    for e in ((0.0,) if width < 20 else (-width / 4, width / 4)):
                        q = [c[0] + inward[0] * (depth / 2 + 6.0) + along[0] * e, 0,
                             c[2] + inward[2] * (depth / 2 + 6.0) + along[2] * e]
                        fence = footprint_rect(q, 10.0, 0.3, yaw)
                        if not any(overlaps(fence, o, 0.5) for o in blocked + rects):
                            out.append(kit.place(self.w, "fence", "%s_%d_Yard_%d" % (name, n, len(rects)), q, yaw))
                            rects.append(fence)
                blocked.extend(rects)
                if blocked is not taken:
                    taken.extend(rects)
                gap = GAPS[(n + sum(map(ord, name))) % len(GAPS)]
                if gap >= 5.0:
                    # a tree in the opening of a yard
                    g = t + width + gap / 2
                    p = [edge[0] + along[0] * g + inward[0] * (setback + 4), 0, edge[2] + along[2] * g + inward[2] * (setback + 4)]
                    out.append(kit.place(self.w, "tree" if n % 2 else "birch", "%s_YardTree_%d" % (name, n), p))
                t += width + gap
                turn += k + 1
                n += 1
                placed = True
                break
            if not placed:
                t += 1.0
        return out

    @staticmethod
    def zone_kinds(p):
        r_ = max(abs(p[0]), abs(p[2]))
        return next(kinds for limit, kinds in FRONTAGE if r_ < limit)

    def building(self, kind, name, c, yaw, n):
        o = kit.place(self.w, kind, name, c, yaw, tint=TINTS[(n * 3 + int(abs(c[0]) + abs(c[2]))) % len(TINTS)])
        if kind == "shop":
            self.shops.append((c, yaw))
        return o

    def lay_by_building(self, block, side, at, taken):
        """A shop standing back behind its lay-by (`at` along the block's side), the forecourt in
        front of it."""
        mid, along, normal = self.side_frame(block, side)
        width, _, depth = kit.KIT["shop"][0]
        d = PAVE_W / 2 + LAY_BY_SETBACK + depth / 2
        c = [mid[0] - normal[0] * d + along[0] * at, 0, mid[2] - normal[2] * d + along[2] * at]
        yaw = yaw_of(normal)
        taken.append(footprint_rect(c, width, depth, yaw))
        out = [self.building("shop", "LayByShop_%d%d%s" % (block[0], block[1], side), c, yaw, 1)]
        for k, t in enumerate((-7.0, 7.0)):
            q = [c[0] + normal[0] * (depth / 2 + 1.5) + along[0] * t, 0, c[2] + normal[2] * (depth / 2 + 1.5) + along[2] * t]
            out.append(kit.place(self.w, "bench", "LayByBench_%d%d%s_%d" % (block[0], block[1], side, k), q, yaw))
        return out

    def behind_lot(self, block, taken):
        """A warehouse closing the back of a car park, its doors to the lot."""
        out = []
        for name, (b, side) in sorted(CAR_PARKS.items()):
            if b != block:
                continue
            mid, along, normal = self.side_frame(block, side)
            width, _, depth = kit.KIT["warehouse"][0]
            d = PAVE_W / 2 + LOT_DEPTH + 2.0 + depth / 2
            c = [mid[0] - normal[0] * d, 0, mid[2] - normal[2] * d]
            yaw = yaw_of(normal)
            rect = footprint_rect(c, width, depth, yaw)
            if not any(overlaps(rect, o, 1.0) for o in taken):
                taken.append(rect)
                out.append(self.building("warehouse", "%s_Warehouse" % name, c, yaw, 2))
        return out

    def courtyard(self, block, blocked):
        """Trees in the yards behind the rows, wherever a grid spot is free."""
        out = []
        bx, bz = BLOCK_CENTRES[block[0]], BLOCK_CENTRES[block[1]]
        n = 0
        for ox in (-30, -10, 10, 30):
            for oz in (-30, -10, 10, 30):
                if (ox + oz + 5 * block[0] + 3 * block[1]) % 20 == 0:
                    continue
                p = [bx + ox + 3 * math.sin(oz + block[1]), 0, bz + oz + 3 * math.cos(ox + block[0])]
                if any(overlaps((p[0], p[2], p[0], p[2]), o, 3.0) for o in blocked):
                    continue
                out.append(kit.place(self.w, ["tree", "birch", "tree", "bush"][n % 4], "Yard_%d%d_%d" % (block[0], block[1], n), p))
                n += 1
        return out

    def outskirts(self):
        """The ring road's outer side: a pavement up to a row of houses, terraces and warehouses
        facing the road, with lamps and trees along it."""
        w, out, taken = self.w, [], []
        road_edge = ROADS[-1] + ROAD_W / 2
        front = road_edge + PAVE_W + SETBACK / 2   # the pavement runs on to the fronts, a town's edge
        width = front - road_edge
        for name, edge, along, inward in (("N", [0, 0, front], [1, 0, 0], [0, 0, 1]), ("S", [0, 0, -front], [1, 0, 0], [0, 0, -1]),
                                          ("E", [front, 0, 0], [0, 0, 1], [1, 0, 0]), ("W", [-front, 0, 0], [0, 0, 1], [-1, 0, 0])):
            # the north and south rows (and pavements) run into the corners, the east and west ones between them
            ns = name in "NS"
            reach = EDGE - 4.0 if ns else front - 1.0
            out += self.frontage("Out" + name, edge, along, inward, reach, 0.0, taken, taken, kinds=OUTSKIRTS)
            length = 2 * front if ns else 2 * road_edge
            mid = [edge[0] / front * (road_edge + width / 2), 0.075, edge[2] / front * (road_edge + width / 2)]
            size = [length, 0.15, width] if ns else [width, 0.15, length]
            out.append(w.box("OuterPave_" + name, mid, size, PAVEMENT, texture=("pavement.png", 2)))
            kerb = [edge[0] / front * (road_edge + 0.15), 0.09, edge[2] / front * (road_edge + 0.15)]
            out.append(w.box("OuterKerb_" + name, kerb, [length, 0.18, 0.3] if ns else [0.3, 0.18, length], KERB, collide=False))
            line = road_edge + 1.0
            yaw = yaw_of([-inward[0], 0, -inward[2]])
            for k, t in enumerate(range(-231, 232, 14)):
                if min(abs(t - q) for q in ROADS) < 12:
                    continue
                p = [edge[0] / front * line + along[0] * t, 0.15, edge[2] / front * line + along[2] * t]
                if k % 2 == 0:
                    out.append(kit.place(w, "street_lamp", "OuterLamp_%s_%d" % (name, k), p, yaw))
                else:
                    out.append(kit.place(w, "tree" if k % 3 else "birch", "OuterTree_%s_%d" % (name, k), p))
        return out

    def park(self):
        w, out = self.w, []
        bx, bz = BLOCK_CENTRES[PARK[0]], BLOCK_CENTRES[PARK[1]]
        out.append(w.box("PathNS", [bx, 0.01, bz], [6, 0.03, 2 * BLOCK_HALF], DIRT, collide=False))
        out.append(w.box("PathEW", [bx, 0.01, bz], [2 * BLOCK_HALF, 0.03, 6], DIRT, collide=False))
        n = 0
        for x in range(-60, 61, 20):
            for z in range(-60, 61, 20):
                if abs(x) < 10 or abs(z) < 10 or (abs(x) < 30 and abs(z) < 30):
                    continue
                kind = "birch" if n % 3 == 1 else "tree"
                out.append(kit.place(w, kind, "ParkTree_%d" % n, [bx + x + (z % 7), 0, bz + z]))
                n += 1
        for k, (x, z) in enumerate(((20, 20), (-20, 20), (20, -20), (-20, -20), (24, 18), (-18, -24))):
            out.append(kit.place(w, "bush", "Bush_%d" % k, [bx + x, 0, bz + z]))
        for k, (x, z, yaw) in enumerate(((8, 20, 90), (-8, -20, -90), (20, 8, 180), (-20, -8, 0))):
            out.append(kit.place(w, "bench", "Bench_%d" % k, [bx + x, 0, bz + z], yaw))
        # Two kickers on the park's paths and one on the ring road's wide verge: jumps for the
        # slow-motion camera and Taxi's air-time fares.
        out.append(self.kicker("Kicker_East", [bx - 30, 0, bz - 1.5], [1, 0, 0]))
        out.append(self.kicker("Kicker_North", [bx + 1.5, 0, bz - 40], [0, 0, 1]))
        w.road_line([[bx, 0, bz - 80], [bx, 0, bz + 80]], 6)
        w.road_line([[bx - 80, 0, bz], [bx + 80, 0, bz]], 6)
        return out

    def kicker(self, name, foot, direction):
        """A steep ramp from `foot` along `direction`, ending in the air above flat ground."""
        d = norm(direction)
        return kicker(self.w, name, foot, d, "kicker_steep", self.ramps)

    def car_parks(self):
        w, out = self.w, []
        for name, (block, side) in sorted(CAR_PARKS.items()):
            mid, along, normal = self.side_frame(block, side)
            inward = [-normal[0], 0, -normal[2]]
            edge = [mid[0] - normal[0] * PAVE_W / 2, 0, mid[2] - normal[2] * PAVE_W / 2]
            lot_mid = [edge[0] + inward[0] * 18, 0.015, edge[2] + inward[2] * 18]
            size = [36, 0.03, 64] if along[2] else [64, 0.03, 36]
            parts = [w.box("Surface", lot_mid, size, LOT, collide=False),
                     w.box("Entrance", [mid[0], 0.015, mid[2]], [PAVE_W + 0.2, 0.03, 16] if along[2] else [16, 0.03, PAVE_W + 0.2],
                           ASPHALT, collide=False)]
            # eight bays along the back of the lot, facing the entrance
            back = [edge[0] + inward[0] * 31, 0, edge[2] + inward[2] * 31]
            for k in range(8):
                s = -26.25 + 7.5 * k
                p = [back[0] + along[0] * s, 0, back[2] + along[2] * s]
                for e in (-3.75, 3.75):
                    q = [p[0] + along[0] * e, 0.035, p[2] + along[2] * e]
                    parts.append(w.box("BayLine_%d_%d" % (k, e > 0), q, [7, 0.02, 0.2] if along[2] else [0.2, 0.02, 7],
                                       LINE, collide=False))
                facing = yaw_of(normal)
                if k in (2, 5):
                    self.places["%s_Bay%d" % (name, k)] = (p, facing)
                else:
                    parts.append(kit.place(w, "parked_car", "ParkedCar_%d" % k, p, facing))
            out.append(obj(name, children=parts))
            # the road graph runs in through the entrance and along the lot
            road = [mid[0] + normal[0] * (PAVE_W / 2 + ROAD_W / 2), 0, mid[2] + normal[2] * (PAVE_W / 2 + ROAD_W / 2)]
            aisle = [edge[0] + inward[0] * 20, 0, edge[2] + inward[2] * 20]
            ends = [[aisle[0] + along[0] * s, 0, aisle[2] + along[2] * s] for s in (-26, 26)]
            w.road_line([road, aisle], 8)
            w.road_line([ends[0], aisle, ends[1]], 8)
        return out

    def lay_bys(self):
        w, out = self.w, []
        for name, (axis, centre, along, side) in sorted(LAY_BYS.items()):
            off = side * (ROAD_W / 2 + 4.0)
            if axis == "x":
                p, size, facing = [centre + off, 0, along], [8, 0.03, 30], 0
            else:
                p, size, facing = [along, 0, centre + off], [30, 0.03, 8], 90
            out.append(w.box(name, [p[0], 0.015, p[2]], size, ASPHALT, collide=False))
            self.places[name] = (p, facing)
            road = [centre, 0, along] if axis == "x" else [along, 0, centre]
            w.road_line([road, p], 8)
        return out

    def furniture(self):
        """Lamps and trees along every pavement, benches and bins outside the shops, lights at the
        junctions."""
        w, out = self.w, []
        for i in range(3):
            for j in range(3):
                for side in ("-x", "+x", "-z", "+z"):
                    mid, along, normal = self.side_frame((i, j), side)
                    yaw = yaw_of(normal)
                    kerb = PAVE_W / 2 - 1.0  # 1 m in from the kerb
                    for k, t in enumerate(range(-63, 64, 14)):
                        p = [mid[0] + along[0] * t + normal[0] * kerb, 0.15, mid[2] + along[2] * t + normal[2] * kerb]
                        # clear of the openings (car parks, lay-bys, the park's paths) by a few metres
                        if not all(self.pavement_at(p[0] + along[0] * e, p[2] + along[2] * e) for e in (-4, 0, 4)):
                            continue
                        name = "%d%d%s_%d" % (i, j, side, k)
                        if k % 2 == 0:
                            out.append(kit.place(w, "street_lamp", "Lamp_" + name, p, yaw))
                        else:
                            out.append(kit.place(w, "tree" if (k + i + j) % 4 else "birch", "StreetTree_" + name, p))
        for k, (c, yaw) in enumerate(self.shops):
            # on the pavement outside the shop's window, backs to it
            a = math.radians(yaw)
            f, s = [math.sin(a), 0, math.cos(a)], [math.cos(a), 0, -math.sin(a)]
            depth = kit.KIT["shop"][0][2]
            for what, side in (("bench", -4.0), ("bin", 6.0)):
                p = [c[0] + f[0] * (depth / 2 + SETBACK + 0.6) + s[0] * side, 0.15,
                     c[2] + f[2] * (depth / 2 + SETBACK + 0.6) + s[2] * side]
                if self.pavement_at(p[0], p[2]):
                    out.append(kit.place(w, what, "Shop%s_%d" % (what.title(), k), p, yaw))
        for cx in ROADS:
            for cz in ROADS:
                for k, (dx, dz, yaw) in enumerate(((1, 1, 180), (-1, -1, 0))):
                    p = [cx + dx * (ROAD_W / 2 + 1.2), 0.15, cz + dz * (ROAD_W / 2 + 1.2)]
                    if self.pavement_at(p[0], p[2]):
                        out.append(kit.place(w, "traffic_light", "Light_%d_%d_%d" % (cx, cz, k), p, yaw))
        return out

    def pavement_at(self, x, z):
        y = self.w.solids.ray_down(x, z, top=5)
        return y is not None and 0.1 < y < 0.2

    def walls(self):
        w, out = self.w, []
        for k in range(8):
            a = -EDGE + 40 + 80 * k
            for name, p, size in (("N", [a, 2, EDGE], [80, 4, 1]), ("S", [a, 2, -EDGE], [80, 4, 1]),
                                  ("E", [EDGE, 2, a], [1, 4, 80]), ("W", [-EDGE, 2, a], [1, 4, 80])):
                out.append(w.box("Wall%s_%d" % (name, k), p, size, [0.62, 0.58, 0.52, 1]))
        return out

    # -- places for the levels ---------------------------------------------------------------
    @staticmethod
    def lane(axis, centre, at, heading):
        """A point in the right-hand lane of a road, and the yaw of a vehicle driving it."""
        if axis == "x":  # an avenue, along z
            return [centre + LANE * heading, 0, at], (0 if heading > 0 else 180)
        return [at, 0, centre - LANE * heading], (90 if heading > 0 else -90)

    @staticmethod
    def lane_loop(corners, speed_name=None):
        """Waypoints of a loop through road corners, in the right-hand lane, rounding each turn."""
        out = []
        n = len(corners)
        for i in range(n):
            p, a, b = corners[i], corners[i - 1], corners[(i + 1) % n]
            d_in, d_out = norm([p[0] - a[0], 0, p[2] - a[2]]), norm([b[0] - p[0], 0, b[2] - p[2]])
            ri, ro = right_of(d_in), right_of(d_out)
            c = [p[0] + LANE * (ri[0] + ro[0]), 0, p[2] + LANE * (ri[2] + ro[2])]
            out.append([c[0] - d_in[0] * 7, 0, c[2] - d_in[2] * 7])
            out.append([c[0] + d_out[0] * 7, 0, c[2] + d_out[2] * 7])
        return out


def kicker(world, name, foot, d, kind, ramps=None):
    """A kit kicker with its foot at `foot`, rising along `d`; the slope's collider is a slab."""
    width, height, length = kit.KIT[kind][0]
    y0 = foot[1]
    top = [foot[0] + d[0] * length, y0 + height, foot[2] + d[2] * length]
    yaw = yaw_of(d)
    centre = [foot[0] + d[0] * length / 2, y0, foot[2] + d[2] * length / 2]
    slope = world.plank("Slope", [foot[0], y0, foot[2]], top, width, None, thickness=0.3)
    back = world.box("Back", [top[0] - d[0] * 0.25, y0 + height / 2, top[2] - d[2] * 0.25],
                     [width, height, 0.5], None, rotation=(0, yaw, 0))
    for part in (slope, back):
        part["components"] = [c for c in part["components"] if c["type"] == "BoxCollider"]
    if ramps is not None:
        ramps.append((name, foot, yaw))
    look = kit.place(world, kind, "Look", centre, yaw)
    # where a run at the jump starts: 45 m back, facing it
    run_up = obj("RunUp", position=[foot[0] - d[0] * 45, y0, foot[2] - d[2] * 45], rotation=(0, yaw, 0))
    return obj(name, children=[look, slope, back, run_up])
