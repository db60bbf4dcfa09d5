"""What every gameplay scene shares: the mission points of a level, the frame of hubs, HUD,
cameras and vehicle templates, time limits from par times, and the scene writer.

A level object's children are indexed by the level controller and the vehicle manager:

  0       spawn marker of the player's vehicle
  1, 2    first pick-up group and first destination group (City, Stunt, Taxi, Time attack)
  3       marker where the mission's second vehicle is placed
  5..28   the further Taxi customer pairs (5, 6), (7, 8) ... (27, 28)
  1..5    Survival checkpoint groups          1..6  Loop count lap groups
"""
import json
import os

from .common import PREFABS, ROOT, GeneratorError, component, mesh, obj, prefab_at, r, warn

ZONE_SIZE = 7.0
PICK_UP_COLOUR = [0.2, 0.8, 0.3, 0.6]
DESTINATION_COLOUR = [0.9, 0.7, 0.1, 0.6]
CHECKPOINT_COLOUR = [0.2, 0.5, 1.0, 0.6]

# ---- time limits ----------------------------------------------------------------------------

PAR_FILE = os.path.join(ROOT, "scripts", "par_times.json")
# Without a measured par, a level's par is its route along the roads at this speed, plus the
# seconds a parking stop takes (brake, settle, the zone's fill).
ESTIMATE_SPEED = {"town": 11.0, "stunt": 9.0, "country": 13.0}  # metres per second
STOP_SECONDS = 6.0
TOP_SPEED = 21.0  # metres per second: the quad's governed top speed is 71.5 km/h


def measured_pars():
    if not os.path.exists(PAR_FILE):
        return {}
    with open(PAR_FILE, encoding="utf-8") as f:
        try:
            data = json.load(f)
        except ValueError as e:
            raise GeneratorError("%s: not JSON (%s)" % (PAR_FILE, e))
    if not isinstance(data, dict):
        raise GeneratorError("%s: expected {\"<scene>\": {\"<level>\": seconds}}" % PAR_FILE)
    return data


PARS = measured_pars()
PAR_REPORT = []


def par(scene, number, metres, stops, world):
    measured = PARS.get(scene, {}).get(str(number))
    if measured is not None:
        if not isinstance(measured, (int, float)) or measured <= 0:
            raise GeneratorError("%s: %s level %s has par %r, expected positive seconds" % (PAR_FILE, scene, number, measured))
    if measured is not None and metres / measured > TOP_SPEED:
        # faster than the bike can go: measured on another layout of the level
        warn("%s: %s level %s has par %.1f s, too short for its %d m route (over %d m/s); estimating it instead"
             % (PAR_FILE, scene, number, measured, metres, TOP_SPEED))
        measured = None
    if measured is not None:
        value, source = float(measured), "measured"
    else:
        value, source = metres / ESTIMATE_SPEED[world] + stops * STOP_SECONDS, "estimated"
    PAR_REPORT.append((scene, number, round(value, 1), source, round(metres)))
    return value


def limit_factor(number, count):
    """1.6 x par at a mode's first level, tightening evenly to 1.25 x par at its last."""
    return 1.6 - (1.6 - 1.25) * (number - 1) / max(1, count - 1)


def time_limit(scene, number, count, metres, stops, world):
    return int(round(limit_factor(number, count) * par(scene, number, metres, stops, world)))


# ---- mission points ---------------------------------------------------------------------------

def zone(pick_up, colour, seconds=None):
    """The trigger volume of a point (prefab "parking_zone", 7 x 3 x 7 with its fill indicator).
    A PointModel on it makes it a pick-up zone."""
    z = {"prefab": "parking_zone", "name": "Zone", "overrides": [{"fields": {"Material": {"color": colour}}}]}
    if pick_up:
        z["components"] = [component("PointModel", numSec=seconds)]
    return z


def passenger(number):
    comps = mesh("rider", [0.6, 1.7, 0.4], [0.8, 0.4, 0.2, 1.0]) + [component("Passenger", passengerNumber=number)]
    return obj("Passenger", position=[2.5, 0, 0], components=comps)


def pick_up_point(name, position, seconds, passenger_number=None, tag=None, yaw=0.0):
    children = [zone(True, PICK_UP_COLOUR, seconds)]
    if passenger_number is not None:
        children.append(passenger(passenger_number))
    return obj(name, position=position, tag=tag, rotation=(0, yaw, 0),
               components=[component("PointModel", numSec=seconds)], children=children)


def destination_point(name, position, yaw=0.0):
    """A destination zone with the dot that tells the vehicle manager when it is on screen."""
    dot = {"prefab": "destination_dot", "name": "DestinationDot", "transform": {"position": [0, 4, 0]}}
    return obj(name, position=position, rotation=(0, yaw, 0), children=[zone(False, DESTINATION_COLOUR), dot])


def course_point(seconds):
    """The pick-up point of a level without a parking zone: it only holds the level timer's seconds."""
    return obj("Course", components=[component("PointModel", numSec=seconds)])


def group(name, points, active=True):
    return obj(name, children=points, active=active)


def marker(name, position, yaw=0.0):
    return obj(name, position=position, rotation=(0, yaw, 0))


def spawn(position, yaw):
    return marker("SpawnPoint", [position[0], position[1] + 0.6, position[2]], yaw)


def second_vehicle_marker(position, yaw=0.0):
    return marker("SecondVehicleMarker", [position[0], position[1] + 0.6, position[2]], yaw)


def level(number, model, children):
    return obj("Level_%d" % number, components=[component("LevelModel", **model)], children=children)


def level_model(text, **flags):
    model = {"levelText": text, "numOfCustomer": 1}
    model.update(flags)
    return model


def finish_line(position, yaw=0.0):
    """The stunt finish (prefab "stunt_finish"): lift, fireworks, then the level is won."""
    return prefab_at("stunt_finish", "Finish", position, rotation=(0, yaw, 0))


# ---- the frame every gameplay scene shares ----------------------------------------------------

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
        raise GeneratorError("%s is missing: run scripts/make_hud.py first (scripts/generate_assets.py does)" % path)
    with open(path, encoding="utf-8") as f:
        hud = json.load(f)
    for child in hud.get("children", []):
        if any(c.get("type") == "DashboardInputs" for c in child.get("components", [])):
            return child["name"]
    raise GeneratorError("%s: no child carries DashboardInputs" % path)


# A shell bursting every 0.8 s; the fireworks object is off until the finish switches it on.
FIREWORK_SPARKS = {"rate": 0, "burst": 60, "burstInterval": 0.8, "spread": 180, "speed": 6, "gravity": 4, "drag": 0.8,
                   "lifetime": 1.2, "startSize": 0.35, "endSize": 0.1, "startColor": [1, 0.8, 0.3, 1],
                   "endColor": [1, 0.3, 0.1, 0], "additive": True, "maxParticles": 400}


def fireworks():
    bursts = [([-3, 2, 10], [1, 0.3, 0.2, 1]), ([0, 4, 12], [1, 0.9, 0.2, 1]), ([3, 2.5, 10], [0.3, 0.6, 1, 1])]
    return obj("Fireworks", active=False, children=[
        obj("Burst_%d" % (i + 1), position=p, components=mesh("sphere", [1.2, 1.2, 1.2], c)
            + [component("Animation", clips=[{"name": "pulse", "length": 0.6, "wrapMode": "loop", "motion": "bob",
                                               "axis": [0, 1, 0], "amount": 0.8}])]
            + [component("ParticleEmitter", **FIREWORK_SPARKS)])
        for i, (p, c) in enumerate(bursts)])


def camera_rig():
    """What rides with the chase camera: the stunt finish's fireworks at child 0/0/0, and the Taxi
    direction arrow, ahead of the camera above the bike."""
    return [obj("Effects", children=[obj("FireworksRig", children=[fireworks()])]),
            {"prefab": "direction_arrow", "name": "Arrow", "transform": {"position": [0, 0.4, 3]}}]


def frame_objects(hud_fields, camera_far=1500):
    controls = hud_controls()
    hud = {"prefab": "hud", "name": "HUD", "overrides": [{"fields": {"GPUIController": dict(
        {"bgSound": "/SoundController/GamePlayNormal"}, **hud_fields)}}]}
    objects = [obj("Hubs", components=[component("GameDelegates"), component("LevelDelegates"),
                                       component("SoundDelegate"), component("VehicleDelegates")]), hud]
    camera = [component("Camera", fieldOfView=60, farClipPlane=camera_far), component("ChaseCamera", tpsHeight=2.0, tpsDistance=4.0)]
    objects += [
        obj("Main Camera", tag="MainCamera", position=[0, 3, -6], rotation=[15, 0, 0], components=camera,
            children=camera_rig()),
        obj("EndCamera", tag="endCam", position=[8, 6, 20], rotation=[20, -30, 0],
            components=[component("Camera", depth=1)]),
        obj("Directional Light", rotation=[50, -30, 0],
            components=[component("Light", type="directional", intensity=1.1, shadows="soft")]),
        obj("BodyMaterial", components=[component("Material")]),
        mission_canvas(),
        {"prefab": "sound_controller", "name": "SoundController",
         "overrides": [{"fields": {"SoundController": {"lights": "/Directional Light"}}}]},
    ]
    # The templates wait inactive; the manager copies the chosen one, and entries 5 and 6 (4 and 5
    # counted from 0) are moved in themselves as the criminal's and the cop's car.
    for n in range(1, 7):
        objects.append({"prefab": "vehicle_%d" % n, "name": "Vehicle_%d" % n, "active": False})
    objects.append(obj("GameManager", components=[component("GameManagerController", vehicleCamera="/Main Camera",
                                                            miniMap="/HUD/MapCanvas/MiniMap")]))
    objects.append(obj("VehicleManager", components=[component(
        "VehicleManagerController", vehicleCamera="/Main Camera", vehicles=["/Vehicle_%d" % n for n in range(1, 7)],
        arrow="/Main Camera/Arrow", Atv_Mat="/BodyMaterial", dashboardInputs="/HUD/" + controls)]))
    return objects, hud, controls


def starting_cut_scene(controls):
    fields = {"MapCamera": "/HUD/MapCanvas", "LevelControllerHandler": "/Levels", "GameControls": "/HUD/" + controls}
    return {"prefab": "starting_cut_scene", "name": "StartingCutScene", "active": False,
            "overrides": [{"fields": {"StartingCutScene": fields}}]}


def stunt_cut_scene(controls):
    fields = {"map": "/HUD/MapCanvas", "timebar": "/HUD/Timer", "controls": "/HUD/" + controls}
    return {"prefab": "stunt_cut_scene", "name": "StuntCutScene", "active": False,
            "overrides": [{"fields": {"cutScen_Stunt": fields}}]}


# The kinds of traffic car (scripts/make_traffic.py writes their prefabs), taken in turn by the
# number a car's name ends in.
TRAFFIC_KINDS = ["traffic_car", "traffic_car_hatchback", "traffic_car_van", "traffic_car_police"]


def traffic_car(name, waypoints, speed=None):
    fields = {"waypoints": waypoints}
    if speed:
        fields["speed"] = speed
    number = name.rsplit("_", 1)[-1]
    kind = TRAFFIC_KINDS[(int(number) - 1) % len(TRAFFIC_KINDS)] if number.isdigit() else TRAFFIC_KINDS[0]
    return {"prefab": kind, "name": name, "overrides": [{"fields": {"PathMover": fields}}]}


def scene(name, world_objects, levels, hud_fields=None, cut_scene=None, extras=(), world=None):
    if world is not None:
        check_level_points(world, name, levels)
    objects, hud, controls = frame_objects(hud_fields or {})
    if cut_scene:
        made = {"StartingCutScene": starting_cut_scene, "cutScen_Stunt": stunt_cut_scene}[cut_scene](controls)
        hud["overrides"][0]["fields"]["GPUIController"]["CutSceneObj"] = "/" + made["name"]
        objects.append(made)
    objects += list(world_objects) + list(extras)
    container = obj("Levels", components=[component("LevelController", fadeImage="/MissionCanvas/Fade",
                                                    targetText="/MissionCanvas/MissionProgress")], children=levels)
    return {"scene": name, "objects": objects + [container]}


# How far past a world's edge the fall catcher reaches: a bike thrown over a wall (off the top of a
# quarter pipe at full throttle, say) lands well beyond it, and must still end the level.
CATCH_MARGIN = 1000.0


def fall_catcher(centre, size):
    """Below the whole world: should anything ever get past its edge, the fall ends the level."""
    size = [size[0] + 2 * CATCH_MARGIN, size[1] + 2 * CATCH_MARGIN]
    return {"prefab": "failure_volume", "name": "FallCatcher", "transform": {"position": r([centre[0], -12, centre[1]])},
            "overrides": [{"fields": {"BoxCollider": {"size": r([size[0], 4, size[1]])}}}]}


# Objects a player drives to (or starts at): each must stand over something solid.
POINT_NAMES = ("SpawnPoint", "SecondVehicleMarker", "Customer", "Drop", "stop", "Unused", "Checkpoint", "Finish")
POINT_PREFIXES = ("Coin_", "Ring_", "Checkpoint_", "CheckpointMarker_", "ExtraTime", "Repair_")


def level_points(lv):
    """(name, position) of every point of a level a player drives to or starts at."""
    found = []

    def walk(o, origin):
        p = o.get("transform", {}).get("position", [0, 0, 0])
        here = [origin[0] + p[0], origin[1] + p[1], origin[2] + p[2]]
        name = o.get("name", "")
        if name in POINT_NAMES or name.startswith(POINT_PREFIXES):
            found.append((name, here))
        for child in o.get("children", []):
            walk(child, here)
    walk(lv, [0, 0, 0])
    return found


def check_level_points(world, scene_name, levels):
    """Every point of every level stands over a collider of its world (the generator's own model
    of them); a point that does not stops the run."""
    import math
    for lv in levels:
        found = level_points(lv)
        for name, here in found:
            world.require_ground("%s %s: %s" % (scene_name, lv["name"], name), here, clearance=4.5)
        # a level that starts with the bike in one of its zones would count it before the clock runs
        spawn_at = [p for n, p in found if n == "SpawnPoint"][0]
        for name, p in found:
            if name in ("Customer", "Drop", "stop", "Checkpoint", "Finish") or name.startswith(("Coin_", "Ring_", "Checkpoint_")):
                if math.dist([p[0], p[2]], [spawn_at[0], spawn_at[2]]) < 10:
                    raise GeneratorError("%s %s: %s at %s is under the spawn point" % (scene_name, lv["name"], name, r(p, 1)))


def check_props_clear(world, scene_name, levels):
    """The world's solid props stand off its roads and away from every level's points."""
    world.check_props_clear(scene_name, [("%s %s" % (lv["name"], name), p) for lv in levels for name, p in level_points(lv)])
