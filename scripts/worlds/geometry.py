"""The generator's own model of what a world's colliders are, so that it can prove every point a
level asks the player to reach stands over solid ground, and the road graph of a world."""
import heapq
import math

import os

from .common import ROOT, GeneratorError, component, mesh, obj, r


def rotation_matrix(euler):
    """Degrees, applied Z first, then X, then Y (as the engine's transforms do)."""
    x, y, z = (math.radians(a) for a in euler)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    return mat_mul(ry, mat_mul(rx, rz))


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def apply(m, v):
    return [m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]]


def apply_t(m, v):
    return [m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2],
            m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
            m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]]


def plank_between(a, b):
    """Yaw and pitch (degrees) that point a box's +Z from a to b, and the distance."""
    dx, dy, dz = b[0] - a[0], b[1] - a[1], b[2] - a[2]
    flat = math.hypot(dx, dz)
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, flat))
    return yaw, pitch, math.sqrt(dx * dx + dy * dy + dz * dz)


class Solids:
    """Boxes (centre, half sizes, rotation) and triangles the physics will collide with."""

    def __init__(self):
        self.boxes = []
        self.triangles = []
        self.cells = {}

    def add_box(self, centre, size, rotation=(0, 0, 0)):
        m = rotation_matrix(rotation)
        half = [s / 2 for s in size]
        reach = math.sqrt(sum(h * h for h in half))
        self.boxes.append((list(centre), half, m, reach))

    def add_triangles(self, vertices, indices, offset=(0, 0, 0)):
        for k in range(0, len(indices), 3):
            tri = [[vertices[indices[k + j]][c] + offset[c] for c in range(3)] for j in range(3)]
            self.triangles.append(tri)
        self.cells = {}

    def _grid(self):
        if not self.cells and self.triangles:
            for t in self.triangles:
                xs = [p[0] for p in t]
                zs = [p[2] for p in t]
                for i in range(int(math.floor(min(xs) / 10)), int(math.floor(max(xs) / 10)) + 1):
                    for j in range(int(math.floor(min(zs) / 10)), int(math.floor(max(zs) / 10)) + 1):
                        self.cells.setdefault((i, j), []).append(t)
        return self.cells

    def ray_down(self, x, z, top=60.0, depth=120.0):
        """Height of the highest surface under (x, z) between top and top - depth, or None."""
        best = None
        origin = [x, top, z]
        down = [0, -1, 0]
        for centre, half, m, reach in self.boxes:
            if abs(x - centre[0]) > reach or abs(z - centre[2]) > reach:
                continue
            o = apply_t(m, [origin[i] - centre[i] for i in range(3)])
            span = clip_slabs(o, apply_t(m, down), half, -1e9, 1e9)
            if span and 0 <= span[0] <= depth:
                y = top - span[0]
                best = y if best is None else max(best, y)
        for t in self._grid().get((int(math.floor(x / 10)), int(math.floor(z / 10))), []):
            y = triangle_height(t, x, z)
            if y is not None and y <= top and (best is None or y > best):
                best = y
        return best


def clip_slabs(o, d, half, t0, t1):
    """The part [t0, t1] of the line o + t d inside the box |x_i| <= half_i (any number of axes),
    or None where it misses."""
    for i in range(len(half)):
        if abs(d[i]) < 1e-12:
            if abs(o[i]) > half[i]:
                return None
            continue
        a, b = (-half[i] - o[i]) / d[i], (half[i] - o[i]) / d[i]
        t0, t1 = max(t0, min(a, b)), min(t1, max(a, b))
    return (t0, t1) if t0 <= t1 else None


def local_xz(p, centre, yaw):
    """(x, z) of p in the frame of a box at `centre` turned by `yaw` degrees about +Y."""
    a = math.radians(yaw)
    dx, dz = p[0] - centre[0], p[2] - centre[2]
    return (dx * math.cos(a) - dz * math.sin(a), dx * math.sin(a) + dz * math.cos(a))


def segment_box_distance(a, b, half):
    """Distance in the plane from segment a-b to the rectangle |x| <= half[0], |z| <= half[1]."""
    def point_box(p):
        return math.hypot(max(abs(p[0]) - half[0], 0.0), max(abs(p[1]) - half[1], 0.0))

    def point_segment(p):
        dx, dz = b[0] - a[0], b[1] - a[1]
        n = dx * dx + dz * dz
        t = 0.0 if n < 1e-12 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / n))
        return math.hypot(a[0] + dx * t - p[0], a[1] + dz * t - p[1])

    if clip_slabs(a, (b[0] - a[0], b[1] - a[1]), half, 0.0, 1.0):
        return 0.0  # the segment crosses the rectangle
    corners = [(sx * half[0], sz * half[1]) for sx in (-1, 1) for sz in (-1, 1)]
    return min([point_box(a), point_box(b)] + [point_segment(c) for c in corners])


def triangle_height(t, x, z):
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = t
    det = (z1 - z2) * (x0 - x2) + (x2 - x1) * (z0 - z2)
    if abs(det) < 1e-12:
        return None
    a = ((z1 - z2) * (x - x2) + (x2 - x1) * (z - z2)) / det
    b = ((z2 - z0) * (x - x2) + (x0 - x2) * (z - z2)) / det
    c = 1 - a - b
    if min(a, b, c) < -1e-6:
        return None
    return a * y0 + b * y1 + c * y2


class World:
    """One world as it is built: its scene objects, its solids and its road graph."""

    def __init__(self, name):
        self.name = name
        self.solids = Solids()
        self.objects = []
        self.nodes = []
        self.widths = []
        self.links = []
        self._node_index = {}
        self.drawn = []      # (centre, size, rotation, colour) of what the map picture shows
        self.props = []      # (name, centre, half size x/z, yaw) of the kit's solid props
        self.corridors = []  # (a, b, width): ground kept free of props besides the road graph

    # -- geometry --------------------------------------------------------------------------
    def box(self, name, centre, size, colour, rotation=(0, 0, 0), collide=True, kind="box", texture=None):
        comps = mesh(kind, size, colour) if colour else []
        if texture and colour and os.path.exists(os.path.join(ROOT, "assets", "textures", texture[0])):
            # the art's surface, repeated every texture[1] metres over the top face
            comps[0]["fields"]["mainTexture"] = "textures/" + texture[0]
            comps[0]["fields"]["mainTextureScale"] = r([size[0] / texture[1], size[2] / texture[1]])
            comps[0]["fields"]["color"] = [0.9, 0.9, 0.9, 1]
        if colour:
            self.drawn.append((list(centre), list(size), tuple(rotation), list(colour)))
        if collide:
            comps.append(component("BoxCollider", size=r(list(size))))
            self.solids.add_box(centre, size, rotation)
        return obj(name, position=centre, rotation=rotation, components=comps)

    def plank(self, name, a, b, width, colour, thickness=0.5, roll=0.0, collide=True, texture=None):
        """A slab whose top runs from a to b (its middle line), e.g. a ramp or a piece of track."""
        yaw, pitch, length = plank_between(a, b)
        m = rotation_matrix((pitch, yaw, roll))
        up = apply(m, [0, 1, 0])
        mid = [(a[i] + b[i]) / 2 - up[i] * thickness / 2 for i in range(3)]
        return self.box(name, mid, [width, thickness, length + 0.02], colour, (pitch, yaw, roll), collide,
                        texture=texture)

    def height(self, x, z):
        return self.solids.ray_down(x, z)

    def require_ground(self, what, position, clearance=3.0):
        """The point must stand over something solid within `clearance` below it."""
        y = self.solids.ray_down(position[0], position[2], top=position[1] + 2.5, depth=2.5 + clearance)
        if y is None:
            raise GeneratorError("%s: %s at %s stands over no collider" % (self.name, what, r(list(position), 1)))
        return y

    # -- props off the routes ----------------------------------------------------------------
    def add_prop(self, name, centre, size, yaw):
        self.props.append((name, list(centre), (size[0] / 2, size[2] / 2), float(yaw)))

    def keep_clear(self, points, width):
        """A corridor that no prop may stand in though no route of the graph runs along it."""
        for a, b in zip(points, points[1:]):
            self.corridors.append((list(a), list(b), float(width)))

    def prop_in_way(self, a, b, clearance):
        """The first prop whose collider comes within `clearance` of the segment a-b (x/z), or None."""
        for name, c, half, yaw in self.props:
            reach = math.hypot(*half) + clearance
            if (max(a[0], b[0]) + reach < c[0] or min(a[0], b[0]) - reach > c[0]
                    or max(a[2], b[2]) + reach < c[2] or min(a[2], b[2]) - reach > c[2]):
                continue
            if segment_box_distance(local_xz(a, c, yaw), local_xz(b, c, yaw), half) < clearance:
                return name, c
        return None

    def check_props_clear(self, scene_name, points, clearance=3.0):
        """No solid prop stands on a road or track, nor within `clearance` of a level's point:
        a prop there would block a route the level's time limit counts on."""
        lanes = [(self.nodes[i], self.nodes[j], min(self.widths[i], self.widths[j])) for i, j in self.links]
        for a, b, width in lanes + self.corridors:
            hit = self.prop_in_way(a, b, width / 2)
            if hit:
                raise GeneratorError("%s: %s at %s stands on the road from %s to %s"
                                     % (self.name, hit[0], r(hit[1], 1), r(a, 1), r(b, 1)))
        for what, p in points:
            hit = self.prop_in_way(p, p, clearance)
            if hit:
                raise GeneratorError("%s: %s at %s stands within %g m of %s %s at %s"
                                     % (scene_name, hit[0], r(hit[1], 1), clearance, self.name, what, r(p, 1)))

    # -- road graph ------------------------------------------------------------------------
    def node(self, p, width):
        key = (round(p[0], 1), round(p[1], 1), round(p[2], 1))
        if key not in self._node_index:
            self._node_index[key] = len(self.nodes)
            self.nodes.append(r([p[0], p[1], p[2]], 2))
            self.widths.append(r(float(width), 2))
        return self._node_index[key]

    def road_line(self, points, width, step=20.0, closed=False):
        """Centre line of a road or track: nodes no more than `step` apart, linked in order."""
        pts = list(points) + ([points[0]] if closed else [])
        previous = None
        for a, b in zip(pts, pts[1:]):
            length = math.dist(a, b)
            count = max(1, int(math.ceil(length / step)))
            for k in range(count + 1):
                t = k / count
                p = [a[i] + (b[i] - a[i]) * t for i in range(3)]
                index = self.node(p, width)
                if previous is not None and previous != index:
                    pair = (min(previous, index), max(previous, index))
                    if pair not in self.links:
                        self.links.append(pair)
                previous = index

    def road_graph_object(self):
        flat = [i for pair in self.links for i in pair]
        return obj("RoadGraph", components=[component("RoadGraph", nodes=self.nodes, links=flat, widths=self.widths)])

    def route_length(self, points):
        """Metres along the road graph through the given points, in order."""
        total = 0.0
        for a, b in zip(points, points[1:]):
            total += self.path_length(a, b)
        return total

    def nearest(self, p):
        return min(range(len(self.nodes)), key=lambda i: (self.nodes[i][0] - p[0]) ** 2 + (self.nodes[i][2] - p[2]) ** 2)

    def path_length(self, a, b):
        start, goal = self.nearest(a), self.nearest(b)
        adjacency = {}
        for i, j in self.links:
            d = math.dist(self.nodes[i], self.nodes[j])
            adjacency.setdefault(i, []).append((j, d))
            adjacency.setdefault(j, []).append((i, d))
        best = {start: 0.0}
        queue = [(0.0, start)]
        while queue:
            d, i = heapq.heappop(queue)
            if i == goal:
                break
            if d > best.get(i, 1e18):
                continue
            for j, w in adjacency.get(i, []):
                if d + w < best.get(j, 1e18):
                    best[j] = d + w
                    heapq.heappush(queue, (d + w, j))
        if goal not in best:
            raise GeneratorError("%s: no road leads from %s to %s" % (self.name, r(list(a), 1), r(list(b), 1)))
        return best[goal] + math.dist(a, self.nodes[start]) + math.dist(b, self.nodes[goal])
