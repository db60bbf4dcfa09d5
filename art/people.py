"""The rider (rider.glb) and the passengers (passenger_1..4.glb).

Each body part is its own top-level node with its origin at the joint it turns about, so the
rider prefab can put every part on an object of its own and the limb rig can turn them. The rest
pose is standing, arms hanging: every limb runs from its joint down -y to the next joint. Left is
-x, as the vehicle's left wheels and grips are.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mathutils import Matrix  # noqa: E402

from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

UP = Matrix.Rotation(-math.pi / 2, 4, "X")  # a loft built along z, stood up along y
# How finely a figure is cut: the sides of its limbs and the rounding of their far ends (hidden in
# the next limb's rounded start, the glove or the boot), the bevel segments of the hands, the
# corner segments of the shoes, the soles' bevel, the shoulders' and the neck's segments, and the
# helmet's shell (segments, rings) and its chin guard's and visor's segments. A look's "detail"
# picks one. The rider sits on the bike close to the chase camera in every level, so it takes
# LEAN: cut as coarsely as still reads at that distance. (The helmet's stripe, what that camera
# sees most of the helmet, stays as it is.)
FINE = {"limb": 10, "limb_end": 2, "hand": 2, "shoe": 2, "sole": 0.008, "shoulder": (10, 6), "neck": 10,
        "helmet": (18, 12), "visor": 10}
LEAN = {"limb": 8, "limb_end": 1, "hand": 1, "shoe": 1, "sole": 0.0, "shoulder": (8, 4), "neck": 8,
        "helmet": (14, 8), "visor": 7}


def column(sections, segs=2):
    """A loft up the y axis: sections are (y, cx, forward, width, depth, radius)."""
    bm = S.loft([(y, cx, -fw, w, d, r) for y, cx, fw, w, d, r in sections], segs)
    return S.transform(bm, UP)


class Build:
    def __init__(self, height=1.0, width=1.0, girth=1.0):
        self.h, self.w, self.g = height, width, girth

    def joints(self):
        h, w = self.h, self.w
        return {
            "Pelvis": (0, 0.95 * h, 0), "Torso": (0, 1.02 * h, 0), "Head": (0, 1.5 * h, 0),
            "UpperArm_L": (-0.19 * w, 1.44 * h, 0), "LowerArm_L": (-0.2 * w, 1.15 * h, 0),
            "Hand_L": (-0.2 * w, 0.9 * h, 0),
            "Thigh_L": (-0.1 * w, 0.92 * h, 0), "Shin_L": (-0.1 * w, 0.5 * h, 0), "Foot_L": (-0.1 * w, 0.09 * h, 0),
        }


def mirror_name(name):
    return name[:-2] + "_R" if name.endswith("_L") else name


def person(look):
    b = Build(look.get("height", 1.0), look.get("width", 1.0), look.get("girth", 1.0))
    h, w, g = b.h, b.w, b.g
    J = b.joints()
    for n in list(J):
        if n.endswith("_L"):
            x, y, z = J[n]
            J[mirror_name(n)] = (-x, y, z)
    top = material(look["top_name"], look["top"], 0.0, look.get("top_rough", 0.7))
    legs = material(look["legs_name"], look["legs"], 0.0, 0.8)
    shoes = material(look["shoes_name"], look["shoes"], 0.1, 0.6)
    skin = material("Skin_%s" % look["name"], look["skin"], 0.0, 0.55)
    hands = material(look["hands_name"], look["hands"], 0.0, 0.7) if "hands" in look else skin
    d = look.get("detail", FINE)
    limb, end = d["limb"], d["limb_end"]
    parts = {}

    def part(name):
        parts[name] = S.Part(name, J[name])
        return parts[name]

    # Pelvis: hips and a belt.
    p = part("Pelvis")
    p.merge(column([(-0.1 * h, 0, 0, 0.3 * w * g, 0.18 * g, 0.07), (0.0, 0, 0, 0.33 * w * g, 0.2 * g, 0.08),
                    (0.08 * h, 0, 0, 0.31 * w * g, 0.19 * g, 0.08)]), legs)
    p.merge(column([(0.06 * h, 0, 0, 0.325 * w * g, 0.2 * g, 0.08), (0.09 * h, 0, 0, 0.325 * w * g, 0.2 * g, 0.08)]),
            material("Belt", (0.08, 0.07, 0.06), 0.2, 0.6))
    # Torso: waist to shoulders, chest forward a little, shoulders rounded.
    t = part("Torso")
    t.merge(column([(0.0, 0, 0, 0.3 * w * g, 0.19 * g, 0.08), (0.14 * h, 0, 0.01, 0.33 * w * g, 0.21 * g, 0.09),
                    (0.3 * h, 0, 0.02, 0.38 * w * g, 0.23 * g, 0.1), (0.4 * h, 0, 0.0, 0.4 * w * g, 0.2 * g, 0.09),
                    (0.46 * h, 0, -0.01, 0.2 * w, 0.13, 0.06)], 3), top)
    for s in (-1, 1):
        t.merge(S.sphere(0.075 * g, (s * 0.17 * w, 0.4 * h, 0), (1, 0.9, 1), *d["shoulder"]), top)
    if look.get("stripe"):
        t.merge(column([(0.18 * h, 0, 0.012, 0.34 * w * g, 0.215 * g, 0.095),
                        (0.24 * h, 0, 0.016, 0.35 * w * g, 0.222 * g, 0.097)]),
                material("Stripe_%s" % look["name"], look["stripe"], 0.0, 0.5))
    t.merge(S.cylinder(0.05, 0.1, (0, 0.47 * h, 0), "y", sides=d["neck"], bevel=0.01), skin)  # neck
    # Head.
    hd = part("Head")
    look["head"](hd, look, skin, h)
    # Arms, legs, hands and feet, left then mirrored.
    for side, sx in (("_L", -1), ("_R", 1)):
        ua = parts.setdefault("UpperArm" + side, S.Part("UpperArm" + side, J["UpperArm" + side]))
        la_len = J["UpperArm" + side][1] - J["LowerArm" + side][1]
        sleeve = top if look.get("long_sleeves", True) else skin
        ua.merge(S.capsule(0.058 * g, 0.047 * g, la_len, (0, 0, 0), "-y", limb, 2, end),
                 top if look.get("sleeves", True) else skin)
        if not look.get("long_sleeves", True):
            ua.merge(S.capsule(0.062 * g, 0.055 * g, la_len * 0.45, (0, 0, 0), "-y", 10, 2), top)
        la = parts.setdefault("LowerArm" + side, S.Part("LowerArm" + side, J["LowerArm" + side]))
        fa_len = J["LowerArm" + side][1] - J["Hand" + side][1]
        # the wrist's end is rounded in full unless a glove's cuff hides it
        la.merge(S.capsule(0.046 * g, 0.036 * g, fa_len, (0, 0, 0), "-y", limb, 2, end if look.get("gloves") else 2),
                 sleeve)
        if look.get("gloves"):
            la.merge(S.cylinder(0.045, 0.07, (0, -fa_len + 0.03, 0), "y", sides=limb, bevel=0.01), hands)
        hn = parts.setdefault("Hand" + side, S.Part("Hand" + side, J["Hand" + side]))
        hn.merge(S.box((0.05, 0.1, 0.085), (0, -0.055, 0.005), bevel=0.022, segments=d["hand"]), hands)
        hn.merge(S.capsule(0.016, 0.014, 0.045, (0, -0.02, 0.04), (sx * -0.3, -0.6, 0.7), 6, 1), hands)  # thumb
        th = parts.setdefault("Thigh" + side, S.Part("Thigh" + side, J["Thigh" + side]))
        th_len = J["Thigh" + side][1] - J["Shin" + side][1]
        th.merge(S.capsule(0.085 * g, 0.062 * g, th_len, (0, 0, 0), "-y", limb, 2, end), legs)
        sh = parts.setdefault("Shin" + side, S.Part("Shin" + side, J["Shin" + side]))
        sh_len = J["Shin" + side][1] - J["Foot" + side][1]
        # the ankle's end likewise, unless a boot hides it
        sh.merge(S.capsule(0.06 * g, 0.047 * g, sh_len, (0, 0, 0), "-y", limb, 2, end if look.get("boots") else 2),
                 legs)
        if look.get("boots"):
            sh.merge(column([(-sh_len, 0, 0, 0.11, 0.12, 0.05), (-sh_len * 0.45, 0, 0, 0.12, 0.125, 0.055),
                             (-sh_len * 0.4, 0, 0, 0.125, 0.13, 0.06)], d["shoe"]), shoes)
        ft = parts.setdefault("Foot" + side, S.Part("Foot" + side, J["Foot" + side]))
        ft.merge(S.loft([(-0.06, 0, -0.045, 0.1, 0.09, 0.04), (0.02, 0, -0.04, 0.11, 0.1, 0.045),
                         (0.14, 0, -0.06, 0.11, 0.07, 0.035), (0.19, 0, -0.07, 0.09, 0.05, 0.02)], d["shoe"]), shoes)
        ft.merge(S.box((0.115, 0.02, 0.27), (0, -0.1, 0.065), bevel=d["sole"], segments=1),
                 material("Sole", (0.12, 0.11, 0.1), 0.0, 0.9))
    order = ["Pelvis", "Torso", "Head"] + [n + s for s in ("_L", "_R") for n in ("UpperArm", "LowerArm", "Hand")] + \
        [n + s for s in ("_L", "_R") for n in ("Thigh", "Shin", "Foot")]
    return [parts[n] for n in order]


# -- heads -----------------------------------------------------------------------------------------

def face(hd, skin, h, eyes=True):
    hd.merge(S.sphere(0.105, (0, 0.13 * h, 0.01), (0.92, 1.1, 1.0), 16, 10), skin)
    hd.merge(S.sphere(0.02, (0, 0.12 * h, 0.112), (0.8, 1.0, 1.0), 6, 4), skin)  # nose
    for s in (-1, 1):
        hd.merge(S.sphere(0.022, (s * 0.097, 0.13 * h, 0.0), (0.5, 1, 0.8), 6, 4), skin)  # ears
        if eyes:
            hd.merge(S.sphere(0.012, (s * 0.037, 0.15 * h, 0.096), (1, 1, 0.5), 6, 4),
                     material("Eye", (0.05, 0.04, 0.04), 0.0, 0.2))


def helmet_head(hd, look, skin, h):
    shell = material("Helmet_%s" % look["name"], look["helmet"], 0.2, 0.25)
    visor = material("Visor", (0.05, 0.07, 0.1), 0.6, 0.08)
    d = look.get("detail", FINE)
    hd.merge(S.sphere(0.145, (0, 0.15 * h, 0), (1, 1.05, 1.1), *d["helmet"]), shell)
    # chin guard round the front below the visor
    hd.merge(S.lathe([(0.13, 0.0), (0.155, 0.0), (0.16, 0.06), (0.15, 0.09), (0.13, 0.09), (0.13, 0.0)], d["visor"],
                     (0, 0.03 * h, 0.01), "y", arc=(-150, -30)), shell)
    # the visor: a curved dark window across the face
    hd.merge(S.lathe([(0.146, 0.095), (0.158, 0.1), (0.162, 0.15), (0.15, 0.2), (0.14, 0.195), (0.146, 0.095)],
                     d["visor"], (0, 0.0, 0.012), "y", arc=(-145, -35)), visor)
    # peak over the visor and a stripe over the crown
    hd.merge(S.box((0.2, 0.015, 0.09), (0, 0.27 * h, 0.13), bevel=0.007, segments=1,
                   rot=Matrix.Rotation(0.25, 4, "X")), shell)
    hd.merge(S.lathe([(0, 0), (0.03, 0.0), (0.03, 0.01), (0, 0.01)], 3, (0, 0.15 * h, 0), "y"), shell)
    hd.merge(S.tube(S.arc_points((0, 0.15 * h, 0), 0.153, -60, 240, 10, "zy"), 0.018, 6),
             material("HelmetStripe_%s" % look["name"], look["stripe"], 0.2, 0.3))


def short_hair(hd, look, skin, h):
    face(hd, skin, h)
    hair = material("Hair_%s" % look["name"], look["hair"], 0.0, 0.8)
    hd.merge(S.sphere(0.112, (0, 0.16 * h, -0.01), (0.95, 0.9, 1.02), 14, 8), hair)


def cap_head(hd, look, skin, h):
    face(hd, skin, h)
    cap = material("Cap_%s" % look["name"], look["cap"], 0.0, 0.7)
    hd.merge(S.lathe([(0.0, 0.09), (0.07, 0.085), (0.105, 0.05), (0.115, 0.0), (0.0, 0.0)], 14, (0, 0.16 * h, 0),
                     "y"), cap)
    hd.merge(S.loft([(0.0, 0, 0.165 * h, 0.17, 0.012, 0.005), (0.1, 0, 0.16 * h, 0.16, 0.012, 0.005),
                     (0.17, 0, 0.15 * h, 0.1, 0.01, 0.004)], 1), cap)  # brim
    hd.merge(S.sphere(0.1, (0, 0.13 * h, -0.03), (0.95, 0.7, 0.9), 10, 6), material("Hair_%s" % look["name"],
                                                                                     look["hair"], 0.0, 0.8))


def ponytail_head(hd, look, skin, h):
    face(hd, skin, h)
    hair = material("Hair_%s" % look["name"], look["hair"], 0.0, 0.7)
    hd.merge(S.sphere(0.114, (0, 0.165 * h, -0.012), (0.96, 0.92, 1.04), 14, 8), hair)
    hd.merge(S.tube([(0, 0.19 * h, -0.1), (0, 0.16 * h, -0.15), (0, 0.08 * h, -0.16), (0, 0.0, -0.13)], 0.03, 8), hair)


def old_head(hd, look, skin, h):
    face(hd, skin, h)
    hair = material("Hair_%s" % look["name"], look["hair"], 0.0, 0.8)
    # a fringe of hair round the back and a beard under the chin, the crown bare
    hd.merge(S.lathe([(0.1, 0.1), (0.112, 0.15), (0.105, 0.19), (0.09, 0.19), (0.098, 0.1), (0.1, 0.1)], 12,
                     (0, 0.0, -0.005), "y", arc=(-30, 210)), hair)
    hd.merge(S.sphere(0.08, (0, 0.06 * h, 0.045), (1, 0.7, 0.75), 10, 6), hair)
    for s in (-1, 1):  # glasses
        hd.merge(S.torus(0.022, 0.004, (s * 0.04, 0.15 * h, 0.105), "z", 10, 4), material("Frames", (0.1, 0.1, 0.1),
                                                                                          0.6, 0.3))


LOOKS = [
    ("rider.glb", {"name": "Rider", "head": helmet_head, "helmet": (0.85, 0.12, 0.08), "stripe": (0.95, 0.95, 0.95),
                   "top_name": "Jacket", "top": (0.12, 0.2, 0.55), "legs_name": "RidingTrousers",
                   "legs": (0.12, 0.12, 0.14), "shoes_name": "Boots", "shoes": (0.08, 0.07, 0.06), "boots": True,
                   "gloves": True, "hands_name": "Gloves", "hands": (0.06, 0.06, 0.06), "skin": (0.87, 0.68, 0.55),
                   "detail": LEAN}),
    ("passenger_1.glb", {"name": "P1", "head": short_hair, "hair": (0.25, 0.15, 0.08), "skin": (0.9, 0.72, 0.6),
                         "top_name": "TShirt", "top": (0.8, 0.15, 0.12), "long_sleeves": False,
                         "legs_name": "Jeans", "legs": (0.15, 0.22, 0.42), "shoes_name": "Trainers",
                         "shoes": (0.92, 0.92, 0.9)}),
    ("passenger_2.glb", {"name": "P2", "head": cap_head, "cap": (0.1, 0.3, 0.7), "hair": (0.08, 0.06, 0.05),
                         "skin": (0.55, 0.38, 0.26), "top_name": "Hoodie", "top": (0.2, 0.5, 0.25), "girth": 1.2,
                         "width": 1.08, "legs_name": "GreyTrousers", "legs": (0.4, 0.4, 0.42),
                         "shoes_name": "DarkShoes", "shoes": (0.12, 0.12, 0.13)}),
    ("passenger_3.glb", {"name": "P3", "head": ponytail_head, "hair": (0.85, 0.7, 0.35), "skin": (0.95, 0.8, 0.7),
                         "top_name": "PurpleJacket", "top": (0.5, 0.2, 0.6), "stripe": (0.95, 0.85, 0.2),
                         "height": 0.95, "width": 0.92, "girth": 0.9, "legs_name": "Leggings",
                         "legs": (0.08, 0.08, 0.1), "shoes_name": "PinkTrainers", "shoes": (0.9, 0.5, 0.6)}),
    ("passenger_4.glb", {"name": "P4", "head": old_head, "hair": (0.85, 0.85, 0.82), "skin": (0.85, 0.65, 0.52),
                         "top_name": "Coat", "top": (0.42, 0.28, 0.16), "height": 0.93, "girth": 1.12,
                         "legs_name": "Khakis", "legs": (0.6, 0.55, 0.4), "shoes_name": "BrownShoes",
                         "shoes": (0.3, 0.18, 0.1), "boots": True}),
]


def main(only=None):
    for path, look in LOOKS:
        if only and path not in only:
            continue
        reset()
        build(person(look), path, {"yaw": 30, "height": 0.15, "fill": 3.6})


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
