"""A small glTF 2.0 binary writer for the worlds' own geometry (terrain, tracks): meshes of
triangles with normals, texture coordinates and vertex colours, and materials that may carry a
PNG texture. Byte for byte the same output for the same input."""
import json
import math
import os
import struct


def normals_of(positions, indices):
    acc = [[0.0, 0.0, 0.0] for _ in positions]
    for k in range(0, len(indices), 3):
        a, b, c = (positions[indices[k + j]] for j in range(3))
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        for j in range(3):
            for i in range(3):
                acc[indices[k + j]][i] += n[i]
    out = []
    for n in acc:
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        out.append([x / length for x in n])
    return out


def write_glb(path, nodes, materials):
    """nodes: [(name, [primitive, ...])]; a primitive is a dict with positions, indices, uvs,
    colors (optional) and material (an index into materials); materials: [(name, rgba, png path
    or None)]."""
    buffer = bytearray()
    views, accessors = [], []

    def add_view(data, target=None):
        while len(buffer) % 4:
            buffer.append(0)
        view = {"buffer": 0, "byteOffset": len(buffer), "byteLength": len(data)}
        if target:
            view["target"] = target
        buffer.extend(data)
        views.append(view)
        return len(views) - 1

    def add_accessor(values, kind, comps):
        flat = [float(x) for v in values for x in (v if comps > 1 else [v])]
        view = add_view(struct.pack("<%df" % len(flat), *flat), 34962)
        acc = {"bufferView": view, "componentType": 5126, "count": len(values), "type": kind}
        if kind == "VEC3":
            acc["min"] = [min(v[i] for v in values) for i in range(3)]
            acc["max"] = [max(v[i] for v in values) for i in range(3)]
        accessors.append(acc)
        return len(accessors) - 1

    meshes, gl_nodes = [], []
    for name, primitives in nodes:
        prims = []
        for p in primitives:
            positions = [[round(c, 3) for c in v] for v in p["positions"]]
            attrs = {"POSITION": add_accessor(positions, "VEC3", 3),
                     "NORMAL": add_accessor(normals_of(positions, p["indices"]), "VEC3", 3)}
            if p.get("uvs"):
                attrs["TEXCOORD_0"] = add_accessor(p["uvs"], "VEC2", 2)
            if p.get("colors"):
                attrs["COLOR_0"] = add_accessor(p["colors"], "VEC4", 4)
            iview = add_view(struct.pack("<%dI" % len(p["indices"]), *p["indices"]), 34963)
            accessors.append({"bufferView": iview, "componentType": 5125, "count": len(p["indices"]), "type": "SCALAR"})
            prims.append({"attributes": attrs, "indices": len(accessors) - 1, "material": p["material"]})
        meshes.append({"name": name, "primitives": prims})
        gl_nodes.append({"name": name, "mesh": len(meshes) - 1})
    gl_materials, images, textures = [], [], []
    for name, rgba, png in materials:
        m = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(rgba), "metallicFactor": 0.0,
                                                     "roughnessFactor": 1.0}}
        if png and os.path.exists(png):
            with open(png, "rb") as f:
                view = add_view(f.read())
            images.append({"bufferView": view, "mimeType": "image/png", "name": os.path.basename(png)})
            textures.append({"source": len(images) - 1, "sampler": 0})
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": len(textures) - 1}
        gl_materials.append(m)
    while len(buffer) % 4:
        buffer.append(0)
    doc = {"asset": {"version": "2.0", "generator": "quadline make_levels"}, "scene": 0,
           "scenes": [{"nodes": [len(gl_nodes)]}],
           "nodes": gl_nodes + [{"name": "Root", "children": list(range(len(gl_nodes)))}],
           "meshes": meshes, "materials": gl_materials, "accessors": accessors, "bufferViews": views,
           "buffers": [{"byteLength": len(buffer)}]}
    if images:
        doc["images"] = images
        doc["textures"] = textures
        doc["samplers"] = [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}]
    text = json.dumps(doc, sort_keys=True, separators=(",", ":")).encode()
    while len(text) % 4:
        text += b" "
    out = struct.pack("<III", 0x46546C67, 2, 12 + 8 + len(text) + 8 + len(buffer))
    out += struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(buffer), 0x004E4942) + bytes(buffer)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(out)


def ribbon(points, width, lift=0.06, uv_length=8.0):
    """A strip `width` wide along 3D points (x, y, z), for a track drawn over terrain."""
    positions, uvs, indices = [], [], []
    s = 0.0
    for k, p in enumerate(points):
        a = points[max(0, k - 1)]
        b = points[min(len(points) - 1, k + 1)]
        dx, dz = b[0] - a[0], b[2] - a[2]
        n = math.hypot(dx, dz) or 1.0
        side = (dz / n * width / 2, -dx / n * width / 2)
        if k:
            s += math.dist(points[k - 1], p)
        positions += [[p[0] - side[0], p[1] + lift, p[2] - side[1]], [p[0] + side[0], p[1] + lift, p[2] + side[1]]]
        uvs += [[0.0, s / uv_length], [width / uv_length, s / uv_length]]
        if k:
            i = 2 * k
            indices += [i - 2, i, i - 1, i - 1, i, i + 1]
    return positions, uvs, indices
