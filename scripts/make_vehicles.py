#!/usr/bin/env python3
"""Writes the six player vehicle prefabs (assets/prefabs/vehicle_<n>.json): body, wheels, the car
controller with its sounds, the game's adaptations and the rider.

  python3 scripts/make_vehicles.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_levels import PREFABS, component, has, mesh, obj, write  # noqa: E402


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


def vehicle_prefab(number, model):
    comps = [component("Rigidbody", mass=model["mass"], centerOfMass=[0, -0.2, 0], drag=0.02, angularDrag=0.3)]
    body = obj("Body", tag="Bike", position=[0, 0.25, 0],
               components=[component("Material", color=model["colour"]),
                           component("MeshRenderer", mesh="quad_bike", size=[1.2, 1.0, 2.0], center=[0, 0.05, 0]),
                           component("BoxCollider", size=[1.1, 0.5, 1.8])])
    # Off until the stunt finish turns gravity off and lets this carry the bike up.
    comps.append({"type": "ConstantForce", "enabled": False, "fields": {"force": [0, 1.2 * model["mass"], 0]}})
    prefab = {"name": "Vehicle_%d" % number, "tag": "Bike", "components": comps, "children": [body]}
    if has("CarController") and has("WheelCollider"):
        comps.append(component("CarController", frontLeftWheelCollider="WheelFL", frontRightWheelCollider="WheelFR",
                               rearLeftWheelCollider="WheelRL", rearRightWheelCollider="WheelRR",
                               engineClipOn="audio/engine_on.wav", engineClipOff="audio/engine_off.wav",
                               engineClipIdle="audio/engine_idle.wav", engineStartClip="audio/engine_start.wav"))
        # The game's rules for the engine sounds and the City jump, beside the package's controller.
        if has("VehicleAdaptations"):
            comps.append(component("VehicleAdaptations"))
        prefab["children"] += [wheel(name, position) for name, position in WHEELS]
        if has("RiderCharacterController"):
            comps.append(rider_controller())
            prefab["children"].append({"prefab": "rider", "name": "Rider"})
    return prefab


RIDER_PASSENGERS = 4  # passenger numbers 0..3 of the pick-up points


def rider_controller():
    """The rider beside the car controller, pointing into the "rider" prefab's figures."""
    return component("RiderCharacterController", animator="Rider/Driver", bikeHandle="Rider/Handlebar",
                     riderObjects=["Rider/Passengers/%d" % n for n in range(RIDER_PASSENGERS)],
                     driverSteeringParameter="Steering", driverShiftingGearParameter="ShiftingGear",
                     driverDangerParameter="Danger", driverReversingParameter="Reversing")


def main():
    for number, model in enumerate(VEHICLES, start=1):
        write(os.path.join(PREFABS, "vehicle_%d.json" % number), vehicle_prefab(number, model))


if __name__ == "__main__":
    main()
