"""Materials, scene assembly, glTF export and preview renders for the model scripts."""
import math
import os

import bpy
from mathutils import Matrix, Vector

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MODELS = os.path.join(ROOT, "assets", "models")
TEXTURES = os.path.join(ROOT, "assets", "textures")
PREVIEWS = os.environ.get("QL_PREVIEWS", "")  # a folder: preview PNGs are rendered there

# Game axes (y up, z forward) to Blender's (z up, -y forward); the exporter's +Y-up conversion
# maps them back, so the .glb comes out in the game's axes.
TO_BLENDER = Matrix.Rotation(math.pi / 2, 4, "X")

_materials = {}


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    _materials.clear()


def material(name, colour, metallic=0.0, roughness=0.6, emissive=None, texture=None, alpha=None, glow=False):
    """A metallic-roughness material, made once per name. `texture` is a file under
    assets/textures multiplied with the base colour; `emissive` an RGB that glows; `glow` makes
    the texture its own emission as well (lava: the bright parts shine, the dark ones do not)."""
    if name in _materials:
        return _materials[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    rgba = tuple(colour) + ((1.0,) if len(colour) == 3 else ())
    bsdf.inputs["Base Color"].default_value = rgba
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    m.diffuse_color = rgba
    m.metallic = metallic
    m.roughness = roughness
    if emissive is not None:
        bsdf.inputs["Emission"].default_value = tuple(emissive) + (1.0,)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    if alpha is not None:
        bsdf.inputs["Alpha"].default_value = alpha
        m.blend_method = "BLEND"
        m.diffuse_color = rgba[:3] + (alpha,)
    if texture:
        img = bpy.data.images.load(os.path.join(TEXTURES, texture))
        tex = m.node_tree.nodes.new("ShaderNodeTexImage")
        tex.image = img
        mix = m.node_tree.nodes.new("ShaderNodeMixRGB")
        mix.blend_type = "MULTIPLY"
        mix.inputs["Fac"].default_value = 1.0
        mix.inputs["Color2"].default_value = rgba
        m.node_tree.links.new(tex.outputs["Color"], mix.inputs["Color1"])
        # The glTF exporter takes an image straight into Base Color as the base colour texture
        # and the socket's own value as the factor, so link the image directly.
        m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
        if glow:
            m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Emission"])
            bsdf.inputs["Emission Strength"].default_value = 1.0
    _materials[name] = m
    return m


def build(parts, path, preview=None):
    """Creates one object per part (parented as the parts say) and exports them to `path`
    (relative to assets/models). Returns the triangle count."""
    reset_scene_objects()
    objects = {}
    tris = 0
    for p in parts:
        if not p.bm.faces:  # a marker: a node with no mesh (grips, seats, mounting points)
            p.bm.free()
            ob = bpy.data.objects.new(p.name, None)
            bpy.context.scene.collection.objects.link(ob)
            objects[p.name] = (ob, p)
            continue
        mesh = bpy.data.meshes.new(p.name)
        p.bm.to_mesh(mesh)
        tris += p.tris()
        p.bm.free()
        for m in p.materials:
            mesh.materials.append(m)
        mesh.transform(TO_BLENDER)
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.radians(50)
        ob = bpy.data.objects.new(p.name, mesh)
        bpy.context.scene.collection.objects.link(ob)
        objects[p.name] = (ob, p)
    for name, (ob, p) in objects.items():
        world = p.origin
        if p.parent:
            ob.parent = objects[p.parent][0]
            world = p.origin - objects[p.parent][1].origin
        ob.location = TO_BLENDER @ Vector(world)
    out = os.path.join(MODELS, path)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    bpy.ops.export_scene.gltf(filepath=out, export_format="GLB", use_selection=False, export_yup=True,
                              export_apply=True, export_colors=True, export_normals=True,
                              export_texcoords=True, export_materials="EXPORT", export_cameras=False,
                              export_lights=False, export_animations=False, export_extras=False)
    _settle_normals(out)
    if PREVIEWS:
        render_preview(os.path.join(PREVIEWS, os.path.splitext(path)[0] + ".png"), **(preview or {}))
    print("MODEL %s tris=%d nodes=%d" % (path, tris, len(parts)))
    from . import shapes
    if shapes.STATS:
        for k, v in sorted(shapes.STATS.items(), key=lambda kv: -kv[1])[:25]:
            print("   %6d %s" % (v, k))
        shapes.STATS.clear()
    return tris


def _settle_normals(path):
    """Rounds the file's normals to 1/65536. Blender sums smooth normals on several threads, so
    their last bits change from run to run; rounded, a rebuild of an unchanged model is the same
    file byte for byte."""
    import json
    import struct
    with open(path, "rb") as f:
        data = bytearray(f.read())
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(bytes(data[20:20 + length]))
    binary = 20 + length + 8
    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            index = prim["attributes"].get("NORMAL")
            if index is None:
                continue
            acc = doc["accessors"][index]
            view = doc["bufferViews"][acc["bufferView"]]
            start = binary + view.get("byteOffset", 0) + acc.get("byteOffset", 0)
            count = acc["count"] * 3
            values = struct.unpack_from("<%df" % count, data, start)
            struct.pack_into("<%df" % count, data, start, *(round(v * 65536.0) / 65536.0 for v in values))
    with open(path, "wb") as f:
        f.write(bytes(data))


def reset_scene_objects():
    for ob in list(bpy.data.objects):
        bpy.data.objects.remove(ob, do_unlink=True)
    for me in list(bpy.data.meshes):
        bpy.data.meshes.remove(me)


def render_preview(path, distance=None, height=0.35, yaw=35.0, size=(640, 480), target=None, fill=2.6):
    """A workbench render from the front-left quarter, material colours, soft studio light."""
    sc = bpy.context.scene
    lo = Vector((1e9, 1e9, 1e9))
    hi = -lo
    for ob in sc.objects:
        if ob.type != "MESH":
            continue
        for c in ob.bound_box:
            w = ob.matrix_world @ Vector(c)
            lo = Vector(map(min, lo, w))
            hi = Vector(map(max, hi, w))
    mid = (lo + hi) / 2 if target is None else TO_BLENDER @ Vector(target)
    radius = (hi - lo).length / 2
    dist = distance or radius * fill
    cam = bpy.data.objects.new("PreviewCamera", bpy.data.cameras.new("PreviewCamera"))
    sc.collection.objects.link(cam)
    cam.data.lens = 50
    a = math.radians(yaw)
    # Blender's front is -y: look from the front-left, a little above.
    cam.location = mid + Vector((-math.sin(a), -math.cos(a), height)).normalized() * dist
    cam.rotation_euler = (mid - cam.location).to_track_quat("-Z", "Y").to_euler()
    sc.camera = cam
    sc.render.engine = "BLENDER_WORKBENCH"
    sc.display.shading.light = "STUDIO"
    sc.display.shading.color_type = "TEXTURE"
    sc.display.shading.show_cavity = True
    sc.display.shading.show_shadows = True
    sc.display.shading.show_object_outline = False
    sc.render.resolution_x, sc.render.resolution_y = size
    sc.render.film_transparent = False
    world = bpy.data.worlds.new("w") if not sc.world else sc.world
    sc.world = world
    sc.render.filepath = path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.render.render(write_still=True)
    bpy.data.objects.remove(cam, do_unlink=True)
