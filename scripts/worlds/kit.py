"""The prop kit: every repeated piece of the three worlds, from one table.

Each entry is one prefab, assets/prefabs/kit/<name>.json, and one model the art side will make,
assets/models/kit/<name>.glb. Conventions for the models: metres, origin at the middle of the
footprint on the ground, +Y up, +Z the front (the side that faces the road or the way of travel).

  name: (footprint [width x, height y, depth z], collider, stand-in parts)
    collider: None, or (size, centre) of the solid box the physics uses
    stand-in parts: (primitive, size, centre, colour), drawn until the .glb exists

Until a model file exists the prefab draws its stand-in parts; once it exists (and the
ModelRenderer component is in the game) the prefab draws the model instead. Levels place
prefabs only, so the switch needs no level change.
"""
import os

from .common import ASSETS, ROOT, component, has, obj, r, write

GREY, DARK, WHITE = [0.55, 0.55, 0.57, 1], [0.18, 0.18, 0.2, 1], [0.92, 0.92, 0.9, 1]
WOOD, LEAF, ROCK = [0.45, 0.3, 0.16, 1], [0.2, 0.5, 0.2, 1], [0.5, 0.48, 0.45, 1]

KIT = {
    # town buildings: several kinds and heights
    "office_tall":   ([22, 42, 22], ([22, 42, 22], [0, 21, 0]), [("box", [22, 42, 22], [0, 21, 0], [0.55, 0.62, 0.7, 1]),
                                                                   ("box", [23, 1, 23], [0, 42.5, 0], DARK)]),
    "office_mid":    ([24, 24, 20], ([24, 24, 20], [0, 12, 0]), [("box", [24, 24, 20], [0, 12, 0], [0.7, 0.66, 0.58, 1])]),
    "flats":         ([30, 16, 14], ([30, 16, 14], [0, 8, 0]), [("box", [30, 16, 14], [0, 8, 0], [0.76, 0.5, 0.38, 1])]),
    "shop":          ([20, 6, 14], ([20, 6, 14], [0, 3, 0]), [("box", [20, 6, 14], [0, 3, 0], [0.85, 0.82, 0.7, 1]),
                                                             ("box", [20, 0.4, 2.5], [0, 3.2, 8.2], [0.8, 0.2, 0.2, 1])]),
    "house":         ([11, 8, 10], ([11, 5, 10], [0, 2.5, 0]), [("box", [11, 5, 10], [0, 2.5, 0], [0.9, 0.85, 0.75, 1]),
                                                              ("ramp", [11, 3, 5], [0, 6.5, -2.5], [0.6, 0.25, 0.2, 1]),
                                                              ("ramp", [11, 3, 5], [0, 6.5, 2.5], [0.6, 0.25, 0.2, 1])]),
    "terrace":       ([24, 8, 9], ([24, 5, 9], [0, 2.5, 0]), [("box", [24, 5, 9], [0, 2.5, 0], [0.85, 0.72, 0.6, 1]),
                                                             ("ramp", [24, 3, 4.5], [0, 6.5, -2.25], [0.6, 0.25, 0.2, 1]),
                                                             ("ramp", [24, 3, 4.5], [0, 6.5, 2.25], [0.6, 0.25, 0.2, 1])]),
    "tower":         ([18, 54, 18], ([18, 54, 18], [0, 27, 0]), [("box", [18, 54, 18], [0, 27, 0], [0.82, 0.84, 0.88, 1])]),
    "warehouse":     ([36, 10, 24], ([36, 10, 24], [0, 5, 0]), [("box", [36, 10, 24], [0, 5, 0], [0.5, 0.55, 0.5, 1])]),
    # street furniture
    "street_lamp":   ([0.4, 7, 2], ([0.3, 7, 0.3], [0, 3.5, 0]), [("cylinder", [0.25, 7, 0.25], [0, 3.5, 0], DARK),
                                                                ("box", [0.5, 0.25, 1.6], [0, 7, 0.7], [1, 0.95, 0.7, 1])]),
    "traffic_light": ([0.4, 4.5, 0.6], ([0.3, 4.5, 0.3], [0, 2.25, 0]), [("cylinder", [0.22, 4, 0.22], [0, 2, 0], DARK),
                                                                        ("box", [0.45, 1.3, 0.4], [0, 4, 0], DARK),
                                                                        ("sphere", [0.28, 0.28, 0.1], [0, 4.35, 0.2], [1, 0.1, 0.1, 1]),
                                                                        ("sphere", [0.28, 0.28, 0.1], [0, 3.65, 0.2], [0.1, 1, 0.2, 1])]),
    "tree":          ([4, 8, 4], ([0.6, 4, 0.6], [0, 2, 0]), [("cylinder", [0.5, 3.5, 0.5], [0, 1.75, 0], WOOD),
                                                             ("sphere", [4, 4.5, 4], [0, 5.2, 0], LEAF)]),
    "birch":         ([3, 9, 3], ([0.4, 4, 0.4], [0, 2, 0]), [("cylinder", [0.35, 5, 0.35], [0, 2.5, 0], WHITE),
                                                            ("sphere", [2.6, 5, 2.6], [0, 6.3, 0], [0.45, 0.65, 0.28, 1])]),
    "bush":          ([1.8, 1.2, 1.8], None, [("sphere", [1.8, 1.2, 1.8], [0, 0.6, 0], LEAF)]),
    "bin":           ([0.62, 1.1, 0.62], ([0.6, 1.1, 0.6], [0, 0.55, 0]), [("cylinder", [0.6, 1.1, 0.6], [0, 0.55, 0],
                                                                           [0.15, 0.35, 0.22, 1])]),
    "bench":         ([2, 0.9, 0.7], ([2, 0.9, 0.7], [0, 0.45, 0]), [("box", [2, 0.1, 0.6], [0, 0.45, 0], WOOD),
                                                                   ("box", [2, 0.5, 0.1], [0, 0.75, -0.3], WOOD)]),
    "parked_car":    ([1.9, 1.5, 4.3], ([1.9, 1.4, 4.2], [0, 0.8, 0]), [("traffic_car", [1.9, 1.5, 4.3], [0, 0.8, 0], [0.6, 0.6, 0.65, 1])]),
    "bollard":       ([0.3, 1, 0.3], ([0.3, 1, 0.3], [0, 0.5, 0]), [("cylinder", [0.3, 1, 0.3], [0, 0.5, 0], [0.9, 0.8, 0.1, 1])]),
    "wall":          ([10, 3, 1], ([10, 3, 1], [0, 1.5, 0]), [("box", [10, 3, 1], [0, 1.5, 0], [0.62, 0.58, 0.52, 1])]),
    "fence":         ([10, 1.6, 0.3], ([10, 1.6, 0.3], [0, 0.8, 0]), [("box", [10, 0.15, 0.12], [0, 1.3, 0], WOOD),
                                                                    ("box", [10, 0.15, 0.12], [0, 0.6, 0], WOOD),
                                                                    ("box", [0.2, 1.6, 0.2], [-4.9, 0.8, 0], WOOD),
                                                                    ("box", [0.2, 1.6, 0.2], [0, 0.8, 0], WOOD),
                                                                    ("box", [0.2, 1.6, 0.2], [4.9, 0.8, 0], WOOD)]),
    "cone":          ([0.4, 0.7, 0.4], None, [("cylinder", [0.4, 0.7, 0.4], [0, 0.35, 0], [1, 0.45, 0.05, 1])]),
    "barrier":       ([3, 1, 0.5], ([3, 1, 0.5], [0, 0.5, 0]), [("box", [3, 1, 0.5], [0, 0.5, 0], [0.9, 0.15, 0.1, 1])]),
    "signpost":      ([1.2, 2.6, 0.2], ([0.15, 2.6, 0.15], [0, 1.3, 0]), [("cylinder", [0.12, 2.2, 0.12], [0, 1.1, 0], GREY),
                                                                        ("box", [1.2, 0.6, 0.08], [0, 2.3, 0], [0.1, 0.45, 0.2, 1])]),
    # country
    "rock":          ([3, 1.8, 2.6], ([2.6, 1.6, 2.2], [0, 0.8, 0]), [("sphere", [3, 1.8, 2.6], [0, 0.8, 0], ROCK)]),
    "log":           ([5, 0.7, 0.7], ([5, 0.6, 0.6], [0, 0.3, 0]), [("cylinder", [0.7, 5, 0.7], [0, 0.35, 0], WOOD)]),
    "hay_bale":      ([1.6, 1.2, 1.2], ([1.6, 1.2, 1.2], [0, 0.6, 0]), [("box", [1.6, 1.2, 1.2], [0, 0.6, 0], [0.85, 0.72, 0.3, 1])]),
    "pine":          ([4, 10, 4], ([0.6, 4, 0.6], [0, 2, 0]), [("cylinder", [0.5, 3, 0.5], [0, 1.5, 0], WOOD),
                                                             ("cylinder", [3.6, 7, 3.6], [0, 6, 0], [0.15, 0.38, 0.18, 1])]),
    # stunt park
    # the slope rises along +Z from the origin's edge; the generator builds the slope's collider
    "kicker":        ([6, 1.8, 6], None, [("ramp", [6, 1.8, 6], [0, 0.9, 0], [0.95, 0.55, 0.1, 1])]),
    "kicker_steep":  ([4, 2.4, 4.5], None, [("ramp", [4, 2.4, 4.5], [0, 1.2, 0], [0.95, 0.55, 0.1, 1])]),
    "platform":      ([14, 3, 14], ([14, 3, 14], [0, 1.5, 0]), [("box", [14, 3, 14], [0, 1.5, 0], [0.3, 0.3, 0.35, 1])]),
    # the ridden pieces: scripts/worlds/stunt.py builds their colliders on the curves they draw
    # (a quarter pipe section's curve rises along +Z from its foot at the footprint's -Z edge)
    "quarter_pipe":  ([14.9, 5.27, 5.45], None, [("ramp", [14.9, 4.13, 4.9], [0, 2.07, -0.27], [0.35, 0.35, 0.4, 1])]),
    "loop":          ([12.7, 13.46, 18], None, [("box", [5, 0.05, 8], [-2.5, 0, -5], [0.35, 0.35, 0.4, 1]),
                                                 ("box", [5, 0.05, 10], [2.5, 0, 4], [0.35, 0.35, 0.4, 1])]),
    "lava_ditch":    ([34, 1.4, 8], None, [("plane", [34, 0.05, 8], [0, 0.02, 0], [1.0, 0.35, 0.05, 1])]),
    # a 20 m U-turn tilted 15 degrees, its centre on the footprint's -Z edge, the way in at -X
    "bank":          ([50.64, 4.86, 25.32], None, [("box", [10.5, 0.4, 25.32], [-20, 1.1, 0], [0.35, 0.35, 0.4, 1]),
                                                   ("box", [40, 0.4, 10.5], [0, 1.1, 7.4], [0.35, 0.35, 0.4, 1]),
                                                   ("box", [10.5, 0.4, 25.32], [20, 1.1, 0], [0.35, 0.35, 0.4, 1])]),
}

# The buildings' walls as boxes that hide what stands behind them (size, centre): each lies
# wholly inside its model's walls (art/kit.py: inside the bevelled wall block and plinth, short
# of forecourts, awnings, balconies and roofs), so nothing seen past a wall's edge is lost.
OCCLUDERS = {
    "office_tall": ([20.6, 39.6, 20.6], [0, 20.0, 0]),
    "office_mid":  ([23.0, 22.8, 19.0], [0, 11.6, 0]),
    "flats":       ([29.0, 14.8, 11.6], [0, 7.6, -0.7]),
    "tower":       ([17.0, 52.8, 15.6], [0, 26.6, -0.7]),
    "shop":        ([19.6, 5.2, 11.2], [0, 2.7, -1.25]),
    "house":       ([10.0, 4.6, 8.6], [0, 2.6, 0]),
    "terrace":     ([23.0, 4.6, 7.6], [0, 2.6, 0]),
    "warehouse":   ([35.0, 7.8, 23.0], [0, 4.0, 0]),
}

# their colliders are built with the world: the kickers' slopes, the ridden curves, the lava's trigger
KIT_COLLIDERS = {"kicker", "kicker_steep", "quarter_pipe", "loop", "lava_ditch", "bank"}


def model_path(name):
    return "models/kit/%s.glb" % name


# Alike from every side: far off, a picture turned to the eye stands in for the model.
FAR_CARDS = {"tree", "birch", "pine", "bush"}
# Box-shaped: far off, pictures of the sides on the box of the walls stand in for the model.
FAR_BOXES = {"bank", "flats", "house", "office_mid", "office_tall", "shop", "terrace", "tower", "warehouse"}


def prefab(name):
    footprint, collider, parts = KIT[name]
    comps = []
    if collider:
        size, centre = collider
        comps.append(component("BoxCollider", size=r(size), center=r(centre)))
    if name in OCCLUDERS and drawn_by_model(name):
        size, centre = OCCLUDERS[name]
        comps.append(component("Occluder", size=r(size), center=r(centre)))
    if drawn_by_model(name):
        look = {"farCard": True} if name in FAR_CARDS else {"farBox": True} if name in FAR_BOXES else {}
        children = [obj("Model", components=[component("ModelRenderer", model=model_path(name), **look)])]
    else:
        children = [obj("Part_%d" % k, position=centre,
                        components=[component("Material", color=r(colour)),
                                    component("MeshRenderer", mesh=kind, size=r(size))])
                    for k, (kind, size, centre, colour) in enumerate(parts)]
    return obj(name, components=comps or None, children=children)


def write_prefabs():
    for name in sorted(KIT):
        write(os.path.join(ASSETS, "prefabs", "kit", name + ".json"), prefab(name))


def place(world, kind, name, position, yaw=0.0, tint=None):
    """A kit prop in a world: the scene object, and its collider in the world's solid model.
    `tint` multiplies the model's colours (it draws with the rest of its kind all the same)."""
    footprint, collider, parts = KIT[kind]
    if collider:
        size, centre = collider
        at = rotated(position, centre, yaw)
        world.solids.add_box(at, size, (0, yaw, 0))
        world.add_prop(name, at, size, yaw)
    kind_, size, centre, colour = parts[0]
    world.drawn.append((rotated(position, [0, footprint[1] / 2, 0], 0), list(footprint), (0, yaw, 0), list(colour)))
    o = {"prefab": "kit/" + kind, "name": name, "transform": {"position": r(list(position))}}
    if yaw:
        o["transform"]["rotation"] = [0, r(float(yaw))]  + [0]
    if tint and any(abs(c - 1) > 1e-6 for c in tint) and drawn_by_model(kind):
        o["overrides"] = [{"path": "Model", "fields": {"ModelRenderer": {"tint": r(list(tint))}}}]
    return o


def drawn_by_model(name):
    return os.path.exists(os.path.join(ROOT, "assets", model_path(name))) and has("ModelRenderer")


def rotated(position, centre, yaw):
    import math
    a = math.radians(yaw)
    x = centre[0] * math.cos(a) + centre[2] * math.sin(a)
    z = -centre[0] * math.sin(a) + centre[2] * math.cos(a)
    return [position[0] + x, position[1] + centre[1], position[2] + z]
