#!/usr/bin/env python3
"""Writes the six gameplay scenes (assets/scenes/<scene>.json) and the six player vehicle
prefabs (assets/prefabs/vehicle_<n>.json).

Every gameplay scene shares one frame (hubs, HUD, bootstrap, vehicle manager, camera, light,
road, vehicle templates) and differs in its level container: "Levels", whose child N - 1 is
"Level_" + N with the children the level controller and the vehicle manager index:

  0       spawn marker of the player's vehicle
  1, 2    first pick-up group and first destination group (City, Stunt, Taxi, Time attack)
  3       marker where the mission's second vehicle is placed
  5..28   the further Taxi customer pairs (5, 6), (7, 8) ... (27, 28)
  1..5    Survival checkpoint groups          1..6  Loop count lap groups

Components that other parts of the game provide (trigger zones, passengers, finish lines, the
vehicle package) are written only once their type is registered somewhere under src/, so the
scenes stay loadable while those parts are being built. Run it again when they land:

  python3 scripts/make_levels.py
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "assets", "scenes")
PREFABS = os.path.join(ROOT, "assets", "prefabs")


def registered_types():
    found = set()
    pattern = re.compile(r"QL_REGISTER_COMPONENT\((\w+)\)")
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    found.update(pattern.findall(f.read()))
    return found


TYPES = registered_types()


def has(type_name):
    return type_name in TYPES


def component(type_name, **fields):
    c = {"type": type_name}
    if fields:
        c["fields"] = fields
    return c


def obj(name, position=None, components=None, children=None, active=None, tag=None, rotation=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    transform = {}
    if position is not None:
        transform["position"] = list(position)
    if rotation is not None:
        transform["rotation"] = list(rotation)
    if transform:
        o["transform"] = transform
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(kind, size, color=None):
    fields = {"mesh": kind, "size": list(size)}
    comps = [component("MeshRenderer", **fields)]
    if color:
        comps.insert(0, component("Material", color=color))
    return comps


# ---- Mission points -----------------------------------------------------------------------------

ZONE_SIZE = [7.0, 3.0, 7.0]
PICK_UP_COLOUR = [0.2, 0.8, 0.3, 0.6]
DESTINATION_COLOUR = [0.9, 0.7, 0.1, 0.6]
CHECKPOINT_COLOUR = [0.2, 0.5, 1.0, 0.6]


def zone(pick_up, colour, seconds=None):
    """The trigger volume of a point. A PointModel on it makes it a pick-up zone."""
    comps = mesh("cylinder", [ZONE_SIZE[0], 0.05, ZONE_SIZE[2]], colour)
    comps.append(component("BoxCollider", isTrigger=True, size=ZONE_SIZE, center=[0, ZONE_SIZE[1] / 2, 0]))
    if pick_up:
        comps.append(component("PointModel", numSec=seconds))
    if has("ParkingManagerController"):
        comps.append(component("ParkingManagerController"))
    return obj("Zone", components=comps)


def passenger(number):
    comps = mesh("rider", [0.6, 1.7, 0.4], [0.8, 0.4, 0.2, 1.0])
    if has("Passenger"):
        comps.append(component("Passenger", passengerNumber=number))
    return obj("Passenger", position=[2.5, 0, 0], components=comps)


def pick_up_point(name, position, seconds, passenger_number=None, tag=None):
    children = [zone(True, PICK_UP_COLOUR, seconds)]
    if passenger_number is not None:
        children.append(passenger(passenger_number))
    return obj(name, position=position, tag=tag, components=[component("PointModel", numSec=seconds)],
               children=children)


def destination_point(name, position):
    return obj(name, position=position, children=[zone(False, DESTINATION_COLOUR)])


def group(name, points, active=True):
    return obj(name, children=points, active=active)


def marker(name, position):
    return obj(name, position=position)


def spawn(z=0.0):
    return marker("SpawnPoint", [0, 0.6, z])


def second_vehicle_marker():
    return marker("SecondVehicleMarker", [-4, 0.6, 30])


def level(number, model, children):
    return obj("Level_%d" % number, components=[component("LevelModel", **model)], children=children)


def level_model(text, **flags):
    model = {"levelText": text, "numOfCustomer": 1}
    model.update(flags)
    return model


# ---- The six modes ------------------------------------------------------------------------------

# City: the reference times of the HUD, so the point's seconds match the level's payout time.
CITY_SECONDS = [240, 120, 100, 180, 120, 180, 120, 90, 70, 60]


def city_levels():
    levels = []
    for n in range(1, 11):
        pick_z = 50 + 10 * (n % 4)
        drop_z = pick_z + 90 + 10 * (n % 3)
        seconds = CITY_SECONDS[n - 1]
        if 5 <= n <= 8:
            # The coin and ring levels: until their pick-ups are laid out, the bay ends the level.
            model = level_model("Ride to the end of the road and park in the green bay before the time runs out.",
                                parkingLevel=True)
            pick_ups = group("PickUps", [pick_up_point("Bay", [3, 0, drop_z], seconds)])
            drops = group("Destinations", [destination_point("Unused", [-3, 0, drop_z + 30])])
        else:
            flags = {"isCustomer": True}
            text = "Pick up the customer at the green bay and drop them at the yellow bay."
            if n == 4:
                flags["isCriminal"] = True
                text = ("Pick up the detective at the green bay, then keep the getaway car in sight until the "
                        "timer runs out, or drop the detective at the yellow bay.")
            if n == 9:
                flags["isCop"] = True
                text = "Pick up the officer at the green bay and take them to the yellow bay; avoid the patrol car."
            model = level_model(text, **flags)
            pick_ups = group("PickUps", [pick_up_point("Customer", [3, 0, pick_z], seconds, passenger_number=0)])
            drops = group("Destinations", [destination_point("Drop", [-3, 0, drop_z])])
        levels.append(level(n, model, [spawn(), pick_ups, drops, second_vehicle_marker()]))
    return levels


def stunt_levels():
    levels = []
    for n in range(1, 6):
        finish_z = 120 + 40 * n
        model = level_model("Ride the stunt road and park on the green finish pad at the end.", parkingLevel=True,
                            stuntLevel=True)
        pick_ups = group("PickUps", [pick_up_point("FinishPad", [0, 0, finish_z], 60 + 30 * n)])
        drops = group("Destinations", [destination_point("Unused", [0, 0, finish_z + 30])])
        levels.append(level(n, model, [spawn(), pick_ups, drops, second_vehicle_marker()]))
    return levels


TAXI_PAIRS = 12  # (5, 6) ... (27, 28) after the first pair


def taxi_pair(fare, level_number):
    """The pick-up and destination groups of one fare, zig-zagging along the road. Only the first
    pair starts out; the level controller brings each later one in as the previous fare ends."""
    pick_z = 40 + 70 * (fare % 5)
    drop_z = pick_z + 55
    seconds = 90 + 40 * (level_number + 2)
    pick = group("PickUps_%d" % (fare + 1),
                 [pick_up_point("Customer", [4, 0, pick_z], seconds, passenger_number=fare % 4, tag="pickingpoint")],
                 active=fare == 0)
    drop = group("Destinations_%d" % (fare + 1), [destination_point("stop", [-4, 0, drop_z])], active=False)
    return pick, drop


def taxi_levels():
    levels = []
    for n in range(1, 11):
        fares = n + 2
        model = level_model("Carry %d customers: pick each one up at the green bay and drop them at the yellow bay. "
                            "Every drop adds 30 seconds." % fares, isCustomer=True)
        first_pick, first_drop = taxi_pair(0, n)
        children = [spawn(), first_pick, first_drop, second_vehicle_marker(), obj("Props")]
        for fare in range(1, TAXI_PAIRS + 1):
            pick, drop = taxi_pair(fare, n)
            children += [pick, drop]
        levels.append(level(n, model, children))
    return levels


def checkpoint_group(name, z, seconds, active=True):
    return group(name, [pick_up_point("Checkpoint", [0, 0, z], seconds)], active=active)


def finish_line(z):
    comps = mesh("box", [12, 0.1, 2], [1, 1, 1, 1])
    comps.append(component("BoxCollider", isTrigger=True, size=[12, 3, 2], center=[0, 1.5, 0]))
    if has("Stunt_LevelComplete"):
        comps.append(component("Stunt_LevelComplete"))
    return obj("Finish", position=[0, 0, z], components=comps)


def survival_levels():
    levels = []
    for n in range(1, 6):
        spacing = 60 + 10 * n
        model = level_model("Survive the road: pass the blue checkpoints and reach the finish line.",
                            numOfCustomer=5)
        # Only the current group is out: a later one must not count before its turn.
        groups = [checkpoint_group("Checkpoints_%d" % g, spacing * g, 600, active=g == 1) for g in range(1, 6)]
        children = [spawn()] + groups + [finish_line(spacing * 6)]
        levels.append(level(n, model, children))
    return levels


TIME_ATTACK_SECONDS = [80, 120, 150, 180, 210]


def time_attack_levels():
    levels = []
    for n in range(1, 6):
        count = n + 2
        seconds = TIME_ATTACK_SECONDS[n - 1]
        checkpoints = [obj("Checkpoint_%d" % (k + 1), position=[0, 0, 60 * (k + 1)],
                           children=[zone(True, CHECKPOINT_COLOUR, seconds)]) for k in range(count)]
        # The checkpoints are all out at once, inside the group's point 0, whose seconds start the clock.
        course = obj("Course", components=[component("PointModel", numSec=seconds)], children=checkpoints)
        model = level_model("Beat the clock: drive through all %d blue checkpoints before the time runs out." % count,
                            numOfCustomer=count)
        children = [spawn(), group("Checkpoints", [course]), group("Unused", [], active=False),
                    second_vehicle_marker()]
        levels.append(level(n, model, children))
    return levels


LOOP_SECONDS = [120, 150, 180, 240, 300]


def loop_count_levels():
    levels = []
    for n in range(1, 6):
        laps = n + 1
        seconds = LOOP_SECONDS[n - 1]
        model = level_model("Ride %d laps: out to the far blue gate and back, through each gate as it lights up."
                            % laps)
        # Odd laps end at the far gate, even laps back at the start.
        groups = [checkpoint_group("Lap_%d" % g, 200 if g % 2 else 15, seconds, active=g == 1) for g in range(1, 7)]
        levels.append(level(n, model, [spawn()] + groups))
    return levels


MODES = [
    ("GamePlay", city_levels),
    ("GamePlay_stunt", stunt_levels),
    ("taxi", taxi_levels),
    ("SuvivalMode", survival_levels),
    ("TimeAttackMode", time_attack_levels),
    ("LoopCountMode", loop_count_levels),
]

# ---- The player's vehicles ----------------------------------------------------------------------

# The showroom's six vehicles: body colour and how much the body weighs.
VEHICLES = [
    {"colour": [0.85, 0.15, 0.1, 1], "mass": 260},
    {"colour": [0.1, 0.35, 0.85, 1], "mass": 270},
    {"colour": [0.1, 0.6, 0.2, 1], "mass": 280},
    {"colour": [0.95, 0.75, 0.1, 1], "mass": 290},
    {"colour": [0.15, 0.15, 0.15, 1], "mass": 300},
    {"colour": [0.95, 0.95, 0.95, 1], "mass": 310},
]


# Suspension tops level with the body's origin; the mass sits low so the bike lands on its wheels.
WHEELS = [("WheelFL", [-0.5, 0, 0.65]), ("WheelFR", [0.5, 0, 0.65]),
          ("WheelRL", [-0.5, 0, -0.6]), ("WheelRR", [0.5, 0, -0.6])]


def wheel(name, position):
    tyre = obj("Tyre", rotation=[0, 0, 90], components=mesh("cylinder", [0.6, 0.3, 0.6], [0.1, 0.1, 0.1, 1]))
    return obj(name, position=position, components=[component("WheelCollider", radius=0.3, suspensionDistance=0.3,
                                                              wheelModel="Tyre")], children=[tyre])


def vehicle_prefab(number, spec):
    comps = [component("Rigidbody", mass=spec["mass"], centerOfMass=[0, -0.2, 0], drag=0.02, angularDrag=0.3)]
    body = obj("Body", tag="Bike", position=[0, 0.25, 0],
               components=[component("Material", color=spec["colour"]),
                           component("MeshRenderer", mesh="quad_bike", size=[1.2, 1.0, 2.0], center=[0, 0.05, 0]),
                           component("BoxCollider", size=[1.1, 0.5, 1.8])])
    prefab = {"name": "Vehicle_%d" % number, "tag": "Bike", "components": comps, "children": [body]}
    if has("CarController") and has("WheelCollider"):
        comps.append(component("CarController", frontLeftWheelCollider="WheelFL", frontRightWheelCollider="WheelFR",
                               rearLeftWheelCollider="WheelRL", rearRightWheelCollider="WheelRR"))
        prefab["children"] += [wheel(name, position) for name, position in WHEELS]
    return prefab


# ---- The frame every gameplay scene shares ------------------------------------------------------

def ui_rect(anchor_min, anchor_max, size=(0, 0), pivot=None, position=None):
    fields = {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max), "sizeDelta": list(size)}
    if pivot:
        fields["pivot"] = list(pivot)
    if position:
        fields["anchoredPosition"] = list(position)
    return component("RectTransform", **fields)


def mission_canvas():
    fade = obj("Fade", active=False, components=[ui_rect([0, 0], [1, 1]),
                                                 component("Image", color=[0, 0, 0, 0.6], raycastTarget=False)])
    progress = obj("MissionProgress", components=[
        ui_rect([0.5, 1], [0.5, 1], (320, 56), pivot=[0.5, 1], position=[0, -90]),
        component("Text", text="", fontSize=36, alignment="middle_center", raycastTarget=False)])
    return obj("MissionCanvas", components=[component("Canvas", sortingOrder=5)], children=[progress, fade])


def hud_controls():
    """The HUD's driving controls: the child of the HUD prefab that carries DashboardInputs."""
    path = os.path.join(PREFABS, "hud.json")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        hud = json.load(f)
    for child in hud.get("children", []):
        if any(c.get("type") == "DashboardInputs" for c in child.get("components", [])):
            return child["name"]
    return None


HUD_CONTROLS = hud_controls()


ROAD_START, ROAD_END, ROAD_PIECE = -30, 630, 60


def road():
    """The road the points stand on, in short pieces: ray casts against one long thin box lose
    precision far from its centre, and the wheels would sink through it."""
    pieces = []
    for start in range(ROAD_START, ROAD_END, ROAD_PIECE):
        pieces.append(obj("Piece_%d" % len(pieces), position=[0, 0, start + ROAD_PIECE / 2],
                          components=mesh("box", [16, 1, ROAD_PIECE], [0.25, 0.25, 0.27, 1])
                          + [component("BoxCollider", size=[16, 1, ROAD_PIECE])]))
    return obj("Road", position=[0, -0.5, 0], children=pieces)


def frame_objects():
    objects = [obj("Hubs", components=[component("GameDelegates"), component("LevelDelegates"),
                                       component("SoundDelegate"), component("VehicleDelegates")])]
    if os.path.exists(os.path.join(PREFABS, "hud.json")):
        objects.append({"prefab": "hud", "name": "HUD"})
    camera = [component("Camera", fieldOfView=60, farClipPlane=1500)]
    if has("ChaseCamera"):
        camera.append(component("ChaseCamera", tpsHeight=2.0, tpsDistance=4.0))
    objects += [
        obj("Main Camera", tag="MainCamera", position=[0, 3, -6], rotation=[15, 0, 0], components=camera),
        obj("EndCamera", tag="endCam", position=[8, 6, 20], rotation=[20, -30, 0],
            components=[component("Camera", depth=1)]),
        obj("Directional Light", rotation=[50, -30, 0],
            components=[component("Light", type="directional", intensity=1.1, shadows="soft")]),
        obj("Ground", position=[0, -0.6, 300], components=mesh("plane", [400, 0.1, 800], [0.3, 0.5, 0.25, 1])),
        road(),
        obj("Arrow", position=[0, 2.5, 6], components=mesh("arrow", [0.6, 0.2, 1.2], [1, 0.4, 0, 1])),
        obj("BodyMaterial", components=[component("Material")]),
        mission_canvas(),
    ]
    if has("MiniMap"):
        objects.append(obj("MiniMap", components=[component("MiniMap")]))
    if has("DashboardInputs") and not HUD_CONTROLS:
        objects.append(obj("Controls", components=[component("DashboardInputs")]))
    # The templates wait inactive; the manager copies the chosen one, and entries 5 and 6 (4 and 5
    # counted from 0) are moved in themselves as the criminal's and the cop's car.
    for n in range(1, 7):
        objects.append({"prefab": "vehicle_%d" % n, "name": "Vehicle_%d" % n, "active": False})
    if has("GameManagerController"):
        fields = {"vehicleCamera": "/Main Camera"}
        if has("MiniMap"):
            fields["miniMap"] = "/MiniMap"
        objects.append(obj("GameManager", components=[component("GameManagerController", **fields)]))
    if has("VehicleManagerController"):
        fields = {"vehicleCamera": "/Main Camera", "vehicles": ["/Vehicle_%d" % n for n in range(1, 7)],
                  "arrow": "/Arrow", "Atv_Mat": "/BodyMaterial"}
        if HUD_CONTROLS:
            fields["dashboardInputs"] = "/HUD/" + HUD_CONTROLS
        elif has("DashboardInputs"):
            fields["dashboardInputs"] = "/Controls"
        objects.append(obj("VehicleManager", components=[component("VehicleManagerController", **fields)]))
    return objects


def scene(name, levels):
    container = obj("Levels", components=[component("LevelController", fadeImage="/MissionCanvas/Fade",
                                                    targetText="/MissionCanvas/MissionProgress")],
                    children=levels)
    return {"scene": name, "objects": frame_objects() + [container]}


def compact(data):
    return json.dumps(data, separators=(", ", ": "))


def write(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def write_scene(path, data):
    """One scene object per line, and one level per line inside the level container."""
    lines = []
    for o in data["objects"]:
        if o.get("name") == "Levels":
            head = {k: v for k, v in o.items() if k != "children"}
            text = compact(head)[:-1] + ', "children": [\n'
            text += ",\n".join("  " + compact(level) for level in o["children"]) + "\n ]}"
            lines.append(" " + text)
        else:
            lines.append(" " + compact(o))
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"scene": %s, "objects": [\n' % json.dumps(data["scene"]))
        f.write(",\n".join(lines))
        f.write("\n]}\n")


def main():
    for number, spec in enumerate(VEHICLES, start=1):
        write(os.path.join(PREFABS, "vehicle_%d.json" % number), vehicle_prefab(number, spec))
    for name, build in MODES:
        write_scene(os.path.join(SCENES, name + ".json"), scene(name, build()))
    missing = [t for t in ("ParkingManagerController", "Passenger", "Stunt_LevelComplete", "CarController",
                           "ChaseCamera", "DashboardInputs", "MiniMap", "GameManagerController",
                           "VehicleManagerController") if not has(t)]
    if missing:
        print("not yet registered, left out of the scenes: " + ", ".join(missing), file=sys.stderr)


if __name__ == "__main__":
    main()
