"""Vehicle parts shared by the quads and the cars: treaded wheels, fenders, lights."""
import math

from mathutils import Matrix, Vector

from . import shapes as S
from .export import material


def rubber():
    return material("Tyre", (0.9, 0.9, 0.9), 0.0, 0.92, texture="tyre_tread.png")


def wheel(part, radius=0.3, width=0.24, side=1, rim_colour=(0.75, 0.75, 0.78), rim_metal=0.8,
          lugs=12, lug_depth=0.02, spokes=5, sides=18, style="atv", lean=False):
    """A tyre with tread blocks on a dished rim, centred on the part's origin, axle along x.
    `side` is +1 for a right-hand wheel (its face looking +x) and -1 for a left-hand one.
    `lean` leaves out the rings the tread blocks and the hub cap cover (the tyre's shoulders, the
    boss round the hub), cuts the hub cap six-sided and each tread block as a wedge whose buried
    edge stands for the block's bottom (the part above the carcass still a block, a little
    tapered), for a wheel always drawn close up."""
    w = width / 2
    r = radius - (lug_depth if lugs else 0.0)
    bead = radius * (0.58 if style == "atv" else 0.62)
    tyre = rubber()
    rim = material("Rim_%.2f_%.2f_%.2f" % tuple(rim_colour), rim_colour, rim_metal, 0.35)
    hub = material("Hub", (0.25, 0.25, 0.27), 0.7, 0.45)
    prof = [(bead, -w * 0.82), (bead + (r - bead) * 0.45, -w), (r - (r - bead) * 0.12, -w * 0.96),
            (r - 0.006, -w * 0.8), (r, -w * 0.5), (r, w * 0.5), (r - 0.006, w * 0.8),
            (r - (r - bead) * 0.12, w * 0.96), (bead + (r - bead) * 0.45, w), (bead, w * 0.82)]
    if lean:
        prof = [pt for pt in prof if abs(abs(pt[1]) - w * 0.8) > 1e-9]
    # shut along the bead, inside the rim, so the tyre is a solid whose back faces are never drawn
    part.merge(S.lathe(prof + [prof[0]], sides, (0, 0, 0), "x", uv_scale=(8, 1)), tyre)
    # Tread: two staggered rows of angled blocks standing proud of the crown.
    if lugs:
        for row in (-1, 1):
            for i in range(lugs):
                a = 2 * math.pi * (i + (0.5 if row > 0 else 0)) / lugs
                size = (w * 0.78, lug_depth * 1.6, 2 * math.pi * r / lugs * 0.42)
                if lean:
                    # the wedge's edge sits inside the tyre, above the rim
                    top, half = size[1] / 2, size[2] / 2
                    block = S.extrude_outline([(half, top), (-half, top), (0, top - lug_depth * 4.5)], size[0],
                                              axis="x")
                else:
                    block = S.box(size, (0, 0, 0), bevel=0)
                # angled across the tread so the pair reads as a chevron
                S.transform(block, Matrix.Rotation(row * 0.45, 4, "Y"))
                S.transform(block, Matrix.Translation((row * w * 0.45, r + lug_depth * 0.3, 0)))
                S.transform(block, Matrix.Rotation(a, 4, "X"))
                part.merge(block, tyre)
    # Rim: a dish with a lip, its face towards the outside of the vehicle.
    o = side
    rim_prof = [(0, -w * 0.3 * o), (bead * 1.02, -w * 0.3 * o), (bead * 1.02, w * 0.78 * o), (bead * 0.94, w * 0.84 * o),
                (bead * 0.86, w * 0.6 * o), (bead * 0.45, w * 0.45 * o), (bead * 0.3, w * 0.55 * o), (0, w * 0.55 * o)]
    if lean:
        del rim_prof[-2]
    part.merge(S.lathe(rim_prof, sides, (0, 0, 0), "x"), rim)
    # Spokes between hub and lip, and the hub cap with its nuts.
    for i in range(spokes):
        a = 2 * math.pi * i / spokes
        sp = S.box((0.02, bead * 0.55, bead * 0.22), (0, 0, 0), bevel=0)
        S.transform(sp, Matrix.Translation((w * 0.52 * o, bead * 0.6, 0)))
        S.transform(sp, Matrix.Rotation(a, 4, "X"))
        part.merge(sp, rim)
    part.merge(S.lathe([(0, w * 0.45 * o), (bead * 0.26, w * 0.45 * o), (bead * 0.24, w * 0.7 * o), (bead * 0.12, w * 0.76 * o),
                        (0, w * 0.76 * o)], 6 if lean else 8, (0, 0, 0), "x"), hub)


def fender(part, centre, radius, width, a0, a1, thick=0.025, mat=None, sides=10, flare=0.02):
    """A curved mudguard over a wheel at `centre` (axle along x), from angle a0 to a1 in degrees
    (0 = forward, 90 = straight up, 180 = back)."""
    h = width / 2
    t = thick
    prof = [(radius, -h + flare), (radius + flare, -h), (radius + t + flare, -h + 0.005),
            (radius + t + 0.012, 0), (radius + t + flare, h - 0.005),
            (radius + flare, h), (radius, h - flare), (radius, -h + flare)]
    # lathe angles: 0 along +x of the revolve frame; rotated so the arc runs forward-up-back.
    bm = S.lathe(prof, sides, (0, 0, 0), "y", arc=(a0, a1))
    # revolve frame: y = axle; point (cos a, 0, -sin a). Map axle->x, cos->z (forward), sin->y (up).
    m = Matrix(((0, 1, 0, 0), (0, 0, -1, 0), (1, 0, 0, 0), (0, 0, 0, 1)))
    S.transform(bm, m)
    S.transform(bm, Matrix.Translation(Vector(centre)))
    for f in bm.faces:
        f.smooth = True
    part.merge(bm, mat)


def lamp(part, centre, radius, axis="z", colour=(1.0, 0.95, 0.8), depth=0.04, housing=None, sides=12):
    """A round lamp: a housing ring and an emissive lens facing along `axis`."""
    lens = material("Lamp_%.2f_%.2f_%.2f" % tuple(colour), colour, 0.0, 0.2, emissive=colour)
    hous = housing or material("LampHousing", (0.08, 0.08, 0.09), 0.3, 0.5)
    a = Vector({"z": (0, 0, 1), "-z": (0, 0, -1), "x": (1, 0, 0), "-x": (-1, 0, 0)}[axis] if isinstance(axis, str)
               else axis).normalized()
    c = Vector(centre)
    part.merge(S.cylinder(radius * 1.18, depth, c - a * depth * 0.3, tuple(a), sides=sides, bevel=0.008), hous)
    part.merge(S.lathe([(radius, 0), (radius * 0.8, depth * 0.35), (0, depth * 0.45)], sides, c + a * depth * 0.2,
                       tuple(a)), lens)


def rect_lamp(part, centre, size, colour, axis_rot=None):
    lens = material("Lamp_%.2f_%.2f_%.2f" % tuple(colour), colour, 0.0, 0.2, emissive=colour)
    part.merge(S.box(size, centre, bevel=min(size) * 0.3, segments=1, rot=axis_rot), lens)
