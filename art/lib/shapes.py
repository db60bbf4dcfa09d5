"""Mesh building blocks for the game's models, in game axes: x right, y up, z forward, metres.

Every part is baked into plain mesh data with bmesh (no modifiers left to apply), so a model's
triangle count is what the script builds. `export.py` turns the game axes into Blender's
(z up, -y forward) just before the glTF exporter turns them back into glTF's y up, +z forward.
"""
import math
import os

import bmesh
import bpy
from mathutils import Matrix, Vector

# ---------------------------------------------------------------------------------------------
# Parts: a part is a bmesh under construction plus the material slot each face uses.


STATS = {} if os.environ.get("QL_ART_STATS") else None


class Part:
    """Geometry that ends up as one node. Faces carry a material index into `materials`."""

    def __init__(self, name, origin=(0, 0, 0)):
        self.name = name
        self.origin = Vector(origin)
        self.bm = bmesh.new()
        self.materials = []
        self.uv = self.bm.loops.layers.uv.new("UVMap")
        self.col = None
        self.parent = None

    def slot(self, material):
        if material not in self.materials:
            self.materials.append(material)
        return self.materials.index(material)

    def merge(self, bm, material, colour=None):
        """Adds the faces of `bm` (in this part's local coordinates) with one material and, when
        given, one vertex colour (RGBA, linear) that multiplies the material's base colour."""
        index = self.slot(material)
        if STATS is not None:
            import traceback
            caller = traceback.extract_stack(limit=3)[0]
            key = "%s:%d" % (caller.name, caller.lineno)
            STATS[key] = STATS.get(key, 0) + sum(len(f.verts) - 2 for f in bm.faces)
        src_uv = bm.loops.layers.uv.active
        if colour is not None and self.col is None:
            # parts merged before the first coloured one stay white (no tint)
            self.col = self.bm.verts.layers.float_color.new("Col")
            for v in self.bm.verts:
                v[self.col] = (1, 1, 1, 1)
        vmap = {}
        for v in bm.verts:
            nv = self.bm.verts.new(v.co)
            if self.col is not None:
                nv[self.col] = colour or (1, 1, 1, 1)
            vmap[v] = nv
        for f in bm.faces:
            try:
                nf = self.bm.faces.new([vmap[v] for v in f.verts])
            except ValueError:
                continue
            nf.material_index = index
            nf.smooth = f.smooth
            if src_uv is not None:
                for l_src, l_dst in zip(f.loops, nf.loops):
                    l_dst[self.uv].uv = l_src[src_uv].uv
        bm.free()

    def tris(self):
        return sum(len(f.verts) - 2 for f in self.bm.faces)


def _finish(bm, smooth=True):
    bm.normal_update()
    for f in bm.faces:
        f.smooth = smooth
    return bm


def _place(bm, center=(0, 0, 0), rot=None):
    m = Matrix.Translation(Vector(center))
    if rot is not None:
        m = m @ rot
    bmesh.ops.transform(bm, matrix=m, verts=bm.verts)
    return bm


def axis_rot(axis):
    """Rotation taking +y (the axis lathes and tubes are built around) onto `axis`."""
    if isinstance(axis, str):
        axis = {"x": (1, 0, 0), "y": (0, 1, 0), "z": (0, 0, 1), "-x": (-1, 0, 0), "-y": (0, -1, 0),
                "-z": (0, 0, -1)}[axis]
    a = Vector(axis).normalized()
    q = Vector((0, 1, 0)).rotation_difference(a)
    return q.to_matrix().to_4x4()


def box(size, center=(0, 0, 0), bevel=0.02, segments=2, rot=None):
    """A box with rounded edges. `rot` is a 4x4 Matrix applied before the move to `center`."""
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    b = min(bevel, min(size) * 0.49)
    if b > 0:
        bmesh.ops.bevel(bm, geom=list(bm.edges) + list(bm.verts), offset=b, segments=segments,
                        affect="EDGES", profile=0.5, clamp_overlap=True)
    _box_uv(bm)
    return _place(_finish(bm), center, rot)


def _box_uv(bm, scale=1.0):
    uv = bm.loops.layers.uv.verify()
    for f in bm.faces:
        n = f.normal
        ax = max(range(3), key=lambda i: abs(n[i]))
        u, v = [(1, 2), (0, 2), (0, 1)][ax]
        for l in f.loops:
            l[uv].uv = (l.vert.co[u] * scale, l.vert.co[v] * scale)


def rrect(w, h, r, segs=3):
    """A rounded rectangle as a closed loop of (x, y) points, counter-clockwise."""
    r = min(r, w * 0.49, h * 0.49)
    pts = []
    for cx, cy, a0 in ((w / 2 - r, h / 2 - r, 0), (-w / 2 + r, h / 2 - r, 90), (-w / 2 + r, -h / 2 + r, 180),
                       (w / 2 - r, -h / 2 + r, 270)):
        for i in range(segs + 1):
            a = math.radians(a0 + 90 * i / segs)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def loft(sections, corner_segs=3, caps=True, smooth=True):
    """Skins rounded-rectangle cross-sections placed along z.

    sections: (z, cx, cy, width, height, radius) with z increasing. Gives bodies, tanks, seats and
    car shells whose outline changes along their length instead of boxes."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    rings = []
    for z, cx, cy, w, h, r in sections:
        rings.append([bm.verts.new((cx + x, cy + y, z)) for x, y in rrect(w, h, r, corner_segs)])
    n = len(rings[0])
    total = sum((Vector(rings[i + 1][0].co) - Vector(rings[i][0].co)).length for i in range(len(rings) - 1)) or 1
    acc = 0.0
    for i in range(len(rings) - 1):
        step = (Vector(rings[i + 1][0].co) - Vector(rings[i][0].co)).length
        for j in range(n):
            a, b = rings[i][j], rings[i][(j + 1) % n]
            c, d = rings[i + 1][(j + 1) % n], rings[i + 1][j]
            f = bm.faces.new((a, d, c, b))
            for l, (u, v) in zip(f.loops, ((j / n, acc), (j / n, acc + step), ((j + 1) / n, acc + step),
                                           ((j + 1) / n, acc))):
                l[uv].uv = (u * 4, v / total * 4)
        acc += step
    ends = []
    if caps:
        ends = [bm.faces.new(rings[0]), bm.faces.new(list(reversed(rings[-1])))]
        # every face outward, whichever way the sections run: a shut shell needs no back faces drawn
        bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.normal_update()
    for f in bm.faces:
        f.smooth = smooth
    for f in ends:
        f.smooth = False
    return bm


def lathe(profile, sides=24, center=(0, 0, 0), axis="y", smooth=True, uv_scale=(1.0, 1.0), close=True,
          arc=None):
    """Revolves (radius, height) points about the +y axis, then turns +y onto `axis`.

    A profile that starts or ends at radius 0 closes on the axis. u runs round, v along the
    profile's length, so a repeating texture wraps the circumference."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    rings = []
    # arc=(a0, a1) in degrees revolves only part way (fenders, arches); angle 0 is +x, 90 is -z.
    n_ring = sides if arc is None else sides + 1
    angles = [2 * math.pi * i / sides for i in range(sides)] if arc is None else \
        [math.radians(arc[0] + (arc[1] - arc[0]) * i / sides) for i in range(sides + 1)]
    for r, y in profile:
        if r <= 1e-6:
            rings.append([bm.verts.new((0, y, 0))])
        else:
            rings.append([bm.verts.new((r * math.cos(a), y, -r * math.sin(a))) for a in angles])
    lens = [0.0]
    for i in range(1, len(profile)):
        lens.append(lens[-1] + math.hypot(profile[i][0] - profile[i - 1][0], profile[i][1] - profile[i - 1][1]))
    total = lens[-1] or 1
    for i in range(len(rings) - 1):
        A, B = rings[i], rings[i + 1]
        for j in range(sides):
            j2 = (j + 1) % n_ring
            if len(A) == 1 and len(B) == 1:
                continue
            if len(A) == 1:
                verts = (A[0], B[j2], B[j])
                us = ((j + 0.5) / sides, (j + 1) / sides, j / sides)
                vs = (lens[i], lens[i + 1], lens[i + 1])
            elif len(B) == 1:
                verts = (A[j], A[j2], B[0])
                us = (j / sides, (j + 1) / sides, (j + 0.5) / sides)
                vs = (lens[i], lens[i], lens[i + 1])
            else:
                verts = (A[j], A[j2], B[j2], B[j])
                us = (j / sides, (j + 1) / sides, (j + 1) / sides, j / sides)
                vs = (lens[i], lens[i], lens[i + 1], lens[i + 1])
            try:
                f = bm.faces.new(verts)
            except ValueError:
                continue
            for l, u, v in zip(f.loops, us, vs):
                l[uv].uv = (u * uv_scale[0], v / total * uv_scale[1])
    if arc is not None and closed_profile(profile):
        for end in (0, sides):
            try:
                bm.faces.new([ring[end] for ring in rings[:-1]])
            except ValueError:
                pass
    bm.normal_update()
    # Faces wound so that normals point away from the axis for a profile going up the axis.
    if close:
        bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    for f in bm.faces:
        f.smooth = smooth
    return _place(bm, center, axis_rot(axis))


def closed_profile(profile):
    return tuple(profile[0]) == tuple(profile[-1])


def cylinder(radius, length, center=(0, 0, 0), axis="y", sides=16, bevel=0.01):
    """A closed cylinder with softened rims; bevel=None leaves them plain (the fewest triangles)."""
    h = length / 2
    if bevel is None:
        return lathe([(0, -h), (radius, -h), (radius, h), (0, h)], sides, center, axis)
    b = min(bevel, radius * 0.4, h * 0.4)
    prof = [(0, -h), (radius - b, -h), (radius, -h + b), (radius, h - b), (radius - b, h), (0, h)]
    return lathe(prof, sides, center, axis)


def sphere(radius, center=(0, 0, 0), scale=(1, 1, 1), segs=16, rings=10):
    """A UV sphere about y (built as a lathe: the same mesh, and the same file, every run)."""
    prof = [(radius * math.sin(math.pi * i / rings), -radius * math.cos(math.pi * i / rings)) for i in range(rings + 1)]
    prof[0], prof[-1] = (0.0, -radius), (0.0, radius)
    bm = lathe(prof, segs, (0, 0, 0), "y")
    bmesh.ops.scale(bm, vec=Vector(scale), verts=bm.verts)
    return _place(_finish(bm), center)


def capsule(r0, r1, length, center=(0, 0, 0), axis="-y", sides=12, cap_rings=3, end_rings=None):
    """A tapered capsule from `center` along `axis`: radius r0 at the start, r1 at the end.
    Limbs are built with it, from their joint down the bone. `end_rings` (default `cap_rings`)
    rounds the far end: fewer where the next limb's rounded start covers it."""
    end_rings = cap_rings if end_rings is None else end_rings
    prof = []
    for i in range(cap_rings + 1):
        a = math.pi / 2 * (1 - i / cap_rings)
        prof.append((r0 * math.cos(a), -r0 * math.sin(a)))
    for i in range(end_rings + 1):
        a = math.pi / 2 * i / end_rings
        prof.append((r1 * math.cos(a), length + r1 * math.sin(a)))
    return lathe(prof, sides, center, axis)


def tube(points, radius, sides=8, closed=False, caps=True):
    """A round tube along a polyline (frame tubes, racks, roll cages, handlebars)."""
    pts = [Vector(p) for p in points]
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    n = len(pts)
    tangents = []
    for i in range(n):
        if closed:
            a, b = pts[(i - 1) % n], pts[(i + 1) % n]
        else:
            a, b = pts[max(i - 1, 0)], pts[min(i + 1, n - 1)]
        tangents.append((b - a).normalized())
    ref = Vector((0, 1, 0)) if abs(tangents[0].y) < 0.9 else Vector((1, 0, 0))
    normal = tangents[0].cross(ref).normalized()
    rings = []
    for i in range(n):
        t = tangents[i]
        normal = (normal - t * normal.dot(t)).normalized()
        binormal = t.cross(normal)
        ring = []
        for k in range(sides):
            a = 2 * math.pi * k / sides
            ring.append(bm.verts.new(pts[i] + (normal * math.cos(a) + binormal * math.sin(a)) * radius))
        rings.append(ring)
    segs = n if closed else n - 1
    for i in range(segs):
        A, B = rings[i], rings[(i + 1) % n]
        for k in range(sides):
            f = bm.faces.new((A[k], A[(k + 1) % sides], B[(k + 1) % sides], B[k]))
            for l, (u, v) in zip(f.loops, ((k / sides, i), ((k + 1) / sides, i), ((k + 1) / sides, i + 1),
                                           (k / sides, i + 1))):
                l[uv].uv = (u, v)
    if caps and not closed:
        bm.faces.new(list(reversed(rings[0])))
        bm.faces.new(rings[-1])
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    return _finish(bm)


def arc_points(center, radius, a0, a1, n, plane="xy"):
    """Points on a circular arc (degrees), in the named plane, for bent tubes and arches."""
    cx, cy, cz = center
    out = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        c, s = math.cos(a) * radius, math.sin(a) * radius
        out.append({"xy": (cx + c, cy + s, cz), "zy": (cx, cy + s, cz + c), "xz": (cx + c, cy, cz + s)}[plane])
    return out


def torus(major, minor, center=(0, 0, 0), axis="z", seg=32, sides=10):
    prof = []
    for i in range(sides + 1):
        a = 2 * math.pi * i / sides
        prof.append((major + minor * math.cos(a), minor * math.sin(a)))
    bm = lathe(prof, seg, (0, 0, 0), "y")
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    return _place(bm, center, axis_rot(axis))


def extrude_outline(points, depth, center=(0, 0, 0), bevel=0.0, axis="z"):
    """A flat outline (x, y points, counter-clockwise) extruded along `axis` (plates, signs, lugs)."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    front = [bm.verts.new((x, y, depth / 2)) for x, y in points]
    back = [bm.verts.new((x, y, -depth / 2)) for x, y in points]
    bm.faces.new(front)
    bm.faces.new(list(reversed(back)))
    n = len(points)
    for i in range(n):
        bm.faces.new((back[i], back[(i + 1) % n], front[(i + 1) % n], front[i]))
    if bevel > 0:
        bmesh.ops.bevel(bm, geom=list(bm.edges), offset=bevel, segments=1, affect="EDGES", clamp_overlap=True)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    _box_uv(bm)
    bm.normal_update()
    for f in bm.faces:
        f.smooth = False
    rot = {"z": None, "x": Matrix.Rotation(math.pi / 2, 4, "Y"), "y": Matrix.Rotation(-math.pi / 2, 4, "X")}[axis]
    return _place(bm, center, rot)


def sweep(profile, frames, uv_scale=0.5, closed=False, caps=False, smooth=True):
    """A cross-section carried along a path: ramps, tracks and loops whose outline stays the same
    while the way bends. frames: (origin, across, normal) vectors; a profile point (a, h) lands at
    origin + across * a + normal * h. `profile` is a list of points, or a function of the frame's
    index giving one (a wall that grows out of the deck). Faces look to the right of the profile's
    direction (outwards for a counter-clockwise outline); u runs along the profile and v along the
    path, both in metres times uv_scale."""
    bm = bmesh.new()
    uv = bm.loops.layers.uv.verify()
    rows, outline = [], []
    for i, (o, a, n) in enumerate(frames):
        prof = list(profile(i) if callable(profile) else profile)
        if closed:
            prof.append(prof[0])
        outline.append(prof)
        rows.append([Vector(o) + Vector(a) * pa + Vector(n) * ph for pa, ph in prof])
    cols = len(rows[0])
    along = [[0.0] * cols]
    for i in range(1, len(rows)):
        along.append([along[-1][j] + (rows[i][j] - rows[i - 1][j]).length for j in range(cols)])
    verts = [[bm.verts.new(p) for p in row] for row in rows]
    for i in range(len(rows) - 1):
        prof = outline[i]
        u = 0.0
        for j in range(cols - 1):
            step = math.hypot(prof[j + 1][0] - prof[j][0], prof[j + 1][1] - prof[j][1])
            quad = (verts[i][j], verts[i][j + 1], verts[i + 1][j + 1], verts[i + 1][j])
            coords = ((u, along[i][j]), (u + step, along[i][j + 1]), (u + step, along[i + 1][j + 1]), (u, along[i + 1][j]))
            u += step
            if step < 1e-9:
                continue
            f = bm.faces.new(quad)
            da, dh = prof[j + 1][0] - prof[j][0], prof[j + 1][1] - prof[j][1]
            o, a, n = frames[i]
            want = Vector(a) * dh - Vector(n) * da
            f.normal_update()
            if f.normal.dot(want) < 0:
                f.normal_flip()
            for l in f.loops:
                k = quad.index(l.vert)
                l[uv].uv = (coords[k][0] * uv_scale, coords[k][1] * uv_scale)
    if caps:
        for i, sign in ((0, -1), (len(rows) - 1, 1)):
            ring = verts[i][:-1] if closed else verts[i]
            f = bm.faces.new(ring)
            tangent = rows[min(i + 1, len(rows) - 1)][0] - rows[max(i - 1, 0)][0]
            f.normal_update()
            if f.normal.dot(tangent) * sign < 0:
                f.normal_flip()
            f.smooth = False
    bm.normal_update()
    for f in bm.faces:
        if len(f.verts) == 4:
            f.smooth = smooth
    return bm


def transform(bm, matrix):
    bmesh.ops.transform(bm, matrix=matrix, verts=bm.verts)
    if matrix.to_3x3().determinant() < 0:
        # a mirroring move turns a solid inside out: its faces are turned back to face out
        bmesh.ops.reverse_faces(bm, faces=bm.faces)
    bm.normal_update()
    return bm


def face_out(bm, inside):
    """Turns every face whose front looks toward `inside` (a point within the solid it bounds) to
    look away from it: for shapes whose winding no rule gives (a rock cut from a sphere, a cap)."""
    c = Vector(inside)
    flip = [f for f in bm.faces if f.normal.dot(f.calc_center_median() - c) < 0]
    if flip:
        bmesh.ops.reverse_faces(bm, faces=flip)
    bm.normal_update()
    return bm


def mirror_x(bm):
    """A copy of `bm` mirrored across x = 0 (faces flipped back outwards)."""
    out = bm.copy()
    bmesh.ops.scale(out, vec=(-1, 1, 1), verts=out.verts)
    bmesh.ops.reverse_faces(out, faces=out.faces)
    out.normal_update()
    return out
