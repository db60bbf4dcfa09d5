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

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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
    """The trigger volume of a point (prefab "parking_zone", 7 x 3 x 7 with its fill indicator).
    A PointModel on it makes it a pick-up zone."""
    z = {"prefab": "parking_zone", "name": "Zone", "overrides": [{"fields": {"Material": {"color": colour}}}]}
    if pick_up:
        z["components"] = [component("PointModel", numSec=seconds)]
    return z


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
    """A destination zone with the dot that tells the vehicle manager when it is on screen."""
    dot = {"prefab": "destination_dot", "name": "DestinationDot", "transform": {"position": [0, 4, 0]}}
    return obj(name, position=position, children=[zone(False, DESTINATION_COLOUR), dot])


def course_point(seconds):
    """The pick-up point of a level without a parking zone: it only holds the level timer's seconds."""
    return obj("Course", components=[component("PointModel", numSec=seconds)])


def prefab_at(prefab, name, position, overrides=None):
    o = {"prefab": prefab, "name": name, "transform": {"position": list(position)}}
    if overrides:
        o["overrides"] = overrides
    return o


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


# Levels 2 and 3 of City and Taxi open with the driver's phone call, levels 2 and 3 of Stunt with
# the fly-over; the HUD shows the scene's cut-scene object instead of the countdown. The first
# level of each mode starts straight away, so a new player is driving at once.
CUT_SCENE_LEVELS = (2, 3)


def with_cut_scene(model, number, cut_scene_type):
    if number in CUT_SCENE_LEVELS and has(cut_scene_type):
        model["hasCutScene"] = True
    return model


# ---- The six modes ------------------------------------------------------------------------------

# City: the reference times of the HUD, so the point's seconds match the level's payout time.
CITY_SECONDS = [240, 120, 100, 180, 120, 180, 120, 90, 70, 60]


# City levels 5 and 6 are won by taking every coin, 7 and 8 by riding through every ring. The HUD
# holds one total of each per scene, so both levels of a kind lay out the same number.
COIN_LEVELS = (5, 6)
RING_LEVELS = (7, 8)
COINS_PER_LEVEL = 10
RINGS_PER_LEVEL = 8
LANES = [-3, 0, 3]


def coins(level_number):
    """Level 5 lines its coins up the middle of the road; level 6 weaves them across the lanes."""
    hud = [{"fields": {"CoinCollected": {"gpui": "/HUD"}}}]
    lane = (lambda k: 0) if level_number == 5 else (lambda k: LANES[k % 3])
    return group("Coins", [prefab_at("coin", "Coin_%d" % (k + 1), [lane(k), 0, 30 + 28 * k], hud)
                           for k in range(COINS_PER_LEVEL)])


def rings(level_number):
    hud = [{"fields": {"RingsCollected": {"gpui": "/HUD"}}}]
    return group("Rings", [prefab_at("ring", "Ring_%d" % (k + 1), [LANES[(k + level_number) % 3], 0, 40 + 35 * k], hud)
                           for k in range(RINGS_PER_LEVEL)])


def collection_level(n, seconds):
    """A coin or ring level: the items at child 4; the pick-up group only times the level."""
    if n in COIN_LEVELS:
        text = "Collect all %d coins on the road before the time runs out." % COINS_PER_LEVEL
        items = coins(n)
    else:
        text = "Ride through all %d rings on the road before the time runs out." % RINGS_PER_LEVEL
        items = rings(n)
    children = [spawn(), group("PickUps", [course_point(seconds)]),
                group("Destinations", [destination_point("Unused", [-3, 0, 400])]), second_vehicle_marker(), items]
    return level(n, level_model(text), children)


def city_levels():
    levels = []
    for n in range(1, 11):
        pick_z = 50 + 10 * (n % 4)
        drop_z = pick_z + 90 + 10 * (n % 3)
        seconds = CITY_SECONDS[n - 1]
        if n in COIN_LEVELS + RING_LEVELS:
            levels.append(collection_level(n, seconds))
            continue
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
            model = with_cut_scene(level_model(text, **flags), n, "StartingCutScene")
            pick_ups = group("PickUps", [pick_up_point("Customer", [3, 0, pick_z], seconds, passenger_number=0)])
            drops = group("Destinations", [destination_point("Drop", [-3, 0, drop_z])])
        levels.append(level(n, model, [spawn(), pick_ups, drops, second_vehicle_marker()]))
    return levels


def stunt_levels():
    levels = []
    for n in range(1, 6):
        finish_z = 120 + 40 * n
        model = with_cut_scene(level_model("Ride the stunt road to the finish line at the end.", stuntLevel=True),
                               n, "cutScen_Stunt")
        pick_ups = group("PickUps", [course_point(60 + 30 * n)])
        drops = group("Destinations", [destination_point("Unused", [0, 0, finish_z + 30])])
        levels.append(level(n, model, [spawn(), pick_ups, drops, second_vehicle_marker(), finish_line(finish_z)]))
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
        model = with_cut_scene(model, n, "StartingCutScene")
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
    """The stunt finish (prefab "stunt_finish"): lift, fireworks, then the level is won."""
    return prefab_at("stunt_finish", "Finish", [0, 0, z])


def survival_levels():
    levels = []
    for n in range(1, 6):
        spacing = 60 + 10 * n
        model = level_model("Survive the road: pass the blue checkpoints and reach the finish line.",
                            numOfCustomer=5)
        # Only the current group is out: a later one must not count before its turn.
        groups = [checkpoint_group("Checkpoints_%d" % g, spacing * g, 600, active=g == 1) for g in range(1, 6)]
        children = [spawn()] + groups + [finish_line(spacing * 6)] + survival_roads(spacing)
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
        # A marker gate a few metres before each checkpoint clicks as the bike passes.
        markers = group("Markers", [prefab_at("checkpoint", "CheckpointMarker_%d" % (k + 1), [0, 0, 60 * (k + 1) - 8])
                                    for k in range(count)])
        children = [spawn(), group("Checkpoints", [course]), group("Unused", [], active=False),
                    second_vehicle_marker(), markers]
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


def fireworks():
    bursts = [([-3, 2, 10], [1, 0.3, 0.2, 1]), ([0, 4, 12], [1, 0.9, 0.2, 1]), ([3, 2.5, 10], [0.3, 0.6, 1, 1])]
    return obj("Fireworks", active=False, children=[
        obj("Burst_%d" % (i + 1), position=p, components=mesh("sphere", [1.2, 1.2, 1.2], c)
            + [component("Animation", clips=[{"name": "pulse", "length": 0.6, "wrapMode": "loop", "motion": "bob",
                                               "axis": [0, 1, 0], "amount": 0.8}])])
        for i, (p, c) in enumerate(bursts)])


def camera_rig():
    """What rides with the chase camera: the stunt finish's fireworks at child 0/0/0, and the Taxi
    direction arrow, ahead of the camera above the bike."""
    rig = [obj("Effects", children=[obj("FireworksRig", children=[fireworks()])])]
    rig.append({"prefab": "direction_arrow", "name": "Arrow", "transform": {"position": [0, 0.4, 3]}})
    return rig


def frame_objects():
    objects = [obj("Hubs", components=[component("GameDelegates"), component("LevelDelegates"),
                                       component("SoundDelegate"), component("VehicleDelegates")])]
    if os.path.exists(os.path.join(PREFABS, "hud.json")):
        objects.append({"prefab": "hud", "name": "HUD"})
    camera = [component("Camera", fieldOfView=60, farClipPlane=1500)]
    if has("ChaseCamera"):
        camera.append(component("ChaseCamera", tpsHeight=2.0, tpsDistance=4.0))
    objects += [
        obj("Main Camera", tag="MainCamera", position=[0, 3, -6], rotation=[15, 0, 0], components=camera,
            children=camera_rig()),
        obj("EndCamera", tag="endCam", position=[8, 6, 20], rotation=[20, -30, 0],
            components=[component("Camera", depth=1)]),
        obj("Directional Light", rotation=[50, -30, 0],
            components=[component("Light", type="directional", intensity=1.1, shadows="soft")]),
        obj("Ground", position=[0, -0.6, 300], components=mesh("plane", [400, 0.1, 800], [0.3, 0.5, 0.25, 1])),
        road(),
        obj("BodyMaterial", components=[component("Material")]),
        mission_canvas(),
    ]
    hud = os.path.exists(os.path.join(PREFABS, "hud.json"))
    if has("MiniMap") and not hud:
        objects.append(obj("MiniMap", components=[component("MiniMap")]))
    if os.path.exists(os.path.join(PREFABS, "sound_controller.json")):
        objects.append({"prefab": "sound_controller", "name": "SoundController",
                        "overrides": [{"fields": {"SoundController": {"lights": "/Directional Light"}}}]})
        # The HUD's music button plays and stops the gameplay track the sound controller owns.
        for o in objects:
            if o.get("prefab") == "hud":
                o.setdefault("overrides", []).append(
                    {"fields": {"GPUIController": {"bgSound": "/SoundController/GamePlayNormal"}}})
    if has("DashboardInputs") and not HUD_CONTROLS:
        objects.append(obj("Controls", components=[component("DashboardInputs")]))
    # The templates wait inactive; the manager copies the chosen one, and entries 5 and 6 (4 and 5
    # counted from 0) are moved in themselves as the criminal's and the cop's car.
    for n in range(1, 7):
        objects.append({"prefab": "vehicle_%d" % n, "name": "Vehicle_%d" % n, "active": False})
    if has("GameManagerController"):
        fields = {"vehicleCamera": "/Main Camera"}
        if has("MiniMap"):
            # The HUD carries the map; hiding its overlay in Stunt turns the map off with it.
            fields["miniMap"] = "/HUD/MapCanvas/MiniMap" if hud else "/MiniMap"
        objects.append(obj("GameManager", components=[component("GameManagerController", **fields)]))
    if has("VehicleManagerController"):
        fields = {"vehicleCamera": "/Main Camera", "vehicles": ["/Vehicle_%d" % n for n in range(1, 7)],
                  "arrow": "/Main Camera/Arrow", "Atv_Mat": "/BodyMaterial"}
        if HUD_CONTROLS:
            fields["dashboardInputs"] = "/HUD/" + HUD_CONTROLS
        elif has("DashboardInputs"):
            fields["dashboardInputs"] = "/Controls"
        objects.append(obj("VehicleManager", components=[component("VehicleManagerController", **fields)]))
    return objects


# ---- Traffic and cut scenes ---------------------------------------------------------------------

# One loop round the road, up the right-hand lane and back down the left, clear of the spawn
# marker and of the cut scene's walk at the start of the road.
TRAFFIC_LANE_X = 6.8
TRAFFIC_LOOP_Z = [20 + 60 * k for k in range(10)]
TRAFFIC_SCENES = {"GamePlay": 3, "taxi": 3}


def traffic_loop():
    up = [[TRAFFIC_LANE_X, 0, z] for z in TRAFFIC_LOOP_Z]
    down = [[-TRAFFIC_LANE_X, 0, z] for z in reversed(TRAFFIC_LOOP_Z)]
    return [marker("W%d" % i, p) for i, p in enumerate(up + down)]


def traffic(cars):
    """Cars spread evenly round one loop, each with the loop's waypoints starting at its own place
    (cars started on one spot would hold each other up for ever)."""
    points = traffic_loop()
    names = ["/Traffic/Loop/" + p["name"] for p in points]
    children = [obj("Loop", children=points)]
    for k in range(cars):
        start = k * len(names) // cars
        children.append({"prefab": "traffic_car", "name": "TrafficCar_%d" % (k + 1), "overrides": [
            {"fields": {"PathMover": {"waypoints": names[start:] + names[:start]}}}]})
    return obj("Traffic", children=children)


def starting_cut_scene():
    fields = {"MapCamera": "/HUD/MapCanvas", "LevelControllerHandler": "/Levels"}
    if HUD_CONTROLS:
        fields["GameControls"] = "/HUD/" + HUD_CONTROLS
    return {"prefab": "starting_cut_scene", "name": "StartingCutScene", "active": False,
            "overrides": [{"fields": {"StartingCutScene": fields}}]}


def stunt_cut_scene():
    fields = {"map": "/HUD/MapCanvas", "timebar": "/HUD/Timer"}
    if HUD_CONTROLS:
        fields["controls"] = "/HUD/" + HUD_CONTROLS
    return {"prefab": "stunt_cut_scene", "name": "StuntCutScene", "active": False,
            "overrides": [{"fields": {"cutScen_Stunt": fields}}]}


# The cut-scene object of each scene whose levels may open with one.
CUT_SCENES = {"GamePlay": ("StartingCutScene", starting_cut_scene), "taxi": ("StartingCutScene", starting_cut_scene),
              "GamePlay_stunt": ("cutScen_Stunt", stunt_cut_scene)}


# ---- Hazards and road variants ------------------------------------------------------------------

OFF_ROAD_SCENES = ("SuvivalMode", "TimeAttackMode", "LoopCountMode")
ROAD_EDGE = 8.0  # the road is 16 wide, centred on x = 0


def failure_volume():
    """Off the road there is nothing to land on: one slab below everything ends the fall."""
    return {"prefab": "failure_volume", "name": "FallCatcher", "transform": {"position": [0, -12, 300]},
            "overrides": [{"fields": {"BoxCollider": {"size": [600, 4, 1000]}}}]}


def water(name, position, size):
    """A pond level with the road beside it: a bike leaving the road drops into it."""
    return {"prefab": "water", "name": name, "transform": {"position": list(position)},
            "overrides": [{"fields": {"BoxCollider": {"size": [size[0], 3, size[1]]},
                                      "MeshRenderer": {"size": [size[0], 0.05, size[1]]}}}]}


def lava(name, position, size):
    """A failure volume that glows and flows: the stunt road's molten ditch."""
    return {"prefab": "failure_volume", "name": name, "transform": {"position": list(position)},
            "overrides": [{"fields": {"BoxCollider": {"size": [size[0], 4, size[1]]}}}],
            "components": mesh("plane", [size[0], 0.05, size[1]], [1.0, 0.35, 0.05, 1]) +
            [component("TextureOffSet", scrollSpeed=0.35)]}


def damage_obstacles(zs):
    return [{"prefab": "damage_obstacle", "name": "Boulder_%d" % k,
             "transform": {"position": [5.0 if k % 2 else -5.0, 0, z]}} for k, z in enumerate(zs)]


def repair_pickups(zs):
    return [{"prefab": "repair_pickup", "name": "Repair_%d" % k,
             "transform": {"position": [-4.5 if k % 2 else 4.5, 0, z]}} for k, z in enumerate(zs)]


def breakable_props(zs):
    return [{"prefab": "breakable_prop", "name": "Fence_%d" % k,
             "transform": {"position": [-5.5 if k % 2 else 5.5, 0, z]}} for k, z in enumerate(zs)]


SHORT_CUT_X = 24  # the bypass runs this far to the right of the road's centre


def survival_roads(spacing):
    """The short road of one Survival level: a bypass beside the main road from just past the
    first checkpoint to just before the fifth, joined to it by two spurs. The level grid's short
    road choice opens it; on the long road two barriers close the junctions. Placed after the
    level's finish line, so the checkpoint groups keep their child indices."""
    if not all(has(t) for t in HAZARD_TYPES):
        return []
    start, stop = spacing + 15, 5 * spacing - 15
    length = stop - start
    look = [0.3, 0.28, 0.25, 1]
    spur_len = SHORT_CUT_X - 6 - ROAD_EDGE
    spur_x = ROAD_EDGE + spur_len / 2
    pieces = [obj("Bypass", position=[SHORT_CUT_X, -0.5, start + length / 2],
                  components=mesh("box", [12, 1, length], look) + [component("BoxCollider", size=[12, 1, length])])]
    for k, z in enumerate((start, stop)):
        pieces.append(obj("Spur_%d" % k, position=[spur_x, -0.5, z],
                          components=mesh("box", [spur_len + 0.5, 1, 12], look)
                          + [component("BoxCollider", size=[spur_len + 0.5, 1, 12])]))
    blockers = [obj("Blocker_%d" % k, position=[ROAD_EDGE + 0.5, 0.6, z],
                    components=mesh("box", [0.6, 1.2, 12], [0.9, 0.1, 0.1, 1])
                    + [component("BoxCollider", size=[0.6, 1.2, 12])]) for k, z in enumerate((start, stop))]
    extra = obj("ExtraRoad", components=[component("ExtraRoad", blockers=["../Blocker_0", "../Blocker_1"])],
                children=pieces)
    sign = obj("ShortCutSign", position=[ROAD_EDGE - 1, 2.5, start - 10], rotation=[0, 90, 0],
               components=mesh("arrow", [0.6, 0.2, 1.2], [0.2, 0.9, 0.3, 1]) + [component("ShortRoads")])
    return blockers + [extra, sign]


HAZARD_TYPES = ("FallingFailure", "DamageAtv", "Incressdurablitys", "Distructable", "ExtraRoad", "ShortRoads",
                "TextureOffSet")


def hazards(name):
    if not all(has(t) for t in HAZARD_TYPES):
        return []
    extras = [failure_volume()] + breakable_props([130, 330])
    if name in OFF_ROAD_SCENES:
        extras.append(water("Pond", [-(ROAD_EDGE + 12), -0.3, 150], [24, 40]))
        extras += damage_obstacles([100, 190, 280, 370, 460])
        extras += repair_pickups([160, 320, 480])
    if name == "GamePlay_stunt":
        extras.append(lava("LavaDitch", [ROAD_EDGE + 10, -0.5, 260], [20, 60]))
    return extras


def scene_extras(name, objects):
    extras = hazards(name)
    if name in TRAFFIC_SCENES and has("TrafficCarController"):
        extras.append(traffic(TRAFFIC_SCENES[name]))
    if name in CUT_SCENES and has(CUT_SCENES[name][0]):
        cut_scene = CUT_SCENES[name][1]()
        extras.append(cut_scene)
        for o in objects:
            if o.get("prefab") == "hud":
                o.setdefault("overrides", []).append(
                    {"fields": {"GPUIController": {"CutSceneObj": "/" + cut_scene["name"]}}})
    return extras


def set_collection_totals(objects):
    totals = {"totalCoins": COINS_PER_LEVEL, "totalRings": RINGS_PER_LEVEL}
    for o in objects:
        if o.get("prefab") == "hud":
            o.setdefault("overrides", []).append({"fields": {"GPUIController": totals}})


def scene(name, levels):
    container = obj("Levels", components=[component("LevelController", fadeImage="/MissionCanvas/Fade",
                                                    targetText="/MissionCanvas/MissionProgress")],
                    children=levels)
    objects = frame_objects()
    objects += scene_extras(name, objects)
    if name == "GamePlay":
        set_collection_totals(objects)
    return {"scene": name, "objects": objects + [container]}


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
    for name, build in MODES:
        write_scene(os.path.join(SCENES, name + ".json"), scene(name, build()))
    missing = [t for t in ("ParkingManagerController", "Passenger", "Stunt_LevelComplete", "CarController",
                           "ChaseCamera", "DashboardInputs", "MiniMap", "GameManagerController",
                           "VehicleManagerController", "VehicleAdaptations", "TrafficCarController",
                           "StartingCutScene", "cutScen_Stunt", "RiderCharacterController") + HAZARD_TYPES
               if not has(t)]
    if missing:
        print("not yet registered, left out of the scenes: " + ", ".join(missing), file=sys.stderr)


if __name__ == "__main__":
    main()


def main_rest():
    for name, build in MODES:
        if name in ("GamePlay", "taxi", "GamePlay_stunt"):
            continue
        write_scene(os.path.join(SCENES, name + ".json"), scene(name, build()))
