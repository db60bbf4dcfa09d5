"""Off-road country for Survival, Time Attack and Loop Count: rolling height-field terrain (one
grid gives both the collider and the drawn ground), a closed dirt circuit of about 1 km over a
crest and through a ford, the long and the short Survival roads, a lake and a fenced rim."""
import math

from . import kit
from .common import ROOT, component, mesh, obj, r
from .common import ASSETS
from .geometry import World, triangle_height
from .glb import ribbon, write_glb
import os

HALF = 300.0          # the country spans -HALF..HALF in x and z
CELL = 10.0           # collider grid
DRAW_CELL = 20.0      # drawn stand-in cells (every second grid line)
N = int(2 * HALF / CELL)
GRASS, ROCKY, DIRT = [0.33, 0.5, 0.24, 1], [0.5, 0.47, 0.4, 1], [0.55, 0.42, 0.27, 1]
GRASS_TINT, DIRT_TINT = [0.75, 0.9, 0.7, 1], [0.9, 0.82, 0.72, 1]  # over the art's textures
WATER_LEVEL = -1.5
LAKE = (-190.0, 190.0)   # middle of the lake in the north-west: the edge on that side
CREST = None             # set from the circuit


def gauss(x, z, cx, cz, height, sigma):
    return height * math.exp(-((x - cx) ** 2 + (z - cz) ** 2) / (2 * sigma * sigma))


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# ---- the tracks -------------------------------------------------------------------------------

def circuit_points(step=10.0):
    """The closed circuit: three lobes round the middle of the country, about 1 km."""
    raw = []
    for k in range(720):
        t = 2 * math.pi * k / 720
        rad = 150 + 22 * math.sin(3 * t + 0.6)
        raw.append((10 + rad * math.cos(t), -20 + rad * math.sin(t)))
    return resample(raw + [raw[0]], step, closed=True)


def resample(points, step, closed=False):
    out = [points[0]]
    carry = 0.0
    for a, b in zip(points, points[1:]):
        seg = math.dist(a, b)
        s = step - carry
        while s <= seg:
            t = s / seg
            out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
            s += step
        carry = seg - (s - step)
    if closed and math.dist(out[-1], out[0]) < step * 0.5:
        out.pop()
    elif not closed and math.dist(out[-1], points[-1]) > 1:
        out.append(points[-1])
    return out


def long_road_points(step=10.0):
    """Survival's long road: south-west to north-east the long way, winding along the south
    and the east of the country."""
    raw = []
    for k in range(200):
        t = k / 199
        raw.append((-250 + 480 * t, -232 + 24 * math.sin(t * 9 * math.pi)))
    for k in range(1, 200):
        t = k / 199
        raw.append((230 + 24 * math.sin(t * 9 * math.pi), -232 + 475 * t))
    return resample(raw, step)


SHORT_FROM, SHORT_TO = 14, None  # the short road leaves the long road at this node index


def short_road_points(long_road, step=10.0):
    """The short road: from the long road's first stretch straight across to its last, over the
    river on a narrow bridge and through a ford."""
    a = long_road[SHORT_FROM]
    b = long_road[len(long_road) - 12]
    mid = (a[0] + (b[0] - a[0]) * 0.5 - 30, a[1] + (b[1] - a[1]) * 0.5 + 30)
    raw = [a]
    for k in range(1, 101):
        t = k / 100
        # a gentle curve through `mid`
        x = (1 - t) ** 2 * a[0] + 2 * (1 - t) * t * mid[0] + t * t * b[0]
        z = (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * mid[1] + t * t * b[1]
        raw.append((x, z))
    return resample(raw, step)


def length(points, closed=False):
    pts = points + ([points[0]] if closed else [])
    return sum(math.dist(a, b) for a, b in zip(pts, pts[1:]))


class Country:
    def __init__(self):
        self.w = World("off-road country")
        self.circuit = circuit_points()
        self.long_road = long_road_points()
        self.short_road = short_road_points(self.long_road)
        self.crest_s = 0.3     # where on the circuit the crest stands, as a fraction of a lap
        self.ford_s = 0.72     # and the ford
        c = self.at(self.circuit, self.crest_s)
        self.crest = (c[0], c[1])
        self.ford = self.at(self.circuit, self.ford_s)
        k = len(self.short_road)
        self.river = self.short_road[int(k * 0.45)]
        self.short_ford = self.short_road[int(k * 0.75)]
        self.objects = []
        self.build()

    @staticmethod
    def at(points, fraction):
        return points[int(fraction * len(points)) % len(points)]

    # -- terrain ------------------------------------------------------------------------------
    def base_height(self, x, z):
        h = 2.5 * math.sin(x / 53.0) * math.cos(z / 71.0) + 1.5 * math.sin((x + z) / 97.0)
        h += gauss(x, z, self.crest[0], self.crest[1], 9.0, 30.0)
        for cx, cz, hh, sg in ((-60, 60, 11, 40), (120, 90, 8, 35), (-120, -120, 7, 30), (60, -130, 6, 30)):
            h += gauss(x, z, cx, cz, hh, sg)
        h -= gauss(x, z, LAKE[0], LAKE[1], 9.0, 55.0)
        rim = max(abs(x), abs(z))
        h += 16.0 * smoothstep((rim - 262.0) / 30.0)
        return h

    def carve(self, x, z):
        """Channels cut after the tracks are levelled: the river under the bridge, and the fords."""
        h = 0.0
        for (fx, fz), depth, sigma in ((self.ford, 0.9, 9.0), (self.short_ford, 0.9, 9.0)):
            h -= gauss(x, z, fx, fz, depth, sigma)
        rx, rz = self.river
        d = self.road_dir(self.short_road, self.river)
        # the river runs across the short road: deep along a strip 10 m wide, 60 m long
        along = (x - rx) * d[0] + (z - rz) * d[1]
        across = -(x - rx) * d[1] + (z - rz) * d[0]
        if abs(across) < 36:
            h -= 4.5 * math.exp(-(along * along) / (2 * 5.0 * 5.0)) * smoothstep((36 - abs(across)) / 8.0)
        return h

    @staticmethod
    def road_dir(points, p):
        k = points.index(p)
        a, b = points[max(0, k - 1)], points[min(len(points) - 1, k + 1)]
        n = math.dist(a, b)
        return ((b[0] - a[0]) / n, (b[1] - a[1]) / n)

    def build(self):
        tracks = [(self.circuit, 9.0, True), (self.long_road, 10.0, False), (self.short_road, 7.0, False)]
        self.track_heights = {}
        for pts, width, closed in tracks:
            raw = [self.base_height(x, z) for x, z in pts]
            smooth = []
            for k in range(len(pts)):
                window = [raw[(k + j) % len(pts)] if closed else raw[min(max(k + j, 0), len(pts) - 1)] for j in range(-3, 4)]
                smooth.append(sum(window) / len(window))
            self.track_heights[id(pts)] = smooth
        heights = []
        for j in range(N + 1):
            row = []
            for i in range(N + 1):
                x, z = -HALF + CELL * i, -HALF + CELL * j
                h = self.base_height(x, z)
                best, level_to = 1e9, None
                for pts, width, closed in tracks:
                    th = self.track_heights[id(pts)]
                    for k, (px, pz) in enumerate(pts):
                        d = (px - x) ** 2 + (pz - z) ** 2
                        if d < best:
                            best, level_to, w = d, th[k], width
                best = math.sqrt(best)
                if best < 30:
                    t = smoothstep((best - (w / 2 + 4)) / 18.0)
                    h = level_to * (1 - t) + h * t
                row.append(h + self.carve(x, z))
            heights.append(row)
        self.heights = heights
        vertices, triangles = [], []
        for j in range(N + 1):
            for i in range(N + 1):
                vertices.append([-HALF + CELL * i, heights[j][i], -HALF + CELL * j])
        for j in range(N):
            for i in range(N):
                a, b, c, d = j * (N + 1) + i, j * (N + 1) + i + 1, (j + 1) * (N + 1) + i, (j + 1) * (N + 1) + i + 1
                triangles += [a, c, b, b, c, d]
        self.w.solids.add_triangles(vertices, triangles)
        self.vertices, self.triangles = vertices, triangles
        self.objects.append(self.terrain_object())
        self.objects.append(self.water())
        self.objects.append(self.lake)
        self.objects.append(obj("Rim", children=self.rim()))
        self.objects.append(obj("Scenery", children=self.scenery()))
        self.w.road_line([self.y3(p) for p in self.circuit], 9.0, step=10.0, closed=True)
        self.w.road_line([self.y3(p) for p in self.long_road], 10.0, step=10.0)
        # The short road is left out of the graph: it is open only when the player picks it, and a
        # route along it on the long road would end at its barriers or in the river.
        self.w.keep_clear([self.y3(p) for p in self.short_road], 7.0)

    def ground(self, x, z):
        y = self.w.solids.ray_down(x, z, top=80, depth=200)
        return 0.0 if y is None else y

    def y3(self, p, lift=0.0):
        return [p[0], self.ground(p[0], p[1]) + lift, p[1]]

    MODEL = "models/worlds/country.glb"
    SHORT_MODEL = "models/worlds/country_short_road.glb"

    def terrain_object(self):
        """The ground and its tracks as one model, written here from the same height grid the
        collider uses: the collider takes the model's "Ground" node, the renderer the whole."""
        textures = os.path.join(ROOT, "assets", "textures")
        colours = []
        for v in self.vertices:
            i, j = int(round((v[0] + HALF) / CELL)), int(round((v[2] + HALF) / CELL))
            slope = 0.0
            for di, dj in ((1, 0), (0, 1)):
                a, b = min(i + di, N), min(j + dj, N)
                slope = max(slope, abs(self.heights[b][a] - self.heights[j][i]) / CELL)
            rock = smoothstep((slope - 0.18) / 0.2)
            colours.append([1 - 0.25 * rock, 1 - 0.3 * rock, 1 - 0.2 * rock, 1.0])
        ground = {"positions": self.vertices, "indices": self.triangles, "colors": colours, "material": 0,
                  "uvs": [[v[0] / 12.0, v[2] / 12.0] for v in self.vertices]}
        tracks = []
        for pts, width, closed in ((self.circuit, 9.0, True), (self.long_road, 10.0, False)):
            line = [self.y3(p) for p in pts + ([pts[0]] if closed else [])]
            positions, uvs, indices = ribbon(line, width)
            tracks.append({"positions": positions, "uvs": uvs, "indices": indices, "material": 1})
        materials = [("Grass", GRASS_TINT, os.path.join(textures, "grass.png")),
                     ("Dirt", DIRT_TINT, os.path.join(textures, "dirt.png"))]
        write_glb(os.path.join(ASSETS, self.MODEL), [("Ground", [ground]), ("Tracks", tracks)], materials)
        line = [self.y3(p) for p in self.short_road]
        positions, uvs, indices = ribbon(line, 7.0)
        write_glb(os.path.join(ASSETS, self.SHORT_MODEL),
                  [("ShortRoad", [{"positions": positions, "uvs": uvs, "indices": indices, "material": 0}])],
                  [("Dirt", DIRT_TINT, os.path.join(textures, "dirt.png"))])
        for k in range(0, len(self.triangles), 6):
            a = self.vertices[self.triangles[k]]
            h = sum(self.vertices[self.triangles[k + q]][1] for q in range(3)) / 3
            self.w.drawn.append(([a[0] + CELL / 2, h - 0.5, a[2] + CELL / 2], [CELL, 1, CELL], (0, 0, 0),
                                 ROCKY if h > 12 else GRASS))
        for pts, width in ((self.circuit, 9.0), (self.long_road, 10.0)):
            for a, b in zip(pts, pts[1:]):
                yaw = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
                self.w.drawn.append(([(a[0] + b[0]) / 2, 30, (a[1] + b[1]) / 2], [width, 0.1, math.dist(a, b) + 1],
                                     (0, yaw, 0), DIRT))
        return obj("Terrain", components=[component("ModelRenderer", model=self.MODEL),
                                          component("MeshCollider", model=self.MODEL, node="Ground")])

    def drawn_terrain(self):
        """Stand-in for the terrain model: one slab per 20 m cell, laid on the grid's heights."""
        out = []
        stride = int(DRAW_CELL / CELL)
        for j in range(0, N, stride):
            for i in range(0, N, stride):
                h00, h10 = self.heights[j][i], self.heights[j][i + stride]
                h01, h11 = self.heights[j + stride][i], self.heights[j + stride][i + stride]
                mid = sum(self.heights[j + a][i + b] for a in range(stride + 1) for b in range(stride + 1)) / (stride + 1) ** 2
                sx = ((h10 + h11) - (h00 + h01)) / 2 / DRAW_CELL
                sz = ((h01 + h11) - (h00 + h10)) / 2 / DRAW_CELL
                pitch = -math.degrees(math.atan(sz))
                roll = math.degrees(math.atan(sx))
                x, z = -HALF + CELL * (i + stride / 2), -HALF + CELL * (j + stride / 2)
                steep = math.hypot(sx, sz) > 0.25
                colour = ROCKY if steep or mid > 12 else GRASS
                out.append(obj("Cell_%d_%d" % (i, j), position=[x, mid - 0.55, z], rotation=(pitch, 0, roll),
                               components=mesh("box", [DRAW_CELL * 1.05, 1, DRAW_CELL * 1.05], colour)))
                self.w.drawn.append(([x, mid - 0.55, z], [DRAW_CELL, 1, DRAW_CELL], (0, 0, 0), colour))
        return out

    def drawn_track(self, name, points, width, closed):
        pts = points + ([points[0]] if closed else [])
        out = []
        for k, (a, b) in enumerate(zip(pts, pts[1:])):
            out.append(self.w.plank("Piece_%d" % k, self.y3(a, 0.06), self.y3(b, 0.06), width, DIRT, thickness=0.3,
                                    collide=False))
        return obj(name, children=out)

    def water(self):
        """The lake (deep: riding in fails the level) and the fords (shallow: ride through)."""
        lake = {"prefab": "water", "name": "Pond", "transform": {"position": r([LAKE[0], WATER_LEVEL, LAKE[1]])},
                "overrides": [{"fields": {"BoxCollider": {"size": [150, 3, 150]}, "MeshRenderer": {"size": [150, 0.05, 150]}}}]}
        self.w.drawn.append(([LAKE[0], WATER_LEVEL, LAKE[1]], [150, 0.05, 150], (0, 0, 0), [0.15, 0.45, 0.85, 1]))
        fords = []
        for k, (x, z) in enumerate((self.ford, self.short_ford)):
            y = self.base_height(x, z)
            fords.append(obj("Ford_%d" % k, position=[x, self.ground(x, z) + 0.45, z],
                             components=mesh("plane", [22, 0.05, 22], [0.2, 0.5, 0.8, 0.6])))
            self.w.drawn.append(([x, 0, z], [18, 0.05, 18], (0, 0, 0), [0.2, 0.5, 0.8, 1]))
            del y
        self.lake = lake
        return obj("Water", children=fords + [self.river_water("River")])

    def river_water(self, name):
        """The river under the short road's bridge: deep and fast, it fails the level."""
        x, z = self.river
        d = self.road_dir(self.short_road, self.river)
        yaw = math.degrees(math.atan2(d[0], d[1]))
        top = self.ground(x + d[1] * 20, z - d[0] * 20)
        level = min(self.track_heights[id(self.short_road)]) - 1.5
        del top
        water = {"prefab": "water", "name": name, "transform": {"position": r([x, level, z]), "rotation": [0, r(yaw), 0]},
                 "overrides": [{"fields": {"BoxCollider": {"size": [70, 3, 12]}, "MeshRenderer": {"size": [70, 0.05, 12]}}}]}
        return water

    def rim(self):
        """A fence round the country on the rim's crest; the lake closes the north-west."""
        out = []
        edge = HALF - 12
        k = 0
        for side in range(4):
            for s in range(int(-edge), int(edge), 20):
                a = [[s, -edge], [edge, s], [-s, edge], [-edge, -s]][side]
                b = [[s + 20, -edge], [edge, s + 20], [-s - 20, edge], [-edge, -s - 20]][side]
                if math.dist(a, LAKE) < 60 or math.dist(b, LAKE) < 60:
                    pass
                pa, pb = self.y3(a, 0.8), self.y3(b, 0.8)
                out.append(self.w.plank("Fence_%d" % k, [pa[0], pa[1] + 0.8, pa[2]], [pb[0], pb[1] + 0.8, pb[2]],
                                        0.3, [0.45, 0.3, 0.16, 1], thickness=1.8))
                k += 1
        return out

    # -- scenery ------------------------------------------------------------------------------
    # Solid props keep this far outside a track's edge, bushes (which nothing collides with) less.
    SOLID_CLEAR, BUSH_CLEAR = 4.5, 2.0
    FARM = (-200.0, -172.0)   # the farmyard's middle, by the first stretch of the long road

    def scenery(self):
        """Trees, bushes and rocks along the tracks, fenced fields, a farm with hay bales,
        signposts where the roads part, and woods further off; every solid one off the tracks."""
        self.index = TrackIndex([(self.circuit, 9.0, True), (self.long_road, 10.0, False), (self.short_road, 7.0, False)])
        self.placed = {}
        self.yard = (0.0, 0.0, 0.0, 0.0)
        out = self.farm()
        out += self.signposts()
        out += self.fences()
        out += self.roadside()
        out += self.far_field()
        return out

    def free(self, x, z, clear, spacing=3.0):
        """Whether a prop may stand at (x, z): off the tracks by `clear`, out of the water, off the
        rim, and `spacing` from the props placed before it."""
        if self.index.clearance(x, z) < clear or max(abs(x), abs(z)) > 272 or math.dist((x, z), LAKE) < 88:
            return False
        if min(math.dist((x, z), w) for w in (self.ford, self.short_ford)) < 15 or math.dist((x, z), self.river) < 40:
            return False
        if self.yard[0] < x < self.yard[2] and self.yard[1] < z < self.yard[3]:
            return False
        cx, cz = int(x // 10), int(z // 10)
        for i in (cx - 1, cx, cx + 1):
            for j in (cz - 1, cz, cz + 1):
                if any(math.dist((x, z), q) < spacing for q in self.placed.get((i, j), ())):
                    return False
        return True

    def put(self, kind, name, x, z, yaw=0.0):
        self.placed.setdefault((int(x // 10), int(z // 10)), []).append((x, z))
        return kit.place(self.w, kind, name, self.y3((x, z)), yaw)

    def roadside(self):
        """Every few metres down each side of each track a tree, a bush or a rock, or nothing: thick
        where the ground is wooded, thin in the open."""
        out = []
        for t, (pts, width, closed) in enumerate(((self.circuit, 9.0, True), (self.long_road, 10.0, False),
                                                 (self.short_road, 7.0, False))):
            line = pts + ([pts[0]] if closed else [])
            cum = [0.0]
            for a, b in zip(line, line[1:]):
                cum.append(cum[-1] + math.dist(a, b))
            k = 0
            for step in range(int(cum[-1] // 6)):
                s = step * 6.0
                seg = max(i for i in range(len(cum) - 1) if cum[i] <= s)
                a, b = line[seg], line[seg + 1]
                f = (s - cum[seg]) / max(1e-9, cum[seg + 1] - cum[seg])
                d = ((b[0] - a[0]) / math.dist(a, b), (b[1] - a[1]) / math.dist(a, b))
                for side, row in ((-1, 0), (1, 0), (-1, 1), (1, 1)):
                    h = [hashed(t, step, side, row, q) for q in range(5)]
                    x0, z0 = a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f
                    wood = woodland(x0, z0)
                    # the near row: something every 20 m in the open, nearly every 6 m in the woods;
                    # the back row: trees, in the woods only
                    if h[0] > (0.35 + 0.6 * wood if row == 0 else 1.6 * (wood - 0.45)):
                        continue
                    # pines make the woods (and cost a third of a broadleaf tree to draw)
                    if row == 1:
                        kind = ["pine", "pine", "pine", "tree", "pine", "pine", "birch", "pine"][int(h[1] * 8)]
                    elif wood > 0.5:
                        kind = ["pine", "pine", "tree", "birch", "pine", "bush", "pine", "tree"][int(h[1] * 8)]
                    else:
                        kind = ["bush", "rock", "rock", "tree", "birch", "bush", "pine", "tree"][int(h[1] * 8)]
                    bush = kind == "bush"
                    off = width / 2 + (2.5 + 2.5 * h[2] if bush else 5.5 + 7.0 * h[2] + 9.0 * row)
                    along = (h[3] - 0.5) * 4.0
                    x = x0 + d[0] * along - d[1] * side * off
                    z = z0 + d[1] * along + d[0] * side * off
                    if not self.free(x, z, self.BUSH_CLEAR if bush else self.SOLID_CLEAR):
                        continue
                    out.append(self.put(kind, "Roadside_%d_%d" % (t, k), x, z, round(h[4] * 360) if kind == "rock" else 0))
                    k += 1
        return out

    def fences(self):
        """Field fences: a straight field edge inside the long road's bends, along its way east and
        then north, and two stretches of the circuit's verge. A piece that would come near a track
        is left out, so the roads pass through the gaps."""
        runs = [[(-140.0, -196.0), (192.0, -196.0), (192.0, 232.0)]]
        lap = self.circuit + [self.circuit[0]]
        for f0, f1, side in ((0.04, 0.18, 1), (0.5, 0.62, -1)):
            a, b = int(f0 * len(self.circuit)), int(f1 * len(self.circuit))
            run = []
            for k in range(a, b + 1):
                p, q = lap[k], lap[k + 1]
                n = math.dist(p, q)
                run.append((p[0] + (q[1] - p[1]) / n * 11.5 * side, p[1] - (q[0] - p[0]) / n * 11.5 * side))
            runs.append(run)
        out, n = [], 0
        for run in runs:
            points = resample(run, 10.0)
            for a, b in zip(points, points[1:]):
                mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
                if not all(self.free(x, z, self.SOLID_CLEAR, spacing=0.0) for x, z in (a, mid, b)):
                    continue
                yaw = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])) - 90
                out.append(self.put("fence", "FieldFence_%d" % n, mid[0], mid[1], round(yaw, 2)))
                n += 1
        return out

    def farm(self):
        """A barn and a farmhouse in a fenced yard by the long road, hay bales stacked in front."""
        fx, fz = self.FARM
        out = []
        for kind, name, dx, dz in (("warehouse", "Barn", -8, 6), ("house", "Farmhouse", 24, 10)):
            x, z = fx + dx, fz + dz
            width, _, depth = kit.KIT[kind][0]
            # sunk to the lowest corner's ground, so that no corner floats on the slope
            low = min(self.ground(x + sx * width / 2, z + sz * depth / 2) for sx in (-1, 1) for sz in (-1, 1))
            out.append(kit.place(self.w, kind, name, [x, low, z], 180))
        k = 0
        for row in range(2):
            for col in range(5):
                x, z = fx - 20 + col * 1.7, fz - 12 - row * 1.3
                for level in range(2 if col in (1, 2, 3) and row == 0 else 1):
                    out.append(kit.place(self.w, "hay_bale", "HayBale_%d" % k, self.y3((x, z), 1.2 * level)))
                    k += 1
        for k, (x, z, yaw) in enumerate(((fx + 2, fz - 14, 30), (fx + 6, fz - 11, -20), (fx + 4, fz - 16, 75))):
            out.append(kit.place(self.w, "hay_bale", "LooseBale_%d" % k, self.y3((x, z)), yaw))
        # the yard's fence, open to the road in the middle of its south side
        x0, z0, x1, z1 = fx - 35, fz - 22, fx + 35, fz + 25
        corners = [(x0, z0), (x1, z0), (x1, z1), (x0, z1), (x0, z0)]
        n = 0
        for a, b in zip(corners, corners[1:]):
            pieces = int(round(math.dist(a, b) / 10.0))
            for i in range(pieces):
                ta, tb = i / pieces, (i + 1) / pieces
                pa = (a[0] + (b[0] - a[0]) * ta, a[1] + (b[1] - a[1]) * ta)
                pb = (a[0] + (b[0] - a[0]) * tb, a[1] + (b[1] - a[1]) * tb)
                mid = ((pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2)
                if a[1] == z0 and b[1] == z0 and abs(mid[0] - fx) < 8:
                    continue  # the gate
                yaw = math.degrees(math.atan2(pb[0] - pa[0], pb[1] - pa[1])) - 90
                out.append(kit.place(self.w, "fence", "YardFence_%d" % n, self.y3(mid), round(yaw, 2)))
                n += 1
        self.yard = (x0 - 3, z0 - 3, x1 + 3, z1 + 3)  # nothing else stands in the yard or against its fence
        return out

    def signposts(self):
        """A signpost before each place where the short road leaves the long one, facing the rider
        coming up to it, from either end of the long road."""
        out = []
        road = self.long_road
        for k, (fork, before, after) in enumerate(((SHORT_FROM, SHORT_FROM - 2, SHORT_FROM + 2),
                                                   (len(road) - 12, len(road) - 14, len(road) - 10))):
            for j, (at, towards) in enumerate(((before, fork), (after, fork))):
                p, q = road[at], road[towards]
                n = math.dist(p, q)
                d = ((q[0] - p[0]) / n, (q[1] - p[1]) / n)
                # on the rider's right, 8.5 m from the middle of the road
                x, z = p[0] + d[1] * 8.5, p[1] - d[0] * 8.5
                if not self.free(x, z, self.SOLID_CLEAR):
                    x, z = p[0] - d[1] * 8.5, p[1] + d[0] * 8.5
                yaw = math.degrees(math.atan2(-d[0], -d[1]))
                out.append(self.put("signpost", "Signpost_%d_%d" % (k, j), x, z, round(yaw, 2)))
        return out

    def far_field(self):
        """Woods and rocks well away from the tracks."""
        out, n = [], 0
        for j in range(-260, 261, 40):
            for i in range(-260, 261, 40):
                x, z = i + 9 * math.sin(j * 0.37), j + 9 * math.cos(i * 0.23)
                if self.index.clearance(x, z) < 20 or not self.free(x, z, 20, spacing=6.0):
                    continue
                h = hashed(i, j, 7, 0)
                kind = (["pine", "pine", "tree", "pine", "pine", "birch"] if woodland(x, z) > 0.4
                        else ["rock", "tree", "pine", "rock", "hay_bale", "pine"])[int(h * 6)]
                out.append(self.put(kind, "Prop_%d" % n, x, z))
                n += 1
        return out

    def near_track(self, x, z):
        best = 1e9
        for pts in (self.circuit, self.long_road, self.short_road):
            for px, pz in pts:
                best = min(best, (px - x) ** 2 + (pz - z) ** 2)
        return math.sqrt(best)


def hashed(*keys):
    """A number in [0, 1) from integers, the same on every machine."""
    h = 2166136261
    for k in keys:
        h = ((h ^ (int(k) & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 2246822519) & 0xFFFFFFFF
    h ^= h >> 13
    return h / 4294967296.0


def woodland(x, z):
    """How wooded the ground is, 0 (open fields) to 1 (woods): broad patches across the country."""
    v = 0.5 + 0.3 * math.sin(x / 47.0 + 1.3) * math.cos(z / 39.0 - 0.7) + 0.2 * math.sin((x - z) / 83.0)
    return max(0.0, min(1.0, v))


class TrackIndex:
    """Distance from a point to the nearest track edge, from the tracks' centre lines sampled
    every 2 m and hashed into 10 m cells."""
    CELL, REACH = 10.0, 3

    def __init__(self, tracks):
        self.cells = {}
        for pts, width, closed in tracks:
            line = pts + ([pts[0]] if closed else [])
            for a, b in zip(line, line[1:]):
                steps = max(1, int(math.ceil(math.dist(a, b) / 2.0)))
                for k in range(steps + 1):
                    x, z = a[0] + (b[0] - a[0]) * k / steps, a[1] + (b[1] - a[1]) * k / steps
                    self.cells.setdefault((int(x // self.CELL), int(z // self.CELL)), []).append((x, z, width / 2))

    def clearance(self, x, z):
        """Metres from (x, z) to the nearest track's edge (negative on a track); at most 30."""
        best = self.REACH * self.CELL
        cx, cz = int(x // self.CELL), int(z // self.CELL)
        for i in range(cx - self.REACH, cx + self.REACH + 1):
            for j in range(cz - self.REACH, cz + self.REACH + 1):
                for px, pz, half in self.cells.get((i, j), ()):
                    best = min(best, math.hypot(px - x, pz - z) - half)
        return best
