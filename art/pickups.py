"""Pick-ups and markers: coin, ring, repair crate, extra-time clock, parking bay, finish arch,
checkpoint gate.

Sizes follow the prefabs that draw them: the coin is 1.0 across and 0.15 thick about its centre,
the ring 4.0 across about its centre, the crate 0.7 on a side about its
centre, the parking bay fills the 7 m zone at ground level, the finish arch spans the 12 m finish
plate (origin on the ground under the arch; the 3 m plate runs from there along +z), the
checkpoint gate stands across the 11 m trigger zone of a country checkpoint.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mathutils import Matrix  # noqa: E402

from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402


def star(points, r_out, r_in, rot=0.0):
    out = []
    for i in range(points * 2):
        a = math.pi / 2 + rot + math.pi * i / points
        r = r_out if i % 2 == 0 else r_in
        out.append((r * math.cos(a), r * math.sin(a)))
    return out


def coin():
    p = S.Part("Coin")
    gold = material("Gold", (1.0, 0.78, 0.25), 0.7, 0.3, emissive=(0.3, 0.2, 0.0))
    # the disc with a raised rim on both faces, face along z
    prof = [(0, -0.05), (0.4, -0.05), (0.42, -0.075), (0.48, -0.075), (0.5, -0.05), (0.5, 0.05), (0.48, 0.075),
            (0.42, 0.075), (0.4, 0.05), (0, 0.05)]
    p.merge(S.lathe(prof, 32, (0, 0, 0), "z"), gold)
    for face in (1, -1):
        p.merge(S.extrude_outline(star(5, 0.27, 0.11), 0.04, (0, 0, face * 0.055)), gold)
    return [p]


def ring():
    """A hoop of alternating bands that glow, about its centre, facing along z."""
    p = S.Part("Ring")
    blue = material("RingBlue", (0.16, 0.71, 0.96), 0.3, 0.3, emissive=(0.05, 0.3, 0.5))
    white = material("RingWhite", (0.95, 0.98, 1.0), 0.2, 0.3, emissive=(0.4, 0.45, 0.5))
    bands = 16
    for i in range(bands):
        a0, a1 = 360.0 * i / bands, 360.0 * (i + 1) / bands
        prof = []
        for k in range(11):
            t = 2 * math.pi * k / 10
            prof.append((1.8 + 0.2 * math.cos(t), 0.2 * math.sin(t)))
        bm = S.lathe(prof, 4, (0, 0, 0), "y", arc=(a0, a1))
        S.transform(bm, Matrix.Rotation(math.pi / 2, 4, "X"))
        p.merge(bm, blue if i % 2 == 0 else white)
    return [p]


def repair_crate():
    p = S.Part("Crate")
    wood = material("CrateGreen", (0.2, 0.7, 0.3), 0.0, 0.6)
    edge = material("CrateEdge", (0.12, 0.4, 0.16), 0.3, 0.5)
    red = material("CrossWhite", (0.97, 0.97, 0.95), 0.0, 0.4, emissive=(0.25, 0.25, 0.25))
    p.merge(S.box((0.62, 0.62, 0.62), (0, 0, 0), bevel=0.03), wood)
    # frame bars along every edge
    for ax in range(3):
        for a in (-1, 1):
            for b in (-1, 1):
                c = [0, 0, 0]
                size = [0.09, 0.09, 0.09]
                size[ax] = 0.7
                c[(ax + 1) % 3] = a * 0.305
                c[(ax + 2) % 3] = b * 0.305
                p.merge(S.box(size, c, bevel=0.02, segments=1), edge)
    # a spanner crossing a plus on each side face
    plus = [(-0.05, -0.16), (0.05, -0.16), (0.05, -0.05), (0.16, -0.05), (0.16, 0.05), (0.05, 0.05), (0.05, 0.16),
            (-0.05, 0.16), (-0.05, 0.05), (-0.16, 0.05), (-0.16, -0.05), (-0.05, -0.05)]
    for k in range(4):
        bm = S.extrude_outline(plus, 0.02, (0, 0, 0.315))
        S.transform(bm, Matrix.Rotation(k * math.pi / 2, 4, "Y"))
        p.merge(bm, red)
    top = S.extrude_outline(plus, 0.02, (0, 0, 0.315))
    S.transform(top, Matrix.Rotation(-math.pi / 2, 4, "X"))
    p.merge(top, red)
    return [p]


def extra_time():
    """A stopwatch: a chrome case, a white face with hour marks and hands, a winding crown."""
    p = S.Part("Clock")
    case = material("ClockCase", (0.2, 0.55, 0.95), 0.6, 0.3, emissive=(0.03, 0.1, 0.2))
    chrome = material("Chrome", (0.9, 0.9, 0.92), 1.0, 0.12)
    face = material("ClockFace", (0.98, 0.98, 0.95), 0.0, 0.3, emissive=(0.3, 0.3, 0.28))
    ink = material("ClockInk", (0.08, 0.08, 0.1), 0.0, 0.5)
    prof = [(0, -0.09), (0.34, -0.09), (0.4, -0.06), (0.42, 0.0), (0.4, 0.06), (0.36, 0.08), (0.34, 0.07),
            (0.34, -0.07)]
    p.merge(S.lathe(prof, 28, (0, 0, 0), "z"), case)
    p.merge(S.lathe([(0.34, 0.05), (0.0, 0.05)], 28, (0, 0, 0), "z", close=False), face)
    p.merge(S.lathe([(0.34, -0.07), (0.0, -0.07)][::-1], 28, (0, 0, 0), "z", close=False), case)
    for i in range(12):
        a = 2 * math.pi * i / 12
        big = i % 3 == 0
        tick = S.box((0.025 if big else 0.015, 0.07 if big else 0.045, 0.01), (0, 0.27, 0.055), bevel=0)
        S.transform(tick, Matrix.Rotation(a, 4, "Z"))
        p.merge(tick, ink)
    hand1 = S.box((0.03, 0.2, 0.012), (0, 0.09, 0.062), bevel=0)
    S.transform(hand1, Matrix.Rotation(-0.6, 4, "Z"))
    p.merge(hand1, ink)
    hand2 = S.box((0.02, 0.28, 0.012), (0, 0.13, 0.07), bevel=0)
    S.transform(hand2, Matrix.Rotation(1.9, 4, "Z"))
    p.merge(hand2, material("ClockHand", (0.9, 0.15, 0.1), 0.0, 0.4))
    p.merge(S.cylinder(0.03, 0.03, (0, 0, 0.07), "z", sides=10), ink)
    # the crown and its collar on top, two buttons at the shoulders
    p.merge(S.cylinder(0.05, 0.08, (0, 0.46, 0), "y", sides=12, bevel=0.01), chrome)
    p.merge(S.cylinder(0.08, 0.07, (0, 0.53, 0), "y", sides=14, bevel=0.02), chrome)
    for s in (-1, 1):
        bm = S.cylinder(0.035, 0.06, (0, 0.44, 0), "y", sides=10, bevel=0.01)
        S.transform(bm, Matrix.Rotation(s * 0.75, 4, "Z"))
        p.merge(bm, chrome)
    return [p]


def parking_bay():
    """Bay markings on the ground: a painted box with a wide entry, corner ticks and a P, inside
    a ring at the zone's edge. The zone's colour is its prefab's own disc under them."""
    p = S.Part("Bay")
    paint = material("BayPaint", (0.96, 0.96, 0.94), 0.0, 0.7, emissive=(0.2, 0.2, 0.2))
    y = 0.04  # over the zone's own coloured disc
    w, d, t = 2.6, 5.4, 0.14
    for x in (-w / 2, w / 2):  # side lines
        p.merge(S.box((t, 0.012, d), (x, y, 0), bevel=0), paint)
    p.merge(S.box((w + t, 0.012, t), (0, y, -d / 2), bevel=0), paint)  # back line
    for x in (-1, 1):  # entry ticks at the open end
        p.merge(S.box((0.6, 0.012, t), (x * (w / 2 - 0.3 + t / 2), y, d / 2), bevel=0), paint)
    # a P on the bay's floor, read from the entry (+z): stem on the reader's left, which is +x
    # for someone looking along -z in the game's left-handed world
    pw = 0.16
    p.merge(S.box((pw, 0.012, 1.6), (0.35, y, 0), bevel=0), paint)
    bowl = S.lathe([(0.5, 0), (0.34, 0)], 16, (0, 0, 0), "y", close=False, arc=(90, 270))
    S.transform(bowl, Matrix.Translation((0.35, y + 0.006, -0.38)))
    p.merge(bowl, paint)
    # ring round the zone edge
    p.merge(S.lathe([(3.5, y), (3.35, y)], 48, (0, 0, 0), "y", close=False), paint)
    return [p]


def checker_part(part, size, centre, cells, mat, axis="z", flip=False):
    """A flat checkerboard panel whose squares are vertex colours on one material: upright facing
    +z (or -z with `flip`), or lying face up with axis "y"."""
    import bmesh
    nx, ny = cells
    sx, sy = size
    for i in range(nx):
        for j in range(ny):
            bm = bmesh.new()
            x0, y0 = -sx / 2 + sx * i / nx, -sy / 2 + sy * j / ny
            x1, y1 = x0 + sx / nx, y0 + sy / ny
            vs = [bm.verts.new(v) for v in ((x0, y0, 0), (x1, y0, 0), (x1, y1, 0), (x0, y1, 0))]
            bm.faces.new(vs[::-1] if flip else vs)
            if axis == "y":
                S.transform(bm, Matrix.Rotation(-math.pi / 2, 4, "X"))
            S.transform(bm, Matrix.Translation(centre))
            dark = (i + j) % 2 == 0
            part.merge(bm, mat, colour=(0.05, 0.05, 0.05, 1) if dark else (1, 1, 1, 1))


def finish_arch():
    p = S.Part("Arch")
    red = material("ArchRed", (0.85, 0.1, 0.08), 0.2, 0.45)
    white = material("Banner", (1.0, 1.0, 1.0), 0.0, 0.5)
    steel = material("ArchSteel", (0.6, 0.6, 0.62), 0.8, 0.35)
    span, h = 12.6, 5.5
    for s in (-1, 1):
        x = s * span / 2
        # inflatable-style pillar: a fat rounded column on a footing
        p.merge(S.capsule(0.45, 0.4, h - 0.4, (x, 0.0, 0), "y", 12, 2), red)
        p.merge(S.box((1.4, 0.3, 1.4), (x, 0.15, 0), bevel=0.08), steel)
    # the beam across the top, rounded, with a chequered banner front and back
    p.merge(S.capsule(0.5, 0.5, span, (-span / 2, h, 0), "x", 12, 2), red)
    for face in (-1, 1):
        checker_part(p, (8.0, 0.7), (0, h, face * 0.52), (16, 2), white, flip=face < 0)
    # the chequered finish plate, from the arch 3 m on, with a lamp on each pillar
    checker_part(p, (12.0, 3.0), (0, 0.06, 1.5), (24, 6), white, axis="y")
    for s in (-1, 1):
        p.merge(S.sphere(0.18, (s * span / 2, h + 0.65, 0), (1, 1, 1), 12, 8),
                material("ArchLamp", (1.0, 0.85, 0.3), 0.0, 0.3, emissive=(1.0, 0.8, 0.2)))
    return [p]


# The checkpoint gate's span and how far its posts reach into the ground: scripts/worlds/
# country_levels.py stands it across the 11 m trigger zone and checks the ground at both feet.
GATE_SPAN = 12.4
GATE_FOOT = 1.5


def checkpoint_gate():
    """A checkpoint gate across a country track (origin on the track's centre line, the ride
    through along z): two posts just outside the trigger zone, a chequered banner between them
    high over the rider, a lamp on each post. The posts reach GATE_FOOT under the origin, so
    they stand in the ground where the verge lies lower than the track."""
    p = S.Part("Gate")
    blue = material("GateBlue", (0.12, 0.38, 0.95), 0.2, 0.45)
    white = material("GateBanner", (1.0, 1.0, 1.0), 0.0, 0.5)
    steel = material("GateSteel", (0.6, 0.6, 0.62), 0.8, 0.35)
    lamp = material("GateLamp", (0.6, 0.85, 1.0), 0.0, 0.3, emissive=(0.3, 0.6, 1.0))
    low, high = 3.7, 4.9  # the banner's bottom and top
    top = high + 0.35
    for side in (-1, 1):
        x = side * GATE_SPAN / 2
        p.merge(S.cylinder(0.26, top + GATE_FOOT, (x, (top - GATE_FOOT) / 2, 0), "y", sides=14, bevel=0.04), blue)
        # white bands round the post at rider height, to read it against the grass
        for y in (0.6, 1.6):
            p.merge(S.cylinder(0.275, 0.45, (x, y, 0), "y", sides=14, bevel=0.02), white)
        p.merge(S.cylinder(0.32, 0.12, (x, top, 0), "y", sides=14, bevel=0.03), steel)
        p.merge(S.sphere(0.2, (x, top + 0.2, 0), (1, 1, 1), 12, 8), lamp)
    # the banner: blue rails above and below a chequered panel, front and back
    inner = GATE_SPAN - 0.4
    for y in (low, high):
        p.merge(S.box((inner, 0.18, 0.2), (0, y, 0), bevel=0.05), blue)
    p.merge(S.box((inner, high - low, 0.08), (0, (low + high) / 2, 0), bevel=0.01), blue)
    for face in (-1, 1):
        checker_part(p, (inner - 0.8, high - low - 0.3), (0, (low + high) / 2, face * 0.045), (24, 2), white,
                     flip=face < 0)
    return [p]


def main(only=None):
    models = [("coin.glb", coin, {"yaw": 20, "height": 0.2}), ("ring.glb", ring, {"yaw": 25, "height": 0.2}),
              ("repair_crate.glb", repair_crate, {"yaw": 30, "height": 0.5}),
              ("extra_time.glb", extra_time, {"yaw": 20, "height": 0.2}),
              ("parking_bay.glb", parking_bay, {"yaw": 20, "height": 1.6}),
              ("finish_arch.glb", finish_arch, {"yaw": 25, "height": 0.3, "fill": 1.6}),
              ("checkpoint_gate.glb", checkpoint_gate, {"yaw": 25, "height": 0.3, "fill": 3.2})]
    for path, make, preview in models:
        if only and path not in only:
            continue
        reset()
        build(make(), path, preview)


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
