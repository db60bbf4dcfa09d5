"""The stunt park's ridden pieces (kit/*.glb): the quarter pipe section, the loop, the lava ditch
and the banked turn.

Each model fills the footprint its entry in scripts/worlds/kit.py gives, origin at the middle of
the footprint on the ground, +z the way of travel. The ridden surfaces follow the curves that
scripts/worlds/stunt.py builds the pieces' colliders on (the same radii, widths, angles and
sideways shift), a centimetre or two to the rider's side of them, so the wheels sit on what is
drawn. Noise is seeded, so a rebuild gives the same file.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmesh  # noqa: E402
from mathutils import Matrix, Vector  # noqa: E402

from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

UP = Vector((0, 1, 0))
ACROSS = Vector((1, 0, 0))
LIFT = 0.015  # what lies flat on the yard is drawn this far over the ground, clear of its surface


def deck_paint():
    return material("TrackDeck", (1, 1, 1), 0.3, 0.5, texture="ramp_deck.png")  # the picture is the paint


def white():
    return material("LineWhite", (0.95, 0.95, 0.92), 0.0, 0.5)


def yellow():
    return material("LineYellow", (1.0, 0.76, 0.06), 0.0, 0.5)


def red():
    return material("KerbRed", (0.86, 0.12, 0.08), 0.1, 0.5)


def black():
    return material("StripeBlack", (0.07, 0.07, 0.08), 0.0, 0.6)


def steel():
    return material("FrameSteel", (0.16, 0.4, 0.78), 0.3, 0.45)


def galvanised():
    return material("Galvanised", (0.62, 0.64, 0.66), 0.8, 0.35)


def concrete():
    return material("Footing", (0.55, 0.55, 0.53), 0.0, 0.9)


def lamp():
    return material("HazardLamp", (1.0, 0.62, 0.1), 0.0, 0.3, emissive=(1.0, 0.5, 0.05))


def in_frame(frame, a, h, along=0.0):
    o, ac, n = frame
    return Vector(o) + Vector(ac) * a + Vector(n) * h + Vector(ac).cross(Vector(n)) * along


def frame_box(part, frame, size, a, h, mat, bevel=0.02, colour=None):
    """A box set square to a frame of the path (ribs, cross members)."""
    o, ac, n = (Vector(v) for v in frame)
    t = ac.cross(n)
    rot = Matrix((ac, n, t)).transposed().to_4x4()
    part.merge(S.box(size, in_frame(frame, a, h), bevel=bevel, segments=1, rot=rot), mat, colour=colour)


def bands(part, frames, layout, h=0.0):
    """Painted strips across a ridden surface: layout is (a0, a1, material or a function of the
    frame's index giving one, in runs) from the right edge to the left."""
    for a0, a1, mat in layout:
        prof = [(a1, h), (a0, h)]
        if callable(mat):
            start = 0
            for i in range(1, len(frames)):
                if i == len(frames) - 1 or mat(i) is not mat(start):
                    part.merge(S.sweep(prof, frames[start:i + 1], 0.5), mat(start))
                    start = i
        else:
            part.merge(S.sweep(prof, frames, 0.5), mat)


def tube(part, points, radius, mat, sides=8):
    part.merge(S.tube(points, radius, sides), mat)


def shifted(part, offset):
    S.transform(part.bm, Matrix.Translation(Vector(offset)))
    return part


# ---------------------------------------------------------------------------------------------
# Quarter pipe: one section of the long curve along each end of the yard.

QP_RADIUS, QP_ANGLE, QP_WIDTH = 5.0, 80.0, 14.9
QP_DEPTH = 5.45  # from the foot of the curve to the back of the deck on top


def quarter_pipe():
    p = S.Part("QuarterPipe")
    R, W = QP_RADIUS, QP_WIDTH
    rd = R - 0.01  # the colliders are chords, up to 2 cm inside the circle
    segs = 32
    frames = []
    for i in range(segs + 1):
        t = math.radians(QP_ANGLE * i / segs)
        o = Vector((0, max(R - rd * math.cos(t), LIFT), rd * math.sin(t)))
        frames.append((o, ACROSS, Vector((0, math.cos(t), -math.sin(t)))))
    top = Vector(frames[-1][0])
    # the running surface in four painted plates, a yellow line where the flat meets the curve
    plates = 4
    line = 2
    for k in range(plates):
        a1 = W / 2 - W * k / plates
        a0 = a1 - W / plates
        g = 1.0 if k % 2 == 0 else 0.9
        p.merge(S.sweep([(a1, 0), (a0, 0)], frames[line:], 0.5), deck_paint(), colour=(g, g, g, 1))
    p.merge(S.sweep([(W / 2, 0), (-W / 2, 0)], frames[:line + 1], 0.5), yellow())
    # the plate's thickness at both ends of the section, and the cheeks under the curve
    for sx in (-1, 1):
        p.merge(S.sweep([(sx * W / 2, 0), (sx * W / 2, -0.12)][::sx], frames, 0.5), steel())
    under = [(Vector(f[0]) - Vector(f[2]) * 0.12) for f in frames]
    outline = [(-v.z, v.y) for v in under] + [(-(top.z + 0.05), 0.0), (0.0, 0.0)]
    for x in (-W / 2 + 0.06, 0.0, W / 2 - 0.06):
        p.merge(S.extrude_outline(outline[::-1], 0.12, (x, 0, 0), axis="x"), steel())
    # deck on top, the steel coping along the lip, the back wall and a guard rail
    plain = lambda size, centre, mat: p.merge(S.box(size, centre, bevel=0.02, segments=1), mat)  # noqa: E731
    d0 = top.z - 0.02
    plain((W, 0.15, QP_DEPTH - d0), (0, top.y - 0.075, (QP_DEPTH + d0) / 2), material("DeckTop", (0.36, 0.37, 0.4), 0.2, 0.7))
    tube(p, [(-W / 2, top.y - 0.02, top.z), (W / 2, top.y - 0.02, top.z)], 0.07, galvanised(), 10)
    plain((W, top.y - 0.15, 0.08), (0, (top.y - 0.15) / 2, QP_DEPTH - 0.04), steel())
    for x in (-W / 2 + 0.3, -W / 4, 0.0, W / 4, W / 2 - 0.3):
        tube(p, [(x, top.y, QP_DEPTH - 0.15), (x, top.y + 1.0, QP_DEPTH - 0.15)], 0.04, galvanised(), 6)
        plain((0.5, 0.3, 0.12), (x, 0.15, top.z + 0.05), concrete())
    for y in (0.5, 1.0):
        tube(p, [(-W / 2, top.y + y, QP_DEPTH - 0.15), (W / 2, top.y + y, QP_DEPTH - 0.15)], 0.04, galvanised(), 6)
    # hazard stripes along the deck's front edge, under the coping
    n = 30
    for i in range(n):
        x = -W / 2 + W * (i + 0.5) / n
        plain((W / n, 0.12, 0.03), (x, top.y - 0.14, top.z + 0.02), yellow() if i % 2 == 0 else black())
    return [shifted(p, (0, 0, -QP_DEPTH / 2))]


# ---------------------------------------------------------------------------------------------
# Loop: a full turn in the vertical, shifted sideways by LOOP_SHIFT as it goes round, so the way
# out runs beside the way in; a tower on either side carries it.

LOOP_RADIUS, LOOP_SHIFT, LOOP_WIDTH = 5.5, 5.0, 4.2
LOOP_ENTRY, LOOP_EXIT, LOOP_LANE = 8.0, 10.0, 5.0   # the flat plates before and after it
LOOP_MIDDLE = (2.5, 1.0)  # the footprint's middle from the bottom of the way in (sideways, along)
TOWER_X = 5.9             # the towers' distance either side of the loop's middle


def loop_frames(segs):
    R, out = LOOP_RADIUS, []
    rd = R + 0.02  # the colliders are tangent slabs, up to 4 cm outside the circle
    for i in range(segs + 1):
        t = 2 * math.pi * i / segs
        o = Vector((LOOP_SHIFT * t / (2 * math.pi), max(R - rd * math.cos(t), LIFT), rd * math.sin(t)))
        out.append((o, ACROSS, Vector((0, math.cos(t), -math.sin(t)))))
    return out


def loop():
    p = S.Part("Loop")
    segs = 96
    frames = loop_frames(segs)
    half = LOOP_WIDTH / 2
    wall, thick = 0.45, 0.3

    def dash(i):
        return yellow() if (i // 3) % 2 == 0 else deck_paint()

    def chequer(i):
        return red() if (i // 4) % 2 == 0 else white()

    layout = [(half - 0.25, half, white()), (0.1, half - 0.25, deck_paint()), (-0.1, 0.1, dash),
              (-half + 0.25, -0.1, deck_paint()), (-half, -half + 0.25, white())]
    bands(p, frames, layout)

    def wall_h(i):
        # the side walls grow out of the deck over the first and last 20 degrees
        t = 2 * math.pi * i / segs
        return max(0.02, wall * min(1.0, t / 0.35, (2 * math.pi - t) / 0.35))

    e = half + 0.12
    for sx in (1, -1):
        inner = (lambda i, sx=sx: [(sx * e, wall_h(i)), (sx * half, wall_h(i)), (sx * half, 0)][::sx])
        start = 0
        for i in range(1, segs + 1):
            if i == segs or chequer(i) is not chequer(start):
                p.merge(S.sweep(inner, frames[start:i + 1], 0.5), chequer(start))
                start = i
        outer = (lambda i, sx=sx: [(sx * e, -thick), (sx * e, wall_h(i))][::sx])
        p.merge(S.sweep(outer, frames, 0.5), steel())
        rail = [in_frame(f, sx * (half + 0.06), wall_h(i) + 0.05) for i, f in enumerate(frames)]
        tube(p, rail, 0.05, galvanised(), 6)
    p.merge(S.sweep([(-e, -thick), (e, -thick)], frames, 0.5), steel())
    # ribs round the outside every 15 degrees, two stringers along it
    # (none down in the ground at the bottom of the turn)
    def clear(i):
        return in_frame(frames[i], 0, -thick - 0.45).y > 0.05

    for i in range(0, segs + 1, 4):
        if not clear(i):
            continue
        frame_box(p, frames[i], (2 * e + 0.2, 0.3, 0.16), 0, -thick - 0.15, steel())
        for sx in (-1, 1):
            frame_box(p, frames[i], (0.14, thick + 0.3 + wall_h(i), 0.16), sx * (e + 0.07), (wall_h(i) - thick - 0.3) / 2,
                      steel())
    for a in (-1.4, 1.4):
        tube(p, [in_frame(f, a, -thick - 0.32) for i, f in enumerate(frames) if clear(i)], 0.09, galvanised(), 6)

    # flat plates at the way in and the way out, painted as the loop's deck
    for x0, z0, length in ((0.0, -LOOP_ENTRY, LOOP_ENTRY), (LOOP_SHIFT, 0.0, LOOP_EXIT)):
        n = int(length / 0.5)
        flat = [(Vector((x0, LIFT, z0 + length * k / n)), ACROSS, UP) for k in range(n + 1)]
        lane = LOOP_LANE / 2
        bands(p, flat, [(half, lane, steel())] + layout + [(-lane, -half, steel())])
        for sx in (-1, 1):
            p.merge(S.sweep([(sx * lane, 0), (sx * lane, -0.05)][::sx], flat, 0.5), steel())
        # a yellow nosing where the plate meets the yard
        end = z0 + 0.15 if z0 < 0 else z0 + length - 0.15
        p.merge(S.box((LOOP_LANE, 0.05, 0.3), (x0, LIFT - 0.02, end), bevel=0.02, segments=1), yellow())

    # the towers: an A-frame either side, a beam over the top, struts to the loop's sides
    mid = LOOP_SHIFT / 2
    top_y, foot_z, apex_z = 12.3, 6.8, 0.5
    R = LOOP_RADIUS
    for sx in (-1, 1):
        x = mid + sx * TOWER_X

        def leg_at(y, sz):
            return Vector((x, y, sz * (foot_z - (foot_z - apex_z) * y / top_y)))

        for sz in (-1, 1):
            tube(p, [leg_at(0, sz), leg_at(top_y, sz)], 0.17, steel(), 10)
            p.merge(S.box((0.9, 0.3, 0.9), leg_at(0.15, sz), bevel=0.05, segments=1), concrete())
            # a strut from the leg at mid height to the side of the loop where it passes
            f = frames[segs // 4 if sz > 0 else 3 * segs // 4]
            near = -1 if x < Vector(f[0]).x else 1
            tube(p, [leg_at(R, sz), in_frame(f, near * (half + 0.14), -0.15)], 0.1, steel(), 8)
        for y0, y1 in ((0.3, 3.2), (3.2, 8.0)):
            tube(p, [leg_at(y0, -1), leg_at(y1, 1)], 0.06, galvanised(), 6)
            tube(p, [leg_at(y0, 1), leg_at(y1, -1)], 0.06, galvanised(), 6)
            tube(p, [leg_at(y1, -1), leg_at(y1, 1)], 0.08, steel(), 6)
        # a hazard lamp on each tower's head
        p.merge(S.cylinder(0.16, 0.25, (x, top_y + 0.75, 0), "y", 10, 0.03), lamp())
    beam_y = top_y + 0.3
    p.merge(S.box((2 * TOWER_X + 0.6, 0.6, 0.5), (mid, beam_y, 0), bevel=0.04, segments=1), steel())
    n = 24
    span = 2 * TOWER_X - 0.4
    for i in range(n):
        x = mid - span / 2 + span * (i + 0.5) / n
        for sz in (-1, 1):
            p.merge(S.box((span / n, 0.4, 0.03), (x, beam_y, sz * 0.26), bevel=0.0, segments=1), yellow() if i % 2 == 0 else black())
    top = frames[segs // 2]
    for a in (-1.4, 1.4):
        tube(p, [in_frame(top, a, -0.3 - 0.3), Vector(in_frame(top, a, 0)) + Vector((0, beam_y - 0.3 - in_frame(top, a, 0).y, 0))],
             0.07, galvanised(), 6)
    return [shifted(p, (-LOOP_MIDDLE[0], 0, -LOOP_MIDDLE[1]))]


# ---------------------------------------------------------------------------------------------
# Lava ditch: a trench of glowing lava right across the lane, kerbed all round.

DITCH_W, DITCH_D = 34.0, 8.0


def lava_ditch():
    p = S.Part("Ditch")
    rnd = random.Random(71)
    W, D = DITCH_W, DITCH_D
    kerb = 0.55
    lx, lz = W / 2 - kerb + 0.1, D / 2 - kerb + 0.1
    nx, nz = 24, 6  # the picture carries the detail; the grid only lets the surface heave a little
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    grid = []
    for j in range(nz + 1):
        row = []
        for i in range(nx + 1):
            x, z = -lx + 2 * lx * i / nx, -lz + 2 * lz * j / nz
            edge = 0 < i < nx and 0 < j < nz
            y = 0.05 + (rnd.uniform(-0.025, 0.025) if edge else 0.0)
            row.append(bm.verts.new((x, y, z)))
        grid.append(row)
    for j in range(nz):
        for i in range(nx):
            f = bm.faces.new((grid[j][i], grid[j + 1][i], grid[j + 1][i + 1], grid[j][i + 1]))
            for l in f.loops:
                l[uv].uv = (l.vert.co.x / 7.0, l.vert.co.z / 7.0)
    S._finish(bm)
    for f in bm.faces:
        if f.normal.y < 0:
            f.normal_flip()
    # mostly its own light: a dark vertex colour under the picture keeps the sun from washing the
    # glow out to yellow
    p.merge(bm, material("Lava", (1, 1, 1), 0.0, 0.6, texture="lava.png", glow=True), colour=(0.3, 0.22, 0.2, 1))
    # dark crust drifting on it
    crust = material("Crust", (0.04, 0.03, 0.03), 0.0, 1.0)
    for k in range(14):
        c = (rnd.uniform(-lx + 1, lx - 1), 0.06, rnd.uniform(-lz + 0.8, lz - 0.8))
        r = rnd.uniform(0.25, 0.7)
        p.merge(S.sphere(r, c, (1.0, 0.18, rnd.uniform(0.6, 1.0)), 7, 3), crust)  # flat slabs: few rings show
    # the kerbs: a scorched inner face down to the lava, a striped top, a sloped outer face
    scorch = material("Scorched", (0.2, 0.11, 0.08), 0.0, 0.9, emissive=(0.22, 0.05, 0.0))
    h = 0.32
    for axis, length, reach in (("x", W, D / 2), ("z", D - 2 * kerb, W / 2)):
        for s in (-1, 1):
            # frames run along the kerb; "a" points out of the ditch, "h" up
            out = Vector((0, 0, s)) if axis == "x" else Vector((s, 0, 0))
            along = Vector((1, 0, 0)) if axis == "x" else Vector((0, 0, 1))
            n = int(round(length / 0.5))
            frames = [(along * (-length / 2 + length * k / n) + out * reach, out, UP) for k in range(n + 1)]
            # the profile runs across the kerb: +a out of the ditch, +h up
            # straight: the plain faces need only their ends; the stripes one frame each
            ends = [frames[0], frames[-1]]
            p.merge(S.sweep([(-kerb + 0.12, h), (-kerb + 0.02, 0.0)], ends, 0.5), scorch)
            for k in range(n):
                p.merge(S.sweep([(-0.08, h), (-kerb + 0.12, h)], frames[k:k + 2], 0.5), yellow() if k % 2 == 0 else black())
            p.merge(S.sweep([(0.0, 0.0), (-0.08, h)], ends, 0.5), material("KerbConcrete", (0.6, 0.6, 0.58), 0.0, 0.85))
    # warning posts with lamps at the corners
    for sx in (-1, 1):
        for sz in (-1, 1):
            x, z = sx * (W / 2 - kerb / 2), sz * (D / 2 - kerb / 2)
            for k in range(4):
                y0 = h + 0.22 * k
                p.merge(S.cylinder(0.07, 0.22, (x, y0 + 0.11, z), "y", 6, None), red() if k % 2 == 0 else white())
            p.merge(S.cylinder(0.11, 0.14, (x, h + 0.88 + 0.07, z), "y", 10, 0.02), lamp())
    return [p]


# ---------------------------------------------------------------------------------------------
# Banked turn: a U-turn tilted in towards its middle, its centre on the footprint's -z edge; the
# way in runs along +z at -x, the way out back along -z at +x.

BANK_RADIUS, BANK_WIDTH, BANK_ANGLE = 20.0, 10.5, 15.0
BANK_LIFT = 5.0 * math.sin(math.radians(BANK_ANGLE))  # the deck's middle line over the ground
BANK_WALL = 0.6


def bank():
    p = S.Part("Bank")
    R, half = BANK_RADIUS, BANK_WIDTH / 2
    tilt = math.radians(BANK_ANGLE)
    segs = 56
    # the colliders are chords of the middle line: up to 3.4 cm over the arc between their joints
    y_mid = BANK_LIFT + 0.017
    inner = -(y_mid - LIFT) / math.sin(tilt)  # where the deck meets the yard
    frames, edges = [], []
    for i in range(segs + 1):
        t = math.pi * i / segs
        out = Vector((-math.cos(t), 0, math.sin(t)))
        o = out * R + UP * y_mid
        frames.append((o, out * math.cos(tilt) + UP * math.sin(tilt), UP * math.cos(tilt) - out * math.sin(tilt)))
        edges.append((in_frame(frames[-1], half, 0), out, UP))

    def chequer(i):
        return red() if (i // 2) % 2 == 0 else white()

    def dash(i):
        return yellow() if (i // 2) % 2 == 0 else deck_paint()

    bands(p, frames, [(half - 0.3, half, chequer), (half - 0.55, half - 0.3, white()), (0.1, half - 0.55, deck_paint()),
                      (-0.1, 0.1, dash), (inner + 0.6, -0.1, deck_paint()), (inner + 0.35, inner + 0.6, white()),
                      (inner, inner + 0.35, concrete())])
    # a low safety wall along the outside, and the bank's outer face down to the yard
    top = edges[0][0].y
    wall = [(0.0, BANK_WALL), (0.0, 0.0)]
    start = 0
    for i in range(1, segs + 1):
        if i == segs or chequer(i) is not chequer(start):
            p.merge(S.sweep(wall, edges[start:i + 1], 0.5), chequer(start))
            start = i
    p.merge(S.sweep([(0.25, BANK_WALL), (0.0, BANK_WALL)], edges, 0.5), white())
    p.merge(S.sweep([(0.25, -top), (0.25, BANK_WALL)], edges, 0.25), material("BankFace", (0.62, 0.6, 0.56), 0.0, 0.85))
    # the ends: the deck's cross-section down to the yard, with a yellow nosing on the deck's edge
    for i, sign in ((0, -1), (segs, 1)):
        f = frames[i]
        e = edges[i][0]
        out = Vector(edges[i][1])
        outline = [in_frame(f, inner, 0), e, e + UP * BANK_WALL, e + UP * BANK_WALL + out * 0.25, Vector((e.x, 0, e.z)) + out * 0.25]
        bm = bmesh.new()
        face = bm.faces.new([bm.verts.new(v) for v in outline])
        face.normal_update()
        if face.normal.z * (1 if i == 0 else -1) > 0:
            face.normal_flip()
        S._box_uv(bm)
        p.merge(bm, steel())
        for k in range(8):
            a0 = inner + (half - inner) * k / 8
            a1 = inner + (half - inner) * (k + 1) / 8
            quad = [in_frame(f, a0, 0.003), in_frame(f, a1, 0.003), in_frame(f, a1, -0.25), in_frame(f, a0, -0.25)]
            quad = [v + Vector((0, 0, 0.004 * sign)) for v in quad]
            bm = bmesh.new()
            face = bm.faces.new([bm.verts.new(v) for v in quad])
            face.normal_update()
            if face.normal.z * sign < 0:
                face.normal_flip()
            p.merge(bm, yellow() if k % 2 == 0 else black())
    # lamps on posts along the wall
    for i in range(4, segs, 8):
        e, out, _ = edges[i]
        base = e + out * 0.125 + UP * BANK_WALL
        tube(p, [base, base + UP * 1.2], 0.05, galvanised(), 6)
        p.merge(S.cylinder(0.1, 0.16, base + UP * 1.28, "y", 10, 0.02), lamp())
    depth = R + half * math.cos(tilt) + 0.25
    return [shifted(p, (0, 0, -depth / 2))]


MODELS = {"quarter_pipe": quarter_pipe, "loop": loop, "lava_ditch": lava_ditch, "bank": bank}


def main(only=None):
    for name, make in MODELS.items():
        if only and name not in only:
            continue
        reset()
        # the quarter pipe is seen from its ridden side, which faces -z
        build(make(), "kit/%s.glb" % name, {"yaw": 215 if name == "quarter_pipe" else 35, "height": 0.5, "fill": 2.2})


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
