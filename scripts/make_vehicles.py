#!/usr/bin/env python3
"""Writes the six player vehicle prefabs (assets/prefabs/vehicle_<n>.json): body, wheels, the car
controller with its sounds, the game's adaptations and the rider; and the rider prefab
(assets/prefabs/rider.json): handlebar, foot pegs, the driver and the passengers, each figure a
tree of limb objects drawn from its model (models/rider.glb, models/passenger_<n>.glb) with the
joint offsets read from the model file.

  python3 scripts/make_vehicles.py
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_levels import PREFABS, component, has, mesh, obj, write  # noqa: E402


VEHICLES = [
    {"colour": [0.85, 0.15, 0.1, 1], "mass": 260, "model": "models/quad_bike.glb"},
    {"colour": [0.1, 0.35, 0.85, 1], "mass": 270, "model": "models/vehicle_2.glb"},
    {"colour": [0.1, 0.6, 0.2, 1], "mass": 280, "model": "models/vehicle_3.glb"},
    {"colour": [0.95, 0.75, 0.1, 1], "mass": 290, "model": "models/vehicle_4.glb"},
    {"colour": [0.15, 0.15, 0.15, 1], "mass": 300, "model": "models/vehicle_5.glb"},
    {"colour": [0.95, 0.95, 0.95, 1], "mass": 310, "model": "models/vehicle_6.glb"},
]
MODELS = has("ModelRenderer")
# The wheel and handlebar nodes of a vehicle model: drawn by the objects that turn them, so
# hidden from the body's drawing.
WHEEL_NODES = {"WheelFL": "Wheel_FL", "WheelFR": "Wheel_FR", "WheelRL": "Wheel_RL", "WheelRR": "Wheel_RR"}
TURNING_NODES = sorted(WHEEL_NODES.values()) + ["Handlebar"]


# Suspension tops level with the body's origin; the mass sits low so the bike lands on its wheels.
WHEELS = [("WheelFL", [-0.5, 0, 0.65]), ("WheelFR", [0.5, 0, 0.65]),
          ("WheelRL", [-0.5, 0, -0.6]), ("WheelRR", [0.5, 0, -0.6])]


# Dust thrown up where a tyre touches the ground, more the faster it turns.
WHEEL_DUST = {"rate": 40, "fullRateSpeed": 10, "lifetime": 1.2, "speed": 1.2, "spread": 60, "gravity": -0.3,
              "drag": 1.5, "startSize": 0.25, "endSize": 0.9, "startColor": [0.55, 0.48, 0.38, 0.5],
              "endColor": [0.6, 0.55, 0.45, 0]}
# Sparks where the body strikes something hard.
HIT_SPARKS = {"emitting": False, "collisionSpeed": 4, "hitCount": 25, "speed": 5, "spread": 70, "gravity": 9.8,
              "lifetime": 0.5, "startSize": 0.08, "endSize": 0.02, "additive": True}
PARTICLES = has("ParticleEmitter")


def wheel(name, position, model):
    if MODELS:
        # The car controller sets the tyre's place and turn each frame, axle along its x.
        tyre = obj("Tyre", components=[component("ModelRenderer", model=model, node=WHEEL_NODES[name])])
    else:
        tyre = obj("Tyre", rotation=[0, 0, 90], components=mesh("cylinder", [0.6, 0.3, 0.6], [0.1, 0.1, 0.1, 1]))
    comps = [component("WheelCollider", radius=0.3, suspensionDistance=0.3, wheelModel="Tyre")]
    if PARTICLES:  # "." is this wheel's own collider
        comps.append(component("ParticleEmitter", wheel=".", **WHEEL_DUST))
    return obj(name, position=position, components=comps, children=[tyre])


def vehicle_prefab(number, model):
    comps = [component("Rigidbody", mass=model["mass"], centerOfMass=[0, -0.2, 0], drag=0.02, angularDrag=0.3)]
    if MODELS:
        looks = [component("ModelRenderer", model=model["model"], hideNodes=TURNING_NODES)]
    else:
        looks = [component("Material", color=model["colour"]),
                 component("MeshRenderer", mesh="quad_bike", size=[1.2, 1.0, 2.0], center=[0, 0.05, 0])]
    body = obj("Body", tag="Bike", position=[0, 0.25, 0], components=looks + [component("BoxCollider", size=[1.1, 0.5, 1.8])])
    # Off until the stunt finish turns gravity off and lets this carry the bike up.
    comps.append({"type": "ConstantForce", "enabled": False, "fields": {"force": [0, 1.2 * model["mass"], 0]}})
    if PARTICLES:  # the body's hits reach the rigidbody's object too
        comps.append(component("ParticleEmitter", **HIT_SPARKS))
    prefab = {"name": "Vehicle_%d" % number, "tag": "Bike", "components": comps, "children": [body]}
    if has("CarController") and has("WheelCollider"):
        comps.append(component("CarController", frontLeftWheelCollider="WheelFL", frontRightWheelCollider="WheelFR",
                               rearLeftWheelCollider="WheelRL", rearRightWheelCollider="WheelRR",
                               engineClipOn="audio/engine_on.wav", engineClipOff="audio/engine_off.wav",
                               engineClipIdle="audio/engine_idle.wav", engineStartClip="audio/engine_start.wav"))
        # The game's rules for the engine sounds and the City jump, beside the package's controller.
        if has("VehicleAdaptations"):
            comps.append(component("VehicleAdaptations"))
        prefab["children"] += [wheel(name, position, model["model"]) for name, position in WHEELS]
        if has("RiderCharacterController"):
            comps.append(rider_controller())
            rider = {"prefab": "rider", "name": "Rider"}
            if MODELS:  # the bars the rider holds are this vehicle's own, and so are their grips
                nodes = model_joints(model["model"])
                rider["overrides"] = [{"path": "Handlebar", "fields": {"ModelRenderer": {"model": model["model"]}}}] + [
                    {"path": "Handlebar/" + grip, "transform": {"position": [round(v, 4) for v in nodes[node]]}}
                    for grip, node in (("LeftGrip", "Grip_L"), ("RightGrip", "Grip_R"))]
            prefab["children"].append(rider)
    return prefab


RIDER_PASSENGERS = 4  # passenger numbers 0..3 of the pick-up points


def rider_controller():
    """The rider beside the car controller, pointing into the "rider" prefab's figures."""
    return component("RiderCharacterController", animator="Rider/Driver", bikeHandle="Rider/Handlebar",
                     riderObjects=["Rider/Passengers/%d" % n for n in range(RIDER_PASSENGERS)],
                     driverSteeringParameter="Steering", driverShiftingGearParameter="ShiftingGear",
                     driverDangerParameter="Danger", driverReversingParameter="Reversing")


# -- the rider prefab ----------------------------------------------------------------------------

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
# Each limb object's parent in a figure, root first.
LIMBS = [("Pelvis", None), ("Torso", "Pelvis"), ("Head", "Torso"),
         ("UpperArm_L", "Torso"), ("LowerArm_L", "UpperArm_L"), ("Hand_L", "LowerArm_L"),
         ("UpperArm_R", "Torso"), ("LowerArm_R", "UpperArm_R"), ("Hand_R", "LowerArm_R"),
         ("Thigh_L", "Pelvis"), ("Shin_L", "Thigh_L"), ("Foot_L", "Shin_L"),
         ("Thigh_R", "Pelvis"), ("Shin_R", "Thigh_R"), ("Foot_R", "Shin_R")]
PARAMETERS = [{"name": "Steering", "type": "float"}, {"name": "ShiftingGear", "type": "bool"},
              {"name": "Danger", "type": "bool"}, {"name": "Reversing", "type": "bool"}]
PASSENGER_COLOURS = [[0.8, 0.4, 0.2, 1], [0.7, 0.2, 0.5, 1], [0.2, 0.6, 0.6, 1], [0.6, 0.6, 0.2, 1]]


def model_joints(asset):
    """Node name -> translation of a .glb's nodes, each from its parent (for a figure, whose parts
    are all top-level, its joints in the rest pose)."""
    with open(os.path.join(ROOT, "assets", asset), "rb") as f:
        data = f.read()
    magic, _, _ = struct.unpack_from("<III", data, 0)
    length, kind = struct.unpack_from("<II", data, 12)
    if magic != 0x46546C67 or kind != 0x4E4F534A:
        raise SystemExit("%s: not a glTF binary" % asset)
    doc = json.loads(data[20:20 + length])
    return {n["name"]: n.get("translation", [0, 0, 0]) for n in doc["nodes"]}


def figure(name, model, position, pelvis, lean, targets, colour):
    """A figure: Animator, goal pins and the limb rig on the root, then its limb objects, each at
    its joint's offset from its parent's joint, drawing its own node of the model."""
    if not MODELS:
        comps = [component("Animator", parameters=PARAMETERS), component("Material", color=colour),
                 component("MeshRenderer", mesh="rider", size=[0.55, 1.1, 0.45], center=[0, 0.55, 0]),
                 component("SetIk", isIK=True, **targets)]
        return obj(name, position=position, components=comps)
    joints = model_joints(model)
    objects = {}
    for limb, parent in LIMBS:
        at = joints[limb]
        offset = pelvis if parent is None else [round(at[i] - joints[parent][i], 4) for i in range(3)]
        rotation = {"Torso": [lean, 0, 0], "Head": [-lean * 0.7, 0, 0]}.get(limb)
        objects[limb] = obj(limb, position=offset, rotation=rotation,
                            components=[component("ModelRenderer", model=model, node=limb)])
        objects[limb]["children"] = []
        if parent:
            objects[parent]["children"].append(objects[limb])
    for o in objects.values():
        if not o["children"]:
            del o["children"]
    rig = {}
    for side, word in (("_L", "left"), ("_R", "right")):
        for limb, field in (("UpperArm", "UpperArm"), ("LowerArm", "LowerArm"), ("Hand", "Hand"), ("Thigh", "Thigh"),
                            ("Shin", "Shin"), ("Foot", "Foot")):
            rig[word + field] = path_to(limb + side)
    rig.update(torso=path_to("Torso"), head=path_to("Head"))
    comps = [component("Animator", parameters=PARAMETERS), component("SetIk", isIK=True, **targets),
             component("LimbRig", **rig)]
    return obj(name, position=position, components=comps, children=[objects["Pelvis"]])


def path_to(limb):
    chain = [limb]
    parents = dict(LIMBS)
    while parents[chain[-1]]:
        chain.append(parents[chain[-1]])
    return "/".join(reversed(chain))


def rider_prefab():
    bar = obj("Handlebar", position=[0, 0.72, 0.47], children=[
        obj("LeftGrip", position=[-0.31, 0.05, -0.05]), obj("RightGrip", position=[0.31, 0.05, -0.05])])
    if MODELS:
        bar["components"] = [component("ModelRenderer", model="models/quad_bike.glb", node="Handlebar")]
    else:
        bar = obj("Handlebar", position=[0, 0.8, 0.5], components=mesh("cylinder", [0.08, 0.7, 0.08], [0.1, 0.1, 0.1, 1]),
                  children=bar["children"])
    # Pegs are where the ankles go: on the footboards, and beside the rear fenders for a passenger.
    pegs = obj("Pegs", children=[obj("LeftPeg", position=[-0.34, 0.03, 0.12]), obj("RightPeg", position=[0.34, 0.03, 0.12]),
                                 obj("RearLeftPeg", position=[-0.38, 0.08, -0.32]),
                                 obj("RearRightPeg", position=[0.38, 0.08, -0.32])])
    driver = figure("Driver", "models/rider.glb", [0, 0.35, -0.05], [0, 0.13, -0.07], 20,
                    {"l_hand": "../Handlebar/LeftGrip", "r_hand": "../Handlebar/RightGrip",
                     "l_foot": "../Pegs/LeftPeg", "r_foot": "../Pegs/RightPeg"}, [0.15, 0.2, 0.5, 1])
    if MODELS:  # where a passenger holds on: the driver's sides
        torso = driver["children"][0]["children"][0]
        torso["children"] += [obj("HoldL", position=[-0.17, 0.14, 0.0]), obj("HoldR", position=[0.17, 0.14, 0.0])]
        hold = "../../Driver/Pelvis/Torso/Hold"
        hands = {"l_hand": hold + "L", "r_hand": hold + "R"}
    else:
        hands = {"l_hand": "../../Driver", "r_hand": "../../Driver"}
    passengers = []
    for n in range(RIDER_PASSENGERS):
        p = figure("Passenger_%d" % n, "models/passenger_%d.glb" % (n + 1), [0, 0.4, -0.5], [0, 0.05, -0.05], 10,
                   dict(hands, l_foot="../../Pegs/RearLeftPeg", r_foot="../../Pegs/RearRightPeg"), PASSENGER_COLOURS[n])
        p["active"] = False
        passengers.append(p)
    return {"name": "Rider", "children": [bar, pegs, driver, obj("Passengers", children=passengers)]}


def main():
    for number, model in enumerate(VEHICLES, start=1):
        write(os.path.join(PREFABS, "vehicle_%d.json" % number), vehicle_prefab(number, model))
    write(os.path.join(PREFABS, "rider.json"), rider_prefab())


if __name__ == "__main__":
    main()
