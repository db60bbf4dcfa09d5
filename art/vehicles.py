"""The six player quads (quad_bike.glb, vehicle_2..6.glb).

Coordinates are the vehicle Body object's: the Body sits 0.25 m above the vehicle's origin, the
wheel colliders hang their wheels 0.23 m below that origin at rest, so in this frame the wheel
centres are at y = -0.48 and the ground at y = -0.78. Wheels at x = +-0.5, z = +0.65 / -0.6,
radius 0.3, as the vehicle prefabs' wheel colliders have them. The handlebar turns about its own
origin, where the rider prefab's Handlebar object is (0, 0.47, 0.47 here); its child nodes
Grip_L and Grip_R mark where the rider's hands hold it.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mathutils import Matrix  # noqa: E402

from lib import parts as P  # noqa: E402
from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

WY = -0.48
# The mudguards and the bodywork joining them ride this far above the wheels' centres at rest:
# the suspension lifts a wheel up to 0.13 m on a bump or a landing, and its tread must still
# clear the mudguard over it.
FENDER_LIFT = 0.08
FRONT_Z, REAR_Z, TRACK = 0.65, -0.6, 0.5
BAR = (0.0, 0.47, 0.47)
WHEELS = [("Wheel_FL", -1, FRONT_Z), ("Wheel_FR", 1, FRONT_Z), ("Wheel_RL", -1, REAR_Z), ("Wheel_RR", 1, REAR_Z)]
# How finely the round and bevelled parts are cut: the sides of thin bars, rails and struts, of
# pipes and shocks, of lamps, dials and caps, and of the tyres; the bevel segments of the chunky
# boxes and the corner segments of the nose and deck; the rounding of the small cylinders' rims
# (the hidden ones: steering column, shocks, springs, axle, carburettor; the dial and the filler
# cap). A look's "detail" picks one. The default bike is on screen close to the chase camera in
# every level, so it takes LEAN: cut as coarsely as still reads at that distance and in the
# showroom.
FINE = {"bar": 6, "pipe": 8, "lamp": 12, "tyre": 16, "bevel": 2, "shell": 3, "round_off": True, "lean_wheel": False}
LEAN = {"bar": 4, "pipe": 6, "lamp": 8, "tyre": 12, "bevel": 1, "shell": 2, "round_off": False, "lean_wheel": True}


def rim_bevel(d, bevel):
    """The rounding of a small cylinder's rims under detail `d`: none (plain rims) where it is off."""
    return bevel if d["round_off"] else None


def steel():
    return material("Steel", (0.55, 0.56, 0.58), 0.85, 0.35)


def black():
    return material("BlackPlastic", (0.05, 0.05, 0.055), 0.0, 0.55)


def chrome():
    return material("Chrome", (0.9, 0.9, 0.92), 1.0, 0.12)


def seat_mat():
    return material("Seat", (0.06, 0.06, 0.07), 0.0, 0.75)


def wheels(look):
    d = look["detail"]
    out = []
    for name, side, z in WHEELS:
        p = S.Part(name, (side * TRACK, WY, z))
        p.parent = None
        width = look.get("width_front" if z > 0 else "width_rear", 0.22 if z > 0 else 0.26)
        P.wheel(p, 0.3, width, side, look.get("rim", (0.75, 0.75, 0.78)), look.get("rim_metal", 0.8),
                lugs=look.get("lugs", 11), lug_depth=look.get("lug_depth", 0.022), spokes=look.get("spokes", 5),
                sides=d["tyre"], lean=d["lean_wheel"])
        out.append(p)
    return out


def handlebar(look):
    """Bars, grips, levers and the top of the steering column, about the bar clamp."""
    p = S.Part("Handlebar", BAR)
    d = look["detail"]
    w = look.get("bar_width", 0.36)
    rise = look.get("bar_rise", 0.05)
    bar = steel() if not look.get("black_bar") else black()
    pts = [(-w, rise, -0.05), (-w * 0.55, rise, -0.04), (-0.12, 0.0, 0.0), (0.12, 0.0, 0.0), (w * 0.55, rise, -0.04),
           (w, rise, -0.05)]
    p.merge(S.tube(pts, 0.014, d["pipe"]), bar)
    grip = material("Grip", (0.03, 0.03, 0.03), 0.0, 0.9)
    for s in (-1, 1):
        p.merge(S.capsule(0.021, 0.021, 0.11, (s * (w - 0.1), rise, -0.05), "x" if s > 0 else "-x", sides=8,
                          cap_rings=1), grip)
        # brake lever in front of each grip
        p.merge(S.tube([(s * (w - 0.14), rise + 0.01, -0.03), (s * (w - 0.08), rise + 0.005, 0.03),
                        (s * (w - 0.02), rise, 0.035)], 0.006, d["bar"]), black())
        p.merge(S.box((0.05, 0.035, 0.04), (s * (w - 0.14), rise + 0.01, -0.03), bevel=0.01 if d["round_off"] else 0,
                      segments=1), black())
    p.merge(S.box((0.1, 0.04, 0.06), (0, 0.0, 0.0), bevel=0.012, segments=d["bevel"]), bar)  # clamp
    p.merge(S.cylinder(0.024, 0.4, (0, -0.19, 0.04), (0, 1, -0.2), sides=d["pipe"], bevel=rim_bevel(d, 0.01)),
            bar)  # steering column
    p.merge(S.cylinder(0.04, 0.12, (0, -0.06, 0.015), (0, 1, -0.2), sides=d["pipe"], bevel=0.015), black())  # its boot
    if look.get("pod", True):
        pod = material(look["name"] + "_Paint", look["paint"], 0.3, 0.35)
        # the headlight pod / instrument nacelle carried on the bars
        p.merge(S.loft([(0.02, 0, 0.04, 0.2, 0.08, 0.03), (0.1, 0, 0.035, 0.26, 0.1, 0.04),
                        (0.16, 0, 0.02, 0.2, 0.07, 0.03)], 2), pod)
        P.lamp(p, (0, 0.035, 0.165), 0.028, "z", depth=0.02, sides=d["lamp"])
        p.merge(S.cylinder(0.03, 0.012, (0, 0.075, 0.06), (0, 1, -0.4), sides=d["lamp"], bevel=rim_bevel(d, 0.004)),
                material("Dial", (0.1, 0.12, 0.12), 0.0, 0.3, emissive=(0.1, 0.35, 0.4)))
    return p


def frame_and_engine(p, look):
    st = material("Frame", look.get("frame", (0.12, 0.12, 0.13)), 0.7, 0.4)
    eng = material("Engine", (0.32, 0.32, 0.34), 0.8, 0.45)
    d = look["detail"]
    for s in (-1, 1):
        x = s * 0.16
        # lower rail, up at the front to the steering head and back up under the seat
        p.merge(S.tube([(x, -0.12, 0.78), (x, -0.36, 0.62), (x, -0.4, 0.3), (x, -0.4, -0.3), (x, -0.3, -0.6),
                        (x, -0.12, -0.78)], 0.022, d["bar"]), st)
        p.merge(S.tube([(x * 0.8, -0.05, 0.55), (x, -0.08, 0.1), (x, -0.02, -0.3), (x, -0.05, -0.78)], 0.02, d["bar"]),
                st)
        # front A-arms out to the knuckles and a shock absorber each side
        for dy in (-0.04, 0.06):
            p.merge(S.tube([(x, WY + dy + 0.05, FRONT_Z - 0.12), (s * 0.36, WY + dy, FRONT_Z),
                            (x, WY + dy + 0.05, FRONT_Z + 0.1)], 0.014, d["bar"]), st)
        p.merge(S.cylinder(0.028, 0.32, (s * 0.27, WY + 0.23, FRONT_Z - 0.02), (s * 0.35, 1, 0), sides=d["pipe"],
                           bevel=rim_bevel(d, 0.01)), eng)
        p.merge(S.cylinder(0.04, 0.14, (s * 0.26, WY + 0.28, FRONT_Z - 0.02), (s * 0.35, 1, 0), sides=d["pipe"],
                           bevel=rim_bevel(d, 0.01)),
                material("Spring", look.get("spring", (0.9, 0.6, 0.1)), 0.5, 0.4))
    # rear axle and swing arm
    p.merge(S.cylinder(0.035, 0.8, (0, WY, REAR_Z), "x", sides=d["pipe"], bevel=rim_bevel(d, 0.01)), eng)
    p.merge(S.box((0.14, 0.08, 0.5), (0, WY + 0.06, REAR_Z + 0.27), bevel=0.025, segments=d["bevel"]), st)
    # engine: crankcase, cylinder with fins, carburettor
    p.merge(S.box((0.3, 0.24, 0.36), (0, -0.33, 0.06), bevel=0.04, segments=d["bevel"]), eng)
    for i in range(5):
        p.merge(S.box((0.2, 0.012, 0.16), (0, -0.17 + i * 0.028, 0.16), bevel=0), eng)
    p.merge(S.cylinder(0.05, 0.12, (0.14, -0.2, 0.0), "x", sides=d["pipe"], bevel=rim_bevel(d, 0.01)), eng)
    # exhaust pipe and silencer along the right side to the back
    p.merge(S.tube([(0.05, -0.15, 0.2), (0.2, -0.2, 0.1), (0.24, -0.12, -0.2), (0.24, -0.02, -0.45)], 0.02, 6), chrome())
    p.merge(S.cylinder(0.055, 0.3, (0.24, 0.0, -0.6), (0, 0.3, -1), sides=d["pipe"] + 2, bevel=0.02),
            look.get("silencer", chrome()))


def footboards(p, look):
    for s in (-1, 1):
        p.merge(S.loft([(0.3, s * 0.34, -0.3, 0.2, 0.03, 0.01), (0.1, s * 0.36, -0.33, 0.24, 0.03, 0.01),
                        (-0.22, s * 0.36, -0.33, 0.24, 0.03, 0.01), (-0.3, s * 0.34, -0.26, 0.2, 0.03, 0.01)], 1),
                material("Footboard", (0.1, 0.1, 0.1), 0.6, 0.6))
        for i in range(4):  # grip ribs
            p.merge(S.box((0.2, 0.012, 0.02), (s * 0.36, -0.31, 0.2 - i * 0.12), bevel=0), black())


def seat_and_tank(p, look):
    paint = material(look["name"] + "_Paint", look["paint"], 0.3, 0.35)
    seat = seat_mat()
    top = look.get("seat_top", 0.12)
    # fuel tank in front of the seat, rising to the bars
    p.merge(S.loft([(0.5, 0, top - 0.06, 0.28, 0.14, 0.06), (0.38, 0, top - 0.01, 0.38, 0.22, 0.09),
                    (0.18, 0, top - 0.03, 0.36, 0.22, 0.09), (0.12, 0, top - 0.06, 0.3, 0.16, 0.06)], 2), paint)
    p.merge(S.cylinder(0.035, 0.03, (0, top + 0.1, 0.3), "y", sides=look["detail"]["lamp"],
                       bevel=rim_bevel(look["detail"], 0.01)),
            chrome())  # filler cap
    # the seat: long, narrow at the front, wider at the back, rounded all over
    p.merge(S.loft([(0.2, 0, top - 0.07, 0.2, 0.1, 0.04), (0.05, 0, top - 0.06, 0.3, 0.13, 0.06),
                    (-0.3, 0, top - 0.06, 0.34, 0.13, 0.06), (-0.55, 0, top - 0.065, 0.32, 0.12, 0.05),
                    (-0.62, 0, top - 0.09, 0.26, 0.08, 0.035)], 2), seat)
    # side panels under the seat
    p.merge(S.loft([(0.12, 0, -0.1, 0.42, 0.2, 0.06), (-0.15, 0, -0.1, 0.46, 0.22, 0.07),
                    (-0.5, 0, -0.06, 0.4, 0.16, 0.06)], 2), paint)


def body_top(look):
    """The height of the bodywork over the mudguards, which the lamps and racks hang from."""
    return WY + FENDER_LIFT + look.get("fender_r", 0.36) + 0.02


def plastics(p, look):
    """Front and rear mudguards with the bodywork joining them, in the vehicle's paint."""
    paint = material(look["name"] + "_Paint", look["paint"], 0.3, 0.35)
    fr = look.get("fender_r", 0.36)
    for s in (-1, 1):
        P.fender(p, (s * TRACK * 0.98, WY + FENDER_LIFT, FRONT_Z), fr, 0.34, look.get("ff_a0", 10),
                 look.get("ff_a1", 150), mat=paint, sides=8)
        P.fender(p, (s * TRACK * 0.98, WY + FENDER_LIFT, REAR_Z), fr, 0.36, look.get("rf_a0", 35),
                 look.get("rf_a1", 175), mat=paint, sides=8)
    y = body_top(look)
    # the front nose between the fenders: low at the tip, rising to the tank
    nose = look.get("nose", [(1.02, 0, y - 0.1, 0.5, 0.1, 0.04), (0.9, 0, y - 0.02, 0.72, 0.13, 0.05),
                             (0.6, 0, y + 0.02, 0.78, 0.14, 0.05), (0.38, 0, y + 0.01, 0.6, 0.12, 0.05)])
    p.merge(S.loft(nose, look["detail"]["shell"]), paint)
    # rear deck joining the rear fenders behind the seat
    deck = look.get("deck", [(-0.3, 0, y - 0.01, 0.7, 0.1, 0.04), (-0.6, 0, y + 0.01, 0.78, 0.12, 0.05),
                             (-0.88, 0, y - 0.02, 0.74, 0.12, 0.05), (-0.98, 0, y - 0.08, 0.6, 0.08, 0.03)])
    p.merge(S.loft(deck, look["detail"]["shell"]), paint)
    # a black skid plate under the front
    p.merge(S.loft([(0.88, 0, -0.3, 0.34, 0.03, 0.01), (0.7, 0, -0.4, 0.36, 0.03, 0.01),
                    (0.35, 0, -0.44, 0.36, 0.03, 0.01)], 1), black())


def lights(p, look, nose_y):
    if look.get("headlights", "twin") == "twin":
        for s in (-1, 1):
            P.lamp(p, (s * 0.16, nose_y, 1.0), 0.045, (s * 0.2, 0.1, 1), sides=look["detail"]["lamp"])
    elif look["headlights"] == "round":
        P.lamp(p, (0, nose_y + 0.06, 1.02), 0.08, "z", housing=chrome(), depth=0.06, sides=16)
    elif look["headlights"] == "slit":
        for s in (-1, 1):
            P.rect_lamp(p, (s * 0.18, nose_y - 0.02, 1.0), (0.14, 0.035, 0.03), (1.0, 0.95, 0.85),
                        Matrix.Rotation(s * -0.5, 4, "Y"))
    for s in (-1, 1):
        P.rect_lamp(p, (s * 0.2, look.get("tail_y", -0.2), -0.99), (0.08, 0.04, 0.02), (0.9, 0.05, 0.03))


def rack(p, z0, z1, y, width, mat, bars=4, rails=True, sides=6):
    """A tubular luggage rack: a rounded frame with cross bars, on posts; its tubes `sides` round."""
    hw = width / 2
    r = 0.05
    loop = S.arc_points((hw - r, y, z1 - r), r, 0, 90, 3, "xz")
    pts = [(hw, y, z0 + r)] + [(hw - r + r * math.cos(math.radians(a)), y, z1 - r + r * math.sin(math.radians(a)))
                               for a in (0, 45, 90)]
    pts += [(-hw + r - r * math.cos(math.radians(a)), y, z1 - r + r * math.sin(math.radians(a))) for a in (90, 45, 0)]
    pts += [(-hw, y, z0 + r)] + [(-hw + r - r * math.cos(math.radians(a)), y, z0 + r - r * math.sin(math.radians(a)))
                                 for a in (0, 45, 90)]
    pts += [(hw - r + r * math.cos(math.radians(a)), y, z0 + r - r * math.sin(math.radians(a))) for a in (90, 45, 0)]
    del loop
    p.merge(S.tube(pts, 0.014, sides, closed=True), mat)
    for i in range(1, bars + 1):
        z = z0 + (z1 - z0) * i / (bars + 1)
        p.merge(S.tube([(-hw, y, z), (hw, y, z)], 0.01, sides), mat)
    if rails:
        for s in (-1, 1):
            p.merge(S.tube([(s * hw, y, z0 + 0.06), (s * hw, y + 0.05, (z0 + z1) / 2), (s * hw, y, z1 - 0.06)], 0.011,
                           sides), mat)
    for s in (-1, 1):
        for z in (z0 + 0.05, z1 - 0.05):
            p.merge(S.tube([(s * (hw - 0.08), y, z), (s * (hw - 0.12), y - 0.1, z)], 0.012, sides), mat)


def number_plate(p, z, y, paint):
    p.merge(S.box((0.32, 0.2, 0.015), (0, y, z), bevel=0.01, segments=1), material("Plate", (0.92, 0.92, 0.9), 0, 0.5))
    p.merge(S.box((0.06, 0.12, 0.02), (0, y, z + 0.005 * (1 if z > 0 else -1)), bevel=0.005, segments=1), paint)


def quad(look):
    body = S.Part("Body")
    frame_and_engine(body, look)
    footboards(body, look)
    seat_and_tank(body, look)
    plastics(body, look)
    y = body_top(look)
    lights(body, look, y - 0.06)
    paint = material(look["name"] + "_Paint", look["paint"], 0.3, 0.35)
    extra = look.get("extra")
    if extra:
        extra(body, look, paint, y)
    bar = handlebar(look)
    # where the hands go: the middle of each grip, children of the bars so they turn with them
    w, rise = look.get("bar_width", 0.36), look.get("bar_rise", 0.05)
    grips = []
    for name, side in (("Grip_L", -1), ("Grip_R", 1)):
        g = S.Part(name, (BAR[0] + side * (w - 0.05), BAR[1] + rise, BAR[2] - 0.05))
        g.parent = "Handlebar"
        grips.append(g)
    return [body, bar] + grips + wheels(look)


# -- the six looks ------------------------------------------------------------------------------

def classic_extra(p, look, paint, y):
    d = look["detail"]
    rack(p, 0.55, 0.95, y + 0.06, 0.7, steel(), 3, sides=d["bar"])
    rack(p, -0.95, -0.55, y + 0.08, 0.7, steel(), 3, sides=d["bar"])
    # front bumper
    p.merge(S.tube([(-0.22, y - 0.2, 1.05), (-0.2, y - 0.3, 1.12), (0.2, y - 0.3, 1.12), (0.22, y - 0.2, 1.05)],
                   0.02, d["pipe"]), steel())
    p.merge(S.tube([(-0.2, y - 0.3, 1.12), (-0.16, -0.36, 0.9)], 0.018, d["bar"]), steel())
    p.merge(S.tube([(0.2, y - 0.3, 1.12), (0.16, -0.36, 0.9)], 0.018, d["bar"]), steel())


def sport_extra(p, look, paint, y):
    # no racks: a grab bar at the back, a number plate on the nose and a slim bumper
    p.merge(S.tube([(-0.16, y, -0.7), (-0.2, y + 0.02, -0.95), (-0.1, y + 0.02, -1.02), (0.1, y + 0.02, -1.02),
                    (0.2, y + 0.02, -0.95), (0.16, y, -0.7)], 0.018, 6), black())
    number_plate(p, 1.06, y - 0.16, paint)
    p.merge(S.tube([(-0.3, -0.3, -1.0), (-0.3, -0.34, -1.08), (0.3, -0.34, -1.08), (0.3, -0.3, -1.0)], 0.02, 6), steel())
    # a racing stripe down the tank and seat cowl
    p.merge(S.box((0.06, 0.01, 0.34), (0, look["seat_top"] + 0.105, 0.3), bevel=0.004, segments=1,
                  rot=Matrix.Rotation(-0.08, 4, "X")), material("Stripe", (0.95, 0.95, 0.95), 0.0, 0.4))


def utility_extra(p, look, paint, y):
    rack(p, 0.5, 1.02, y + 0.08, 0.9, steel(), 3)
    rack(p, -1.05, -0.55, y + 0.09, 0.92, steel(), 3)
    # a cargo box on the rear rack
    crate = material("CargoBox", (0.16, 0.17, 0.15), 0.0, 0.7)
    p.merge(S.box((0.72, 0.3, 0.42), (0, y + 0.27, -0.8), bevel=0.04, segments=2), crate)
    p.merge(S.box((0.76, 0.06, 0.46), (0, y + 0.44, -0.8), bevel=0.025, segments=2), crate)
    p.merge(S.box((0.18, 0.05, 0.03), (0, y + 0.32, -1.02), bevel=0.01, segments=1), steel())  # latch
    # brush guard and winch at the front
    p.merge(S.tube([(-0.26, -0.3, 1.05), (-0.26, y + 0.0, 1.12), (-0.14, y + 0.12, 1.12), (0.14, y + 0.12, 1.12),
                    (0.26, y + 0.0, 1.12), (0.26, -0.3, 1.05)], 0.022, 6), black())
    p.merge(S.tube([(-0.26, y - 0.12, 1.12), (0.26, y - 0.12, 1.12)], 0.018, 6), black())
    p.merge(S.cylinder(0.06, 0.3, (0, -0.26, 1.04), "x", sides=12, bevel=0.015), black())
    p.merge(S.box((0.08, 0.05, 0.04), (0, -0.26, 1.11), bevel=0.01, segments=1), steel())
    # jerrycan on the side of the front rack
    p.merge(S.box((0.1, 0.26, 0.2), (0.45, y + 0.2, 0.8), bevel=0.02, segments=2),
            material("Jerrycan", (0.55, 0.08, 0.06), 0.2, 0.5))


def six_wheel_extra(p, look, paint, y):
    """A long-tail quad: a load bed over a second, trailing pair of wheels."""
    bed = material("Bed", (0.2, 0.2, 0.21), 0.6, 0.5)
    p.merge(S.box((0.86, 0.06, 0.9), (0, y + 0.02, -1.25), bevel=0.02), bed)
    for s in (-1, 1):
        p.merge(S.box((0.04, 0.2, 0.9), (s * 0.43, y + 0.13, -1.25), bevel=0.012, segments=1), paint)
        # trailing wheels, part of the body: they roll free and carry no suspension of their own
        w = S.Part("tmp", (0, 0, 0))
        P.wheel(w, 0.3, 0.26, s, look["rim"], 0.6, lugs=0, spokes=5, sides=12)
        bm = w.bm
        S.transform(bm, Matrix.Translation((s * TRACK, WY, -1.3)))
        for idx, m in enumerate(w.materials):
            sub = bm.copy()
            import bmesh
            bmesh.ops.delete(sub, geom=[f for f in sub.faces if f.material_index != idx], context="FACES")
            p.merge(sub, m)
        bm.free()
        P.fender(p, (s * TRACK * 0.98, WY + FENDER_LIFT, -1.3), 0.36, 0.34, 20, 170, mat=paint, sides=8)
    p.merge(S.box((0.9, 0.04, 0.04), (0, y + 0.22, -1.7), bevel=0.01, segments=1), paint)
    p.merge(S.cylinder(0.035, 0.8, (0, WY, -1.3), "x", sides=10), steel())
    p.merge(S.box((0.14, 0.08, 0.7), (0, WY + 0.05, -0.95), bevel=0.02), steel())


def buggy_extra(p, look, paint, y):
    """A quad with a roll cage over the seat, a bucket seat back and side nets."""
    cage = material("Cage", (0.9, 0.45, 0.05), 0.5, 0.35)
    top = look["seat_top"]
    for s in (-1, 1):
        x = s * 0.36
        p.merge(S.tube([(x, -0.05, -0.75), (x, top + 0.65, -0.55), (x * 0.9, top + 0.95, -0.25),
                        (x * 0.85, top + 0.95, 0.15), (x * 0.7, top + 0.15, 0.45)], 0.022, 6), cage)
        p.merge(S.tube([(x, top + 0.65, -0.55), (x, -0.05, -0.2)], 0.018, 6), cage)
        p.merge(S.tube([(x, top + 0.25, -0.6), (x * 0.8, top + 0.25, 0.3)], 0.016, 8), cage)
        # side net
        for i in range(3):
            p.merge(S.tube([(x, top + 0.3 + i * 0.12, -0.45), (x * 0.95, top + 0.3 + i * 0.12, -0.05)], 0.006, 4),
                    black())
    p.merge(S.tube([(-0.31, top + 0.95, -0.25), (0.31, top + 0.95, -0.25)], 0.02, 6), cage)
    p.merge(S.tube([(-0.31, top + 0.95, 0.15), (0.31, top + 0.95, 0.15)], 0.02, 6), cage)
    p.merge(S.tube([(-0.36, top + 0.65, -0.55), (0.36, top + 0.65, -0.55)], 0.02, 6), cage)
    # bucket seat back and a roof panel
    p.merge(S.loft([(-0.5, 0, top + 0.25, 0.36, 0.42, 0.08), (-0.56, 0, top + 0.27, 0.4, 0.46, 0.1)], 2), seat_mat())
    p.merge(S.box((0.64, 0.025, 0.44), (0, top + 0.98, -0.05), bevel=0.012, segments=1), paint)
    P.lamp(p, (-0.18, top + 1.02, 0.14), 0.035, (0, 0.2, 1), depth=0.03)
    P.lamp(p, (0.18, top + 1.02, 0.14), 0.035, (0, 0.2, 1), depth=0.03)
    p.merge(S.tube([(-0.35, -0.3, 1.0), (-0.3, -0.32, 1.12), (0.3, -0.32, 1.12), (0.35, -0.3, 1.0)], 0.022, 6), cage)


def vintage_extra(p, look, paint, y):
    """Chunky round shapes: bulbous fenders, a big chrome headlamp, a sprung saddle."""
    for s in (-1, 1):
        p.merge(S.sphere(0.2, (s * 0.36, y - 0.06, 0.92), (0.7, 0.45, 0.6), 14, 8), paint)  # fender ends
        p.merge(S.sphere(0.2, (s * 0.36, y - 0.06, -0.92), (0.7, 0.45, 0.6), 14, 8), paint)
        # saddle springs
        p.merge(S.cylinder(0.025, 0.1, (s * 0.1, look["seat_top"] - 0.12, -0.35), "y", sides=8), chrome())
    p.merge(S.tube([(-0.3, y + 0.1, -0.7), (-0.3, y + 0.1, -1.0), (0.3, y + 0.1, -1.0), (0.3, y + 0.1, -0.7)], 0.02, 8),
            chrome())
    p.merge(S.tube([(-0.34, -0.25, 1.02), (-0.3, -0.3, 1.13), (0.3, -0.3, 1.13), (0.34, -0.25, 1.02)], 0.028, 8),
            chrome())
    # leather bags on the rear
    for s in (-1, 1):
        p.merge(S.box((0.1, 0.2, 0.28), (s * 0.42, y - 0.05, -0.62), bevel=0.04, segments=2),
                material("Leather", (0.35, 0.2, 0.1), 0.0, 0.7))


LOOKS = [
    ("quad_bike.glb", {"name": "Classic", "paint": (0.78, 0.1, 0.07), "extra": classic_extra,
                       "spring": (0.9, 0.75, 0.1), "detail": LEAN, "lugs": 9}),
    ("vehicle_2.glb", {"name": "Sport", "paint": (0.08, 0.28, 0.8), "extra": sport_extra, "headlights": "slit",
                       "seat_top": 0.16, "rim": (0.08, 0.08, 0.09), "rim_metal": 0.4, "bar_width": 0.38,
                       "black_bar": True, "fender_r": 0.35, "ff_a0": 0, "ff_a1": 130, "rf_a0": 50, "rf_a1": 185,
                       "nose": [(1.1, 0, -0.22, 0.16, 0.04, 0.015), (1.0, 0, -0.14, 0.36, 0.08, 0.03),
                                (0.85, 0, -0.08, 0.5, 0.14, 0.05), (0.6, 0, -0.02, 0.44, 0.2, 0.06),
                                (0.38, 0, 0.0, 0.34, 0.18, 0.06)],
                       "deck": [(-0.3, 0, -0.1, 0.5, 0.1, 0.04), (-0.7, 0, -0.0, 0.46, 0.12, 0.05),
                                (-1.0, 0, 0.06, 0.3, 0.08, 0.03)],
                       "lugs": 14, "lug_depth": 0.016, "spring": (0.95, 0.95, 0.95), "width_rear": 0.28}),
    ("vehicle_3.glb", {"name": "Utility", "paint": (0.24, 0.36, 0.16), "extra": utility_extra, "rim": (0.2, 0.2, 0.2),
                       "rim_metal": 0.3, "fender_r": 0.38, "ff_a0": 15, "ff_a1": 160, "rf_a0": 20, "rf_a1": 170,
                       "lugs": 12, "lug_depth": 0.026, "spokes": 6}),
    ("vehicle_4.glb", {"name": "Long", "paint": (0.92, 0.7, 0.06), "extra": six_wheel_extra, "rim": (0.2, 0.2, 0.22),
                       "rim_metal": 0.5, "lugs": 12}),
    ("vehicle_5.glb", {"name": "Buggy", "paint": (0.12, 0.12, 0.13), "extra": buggy_extra, "rim": (0.9, 0.45, 0.05),
                       "rim_metal": 0.3, "headlights": "slit", "frame": (0.9, 0.45, 0.05), "seat_top": 0.08,
                       "lugs": 14, "spring": (0.9, 0.45, 0.05), "width_front": 0.24, "width_rear": 0.28}),
    ("vehicle_6.glb", {"name": "Vintage", "paint": (0.92, 0.88, 0.78), "extra": vintage_extra, "headlights": "round",
                       "rim": (0.7, 0.1, 0.08), "rim_metal": 0.2, "spokes": 8, "fender_r": 0.37, "ff_a0": 20,
                       "ff_a1": 155, "rf_a0": 25, "rf_a1": 165, "lugs": 10, "lug_depth": 0.014, "pod": False,
                       "bar_width": 0.4, "bar_rise": 0.1, "width_front": 0.25, "width_rear": 0.28}),
]


def main(only=None):
    counts = {}
    for path, look in LOOKS:
        if only and path not in only:
            continue
        reset()
        look.setdefault("seat_top", 0.12)
        look.setdefault("rim", (0.75, 0.75, 0.78))
        look.setdefault("detail", FINE)
        counts[path] = build(quad(look), path, {"yaw": 35})
    return counts


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
