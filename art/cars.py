"""Traffic cars: hatchback, saloon, van and police car (car_*.glb).

The frame is the traffic car prefab's: ground at y = 0, nose towards +z, wheels centred at
x = +-0.85, y = 0.38, z = +-1.35 (radius 0.38), inside the prefab's 1.9 x 1.5 x 4.3 box (the van
is taller).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mathutils import Matrix  # noqa: E402

from lib import parts as P  # noqa: E402
from lib import shapes as S  # noqa: E402
from lib.export import build, material, reset  # noqa: E402

WR, WX, WZ, WY = 0.38, 0.85, 1.35, 0.38
WHEELS = [("Wheel_FL", -1, WZ), ("Wheel_FR", 1, WZ), ("Wheel_RL", -1, -WZ), ("Wheel_RR", 1, -WZ)]


def glass():
    return material("Glass", (0.1, 0.14, 0.2), 0.3, 0.08)


def trim():
    return material("Trim", (0.06, 0.06, 0.065), 0.1, 0.6)


def chrome():
    return material("Chrome", (0.85, 0.85, 0.88), 1.0, 0.15)


def wheels(look):
    out = []
    for name, side, z in WHEELS:
        p = S.Part(name, (side * WX, WY, z))
        P.wheel(p, WR, 0.24, side, look.get("rim", (0.72, 0.72, 0.75)), 0.85, lugs=0, spokes=look.get("spokes", 6),
                sides=18, style="car")
        out.append(p)
    return out


def car(look):
    body = S.Part("Body")
    paint = material(look["name"] + "_Paint", look["paint"], 0.4, 0.3)
    L = look["length"]
    body.merge(S.loft(look["body"], 3), paint)
    if look.get("glass"):
        body.merge(S.loft(look["glass"], 3), glass())
    if look.get("roof"):
        body.merge(S.loft(look["roof"], 3), look.get("roof_mat", paint))
    # wheel arches: dark liners round each wheel
    for _, side, z in WHEELS:
        P.fender(body, (side * (WX + 0.03), WY, z), WR + 0.05, 0.2, -5, 185, thick=0.02, mat=trim(), sides=10,
                 flare=0.01)
    # bumpers front and back, wrapping round the corners
    for sgn in (1, -1):
        z = sgn * (L / 2 - 0.02)
        body.merge(S.loft([(z - 0.12 * sgn, 0, 0.42, 1.8, 0.2, 0.08), (z, 0, 0.42, 1.76, 0.18, 0.08)][::sgn], 2),
                   look.get("bumper_mat", trim()))
    # lights
    fy, ry = look.get("light_y", (0.64, 0.82))
    for s in (-1, 1):
        P.rect_lamp(body, (s * 0.55, fy, L / 2 - look.get("nose_in", 0.0)), (0.3, 0.1, 0.06), (1.0, 0.96, 0.85),
                    Matrix.Rotation(s * 0.2, 4, "Y"))
        P.rect_lamp(body, (s * 0.66, ry, -L / 2 + look.get("tail_in", 0.04)), (0.3, 0.14, 0.06), (0.85, 0.05, 0.04))
        # mirrors on the doors
        mz = look.get("mirror_z", 0.75)
        body.merge(S.box((0.16, 0.1, 0.06), (s * 0.95, look.get("mirror_y", 1.02), mz), bevel=0.025, segments=1),
                   trim() if look.get("trim_mirrors") else paint)
        # door handles and a dark sill
        for z in look.get("handles", (0.2, -0.75)):
            body.merge(S.box((0.02, 0.03, 0.14), (s * 0.9, look.get("handle_y", 0.92), z), bevel=0.008, segments=1),
                       chrome())
        body.merge(S.box((0.04, 0.08, L - 1.6), (s * 0.86, 0.3, 0), bevel=0.015, segments=1), trim())
    # grille and number plates
    body.merge(S.box((0.8, 0.14, 0.04), (0, look.get("grille_y", 0.62), L / 2 - look.get("nose_in", 0.05) + 0.01),
                     bevel=0.03, segments=1), trim())
    plate = material("NumberPlate", (0.95, 0.95, 0.92), 0.0, 0.4)
    body.merge(S.box((0.5, 0.12, 0.02), (0, 0.42, L / 2 + 0.005), bevel=0.01, segments=1), plate)
    body.merge(S.box((0.5, 0.12, 0.02), (0, look.get("rear_plate_y", 0.62), -L / 2 - 0.005), bevel=0.01, segments=1),
               plate)
    if look.get("extra"):
        look["extra"](body, look, paint)
    return [body] + wheels(look)


def saloon_sections(L=4.3):
    h = L / 2
    body = [(-h, 0, 0.64, 1.62, 0.4, 0.12), (-h + 0.08, 0, 0.66, 1.74, 0.56, 0.16), (-h + 0.9, 0, 0.66, 1.8, 0.62, 0.18),
            (h - 1.0, 0, 0.64, 1.8, 0.6, 0.18), (h - 0.25, 0, 0.6, 1.76, 0.48, 0.15), (h, 0, 0.56, 1.62, 0.34, 0.1)]
    glass = [(-1.45, 0, 0.97, 1.6, 0.06, 0.03), (-0.95, 0, 1.18, 1.5, 0.46, 0.14), (0.2, 0, 1.18, 1.5, 0.46, 0.14),
             (0.95, 0, 0.97, 1.62, 0.06, 0.03)]
    roof = [(-0.98, 0, 1.41, 1.38, 0.04, 0.02), (-0.9, 0, 1.43, 1.42, 0.06, 0.03), (0.16, 0, 1.43, 1.42, 0.06, 0.03),
            (0.24, 0, 1.41, 1.38, 0.04, 0.02)]
    return body, glass, roof


def hatch_sections(L=3.9):
    h = L / 2
    body = [(-h, 0, 0.68, 1.62, 0.5, 0.14), (-h + 0.06, 0, 0.68, 1.72, 0.6, 0.16), (h - 0.9, 0, 0.66, 1.76, 0.6, 0.17),
            (h - 0.2, 0, 0.6, 1.72, 0.46, 0.15), (h, 0, 0.56, 1.6, 0.32, 0.1)]
    glass = [(-h + 0.06, 0, 1.02, 1.54, 0.14, 0.05), (-h + 0.5, 0, 1.2, 1.5, 0.5, 0.12), (0.2, 0, 1.2, 1.5, 0.5, 0.12),
             (1.0, 0, 0.98, 1.62, 0.06, 0.03)]
    roof = [(-h + 0.48, 0, 1.44, 1.38, 0.04, 0.02), (-h + 0.56, 0, 1.46, 1.42, 0.06, 0.03),
            (0.16, 0, 1.46, 1.42, 0.06, 0.03), (0.25, 0, 1.44, 1.38, 0.04, 0.02)]
    return body, glass, roof


def van_extra(p, look, paint):
    g = glass()
    # windscreen and the cab's side windows, then a sliding-door rail
    p.merge(S.box((1.64, 0.62, 0.04), (0, 1.5, 1.66), bevel=0.06, segments=1, rot=Matrix.Rotation(-0.45, 4, "X")), g)
    for s in (-1, 1):
        p.merge(S.box((0.03, 0.48, 0.62), (s * 0.925, 1.48, 1.05), bevel=0.05, segments=1), g)
        p.merge(S.box((0.03, 0.4, 1.1), (s * 0.925, 1.5, -0.4), bevel=0.05, segments=1), g)
        p.merge(S.box((0.03, 0.03, 1.6), (s * 0.93, 1.2, -0.6), bevel=0.01, segments=1), trim())
    p.merge(S.box((1.5, 0.05, 0.03), (0, 1.0, -2.17), bevel=0.01, segments=1), trim())  # rear door split
    p.merge(S.box((0.03, 1.3, 0.03), (0, 1.1, -2.17), bevel=0.01, segments=1), trim())
    for s in (-1, 1):
        p.merge(S.box((0.6, 0.4, 0.02), (s * 0.42, 1.55, -2.165), bevel=0.04, segments=1), g)
    # roof rack rails
    for s in (-1, 1):
        p.merge(S.tube([(s * 0.7, 2.02, -1.9), (s * 0.7, 2.08, -1.8), (s * 0.7, 2.08, 0.9), (s * 0.7, 2.02, 1.0)], 0.02,
                       6), trim())


def police_extra(p, look, paint):
    white = material("PoliceWhite", (0.95, 0.95, 0.95), 0.4, 0.3)
    stripe = material("PoliceStripe", (0.05, 0.15, 0.6), 0.3, 0.35)
    for s in (-1, 1):
        p.merge(S.box((0.02, 0.16, 3.2), (s * 0.905, 0.7, 0.0), bevel=0.008, segments=1), stripe)
        p.merge(S.box((0.02, 0.05, 3.2), (s * 0.905, 0.82, 0.0), bevel=0.005, segments=1),
                material("PoliceChequer", (0.95, 0.8, 0.1), 0.2, 0.4))
    del white
    # light bar: a black base with a blue and a red lens, and a push bar at the front
    p.merge(S.box((1.1, 0.06, 0.26), (0, 1.49, -0.35), bevel=0.02, segments=1), trim())
    p.merge(S.box((0.5, 0.1, 0.22), (-0.28, 1.56, -0.35), bevel=0.04, segments=2),
            material("BeaconBlue", (0.1, 0.3, 1.0), 0.0, 0.2, emissive=(0.1, 0.3, 1.0)))
    p.merge(S.box((0.5, 0.1, 0.22), (0.28, 1.56, -0.35), bevel=0.04, segments=2),
            material("BeaconRed", (1.0, 0.1, 0.08), 0.0, 0.2, emissive=(1.0, 0.1, 0.08)))
    p.merge(S.tube([(-0.45, 0.35, 2.17), (-0.4, 0.8, 2.28), (0.4, 0.8, 2.28), (0.45, 0.35, 2.17)], 0.03, 8), trim())
    p.merge(S.tube([(-0.42, 0.6, 2.25), (0.42, 0.6, 2.25)], 0.025, 6), trim())


def main(only=None):
    sal = saloon_sections()
    hat = hatch_sections()
    van_body = [(-2.15, 0, 1.05, 1.72, 1.5, 0.14), (-2.08, 0, 1.06, 1.84, 1.62, 0.16), (1.2, 0, 1.06, 1.84, 1.62, 0.16),
                (1.45, 0, 1.0, 1.84, 1.5, 0.16), (1.9, 0, 0.72, 1.82, 0.92, 0.16), (2.15, 0, 0.62, 1.7, 0.62, 0.12)]
    looks = [
        ("car_hatchback.glb", {"name": "Hatchback", "paint": (0.85, 0.55, 0.1), "length": 3.9, "body": hat[0],
                               "glass": hat[1], "roof": hat[2], "light_y": (0.66, 1.0), "mirror_z": 0.85,
                               "handles": (0.25,), "rear_plate_y": 0.7}),
        ("car_saloon.glb", {"name": "Saloon", "paint": (0.2, 0.45, 0.75), "length": 4.3, "body": sal[0],
                            "glass": sal[1], "roof": sal[2], "mirror_z": 0.8}),
        ("car_van.glb", {"name": "Van", "paint": (0.92, 0.92, 0.9), "length": 4.3, "body": van_body, "extra": van_extra,
                         "light_y": (0.72, 1.2), "nose_in": 0.0, "mirror_y": 1.35, "mirror_z": 1.4, "handles": (1.0,), "handle_y": 1.1,
                         "grille_y": 0.65, "rear_plate_y": 0.55, "rim": (0.3, 0.3, 0.32), "spokes": 5,
                         "trim_mirrors": True}),
        ("car_police.glb", {"name": "Police", "paint": (0.95, 0.95, 0.95), "length": 4.3, "body": sal[0],
                            "glass": sal[1], "roof": sal[2], "mirror_z": 0.8, "extra": police_extra,
                            "rim": (0.2, 0.2, 0.22)}),
    ]
    for path, look in looks:
        if only and path not in only:
            continue
        reset()
        build(car(look), path, {"yaw": 40, "height": 0.3})


if __name__ == "__main__":
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    main(argv or None)
