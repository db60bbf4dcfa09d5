#!/usr/bin/env python3
"""Writes the traffic car prefabs: assets/prefabs/traffic_car.json (a saloon) and one per other
kind (traffic_car_hatchback.json, traffic_car_van.json, traffic_car_police.json). The same
driving, horn and passenger logic for each; the body and wheels come from the kind's model.

  python3 scripts/make_traffic.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_levels import PREFABS, component, obj, write  # noqa: E402

# name -> model, collider box (size, centre)
KINDS = [
    ("traffic_car", "models/car_saloon.glb", [1.9, 1.4, 4.2], [0, 0.85, 0]),
    ("traffic_car_hatchback", "models/car_hatchback.glb", [1.9, 1.4, 3.8], [0, 0.85, 0]),
    ("traffic_car_van", "models/car_van.glb", [1.95, 2.0, 4.2], [0, 1.1, 0]),
    ("traffic_car_police", "models/car_police.glb", [1.9, 1.5, 4.2], [0, 0.85, 0]),
]
TYRES = [("Tyre_FL", "Wheel_FL", [-0.85, 0.38, 1.35]), ("Tyre_FR", "Wheel_FR", [0.85, 0.38, 1.35]),
         ("Tyre_RL", "Wheel_RL", [-0.85, 0.38, -1.35]), ("Tyre_RR", "Wheel_RR", [0.85, 0.38, -1.35])]


def traffic_car(model, size, centre):
    comps = [
        component("Rigidbody", mass=1200, isKinematic=True, useGravity=False),
        component("BoxCollider", size=size, center=centre),
        component("ModelRenderer", model=model, hideNodes=[node for _, node, _ in TYRES]),
        component("PathMover", speed=6.0, loop=True, moveOnStart=True, orientToPath=True, turnSpeed=4.0),
        component("TrafficCarController", tyre_1="Tyre_FL", tyre_2="Tyre_FR", tyre_3="Tyre_RL", tyre_4="Tyre_RR"),
        component("TraficTrigger", horn="Horn"),
        component("CharacterManagerController"),
    ]
    indicator = obj("Indicator", active=False, position=[0, round(centre[1] + size[1] / 2 + 0.15, 3), 0],
                    components=[component("Material", color=[1, 0.6, 0, 1]),
                                component("MeshRenderer", mesh="box", size=[0.5, 0.2, 0.3])])
    front = obj("FrontTrigger", position=[0, 0, 3.3],
                components=[component("BoxCollider", isTrigger=True, size=[1.8, 1.4, 2.4], center=[0, 0.85, 0])])
    # The controller spins each tyre about its x; the wheel model under it has its axle there.
    tyres = [obj(name, position=at, children=[obj("Wheel", components=[component("ModelRenderer", model=model, node=node)])])
             for name, node, at in TYRES]
    horn = obj("Horn", components=[component("AudioSource", clip="audio/horn.wav", playOnAwake=False)])
    return {"name": "TrafficCar", "tag": "Traffic", "components": comps,
            "children": [indicator, front] + tyres + [horn]}


def main():
    for name, model, size, centre in KINDS:
        write(os.path.join(PREFABS, name + ".json"), traffic_car(model, size, centre))


if __name__ == "__main__":
    main()
