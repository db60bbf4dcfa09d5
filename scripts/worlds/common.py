"""Shared pieces of the world generators: where things are written, scene-object helpers that
refuse component types the game does not register, and sorted, indented JSON."""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Everything generated lands under OUT_ROOT (a copy of the repository's layout); the check that
# regeneration matches assets/ points it at a temporary folder.
OUT_ROOT = os.environ.get("QL_ASSET_ROOT") or ROOT
ASSETS = os.path.join(OUT_ROOT, "assets")
SCENES = os.path.join(ASSETS, "scenes")
PREFABS = os.path.join(ASSETS, "prefabs")


class GeneratorError(SystemExit):
    def __init__(self, message):
        super().__init__("make_levels: " + message)


def registered_types():
    found = set()
    pattern = re.compile(r"QL_REGISTER_COMPONENT\((\w+)\)")
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in sorted(files):
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    found.update(pattern.findall(f.read()))
    return found


TYPES = registered_types()


def has(type_name):
    return type_name in TYPES


def need(type_name):
    if type_name not in TYPES:
        raise GeneratorError("component type %s is not registered anywhere under src/; "
                             "the scenes cannot be written without it" % type_name)


def component(type_name, **fields):
    need(type_name)
    c = {"type": type_name}
    if fields:
        c["fields"] = fields
    return c


def r(v, digits=3):
    """Rounded for the files: short numbers, and the same text on every machine."""
    if isinstance(v, (list, tuple)):
        return [r(x, digits) for x in v]
    if isinstance(v, float):
        v = round(v, digits)
        return int(v) if v == int(v) and abs(v) < 1e9 else v
    return v


def obj(name, position=None, components=None, children=None, active=None, tag=None, rotation=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    transform = {}
    if position is not None:
        transform["position"] = r(list(position))
    if rotation is not None and any(abs(a) > 1e-9 for a in rotation):
        transform["rotation"] = r(list(rotation))
    if transform:
        o["transform"] = transform
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(kind, size, color=None, center=None):
    fields = {"mesh": kind, "size": r(list(size))}
    if center is not None:
        fields["center"] = r(list(center))
    comps = [component("MeshRenderer", **fields)]
    if color:
        comps.insert(0, component("Material", color=r(list(color))))
    return comps


def prefab_at(prefab, name, position, overrides=None, rotation=None, components=None):
    o = {"prefab": prefab, "name": name, "transform": {"position": r(list(position))}}
    if rotation is not None and any(abs(a) > 1e-9 for a in rotation):
        o["transform"]["rotation"] = r(list(rotation))
    if overrides:
        o["overrides"] = overrides
    if components:
        o["components"] = components
    return o


def write(path, data):
    """Indented with sorted keys: a change of one value is a change of one line."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True)
        f.write("\n")


def warn(message):
    print("make_levels: " + message, file=sys.stderr)
