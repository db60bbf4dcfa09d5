"""The world kit: buildings, street furniture, trees, country props and stunt pieces (kit/*.glb).

Every model fills the footprint its entry in scripts/worlds/kit.py gives: metres, origin at the
middle of the footprint on the ground, +y up, +z the front (the side that faces the road). The
kickers' slopes are exactly their stand-in ramps' (the world builds their colliders from those).
Noise is seeded, so a rebuild gives the same file.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmesh  # noqa: E402
from mathutils import Matrix, Vector  # noqa: E402

import cars  # noqa: E402
from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

STOREY = 3.0  # one row of windows in the facade texture; a tile is 4 x 4 windows


def facade(tint=(1, 1, 1)):
    return material("Facade", (1, 1, 1), 0.0, 0.85, texture="facade.png")


def dark():
    return material("Trim", (0.16, 0.16, 0.18), 0.2, 0.6)


def glassm():
    return material("Glass", (0.16, 0.22, 0.3), 0.5, 0.1)


def facade_uv(bm, v0=0.0):
    """Walls get the facade upright, one window per 3 m each way; roofs and floors a plain patch."""
    uv = bm.loops.layers.uv.verify()
    k = 1.0 / (4 * STOREY)
    for f in bm.faces:
        n = f.normal
        for l in f.loops:
            c = l.vert.co
            if abs(n.y) > 0.7:
                l[uv].uv = (0.02, 0.02)  # a patch of plain wall between windows
            elif abs(n.x) > abs(n.z):
                l[uv].uv = (c.z * k, (c.y - v0) * k)
            else:
                l[uv].uv = (c.x * k, (c.y - v0) * k)
    return bm


def wall_block(part, size, centre, tint, v0=None):
    bm = S.box(size, centre, bevel=0.12, segments=1)
    facade_uv(bm, centre[1] - size[1] / 2 if v0 is None else v0)
    part.merge(bm, facade(), colour=tuple(tint) + (1,))


def plain(part, size, centre, mat, bevel=0.05, segments=1, colour=None):
    part.merge(S.box(size, centre, bevel=bevel, segments=segments), mat, colour=colour)


def door(part, x, z, width=1.4, height=2.4, canopy=True, reach=1.2):
    """A door set into the front wall (z is the wall's face), with a frame and a canopy."""
    plain(part, (width + 0.3, height + 0.2, 0.12), (x, (height + 0.2) / 2, z + 0.03), dark(), 0.03)
    plain(part, (width, height, 0.1), (x, height / 2, z + 0.07), glassm(), 0.02)
    if canopy:
        plain(part, (width + 1.0, 0.15, reach), (x, height + 0.45, z + reach / 2), dark(), 0.05)


def roof_box(part, size, centre):
    plain(part, size, centre, material("RoofKit", (0.55, 0.56, 0.58), 0.5, 0.5), 0.06)


def parapet(part, w, d, y, height=0.8, thick=0.35, mat=None):
    """A rim round a flat roof: four walls at the footprint's edge, capped."""
    mat = mat or material("Coping", (0.78, 0.77, 0.74), 0.1, 0.6)
    for sx, sz, cx, cz in ((w, thick, 0, d / 2 - thick / 2), (w, thick, 0, -d / 2 + thick / 2),
                           (thick, d - 2 * thick, w / 2 - thick / 2, 0), (thick, d - 2 * thick, -w / 2 + thick / 2, 0)):
        plain(part, (sx, height, sz), (cx, y + height / 2, cz), mat, 0.06)
    plain(part, (w - 2 * thick, 0.1, d - 2 * thick), (0, y + 0.05, 0), material("RoofTar", (0.25, 0.25, 0.27), 0.0, 0.9), 0.0)


def gable(part, width, depth, y0, rise, over, mat, along="x"):
    """A pitched roof: ridge along x over a (width x depth) plan, overhanging by `over`."""
    d = depth / 2 + over
    t = 0.25
    prof = [(-d, y0), (-d, y0 + t), (0, y0 + rise + t), (d, y0 + t), (d, y0), (0, y0 + rise)]
    # extrude_outline along x maps (px, py) -> (x, py, -px)
    pts = [(-z, y) for z, y in prof]
    bm = S.extrude_outline(pts, width, (0, 0, 0), axis="x")
    part.merge(bm, mat)
    # the gable ends under the roof
    tri = [(-depth / 2, y0), (depth / 2, y0), (0, y0 + rise)]
    bm = S.extrude_outline([(-z, y) for z, y in tri], width - 0.2, (0, 0, 0), axis="x")
    part.merge(bm, material("GableWall", (0.88, 0.84, 0.76), 0.0, 0.8))


def window_row(part, x0, x1, y, z, count, size=(1.2, 1.5), sill=True):
    """Recessed-looking windows on a plain wall: dark frame, glass, sill."""
    for i in range(count):
        x = x0 + (x1 - x0) * (i + 0.5) / count
        plain(part, (size[0] + 0.2, size[1] + 0.2, 0.08), (x, y, z + 0.02), material("Frame", (0.92, 0.92, 0.9), 0.0, 0.5), 0.02)
        plain(part, (size[0], size[1], 0.1), (x, y, z + 0.04), glassm(), 0.01)
        if sill:
            plain(part, (size[0] + 0.4, 0.1, 0.25), (x, y - size[1] / 2 - 0.1, z + 0.1), material("Frame", (0.92, 0.92, 0.9)), 0.02)


# ---------------------------------------------------------------------------------------------
# Buildings


def office_tall():
    p = S.Part("Building")
    W, H, D = 22, 42, 22
    # glazed podium, the tower over it with a setback crown and plant on the roof
    plain(p, (W - 0.6, 4.5, D - 0.6), (0, 2.25, 0), glassm(), 0.1)
    for sx in (-1, 1):
        for sz in (-1, 1):
            plain(p, (1.2, 4.5, 1.2), (sx * (W / 2 - 0.9), 2.25, sz * (D / 2 - 0.9)), dark(), 0.08)
    plain(p, (W, 0.6, D), (0, 4.8, 0), dark(), 0.1)
    wall_block(p, (W - 1.0, H - 7.1, D - 1.0), (0, 5.1 + (H - 7.1) / 2, 0), (0.72, 0.82, 0.95), v0=5.1)
    # vertical fins on every face
    for k in range(-3, 4):
        for rot in range(4):
            c = Vector((k * 3.0, 5.1 + (H - 7.1) / 2, D / 2 - 0.45))
            m = Matrix.Rotation(rot * math.pi / 2, 4, "Y")
            bm = S.box((0.3, H - 7.1, 0.4), (0, 0, 0), bevel=0.04, segments=1)
            S.transform(bm, Matrix.Translation(m @ c))
            p.merge(bm, dark())
    plain(p, (W, 1.0, D), (0, H - 1.5, 0), dark(), 0.15)
    parapet(p, W - 2, D - 2, H - 1.0, 1.0, 0.4)
    roof_box(p, (8, 0.95, 6), (-3, H - 0.5, -3))
    roof_box(p, (3, 0.9, 3), (5, H - 0.55, 5))
    door(p, 0, D / 2 - 0.3, 3.0, 3.2, reach=0.28)
    return [p]


def office_mid():
    p = S.Part("Building")
    W, H, D = 24, 24, 20
    plain(p, (W, 0.8, D), (0, 0.4, 0), dark(), 0.1)
    wall_block(p, (W - 0.6, H - 1.6, D - 0.6), (0, 0.8 + (H - 1.6) / 2, 0), (0.95, 0.9, 0.8), v0=0.8)
    # horizontal bands between storeys
    for y in range(4, int(H) - 1, 6):
        plain(p, (W - 0.2, 0.35, D - 0.2), (0, y + 0.8, 0), material("Coping", (0.78, 0.77, 0.74), 0.1, 0.6), 0.08)
    parapet(p, W, D, H - 0.8, 0.8, 0.4)
    roof_box(p, (5, 0.75, 4), (4, H - 0.4, -3))
    door(p, -4, D / 2 - 0.3, 2.4, 2.8, reach=0.28)
    return [p]


def flats(W=30, H=16, D=14, tint=(1.0, 0.78, 0.66), balconies=True):
    p = S.Part("Building")
    plain(p, (W, 0.6, D), (0, 0.3, 0), dark(), 0.1)
    wall_block(p, (W - 0.6, H - 1.4, D - 2.0), (0, 0.6 + (H - 1.4) / 2, -0.7), tint, v0=0.6)
    parapet(p, W - 0.4, D - 1.6, H - 0.8, 0.8, 0.3)
    if balconies:
        rail = material("Rail", (0.85, 0.86, 0.88), 0.6, 0.4)
        front = D / 2 - 1.7
        for floor in range(1, int((H - 1.4) // STOREY)):
            y = 0.6 + floor * STOREY
            bays = int((W - 2) // 6)
            for x in (-W / 2 + W * (i + 0.5) / bays - 1.5 for i in range(bays)):
                plain(p, (3.6, 0.2, 1.4), (x + 1.5, y, front + 0.7), material("Slab", (0.8, 0.8, 0.78)), 0.0)
                plain(p, (3.6, 0.9, 0.08), (x + 1.5, y + 0.55, front + 1.36), rail, 0.0)
    door(p, 0, D / 2 - 1.7, 1.8, 2.4)
    roof_box(p, (3, 0.7, 3), (-W / 4, H - 0.45, -1))
    return [p]


def tower():
    return flats(18, 54, 18, (0.9, 0.92, 0.95))


def shop():
    p = S.Part("Building")
    W, H, D = 20, 6, 14
    front = D / 2 - 2.5  # the awning reaches to the footprint's front edge
    wall_block(p, (W, H - 0.6, D - 2.5), (0, (H - 0.6) / 2, -1.25), (1.0, 0.95, 0.82))
    # the shop windows and door under a striped awning
    plain(p, (W - 3, 2.6, 0.15), (0, 1.7, front + 0.05), glassm(), 0.03)
    for x in range(-8, 9, 4):
        plain(p, (0.25, 2.8, 0.25), (x, 1.6, front + 0.1), dark(), 0.04)
    plain(p, (W - 2, 0.3, 0.3), (0, 0.15, front + 0.15), dark(), 0.05)
    plain(p, (W - 1, 0.9, 0.2), (0, 3.55, front + 0.1), material("SignBoard", (0.12, 0.3, 0.55), 0.0, 0.4,
                                                              emissive=(0.05, 0.12, 0.25)), 0.05)
    red, white = material("Awning", (0.85, 0.18, 0.15), 0.0, 0.7), material("AwningWhite", (0.95, 0.93, 0.88), 0.0, 0.7)
    n = 10
    for i in range(n):
        x0 = -W / 2 + W * i / n
        prof = [(front, 3.2), (front + 2.5, 2.8), (front + 2.5, 2.55), (front, 2.95)]
        bm = S.extrude_outline([(-z, y) for z, y in prof], W / n, (x0 + W / n / 2, 0, 0), axis="x")
        p.merge(bm, red if i % 2 == 0 else white)
    parapet(p, W, D - 2.5, H - 0.6, 0.6, 0.3)
    return [p]


def house(W=11, D=10, tint=(1.0, 0.95, 0.85), doors=1, name="Building"):
    p = S.Part(name)
    plain(p, (W - 0.2, 0.4, D - 0.6), (0, 0.2, 0), dark(), 0.05)
    wall_block(p, (W - 0.6, 4.6, D - 1.0), (0, 0.4 + 2.3, 0), tint, v0=-0.3)
    gable(p, W, D - 1.0, 5.0, 3.0 - 0.25, 0.5, material("Tiles", (0.62, 0.26, 0.2), 0.0, 0.8))
    for i in range(doors):
        x = -W / 2 + W * (i + 0.5) / doors
        door(p, x - 1.2 if doors > 1 else -2.5, D / 2 - 0.5, 1.1, 2.2, canopy=True, reach=0.45)
        plain(p, (0.7, 1.6, 0.7), (x + 1.0, 7.0, -1.2), material("Brick", (0.55, 0.3, 0.22), 0.0, 0.9), 0.04)
    return [p]


def terrace():
    return house(24, 9, (0.95, 0.88, 0.78), doors=4)


def warehouse():
    p = S.Part("Building")
    W, H, D = 36, 10, 24
    clad = material("Cladding", (0.55, 0.6, 0.56), 0.3, 0.6)
    plain(p, (W, 1.0, D), (0, 0.5, 0), material("Plinth", (0.6, 0.58, 0.55), 0.0, 0.9), 0.06)
    plain(p, (W - 0.6, 7.0, D - 0.6), (0, 4.5, 0), clad, 0.1)
    # ribs on the long walls, a low pitched roof with an overhang
    for x in range(-16, 17, 4):
        for sz in (-1, 1):
            plain(p, (0.3, 7.0, 0.3), (x, 4.5, sz * (D / 2 - 0.2)), material("Rib", (0.45, 0.5, 0.46), 0.4, 0.5), 0.04)
    gable(p, W, D - 0.6, 8.0, 2.0 - 0.25, 0.3, material("RoofSheet", (0.4, 0.42, 0.45), 0.6, 0.45))
    # roller doors and a strip of high windows on the front
    for x in (-10, 0, 10):
        plain(p, (5.0, 5.0, 0.2), (x, 3.5, D / 2 - 0.25), material("RollerDoor", (0.75, 0.75, 0.72), 0.5, 0.5), 0.05)
        plain(p, (5.6, 0.4, 0.5), (x, 6.2, D / 2 - 0.3), dark(), 0.05)
    plain(p, (W - 4, 0.8, 0.12), (0, 7.3, D / 2 - 0.3), glassm(), 0.02)
    return [p]


# ---------------------------------------------------------------------------------------------
# Street furniture


def metal(name="Steel", c=(0.25, 0.26, 0.28)):
    return material(name, c, 0.7, 0.4)


def street_lamp():
    p = S.Part("Lamp")
    m = metal()
    p.merge(S.lathe([(0, 0), (0.2, 0), (0.2, 0.1), (0.14, 0.2), (0.12, 0.8), (0.08, 0.9), (0.07, 6.6), (0, 6.6)], 10), m)
    p.merge(S.tube(S.arc_points((0, 6.3, 0.6), 0.6, 180, 90, 6, "zy")[::-1] + [(0, 6.9, 1.2)], 0.05, 6), m)
    p.merge(S.tube([(0, 6.9, 1.2), (0, 6.9, 1.25)], 0.05, 6), m)
    head = S.loft([(0.95, 0, 6.95, 0.32, 0.16, 0.06), (1.1, 0, 6.97, 0.4, 0.2, 0.08), (1.6, 0, 6.95, 0.36, 0.18, 0.08)], 2)
    p.merge(head, m)
    plain(p, (0.3, 0.04, 0.55), (0, 6.85, 1.32), material("LampGlow", (1.0, 0.95, 0.75), 0.0, 0.3, emissive=(1.0, 0.9, 0.6)), 0.01)
    return [p]


def traffic_light():
    p = S.Part("Light")
    m = metal("Pole", (0.2, 0.22, 0.2))
    p.merge(S.lathe([(0, 0), (0.2, 0), (0.18, 0.15), (0.09, 0.3), (0.08, 3.3), (0, 3.3)], 10), m)
    plain(p, (0.4, 1.2, 0.3), (0, 3.95, 0.05), m, 0.05, 2)
    plain(p, (0.4, 0.02, 0.3), (0, 3.3, 0.05), m, 0.0)
    for y, c in ((4.3, (1.0, 0.1, 0.08)), (3.95, (1.0, 0.7, 0.1)), (3.6, (0.1, 1.0, 0.3))):
        glow = material("Lamp_%.1f" % y, c, 0.0, 0.2, emissive=tuple(v * 0.9 for v in c))
        p.merge(S.cylinder(0.12, 0.05, (0, y, 0.21), "z", 12, 0.01), glow)
        p.merge(S.lathe([(0.14, 0), (0.15, 0), (0.15, 0.08), (0.14, 0.08), (0.14, 0)], 10, (0, y + 0.0, 0.2), "z"), m)
        plain(p, (0.32, 0.03, 0.12), (0, y + 0.15, 0.28), m, 0.01)
    plain(p, (0.36, 0.36, 0.04), (0, 2.1, 0.1), material("Button", (0.9, 0.75, 0.1), 0.1, 0.5), 0.02)
    return [p]


def blobs(part, mat, rnd, centre, spread, radius, count, colour_range, segs=(10, 6)):
    for i in range(count):
        a = rnd.uniform(0, 2 * math.pi)
        d = rnd.uniform(0.2, 1.0) * spread[0] if i else 0.0
        c = (centre[0] + math.cos(a) * d, centre[1] + rnd.uniform(-spread[1], spread[1]), centre[2] + math.sin(a) * d)
        rr = radius * rnd.uniform(0.75, 1.05)
        bm = S.sphere(rr, c, (1, rnd.uniform(0.8, 1.0), 1), segs[0], segs[1])
        g = rnd.uniform(*colour_range)
        part.merge(bm, mat, colour=(g * 0.9, g, g * 0.8, 1))


def fit(part, lo, hi):
    """Scales the part's geometry about the ground so it spans [lo, hi] (keeps blobby crowns in
    their footprint)."""
    vs = part.bm.verts
    mn = [min(v.co[i] for v in vs) for i in range(3)]
    mx = [max(v.co[i] for v in vs) for i in range(3)]
    for v in vs:
        for i in range(3):
            if mx[i] > mn[i]:
                v.co[i] = lo[i] + (v.co[i] - mn[i]) * (hi[i] - lo[i]) / (mx[i] - mn[i])


def tree():
    p = S.Part("Tree")
    rnd = random.Random(7)
    bark = material("Bark", (0.42, 0.3, 0.2), 0.0, 0.9)
    p.merge(S.lathe([(0, 0), (0.32, 0), (0.24, 0.4), (0.2, 3.0), (0.15, 4.2), (0, 4.2)], 8), bark)
    p.merge(S.tube([(0, 2.8, 0), (0.7, 3.8, 0.2), (1.0, 4.4, 0.3)], 0.07, 5), bark)
    p.merge(S.tube([(0, 3.2, 0), (-0.6, 4.2, -0.4)], 0.07, 5), bark)
    blobs(p, material("Leaves", (0.3, 0.6, 0.25), 0.0, 0.8), rnd, (0, 5.4, 0), (1.1, 0.9), 1.25, 9, (0.7, 1.0))
    fit(p, (-2, 0, -2), (2, 8, 2))
    return [p]


def birch():
    p = S.Part("Tree")
    rnd = random.Random(17)
    white = material("BirchBark", (0.9, 0.9, 0.86), 0.0, 0.8)
    prof = [(0, 0), (0.22, 0), (0.17, 0.3)]
    for k in range(1, 12):
        prof.append((0.17 - 0.008 * k, 0.3 + k * 0.5))
    prof.append((0, 6.3))
    bm = S.lathe(prof, 8)
    # dark flecks: every other band of the trunk tinted
    p.merge(bm, white)
    for k in range(5):
        y = 0.6 + k * 1.0 + rnd.uniform(-0.1, 0.1)
        r = 0.175 - 0.016 * (y / 1.0)
        p.merge(S.lathe([(r + 0.006, y - 0.05), (r + 0.006, y + 0.05)], 8, close=False), material("BirchMark", (0.12, 0.12, 0.1), 0.0, 0.9))
    leaf = material("BirchLeaves", (0.5, 0.72, 0.3), 0.0, 0.8)
    for k in range(5):
        blobs(p, leaf, rnd, (0, 4.4 + k * 0.85, 0), (1.0 - 0.15 * k, 0.3), 0.8 - 0.08 * k, 3, (0.75, 1.0), (8, 5))
    fit(p, (-1.5, 0, -1.5), (1.5, 9, 1.5))
    return [p]


def pine():
    p = S.Part("Tree")
    p.merge(S.lathe([(0, 0), (0.3, 0), (0.22, 0.5), (0.14, 8.5), (0, 8.5)], 8), material("Bark", (0.38, 0.26, 0.17), 0.0, 0.9))
    needles = material("Needles", (0.16, 0.4, 0.2), 0.0, 0.85)
    rnd = random.Random(3)
    for k, (y, r, h) in enumerate(((2.0, 2.0, 3.2), (3.8, 1.7, 2.9), (5.4, 1.35, 2.6), (6.9, 0.95, 2.2), (8.2, 0.55, 1.8))):
        prof = [(0, y), (r * 0.8, y - 0.05), (r, y + 0.25)]
        prof += [(r * 0.55, y + h * 0.45), (0, y + h)]
        bm = S.lathe(prof, 9)
        S.transform(bm, Matrix.Rotation(rnd.uniform(0, 1), 4, "Y"))
        g = 0.85 + 0.04 * k
        p.merge(bm, needles, colour=(g, g, g, 1))
    fit(p, (-2, 0, -2), (2, 10, 2))
    return [p]


def bush():
    p = S.Part("Bush")
    blobs(p, material("BushLeaves", (0.26, 0.52, 0.22), 0.0, 0.85), random.Random(23), (0, 0.55, 0), (0.55, 0.15), 0.6, 6,
          (0.75, 1.0))
    fit(p, (-0.9, 0, -0.9), (0.9, 1.2, 0.9))
    return [p]


def bench():
    p = S.Part("Bench")
    wood = material("Slats", (0.55, 0.36, 0.2), 0.0, 0.7)
    iron = metal("Iron", (0.12, 0.13, 0.12))
    for k in range(3):
        plain(p, (2.0, 0.05, 0.16), (0, 0.45, 0.22 - k * 0.19), wood, 0.015)
    for k in range(2):
        bm = S.box((2.0, 0.14, 0.04), (0, 0.62 + k * 0.18, 0), bevel=0.015, segments=1, rot=Matrix.Rotation(-0.25, 4, "X"))
        S.transform(bm, Matrix.Translation((0, 0, -0.3)))
        p.merge(bm, wood)
    for x in (-0.85, 0.85):
        p.merge(S.tube([(x, 0.0, 0.28), (x, 0.42, 0.26), (x, 0.42, -0.25), (x, 0.9, -0.35)], 0.03, 6), iron)
        p.merge(S.tube([(x, 0.0, -0.3), (x, 0.42, -0.25)], 0.03, 6), iron)
        p.merge(S.tube([(x, 0.42, 0.26), (x, 0.6, 0.25), (x, 0.62, 0.0)], 0.025, 6), iron)
    return [p]


def parked_car():
    sal = cars.saloon_sections()
    look = {"name": "Parked", "paint": (0.45, 0.5, 0.52), "length": 4.3, "body": sal[0], "glass": sal[1], "roof": sal[2],
            "mirror_z": 0.8, "rim": (0.5, 0.5, 0.52)}
    return cars.car(look)


def bollard():
    p = S.Part("Bollard")
    m = metal("BollardBody", (0.15, 0.15, 0.16))
    p.merge(S.lathe([(0, 0), (0.15, 0), (0.13, 0.06), (0.12, 0.75)], 12, close=False), m)
    p.merge(S.lathe([(0.122, 0.75), (0.122, 0.85)], 12, close=False),
            material("Reflector", (0.95, 0.85, 0.1), 0.1, 0.3, emissive=(0.25, 0.2, 0.0)))
    p.merge(S.lathe([(0.12, 0.85), (0.12, 0.92), (0.09, 0.98), (0, 1.0)], 12), m)
    return [p]


def wall():
    p = S.Part("Wall")
    stone = material("Stone", (0.66, 0.6, 0.52), 0.0, 0.9)
    cap = material("Coping", (0.78, 0.77, 0.74), 0.1, 0.6)
    plain(p, (10, 0.3, 1.0), (0, 0.15, 0), stone, 0.05, colour=(0.8, 0.8, 0.8, 1))
    rnd = random.Random(5)
    # courses of stone blocks, each a slightly different shade, offset row to row
    for row in range(5):
        y = 0.3 + row * 0.5
        off = 0.6 if row % 2 else 0.0
        x = -5.0
        while x < 4.99:
            w = min(1.2 + (off if x == -5.0 else 0) - (0.6 if x == -5.0 and off else 0), 5.0 - x)
            w = 1.2 if not (x == -5.0 and off) else 0.6
            w = min(w, 5.0 - x)
            g = rnd.uniform(0.85, 1.05)
            plain(p, (w - 0.04, 0.46, 0.8), (x + w / 2, y + 0.25, 0), stone, 0.0, colour=(g, g * 0.98, g * 0.95, 1))
            x += w
    plain(p, (10, 0.25, 1.0), (0, 2.875, 0), cap, 0.05)
    return [p]


def fence():
    p = S.Part("Fence")
    wood = material("FenceWood", (0.5, 0.35, 0.2), 0.0, 0.85)
    for x in (-4.9, -2.45, 0, 2.45, 4.9):
        plain(p, (0.18, 1.5, 0.18), (x, 0.75, 0), wood, 0.03)
        p.merge(S.loft([(1.5, 0, 0, 0.2, 0.2, 0.02), (1.6, 0, 0, 0.06, 0.06, 0.01)], 1) if False else
                S.extrude_outline([(-0.1, 1.5), (0.1, 1.5), (0.0, 1.6)], 0.2, (x, 0, 0), axis="z"), wood)
    for y in (0.6, 1.2):
        plain(p, (10, 0.14, 0.08), (0, y, 0.12), wood, 0.02)
    for k in range(4):
        x0 = -4.9 + k * 2.45
        a = math.atan2(0.6, 2.45)
        bm = S.box((math.hypot(2.45, 0.6) - 0.1, 0.1, 0.06), (0, 0, 0), bevel=0.02, segments=1,
                   rot=Matrix.Rotation(a if k % 2 else -a, 4, "Z"))
        S.transform(bm, Matrix.Translation((x0 + 1.225, 0.9, 0.12)))
        p.merge(bm, wood, colour=(0.85, 0.85, 0.85, 1))
    return [p]


def cone():
    p = S.Part("Cone")
    orange = material("ConeOrange", (1.0, 0.42, 0.05), 0.0, 0.5)
    white = material("ConeWhite", (0.95, 0.95, 0.95), 0.0, 0.4, emissive=(0.2, 0.2, 0.2))
    plain(p, (0.4, 0.04, 0.4), (0, 0.02, 0), orange, 0.03)
    p.merge(S.lathe([(0.15, 0.04), (0.12, 0.25)], 14, close=False), orange)
    p.merge(S.lathe([(0.12, 0.25), (0.095, 0.42)], 14, close=False), white)
    p.merge(S.lathe([(0.095, 0.42), (0.04, 0.68), (0.02, 0.7), (0, 0.7)], 14), orange)
    return [p]


def barrier():
    p = S.Part("Barrier")
    red, white = material("BarrierRed", (0.88, 0.14, 0.1), 0.0, 0.55), material("BarrierWhite", (0.95, 0.95, 0.93), 0.0, 0.5)
    # a road barrier's profile (wide foot, narrow top), in alternating coloured sections
    prof = [(-0.25, 0), (0.25, 0), (0.25, 0.08), (0.12, 0.3), (0.08, 1.0), (-0.08, 1.0), (-0.12, 0.3), (-0.25, 0.08)]
    n = 6
    for i in range(n):
        x = -1.5 + 3.0 * (i + 0.5) / n
        bm = S.extrude_outline([(-z, y) for z, y in prof], 3.0 / n - 0.01, (x, 0, 0), axis="x")
        p.merge(bm, red if i % 2 == 0 else white)
    for x in (-1.0, 1.0):
        plain(p, (0.14, 0.14, 0.2), (x, 0.85, 0), material("Lamp", (1.0, 0.6, 0.1), 0.0, 0.3, emissive=(0.8, 0.4, 0.0)), 0.03)
    return [p]


def signpost():
    p = S.Part("Sign")
    m = metal("Post", (0.55, 0.56, 0.58))
    p.merge(S.lathe([(0, 0), (0.07, 0), (0.06, 0.1), (0.06, 2.0), (0, 2.0)], 8), m)
    green = material("SignGreen", (0.1, 0.42, 0.2), 0.1, 0.5)
    white = material("SignWhite", (0.95, 0.95, 0.92), 0.0, 0.4, emissive=(0.15, 0.15, 0.15))
    # an arrow board with a white border and arrow
    outer = [(-0.6, -0.3), (0.35, -0.3), (0.6, 0.0), (0.35, 0.3), (-0.6, 0.3)]
    p.merge(S.extrude_outline(outer, 0.06, (0, 2.3, 0.08)), white)
    inner = [(x * 0.9, y * 0.8) for x, y in outer]
    p.merge(S.extrude_outline(inner, 0.08, (0, 2.3, 0.08)), green)
    arrow = [(-0.35, -0.05), (0.1, -0.05), (0.1, -0.14), (0.3, 0.0), (0.1, 0.14), (0.1, 0.05), (-0.35, 0.05)]
    p.merge(S.extrude_outline(arrow, 0.1, (0, 2.3, 0.08)), white)
    return [p]


# ---------------------------------------------------------------------------------------------
# Country


def rock():
    p = S.Part("Rock")
    rnd = random.Random(101)
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=3, radius=1.0)
    # flat cuts by a few seeded planes give the facets; a little noise breaks them up
    cuts = []
    for _ in range(9):
        n = Vector((rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-0.3, 1))).normalized()
        cuts.append((n, rnd.uniform(0.62, 0.85)))
    for v in sorted(bm.verts, key=lambda v: (round(v.co.x, 5), round(v.co.y, 5), round(v.co.z, 5))):
        c = v.co * rnd.uniform(0.97, 1.04)
        for n, d in cuts:
            e = c.dot(n) - d
            if e > 0:
                c = c - n * e
        if c.z < -0.35:
            c.z = -0.35 + (c.z + 0.35) * 0.15  # a flattened underside sits on the ground
        v.co = c
    # game axes: blender's icosphere is symmetric, so treat its z as our y
    for v in bm.verts:
        v.co = Vector((v.co.x, v.co.z, v.co.y))
    bm.normal_update()
    S.face_out(bm, (0, 0, 0))  # the cuts leave it round its middle
    for f in bm.faces:
        f.smooth = False
    S._box_uv(bm)
    p.merge(bm, material("RockGrey", (0.52, 0.5, 0.47), 0.0, 0.95))
    # a few faces darker, as weathering
    fit(p, (-1.5, 0, -1.3), (1.5, 1.8, 1.3))
    return [p]


def log():
    p = S.Part("Log")
    bark = material("LogBark", (0.36, 0.25, 0.15), 0.0, 0.95)
    end = material("LogEnd", (0.78, 0.62, 0.4), 0.0, 0.8)
    rnd = random.Random(41)
    prof = [(0.33 + rnd.uniform(-0.02, 0.02), -2.45 + 4.9 * k / 8) for k in range(9)]
    p.merge(S.lathe(prof, 10, (0, 0.35, 0), "x", close=False), bark)
    for s in (-1, 1):
        # turned as the bark is, so the cut end's rim meets the bark's; then faced away from the middle
        p.merge(S.face_out(S.lathe([(0, 0), (prof[0 if s < 0 else -1][0], 0)], 10, (s * 2.45, 0.35, 0), "x"), (0, 0.35, 0)), end)
        p.merge(S.torus(0.18, 0.012, (s * 2.46, 0.35, 0), "x", 12, 4), material("Ring", (0.55, 0.4, 0.25), 0.0, 0.8))
    p.merge(S.tube([(0.8, 0.55, 0.2), (1.1, 0.75, 0.35)], 0.05, 5), bark)
    # the cut ends' rims and the bark's are one ring (they differ only in rounding), so the log is
    # one shut solid
    bmesh.ops.remove_doubles(p.bm, verts=p.bm.verts, dist=1e-5)
    fit(p, (-2.5, 0, -0.35), (2.5, 0.7, 0.35))
    return [p]


def hay_bale():
    p = S.Part("Bale")
    hay = material("Hay", (0.86, 0.72, 0.32), 0.0, 0.95)
    p.merge(S.box((1.6, 1.2, 1.2), (0, 0.6, 0), bevel=0.12, segments=2), hay)
    twine = material("Twine", (0.6, 0.2, 0.12), 0.0, 0.8)
    for x in (-0.45, 0.45):
        for sy, sz, cy, cz in ((0.02, 1.12, 1.2, 0), (0.02, 1.12, 0.0, 0), (1.12, 0.02, 0.6, 0.6), (1.12, 0.02, 0.6, -0.6)):
            plain(p, (0.05, sy + 0.01, sz + 0.01), (x, cy + (0.005 if cy > 1 else -0.005 if cy < 0.1 else 0),
                                                    cz + (0.005 if cz > 0 else -0.005 if cz < 0 else 0)), twine, 0.0)
    fit(p, (-0.8, 0, -0.6), (0.8, 1.2, 0.6))
    return [p]


def bin_():
    p = S.Part("Bin")
    green = material("BinGreen", (0.15, 0.35, 0.22), 0.3, 0.5)
    m = metal("BinPost", (0.2, 0.2, 0.22))
    p.merge(S.lathe([(0, 0), (0.06, 0), (0.05, 0.1), (0.05, 0.3), (0, 0.3)], 8), m)
    p.merge(S.lathe([(0, 0.3), (0.24, 0.3), (0.28, 0.35), (0.3, 0.95), (0.27, 0.95), (0.26, 0.4), (0, 0.4)], 14), green)
    p.merge(S.lathe([(0.31, 0.93), (0.31, 1.0), (0.2, 1.08), (0.08, 1.1), (0, 1.1)], 14), m)
    plain(p, (0.25, 0.12, 0.04), (0, 0.8, 0.29), material("BinLabel", (0.9, 0.88, 0.6), 0.0, 0.5), 0.01)
    return [p]


# ---------------------------------------------------------------------------------------------
# Stunt park


def kicker(w, h, d):
    """A ramp exactly like the stand-in: from the ground at z = -d/2 up to h at z = +d/2, with a
    vertical back wall; the deck in planks (coplanar strips, so the slope is one plane)."""
    p = S.Part("Kicker")
    orange = material("RampDeck", (0.95, 0.55, 0.1), 0.0, 0.6)
    frame = metal("RampFrame", (0.3, 0.3, 0.33))
    n = 8
    bm = bmesh.new()
    for i in range(n):
        z0, z1 = -d / 2 + d * i / n, -d / 2 + d * (i + 1) / n
        y0, y1 = h * i / n, h * (i + 1) / n
        b = bmesh.new()
        vs = [b.verts.new(c) for c in ((-w / 2, y0, z0), (w / 2, y0, z0), (w / 2, y1, z1), (-w / 2, y1, z1))]
        b.faces.new(vs[::-1])
        S._box_uv(b)
        b.normal_update()
        for f in b.faces:
            f.smooth = False
        g = 1.0 if i % 2 == 0 else 0.72
        p.merge(b, orange, colour=(g, g, g, 1))
    bm.free()
    # sides, back and underside: the wedge's other faces
    side = [(-(-d / 2), 0), (-(d / 2), 0), (-(d / 2), h)]
    bs = S.extrude_outline(side, w, (0, 0, 0), axis="x")
    # drop the sloped face of the solid wedge: the planks are the deck
    slope = [f for f in bs.faces if f.normal.y > 0.1]
    bmesh.ops.delete(bs, geom=slope, context="FACES")
    p.merge(bs, frame)
    # steel edges along both sides of the deck
    a = math.atan2(h, d)
    for sx in (-1, 1):
        bm = S.box((0.08, 0.08, math.hypot(h, d)), (0, 0, 0), bevel=0.01, segments=1, rot=Matrix.Rotation(-a, 4, "X"))
        S.transform(bm, Matrix.Translation((sx * (w / 2 - 0.04), h / 2 - 0.035 / math.cos(a), 0)))
        for v in bm.verts:  # cut square at the ground and the back wall
            v.co.y = max(v.co.y, 0.0)
            v.co.z = min(max(v.co.z, -d / 2), d / 2)
        p.merge(bm, frame)
    # yellow edge strips on the lip and chevrons down the sides
    plain(p, (w, 0.06, 0.1), (0, h - 0.03, d / 2 - 0.05), material("Lip", (1.0, 0.85, 0.1), 0.2, 0.4,
                                                               emissive=(0.3, 0.25, 0.0)), 0.0)
    return [p]


def platform():
    p = S.Part("Platform")
    W, H, D = 14, 3, 14
    concrete = material("Concrete", (0.42, 0.42, 0.46), 0.0, 0.85)
    plain(p, (W - 0.4, H - 0.3, D - 0.4), (0, (H - 0.3) / 2, 0), concrete, 0.1)
    plain(p, (W, 0.3, D), (0, H - 0.15, 0), material("Deck", (0.3, 0.3, 0.34), 0.2, 0.7), 0.06)
    yellow, black = material("StripeY", (1.0, 0.8, 0.1), 0.0, 0.5), material("StripeK", (0.08, 0.08, 0.08), 0.0, 0.6)
    n = 14
    for rot in range(4):
        m = Matrix.Rotation(rot * math.pi / 2, 4, "Y")
        for i in range(n):
            x = -W / 2 + W * (i + 0.5) / n
            bm = S.box((W / n, 0.3, 0.04), (x, H - 0.55, D / 2 - 0.18), bevel=0.0, segments=1)
            S.transform(bm, m)
            p.merge(bm, yellow if i % 2 == 0 else black)
        for x in (-4.5, 0, 4.5):
            bm = S.box((0.5, H - 0.9, 0.25), (x, (H - 0.9) / 2 + 0.1, D / 2 - 0.25), bevel=0.06, segments=1)
            S.transform(bm, m)
            p.merge(bm, concrete, colour=(0.85, 0.85, 0.85, 1))
    return [p]


MODELS = {
    "office_tall": office_tall, "office_mid": office_mid, "flats": flats, "tower": tower, "shop": shop, "house": house,
    "terrace": terrace, "warehouse": warehouse, "street_lamp": street_lamp, "traffic_light": traffic_light, "tree": tree,
    "birch": birch, "pine": pine, "bush": bush, "bench": bench, "parked_car": parked_car, "bollard": bollard,
    "wall": wall, "fence": fence, "cone": cone, "barrier": barrier, "signpost": signpost, "rock": rock, "log": log,
    "hay_bale": hay_bale, "bin": bin_, "kicker": lambda: kicker(6, 1.8, 6), "kicker_steep": lambda: kicker(4, 2.4, 4.5),
    "platform": platform,
}


TALL = {"tower", "office_tall", "street_lamp", "traffic_light", "signpost", "birch", "pine", "tree", "bollard",
        "bin", "log", "wall", "fence", "barrier"}


def main(only=None):
    for name, make in MODELS.items():
        if only and name not in only:
            continue
        reset()
        tall = name in TALL
        build(make(), "kit/%s.glb" % name, {"yaw": 35 if name not in ("kicker", "kicker_steep") else 150,
                                            "height": 0.4, "fill": 3.6 if tall else 2.6})


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
