"""The showroom the menu shows the bikes in (showroom.glb): a lit workshop hall 16 x 16 m and
6 m high, origin at the middle of the floor, +z towards the back wall with the sign.

The menu's camera circles the turntable 6 m out, so every wall is seen in turn: the back wall
carries the lit sign over slatted panelling, the left (-x) a roller door, the right a tool wall,
a workbench, a roll cab and a tyre rack, the front a window onto the office, a banner and cones.
Nodes, each drawn by its own object in scripts/make_menu.py:
  Floor      the epoxy floor with its painted bay lines
  Walls      the four walls and what is fixed flat to them
  Ceiling    the roof deck, its beams and the hanging light strips
  Props      what stands in the room (bench, roll cab, racks, tyres, cones)
  Turntable  the bikes' stand: top at y = 0.15, radius 2.25, turned about y by the menu
The walls and ceiling carry no shadow in the scene (the sun lights the hall as if the roof were
open), so everything they hold is drawn in flat panels. Everything is placed by hand or from a
seeded pick, so a rebuild gives the same file.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmesh  # noqa: E402
from mathutils import Matrix  # noqa: E402

from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

HALF = 8.0        # inner faces of the walls at x, z = +-8
HEIGHT = 6.0      # underside of the roof deck
TOP = 0.15        # the turntable's top, where the bikes' tyres stand
RADIUS = 2.25     # the turntable's top radius
LIFT = 0.01       # paint on the floor, clear of its surface


# ---- Materials ---------------------------------------------------------------------------------

def mats():
    glow = (1.0, 0.97, 0.9)
    return {
        "floor": material("EpoxyFloor", (1, 1, 1), 0.1, 0.22, texture="showroom_floor.png"),
        "yellow": material("BayPaint", (1.0, 0.74, 0.05), 0.0, 0.45),
        "black": material("HazardBlack", (0.05, 0.05, 0.05), 0.0, 0.6),
        "wall": material("WallPaint", (0.78, 0.8, 0.83), 0.0, 0.75),
        "panel": material("WallPanel", (0.2, 0.22, 0.25), 0.5, 0.45),
        "accent": material("AccentStripe", (0.95, 0.4, 0.06), 0.0, 0.5),
        "slat": material("Slat", (0.36, 0.27, 0.2), 0.0, 0.6),
        "trim": material("Trim", (0.08, 0.08, 0.09), 0.3, 0.55),
        "steel": material("Steel", (0.45, 0.47, 0.5), 0.8, 0.35),
        "roof": material("RoofDeck", (0.16, 0.17, 0.19), 0.2, 0.8),
        "beam": material("Beam", (0.22, 0.3, 0.42), 0.6, 0.45),
        "light": material("LightStrip", glow, 0.0, 0.2, emissive=glow),
        "board": material("SignBoard", (0.05, 0.06, 0.08), 0.4, 0.35),
        "orange": material("SignOrange", (1.0, 0.45, 0.05), 0.0, 0.3, emissive=(1.0, 0.42, 0.04)),
        "cyan": material("SignCyan", (0.2, 0.85, 1.0), 0.0, 0.3, emissive=(0.15, 0.75, 1.0)),
        "door": material("DoorSlats", (0.62, 0.65, 0.68), 0.7, 0.4),
        "red": material("ToolRed", (0.78, 0.07, 0.05), 0.4, 0.35),
        "chrome": material("Chrome", (0.85, 0.86, 0.88), 1.0, 0.15),
        "wood": material("BenchTop", (0.55, 0.4, 0.26), 0.0, 0.6),
        "peg": material("Pegboard", (0.52, 0.45, 0.36), 0.0, 0.8),
        "tyre": material("Tyre", (0.9, 0.9, 0.9), 0.0, 0.92, texture="tyre_tread.png"),
        "cone": material("ConeOrange", (1.0, 0.42, 0.05), 0.0, 0.5),
        "white": material("White", (0.95, 0.95, 0.95), 0.0, 0.4),
        "glass": material("OfficeGlass", (0.3, 0.42, 0.5), 0.5, 0.1, emissive=(0.08, 0.12, 0.15)),
        "banner": material("Banner", (0.1, 0.2, 0.6), 0.0, 0.7),
        "top": material("TurntableTop", (0.78, 0.8, 0.83), 0.3, 0.3),
        "skirt": material("TurntableSkirt", (0.1, 0.1, 0.12), 0.6, 0.35),
        "led": material("TurntableLed", (0.6, 0.9, 1.0), 0.0, 0.2, emissive=(0.5, 0.85, 1.0)),
        "green": material("LampGreen", (0.2, 1.0, 0.3), 0.0, 0.3, emissive=(0.15, 0.9, 0.25)),
    }


# ---- Helpers -----------------------------------------------------------------------------------

def slab(part, size, centre, mat, colour=None, bevel=0.0, frame=None, back=True):
    """A box; `frame` (a 4x4 Matrix) carries it from a wall's own axes into the room's. Without
    `back` its +z face, the one against the wall, is left out."""
    bm = S.box(size, centre, bevel=bevel, segments=1)
    if not back:
        bmesh.ops.delete(bm, geom=[f for f in bm.faces if f.normal.z > 0.99], context="FACES")
    if frame is not None:
        S.transform(bm, frame)
    part.merge(bm, mat, colour=colour)


def panel(part, size, centre, mat, colour=None, bevel=0.0, frame=None):
    """A slab fixed flat to a wall, in the wall's axes."""
    slab(part, size, centre, mat, colour, bevel, frame, back=False)


def flat_ring(r0, r1, y, sides, a0=0.0, a1=360.0):
    """A flat band between two radii at height y, facing up."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    full = abs(a1 - a0) >= 360.0
    count = sides if full else sides + 1
    inner, outer = [], []
    for i in range(count):
        a = math.radians(a0 + (a1 - a0) * i / sides)
        inner.append(bm.verts.new((r0 * math.cos(a), y, r0 * math.sin(a))))
        outer.append(bm.verts.new((r1 * math.cos(a), y, r1 * math.sin(a))))
    for i in range(sides):
        j = (i + 1) % count
        f = bm.faces.new((inner[i], inner[j], outer[j], outer[i]))
        f.normal_update()
        if f.normal.y < 0:
            f.normal_flip()
        for l in f.loops:
            l[uv].uv = (l.vert.co.x, l.vert.co.z)
    bm.normal_update()
    for f in bm.faces:
        f.smooth = False
    return bm


def wall_frame(side):
    """From a wall's own axes (the wall at z = +8, x along it, facing -z) into the room's."""
    angle = {"back": 0.0, "right": 90.0, "front": 180.0, "left": -90.0}[side]
    return Matrix.Rotation(math.radians(angle), 4, "Y")


def tyre(part, m, centre, axis="y", r=0.34, width=0.26, sides=10, frame=None):
    """A car-size tyre without its wheel: the tread, its shoulders and the open bead."""
    w = width / 2
    bead = r * 0.6
    prof = [(bead, -w), (r, -w * 0.7), (r, w * 0.7), (bead, w), (bead, -w)]
    bm = S.lathe(prof, sides, centre, axis, uv_scale=(6, 1))
    if frame is not None:
        S.transform(bm, frame)
    part.merge(bm, m["tyre"])


# ---- Floor -------------------------------------------------------------------------------------

def floor(m):
    p = S.Part("Floor")
    bm = S.box((2 * HALF, 0.2, 2 * HALF), (0, -0.1, 0), bevel=0)
    uv = bm.loops.layers.uv.active
    for f in bm.faces:
        for l in f.loops:
            l[uv].uv = (l.vert.co.x / 4.0, l.vert.co.z / 4.0)  # a 4 m tile of four slabs
    p.merge(bm, m["floor"])
    y = LIFT / 2
    # display bays down both sides: a long line and the cross lines between bays
    for sx in (-1, 1):
        slab(p, (0.12, LIFT, 13.0), (sx * 4.2, y, 0), m["yellow"])
        for z in (-6.5, -2.2, 2.2, 6.5):
            slab(p, (3.0, LIFT, 0.12), (sx * 5.7, y, z), m["yellow"])
    # the walkway from the front to the turntable and a hazard ring round it
    for sx in (-1, 1):
        slab(p, (0.1, LIFT, 4.2), (sx * 1.3, y, -5.2), m["yellow"])
    segs = 24
    for i in range(segs):
        a0 = 360.0 * i / segs
        p.merge(flat_ring(2.8, 2.92, LIFT, 2, a0, a0 + 360.0 / segs), m["yellow"] if i % 2 == 0 else m["black"])
    # hatching in front of the roller door (x = -8): yellow bars on black
    slab(p, (1.2, LIFT * 0.8, 5.4), (-HALF + 0.6, y * 0.8, 0), m["black"])
    for i in range(9):
        z = -2.4 + 0.6 * i
        bm = S.box((1.4, LIFT, 0.18), (0, 0, 0), bevel=0)
        S.transform(bm, Matrix.Rotation(math.radians(40), 4, "Y"))
        for v in bm.verts:
            v.co.x = max(-0.6, min(0.6, v.co.x))
            v.co.z = max(-2.7 - z, min(2.7 - z, v.co.z))
        S.transform(bm, Matrix.Translation((-HALF + 0.6, y + 0.002, z)))
        p.merge(bm, m["yellow"])
    return p


# ---- Walls -------------------------------------------------------------------------------------

def plain_wall(p, m, side, tone):
    """The shell every wall shares: painted upper wall, steel wainscot panels, skirting, a rail."""
    f = wall_frame(side)
    z = HALF
    panel(p, (2 * HALF + 0.4, HEIGHT, 0.2), (0, HEIGHT / 2, z + 0.1), m["wall"], colour=tone, frame=f)
    panel(p, (2 * HALF, 1.3, 0.03), (0, 0.65, z - 0.015), m["trim"], frame=f)  # the seams' dark
    for i in range(8):
        x = -HALF + 1.0 + 2.0 * i
        panel(p, (1.94, 1.16, 0.03), (x, 0.7, z - 0.035), m["panel"], frame=f)
    panel(p, (2 * HALF, 0.14, 0.07), (0, 0.07, z - 0.035), m["trim"], frame=f)
    panel(p, (2 * HALF, 0.08, 0.08), (0, 1.34, z - 0.04), m["steel"], frame=f)
    panel(p, (2 * HALF, 0.22, 0.02), (0, 1.62, z - 0.01), m["accent"], frame=f)  # the house stripe
    panel(p, (2 * HALF, 0.25, 0.06), (0, HEIGHT - 0.125, z - 0.03), m["trim"], frame=f)
    # the joints between the cladding sheets above the stripe
    for i in range(6):
        panel(p, (2 * HALF, 0.03, 0.01), (0, 2.3 + 0.6 * i, z - 0.005), m["wall"], colour=(0.7, 0.71, 0.74, 1), frame=f)
    # steel columns at the wall's quarter points
    for x in (-HALF + 0.2, -4.0, 4.0, HALF - 0.2):
        panel(p, (0.4, HEIGHT, 0.3), (x, HEIGHT / 2, z - 0.15), m["beam"], frame=f)
    return f


def back_wall(p, m):
    f = plain_wall(p, m, "back", (1.0, 1.0, 1.0, 1))
    z = HALF - 0.05
    # slatted panelling behind the turntable, lit from below
    panel(p, (7.6, 1.9, 0.04), (0, 1.4 + 0.95, z - 0.02), m["trim"], frame=f)
    for i in range(19):
        x = -3.6 + 0.4 * i
        g = 1.0 if i % 2 == 0 else 0.8
        panel(p, (0.3, 1.8, 0.06), (x, 1.45 + 0.9, z - 0.06), m["slat"], colour=(g, g, g, 1), frame=f)
    panel(p, (7.6, 0.06, 0.1), (0, 1.42, z - 0.08), m["light"], frame=f)
    # the sign: a dark board, a lit frame, two chevrons and speed stripes
    sy = 4.2
    panel(p, (8.0, 1.5, 0.12), (0, sy, z - 0.1), m["board"], bevel=0.03, frame=f)
    for dy in (-0.7, 0.7):
        panel(p, (8.0, 0.05, 0.05), (0, sy + dy, z - 0.18), m["cyan"], frame=f)
    for x0 in (-3.3, -2.5):
        pts = [(x0, sy - 0.5), (x0 + 0.35, sy - 0.5), (x0 + 0.85, sy), (x0 + 0.35, sy + 0.5), (x0, sy + 0.5), (x0 + 0.5, sy)]
        bm = S.extrude_outline(pts[::-1], 0.05, (0, 0, z - 0.18))
        S.transform(bm, f)
        p.merge(bm, m["orange"])
    for i, (w, dy) in enumerate(((5.2, 0.3), (4.6, 0.0), (4.0, -0.3))):
        panel(p, (w, 0.14, 0.05), (-1.5 + w / 2, sy + dy, z - 0.18), m["orange"] if i == 1 else m["cyan"], frame=f)
    # spot lamps over the sign
    for x in (-3.0, 0.0, 3.0):
        panel(p, (0.5, 0.12, 0.5), (x, 5.78, z - 0.5), m["trim"], frame=f)
        panel(p, (0.4, 0.02, 0.4), (x, 5.71, z - 0.5), m["light"], frame=f)


def left_wall(p, m):
    """The roller door the bikes come in by, its hazard posts and a go lamp."""
    f = plain_wall(p, m, "left", (0.92, 0.93, 0.95, 1))
    z = HALF - 0.06
    w, h = 5.2, 4.2
    panel(p, (w, h, 0.05), (0, h / 2, z - 0.02), m["trim"], frame=f)
    for i in range(21):
        y = 0.1 + i * 0.2
        g = 1.0 if i % 2 == 0 else 0.82
        panel(p, (w - 0.1, 0.18, 0.06), (0, y + 0.09, z - 0.06), m["door"], colour=(g, g, g, 1), frame=f)
    panel(p, (w - 0.1, 0.08, 0.1), (0, 0.04, z - 0.08), m["black"], frame=f)
    panel(p, (0.3, 0.06, 0.08), (0, 1.0, z - 0.12), m["steel"], frame=f)  # the pull handle
    bm = S.cylinder(0.35, w + 0.4, (0, h + 0.4, z - 0.35), axis="x", sides=12, bevel=0.02)
    S.transform(bm, f)
    p.merge(bm, m["door"])
    for sx in (-1, 1):
        x = sx * (w / 2 + 0.15)
        for i in range(15):
            panel(p, (0.3, 0.3, 0.22), (x, 0.15 + 0.3 * i, z - 0.11),
                 m["yellow"] if i % 2 == 0 else m["black"], frame=f)
    panel(p, (w + 0.6, 0.3, 0.24), (0, h + 0.15, z - 0.12), m["yellow"], frame=f)
    panel(p, (0.2, 0.2, 0.1), (w / 2 + 0.7, 2.4, z - 0.05), m["trim"], frame=f)
    panel(p, (0.14, 0.14, 0.04), (w / 2 + 0.7, 2.4, z - 0.12), m["green"], frame=f)
    flag(p, m, f, -5.6, 3.2, z - 0.02, 5, 3)
    # wall lights either side of the door
    for x in (-6.0, 6.0):
        panel(p, (1.2, 0.1, 0.15), (x, 3.8, z - 0.08), m["light"], frame=f)


def right_wall(p, m):
    """Pegboard with the hand tools hung on it, over where the bench stands."""
    f = plain_wall(p, m, "right", (0.95, 0.95, 0.97, 1))
    z = HALF - 0.05
    panel(p, (3.6, 1.7, 0.04), (-2.0, 2.35, z - 0.02), m["peg"], frame=f)
    panel(p, (3.7, 0.05, 0.06), (-2.0, 3.22, z - 0.03), m["trim"], frame=f)
    rnd = random.Random(5)
    for i in range(11):
        x = -3.6 + 0.3 * i + rnd.uniform(-0.04, 0.04)
        length = rnd.uniform(0.3, 0.6)
        panel(p, (0.05, length, 0.03), (x, 2.9 - length / 2, z - 0.06), m["chrome"] if i % 3 else m["red"], frame=f)
    for x in (-1.0, -0.5):
        panel(p, (0.3, 0.08, 0.04), (x, 2.0, z - 0.06), m["red"], frame=f)  # hammer heads
        panel(p, (0.04, 0.4, 0.03), (x, 1.78, z - 0.06), m["wood"], frame=f)
    # a long lamp over the bench, and a fire point
    panel(p, (3.0, 0.1, 0.15), (-2.0, 3.6, z - 0.1), m["light"], frame=f)
    panel(p, (0.6, 0.8, 0.04), (5.6, 2.0, z - 0.02), m["red"], frame=f)
    flag(p, m, f, 2.0, 3.9, z - 0.02)
    bm = S.cylinder(0.1, 0.6, (5.6, 1.5, z - 0.14), sides=8)
    S.transform(bm, f)
    p.merge(bm, m["red"])


def flag(p, m, f, x, y, z, cols=6, rows=4, cell=0.3):
    """A chequered flag pinned flat to a wall."""
    panel(p, (cols * cell, rows * cell, 0.02), (x, y, z), m["white"], frame=f)
    for i in range(cols):
        for j in range(rows):
            if (i + j) % 2:
                panel(p, (cell, cell, 0.01), (x + (i - (cols - 1) / 2) * cell, y + (j - (rows - 1) / 2) * cell, z - 0.015),
                      m["black"], frame=f)


def front_wall(p, m):
    """The office window, a hanging banner and a strip of lamps."""
    f = plain_wall(p, m, "front", (0.9, 0.91, 0.93, 1))
    z = HALF - 0.05
    panel(p, (5.0, 2.2, 0.08), (-3.0, 2.6, z - 0.03), m["trim"], frame=f)
    for x in (-4.2, -1.8):
        panel(p, (2.25, 1.95, 0.04), (x, 2.6, z - 0.08), m["glass"], frame=f)
    panel(p, (5.2, 0.08, 0.3), (-3.0, 1.47, z - 0.15), m["steel"], frame=f)
    # the banner: blue cloth with white and orange bands, a rod along its top
    panel(p, (4.0, 1.6, 0.02), (3.4, 3.8, z - 0.06), m["banner"], frame=f)
    panel(p, (4.0, 0.14, 0.03), (3.4, 3.9, z - 0.08), m["white"], frame=f)
    panel(p, (4.0, 0.1, 0.03), (3.4, 3.65, z - 0.08), m["orange"], frame=f)
    for i in range(6):
        panel(p, (0.3, 0.3, 0.03), (1.9 + 0.6 * i, 3.3 if i % 2 else 4.3, z - 0.08), m["white"], frame=f)
    bm = S.cylinder(0.03, 4.3, (3.4, 4.62, z - 0.08), axis="x", sides=6)
    S.transform(bm, f)
    p.merge(bm, m["steel"])
    for x in (-3.0, 3.4):
        panel(p, (2.0, 0.1, 0.15), (x, 5.2, z - 0.08), m["light"], frame=f)


def walls(m):
    p = S.Part("Walls")
    back_wall(p, m)
    left_wall(p, m)
    right_wall(p, m)
    front_wall(p, m)
    return p


# ---- Ceiling -----------------------------------------------------------------------------------

def ceiling(m):
    p = S.Part("Ceiling")
    slab(p, (2 * HALF + 0.4, 0.2, 2 * HALF + 0.4), (0, HEIGHT + 0.1, 0), m["roof"])
    for z in (-6.0, -2.0, 2.0, 6.0):
        slab(p, (2 * HALF, 0.45, 0.12), (0, HEIGHT - 0.225, z), m["beam"])
        slab(p, (2 * HALF, 0.05, 0.3), (0, HEIGHT - 0.45, z), m["beam"])
    # light strips hung between the beams, in three rows along z
    for x in (-4.5, 0.0, 4.5):
        for z in (-4.0, 0.0, 4.0):
            slab(p, (0.36, 0.1, 3.0), (x, HEIGHT - 0.75, z), m["trim"])
            slab(p, (0.26, 0.02, 2.9), (x, HEIGHT - 0.81, z), m["light"])
            for dz in (-1.2, 1.2):
                slab(p, (0.02, 0.7, 0.02), (x, HEIGHT - 0.35, z + dz), m["steel"])
    return p


# ---- Props -------------------------------------------------------------------------------------

def cone(p, m, x, z):
    slab(p, (0.4, 0.04, 0.4), (x, 0.02, z), m["cone"])
    p.merge(S.lathe([(0.15, 0.04), (0.12, 0.25)], 10, (x, 0, z), close=False), m["cone"])
    p.merge(S.lathe([(0.12, 0.25), (0.095, 0.42)], 10, (x, 0, z), close=False), m["white"])
    p.merge(S.lathe([(0.095, 0.42), (0.03, 0.68), (0, 0.7)], 10, (x, 0, z)), m["cone"])


def tyre_rack(p, m, frame, x0):
    """A steel rack against a wall, tyres standing in a row on each of its two shelves."""
    w, d = 2.4, 0.6
    z = HALF - 0.35
    for sx in (-1, 1):
        for sz in (-1, 1):
            slab(p, (0.06, 2.2, 0.06), (x0 + sx * w / 2, 1.1, z + sz * d / 2), m["beam"], frame=frame)
    for y in (0.15, 1.1, 2.05):
        slab(p, (w + 0.06, 0.05, d + 0.06), (x0, y, z), m["steel"], frame=frame)
    for y in (0.175, 1.125):
        for i in range(4):
            tyre(p, m, (x0 - 0.84 + 0.56 * i, y + 0.34, z), "x", frame=frame)


def props(m):
    p = S.Part("Props")
    right = wall_frame("right")
    front = wall_frame("front")
    # workbench under the pegboard (right wall frame: x along the wall, the wall at z = +8)
    zb = HALF - 0.45
    slab(p, (3.4, 0.08, 0.8), (-2.0, 0.92, zb), m["wood"], bevel=0.01, frame=right)
    for sx in (-1, 1):
        for sz in (-1, 1):
            slab(p, (0.07, 0.88, 0.07), (-2.0 + sx * 1.6, 0.44, zb + sz * 0.33), m["beam"], frame=right)
    slab(p, (3.3, 0.04, 0.7), (-2.0, 0.2, zb), m["steel"], frame=right)
    slab(p, (0.5, 0.25, 0.3), (-3.0, 1.085, zb), m["red"], bevel=0.02, frame=right)  # a tool case
    # the roll cab: a red chest of drawers on casters with a top box
    zc = HALF - 0.4
    slab(p, (1.2, 0.95, 0.6), (0.6, 0.575, zc), m["red"], bevel=0.02, frame=right)
    slab(p, (1.15, 0.5, 0.55), (0.6, 1.32, zc + 0.02), m["red"], bevel=0.02, frame=right)
    for i, y in enumerate((0.26, 0.44, 0.62, 0.8, 0.98, 1.2, 1.38)):
        slab(p, (1.12 if i < 5 else 1.05, 0.015, 0.01), (0.6, y + 0.07, zc - 0.305), m["trim"], frame=right)
        slab(p, (0.5, 0.025, 0.03), (0.6, y, zc - 0.31), m["chrome"], frame=right)
    for sx in (-1, 1):
        for sz in (-1, 1):
            bm = S.cylinder(0.05, 0.04, (0.6 + sx * 0.5, 0.05, zc + sz * 0.22), axis="x", sides=8)
            S.transform(bm, right)
            p.merge(bm, m["trim"])
    # tyre racks: on the right wall past the roll cab, on the front wall either side of the banner
    tyre_rack(p, m, right, 3.6)
    tyre_rack(p, m, front, 5.6)
    # a stack of tyres lying flat by the roller door, and one by the office
    for x, z, n in ((-6.9, 3.8, 4), (-2.0, -7.1, 3)):
        for i in range(n):
            tyre(p, m, (x, 0.13 + 0.26 * i, z), "y")
    # cones lining the walkway and by the door
    for x, z in ((-1.8, -7.2), (1.8, -7.2), (-6.6, -3.3), (-6.6, 3.0), (6.4, -6.8)):
        cone(p, m, x, z)
    return p


# ---- Turntable ---------------------------------------------------------------------------------

def turntable(m):
    p = S.Part("Turntable")
    sides = 48
    # the plinth: a dark skirt, a chrome lip, the polished top plate the bikes stand on (the
    # floor hides the underside)
    p.merge(S.lathe([(2.45, 0.0), (2.45, 0.1), (2.4, 0.12)], sides, close=False), m["skirt"])
    p.merge(S.lathe([(2.25, TOP), (2.32, TOP + 0.012), (2.4, TOP - 0.005), (2.42, 0.11)], sides, close=False),
            m["chrome"])
    p.merge(S.lathe([(0, TOP), (RADIUS, TOP)], sides, close=False), m["top"])
    p.merge(flat_ring(1.95, 2.02, TOP + 0.002, sides), m["led"])
    # the ring of lamps round the skirt
    lamps = 24
    for i in range(lamps):
        a = 2 * math.pi * (i + 0.5) / lamps
        bm = S.box((0.025, 0.035, 0.14), (2.455, 0.055, 0), bevel=0)
        S.transform(bm, Matrix.Rotation(-a, 4, "Y"))
        p.merge(bm, m["led"])
    return p


def main():
    reset()
    m = mats()
    build([floor(m), walls(m), ceiling(m), props(m), turntable(m)], "showroom.glb",
          {"yaw": 20, "height": 0.5, "fill": 1.2})


if __name__ == "__main__":
    main()
