#!/usr/bin/env python3
"""Writes the small .glb files the model tests load (run from anywhere; outputs sit beside it).

kart.glb: a body box (red paint) with two child nodes, a textured wheel and an emissive lamp,
so the tests can check the node tree, materials, textures, vertex colours and bounds.
The bad_*.glb files are kart.glb with one fault each."""
import json
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "models")


def png(width, height, pixels):
    """RGBA rows, top first."""
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def box(sx, sy, sz, color=(1, 1, 1, 1)):
    """A box centred on the origin: positions, normals, uvs, colours, indices (outward, CCW)."""
    pos, nor, uv, col, idx = [], [], [], [], []
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    h = (sx / 2, sy / 2, sz / 2)
    for n, u, v in faces:
        base = len(pos)
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [h[k] * (n[k] + a * u[k] + b * v[k]) for k in range(3)]
            pos.append(p)
            nor.append(list(n))
            uv.append([(a + 1) / 2, (1 - b) / 2])
            col.append(list(color))
        idx += [base, base + 1, base + 2, base, base + 2, base + 3]
    return pos, nor, uv, col, idx


class Glb:
    def __init__(self):
        self.bin = bytearray()
        self.views, self.accessors = [], []

    def add(self, values, comps, ctype, kind, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        offset = len(self.bin)
        flat = [x for v in values for x in (v if isinstance(v, list) else [v])]
        fmt = {5126: "f", 5125: "I", 5123: "H"}[ctype]
        self.bin += struct.pack("<%d%s" % (len(flat), fmt), *flat)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.bin) - offset}
        if target:
            view["target"] = target
        self.views.append(view)
        acc = {"bufferView": len(self.views) - 1, "componentType": ctype, "count": len(values), "type": kind}
        if kind == "VEC3" and ctype == 5126:
            acc["min"] = [min(v[k] for v in values) for k in range(3)]
            acc["max"] = [max(v[k] for v in values) for k in range(3)]
        self.accessors.append(acc)
        return len(self.accessors) - 1

    def mesh(self, name, shape, material):
        pos, nor, uv, col, idx = shape
        attrs = {"POSITION": self.add(pos, 3, 5126, "VEC3", 34962), "NORMAL": self.add(nor, 3, 5126, "VEC3", 34962),
                 "TEXCOORD_0": self.add(uv, 2, 5126, "VEC2", 34962), "COLOR_0": self.add(col, 4, 5126, "VEC4", 34962)}
        return {"name": name, "primitives": [{"attributes": attrs, "indices": self.add(idx, 1, 5123, "SCALAR", 34963),
                                              "material": material}]}

    def image(self, data):
        while len(self.bin) % 4:
            self.bin.append(0)
        offset = len(self.bin)
        self.bin += data
        self.views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(data)})
        return len(self.views) - 1

    def write(self, path, doc):
        while len(self.bin) % 4:
            self.bin.append(0)
        doc["asset"] = {"version": "2.0", "generator": "quadline test models"}
        doc["buffers"] = [{"byteLength": len(self.bin)}]
        doc["bufferViews"] = self.views
        doc["accessors"] = self.accessors
        text = json.dumps(doc, separators=(",", ":")).encode()
        while len(text) % 4:
            text += b" "
        body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(self.bin), 0x004E4942) + bytes(self.bin)
        with open(path, "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body)


def kart(fault=None):
    g = Glb()
    # A 2x2 checker: white and dark grey, the tyre's tread.
    checker = png(2, 2, [255, 255, 255, 255, 40, 40, 40, 255, 40, 40, 40, 255, 255, 255, 255, 255])
    image_view = g.image(checker)
    meshes = [g.mesh("body", box(2.0, 0.5, 3.0, (1, 1, 1, 1)), 0),
              g.mesh("wheel", box(0.3, 0.6, 0.6, (0.5, 0.5, 0.5, 1)), 1),
              g.mesh("lamp", box(0.2, 0.2, 0.1), 2)]
    doc = {
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "body", "translation": [0, 0.5, 0], "mesh": 0, "children": [1, 2]},
            {"name": "wheel_fl", "translation": [1.15, -0.2, 1.1], "mesh": 1},
            {"name": "lamp", "translation": [0, 0.1, 1.55], "rotation": [0, 0.7071068, 0, 0.7071068], "mesh": 2},
        ],
        "meshes": meshes,
        "materials": [
            {"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.1, 0.1, 1], "metallicFactor": 0.0,
                                                       "roughnessFactor": 0.5}},
            {"name": "tyre", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "metallicFactor": 0.0}},
            {"name": "lamp", "emissiveFactor": [1.0, 1.0, 0.5], "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 0.8, 1]}},
        ],
        "textures": [{"source": 0, "sampler": 0}],
        "samplers": [{"wrapS": 10497, "wrapT": 10497}],
        "images": [{"bufferView": image_view, "mimeType": "image/png"}],
    }
    if fault == "index":
        g.add([0, 1, 99], 1, 5123, "SCALAR")
        doc["meshes"][2]["primitives"][0]["indices"] = len(g.accessors) - 1
    elif fault == "accessor":
        g.accessors[0]["count"] = 100000
    elif fault == "material":
        doc["meshes"][1]["primitives"][0]["material"] = 7
    elif fault == "cycle":
        doc["nodes"][1]["children"] = [0]
    return g, doc


def main():
    os.makedirs(HERE, exist_ok=True)
    for fault, name in [(None, "kart"), ("index", "bad_index"), ("accessor", "bad_accessor"),
                        ("material", "bad_material"), ("cycle", "bad_cycle")]:
        g, doc = kart(fault)
        g.write(os.path.join(HERE, name + ".glb"), doc)
    with open(os.path.join(HERE, "not_a_model.glb"), "wb") as f:
        f.write(b"this is text, not a glTF binary\n")


if __name__ == "__main__":
    main()
