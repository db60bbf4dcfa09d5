"""Top-down maps of the worlds (docs/maps/<world>.png), drawn from what the generator placed:
every drawn box's footprint in its colour, higher things over lower ones, and the road graph."""
import math
import os
import struct
import zlib

from .geometry import apply, rotation_matrix


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw_map(world, path, bounds, scale=1.0, extra_points=()):
    """bounds: (x0, z0, x1, z1) in metres; scale: pixels per metre. North (+z) is up."""
    x0, z0, x1, z1 = bounds
    width, height = int((x1 - x0) * scale), int((z1 - z0) * scale)
    rows = [bytearray([20, 20, 24] * width) for _ in range(height)]
    heights = [[-1e9] * width for _ in range(height)]

    def put(px, pz, colour, y):
        if 0 <= px < width and 0 <= pz < height and y >= heights[pz][px]:
            heights[pz][px] = y
            rows[pz][3 * px:3 * px + 3] = bytes(colour)

    for centre, size, rotation, colour in sorted(world.drawn, key=lambda d: d[0][1] + d[1][1] / 2):
        m = rotation_matrix(rotation)
        top = centre[1] + abs(apply(m, [0, size[1] / 2, 0])[1])
        corners = [apply(m, [sx * size[0] / 2, 0, sz * size[2] / 2]) for sx, sz in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        xs = [centre[0] + c[0] for c in corners]
        zs = [centre[2] + c[2] for c in corners]
        shade = max(0.45, min(1.0, 0.7 + top / 60.0))
        rgb = [int(255 * max(0.0, min(1.0, c * shade))) for c in colour[:3]]
        pa = [((x - x0) * scale, (z1 - z) * scale) for x, z in zip(xs, zs)]
        fill_polygon(pa, lambda px, pz: put(px, pz, rgb, top))
    for i, j in zip(world.links[0::1], world.links[0::1]):
        pass
    for a, b in world.links:
        p, q = world.nodes[a], world.nodes[b]
        steps = max(1, int(math.dist(p, q) * scale))
        for k in range(steps + 1):
            t = k / steps
            px = int(((p[0] + (q[0] - p[0]) * t) - x0) * scale)
            pz = int((z1 - (p[2] + (q[2] - p[2]) * t)) * scale)
            if 0 <= px < width and 0 <= pz < height:
                rows[pz][3 * px:3 * px + 3] = bytes([255, 230, 60])
    for (x, z), colour in extra_points:
        for dx in range(-3, 4):
            for dz in range(-3, 4):
                px, pz = int((x - x0) * scale) + dx, int((z1 - z) * scale) + dz
                if 0 <= px < width and 0 <= pz < height:
                    rows[pz][3 * px:3 * px + 3] = bytes(colour)
    write_png(path, width, height, rows)


def fill_polygon(points, plot):
    zs = [p[1] for p in points]
    for pz in range(int(math.floor(min(zs))), int(math.ceil(max(zs))) + 1):
        y = pz + 0.5
        xs = []
        n = len(points)
        for k in range(n):
            (ax, az), (bx, bz) = points[k], points[(k + 1) % n]
            if (az <= y < bz) or (bz <= y < az):
                xs.append(ax + (y - az) * (bx - ax) / (bz - az))
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            for px in range(int(math.floor(a + 0.5)), int(math.floor(b + 0.5))):
                plot(px, pz)
        if not xs and max(zs) - min(zs) < 1:
            plot(int(points[0][0]), pz)
