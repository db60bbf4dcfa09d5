#!/usr/bin/env python3
"""Writes the game's surface textures (assets/textures/*.png) from tileable value noise and a few
drawn patterns. Pure Python (zlib + struct), power-of-two sizes so the renderer can mipmap them.

  python3 art/make_textures.py
"""
import math
import os
import random
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OUT = os.path.join(ROOT, "assets", "textures")


def write_png(path, size, pixels):
    """pixels: a flat list of (r, g, b) in 0..255, rows top to bottom."""
    w, h = size
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for r, g, b in pixels[y * w:(y + 1) * w]:
            raw += bytes((max(0, min(255, int(r))), max(0, min(255, int(g))), max(0, min(255, int(b)))))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Noise:
    """Tileable value noise: a random lattice per octave, wrapped at the texture's edge."""

    def __init__(self, seed, size, base_cells=4, octaves=4, persistence=0.5):
        rnd = random.Random(seed)
        self.size = size
        self.layers = []
        cells, amp = base_cells, 1.0
        for _ in range(octaves):
            self.layers.append((cells, amp, [rnd.random() for _ in range(cells * cells)]))
            cells *= 2
            amp *= persistence
        self.norm = sum(a for _, a, _ in self.layers)

    def __call__(self, x, y):
        total = 0.0
        for cells, amp, grid in self.layers:
            fx, fy = x * cells / self.size, y * cells / self.size
            ix, iy = int(fx), int(fy)
            tx, ty = fx - ix, fy - iy
            tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
            x0, y0, x1, y1 = ix % cells, iy % cells, (ix + 1) % cells, (iy + 1) % cells
            a = grid[y0 * cells + x0] + (grid[y0 * cells + x1] - grid[y0 * cells + x0]) * tx
            b = grid[y1 * cells + x0] + (grid[y1 * cells + x1] - grid[y1 * cells + x0]) * tx
            total += (a + (b - a) * ty) * amp
        return total / self.norm


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def shade(c, k):
    return tuple(v * k for v in c)


def asphalt(n, seed, x, y, speck):
    v = n(x, y)
    c = mix((52, 53, 56), (88, 88, 90), v)
    s = speck.random()
    if s > 0.985:
        c = shade(c, 1.35)
    elif s < 0.02:
        c = shade(c, 0.7)
    return c


def make_asphalt(markings):
    size = 512
    n = Noise(1, size, 8, 5, 0.6)
    speck = random.Random(2)
    wear = Noise(3, size, 4, 3)
    px = []
    for y in range(size):
        for x in range(size):
            c = asphalt(n, 1, x, y, speck)
            if markings:
                # u across the road: solid edge lines at both sides, a dashed centre line along v.
                line = (14 <= x < 26) or (size - 26 <= x < size - 14)
                line |= (size // 2 - 6 <= x < size // 2 + 6) and (y % 256) < 150
                if line:
                    c = mix(c, (228, 226, 215), 0.75 + 0.25 * wear(x, y))
            px.append(c)
    return size, px


def make_kerb():
    size = 256
    n = Noise(5, size, 8, 4)
    px = []
    for y in range(size):
        for x in range(size):
            v = n(x, y)
            c = mix((150, 150, 146), (196, 194, 188), v)
            if x % 128 < 3 or y < 3 or abs(y - 96) < 2:  # joints between stones, the top arris
                c = shade(c, 0.55)
            if y < 96:
                c = shade(c, 1.08)
            px.append(c)
    return size, px


def make_pavement():
    size = 256
    n = Noise(7, size, 8, 4)
    rnd = random.Random(8)
    tone = [0.88 + 0.2 * rnd.random() for _ in range(16)]
    px = []
    for y in range(size):
        for x in range(size):
            slab = (y // 64) * 4 + ((x + (32 if (y // 64) % 2 else 0)) % size) // 64
            c = shade(mix((150, 146, 140), (182, 178, 170), n(x, y)), tone[slab % 16])
            if y % 64 < 2 or (x + (32 if (y // 64) % 2 else 0)) % 64 < 2:
                c = shade(c, 0.6)
            px.append(c)
    return size, px


def make_natural(seed, dark, light, cells=8, speckle=None, streak=0.0):
    size = 256
    n = Noise(seed, size, cells, 5, 0.55)
    fine = Noise(seed + 1, size, 64, 2)
    rnd = random.Random(seed + 2)
    px = []
    for y in range(size):
        for x in range(size):
            v = n(x, y) * 0.7 + fine(x, y) * 0.3
            if streak:
                v = v * (1 - streak) + streak * (0.5 + 0.5 * math.sin((y + n(x, y) * 40) * 0.35))
            c = mix(dark, light, v)
            if speckle and rnd.random() < speckle[0]:
                c = mix(c, speckle[1], 0.6)
            px.append(c)
    return size, px


def make_facade():
    """Four storeys of windows over a plastered wall: one texture tile is 4 x 4 windows."""
    size = 512
    n = Noise(11, size, 16, 4)
    rnd = random.Random(12)
    lit = [rnd.random() for _ in range(16)]
    px = []
    for y in range(size):
        for x in range(size):
            wall = mix((176, 160, 140), (204, 190, 170), n(x, y))
            cx, cy = x % 128, y % 128
            c = wall
            if 28 <= cx < 100 and 24 <= cy < 104:
                frame = cx < 33 or cx >= 95 or cy < 29 or cy >= 99 or abs(cx - 64) < 3 or abs(cy - 56) < 2
                if frame:
                    c = (236, 236, 232)
                else:
                    k = lit[(y // 128) * 4 + x // 128]
                    glass = mix((46, 62, 82), (96, 124, 150), (cy - 24) / 80.0)
                    c = mix(glass, (226, 200, 130), 0.6) if k > 0.8 else glass
            elif 20 <= cx < 108 and 104 <= cy < 110:
                c = (222, 220, 214)  # sill
            elif cy >= 124:
                c = shade(wall, 0.82)  # a band between floors
            px.append(c)
    return size, px


def make_tread():
    """Chevron lugs across a tyre's width (u round the tyre, v across it), rubber grey."""
    size = 256
    n = Noise(13, size, 16, 3)
    px = []
    for y in range(size):
        for x in range(size):
            base = mix((22, 22, 24), (38, 38, 40), n(x, y))
            v = y / size - 0.5
            phase = (x / size * 8 + abs(v) * 1.6) % 1.0
            lug = phase < 0.45 and abs(v) > 0.04
            c = shade(base, 1.7) if lug else shade(base, 0.8)
            if lug and phase < 0.06:
                c = shade(base, 2.1)  # the leading edge catches the light
            px.append(c)
    return size, px


def make_ramp_deck():
    """Painted steel deck plate of the stunt pieces: two plates a tile (seams and rivet rows
    across v), worn paint and tyre scuffs running along v, the way the pieces are ridden."""
    size = 256
    n = Noise(51, size, 8, 4)
    wear = Noise(52, size, 32, 3)
    streak = Noise(53, size, 4, 3)
    px = []
    for y in range(size):
        for x in range(size):
            c = mix((104, 114, 132), (136, 146, 164), n(x, y))
            c = shade(c, 0.9 + 0.14 * wear(x, y))
            # scuffs: dark streaks along v, wavering a little across
            s = streak((x + int(12 * n(y, x))) % size, y // 8)
            if s > 0.62:
                c = shade(c, 1.0 - (s - 0.62) * 1.6)
            seam = y % 128
            if seam < 2 or x < 2:
                c = shade(c, 0.5)
            elif seam in (6, 7) and x % 16 in (7, 8):
                c = shade(c, 1.25)  # rivet heads catch the light
            px.append(c)
    return size, px


def make_lava():
    """Molten rock: glowing orange with hot yellow veins and dark floating crust; the same
    picture is the lava's emission, so only the crust stays dark."""
    size = 256
    n = Noise(61, size, 4, 5, 0.55)
    veins = Noise(62, size, 8, 4)
    crust = Noise(63, size, 6, 4)
    px = []
    for y in range(size):
        for x in range(size):
            c = mix((170, 34, 6), (255, 120, 18), n(x, y))
            v = 1.0 - abs(veins(x, y) - 0.5) * 2.0  # ridges of the noise: thin bright lines
            if v > 0.86:
                c = mix(c, (255, 226, 120), (v - 0.86) / 0.14)
            k = crust(x, y)
            if k > 0.6:
                c = mix(c, (46, 20, 14), min(1.0, (k - 0.6) * 8.0))
            px.append(c)
    return size, px


def make_showroom_floor():
    """Sealed concrete under a clear epoxy coat, four slabs a tile (2 m slabs as the showroom lays it): a soft cloudy grey with
    fine flecks, the saw cuts between slabs a darker line."""
    size = 256
    n = Noise(71, size, 4, 5, 0.55)
    fine = Noise(72, size, 32, 2)
    speck = random.Random(73)
    px = []
    for y in range(size):
        for x in range(size):
            c = mix((78, 82, 88), (112, 116, 122), n(x, y))
            c = shade(c, 0.94 + 0.1 * fine(x, y))
            s = speck.random()
            if s > 0.992:
                c = shade(c, 1.3)
            elif s < 0.006:
                c = shade(c, 0.75)
            if x % 128 in (0, 127) or y % 128 in (0, 127):
                c = shade(c, 0.55)
            px.append(c)
    return size, px


def main():
    os.makedirs(OUT, exist_ok=True)
    textures = {
        "asphalt.png": lambda: make_asphalt(False),
        "asphalt_lanes.png": lambda: make_asphalt(True),
        "kerb.png": make_kerb,
        "pavement.png": make_pavement,
        "grass.png": lambda: make_natural(21, (52, 96, 34), (104, 150, 60), 8, (0.03, (140, 170, 80))),
        "dirt.png": lambda: make_natural(31, (92, 66, 44), (146, 112, 78), 8, (0.02, (70, 60, 50))),
        "sand.png": lambda: make_natural(41, (196, 172, 126), (228, 208, 160), 4, (0.03, (170, 150, 110)), 0.25),
        "facade.png": make_facade,
        "tyre_tread.png": make_tread,
        "ramp_deck.png": make_ramp_deck,
        "lava.png": make_lava,
        "showroom_floor.png": make_showroom_floor,
    }
    for name, make in textures.items():
        size, px = make()
        write_png(os.path.join(OUT, name), (size, size), px)
        print("TEXTURE", name, size)


if __name__ == "__main__":
    main()
