#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus under fuzz/corpus/: the shipped files each loader reads,
and small forms of the hostile inputs the loaders must refuse (kept small so the fuzzer can
mutate them quickly: nesting just past the limit rather than 30,000 levels deep).

Run from anywhere: python3 fuzz/make_seeds.py. It replaces what is there."""
import json
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"
OUT = ROOT / "fuzz" / "corpus"


def write(kind, name, data):
    folder = OUT / kind
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def nested_children(depth):
    return '{"objects": [' + '{"name": "N", "children": [' * depth + "]}" * depth + "]}"


def scene_seeds():
    for f in sorted((ASSETS / "scenes").glob("*.json")) + sorted((ASSETS / "prefabs").glob("*.json")):
        write("scene", f.parent.name + "-" + f.name, f.read_bytes())
    write("scene", "hostile-number", '{"objects": [{"name": "A", "transform": {"position": [1e400, 0, 0]}}]}')
    write("scene", "hostile-index",
          '{"objects": [{"name": "SoundController", "children": [{"name": "C"}]},'
          ' {"name": "B", "components": [{"type": "AudioSource", "fields": {"clip": "/SoundController/99999999999999999999999"}}]}]}')
    write("scene", "hostile-children", nested_children(70))
    write("scene", "hostile-arrays", '{"objects": [{"name": "A", "transform": {"position": ' + "[" * 130 + "]" * 130 + "}}]}")
    write("scene", "hostile-key", '{"objects": [{"name": "A", "' + "x" * 4096 + '": 1}]}')
    write("scene", "hostile-type", '{"objects": [{"components": [{"type": "' + "Y" * 4096 + '"}]}]}')
    write("scene", "hostile-prefab", '{"objects": [{"prefab": "hud", "name": "H", "overrides": [{"path": "99999999999999999999", "fields": {}}]}]}')
    write("scene", "hostile-not-utf8", b'{"objects": [{"name": "caf\xe9"}]}')


def settings_seeds():
    write("settings", "shipped", (ASSETS / "settings.json").read_bytes())
    write("settings", "hostile-delay", '{"ads": {"fill": true, "loadDelaySeconds": 1e300, "advertSeconds": -5}}')
    write("settings", "hostile-number", '{"ads": {"loadDelaySeconds": 1e400}}')
    write("settings", "hostile-nesting", '{"qualityLevels": ' + "[" * 130 + "]" * 130 + "}")
    write("settings", "hostile-url", '{"storeUrl": "http://x", "adAppKey": "0A1B2C3D", "privacyUrl": "https://"}')


def scenario_seeds():
    for f in sorted((ROOT / "tests" / "scenarios").glob("*.json")):
        write("scenario", f.name, f.read_bytes())
    fixture = {"name": "fixture", "prefs": {"MyCoins": 10, "BestScore": 1.5, "got": "1"}, "seed": 3,
               "clock": "2026-01-01T10:00:00+00:00",
               "steps": [{"load": "taxi"}, {"wait": 0.1}, {"frames": 2},
                         {"call": "ScenarioGadget.Add", "args": [4]},
                         {"set": {"prefs": {"RateCount": 2147483647}, "field": {"Linker.count": 3}}},
                         {"clock": {"advance_hours": 25}}, {"key": "back"}, {"app": "pause"}, {"app": "resume"},
                         {"expect": {"scene": "taxi", "prefs": {"MyCoins": 10}, "field": {"ScenarioGadget.total": 4},
                                     "active": {"/Holder": True}, "log": "x"}}]}
    write("scenario", "fixture.json", json.dumps(fixture))
    write("scenario", "hostile-wait", '{"steps": [{"load": "taxi"}, {"wait": 1e300}, {"wait": -5}]}')
    write("scenario", "hostile-number", '{"steps": [{"wait": 1e400}]}')
    write("scenario", "hostile-nesting", '{"steps": [' + "[" * 130 + "]" * 130 + "]}")
    write("scenario", "hostile-clock", '{"steps": [{"load": "taxi"}, {"clock": {"advance_hours": 2e9}}, {"clock": {"advance_hours": 2e9}}, {"frames": 1}]}')
    write("scenario", "hostile-not-utf8", b'{"name": "caf\xe9", "steps": []}')
    write("scenario", "hostile-step", '{"steps": [{"' + "z" * 4096 + '": 1}]}')


def wav(fmt_chunk, data_size, data_bytes, extra=b""):
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + extra
    body += b"data" + struct.pack("<I", data_size) + data_bytes
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_seeds():
    # The shipped headers with their sample data cut to 64 bytes, so a seed stays small.
    for f in sorted((ASSETS / "audio").glob("*.wav")):
        raw = f.read_bytes()
        at, chunks = 12, b""
        while at + 8 <= len(raw):
            cid, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
            if cid == b"data":
                chunks += b"data" + struct.pack("<I", 64) + raw[at + 8:at + 8 + 64]
                break
            chunks += raw[at:at + 8 + size + (size & 1)]
            at += 8 + size + (size & 1)
        write("wav", f.stem, b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)
    pcm = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
    write("wav", "hostile-fmt-4gb", b"RIFF" + struct.pack("<I", 36) + b"WAVE" + b"fmt " + struct.pack("<I", 0xFFFFFFF0) + pcm)
    write("wav", "hostile-data-4gb", wav(pcm, 0xFFFFFFF0, b"\0" * 16))
    write("wav", "hostile-no-channels", wav(struct.pack("<HHIIHH", 1, 0, 44100, 0, 0, 16), 4, b"abcd"))
    write("wav", "hostile-short-fmt", b"RIFF" + struct.pack("<I", 24) + b"WAVEfmt " + struct.pack("<I", 8) + pcm[:8] + b"data\0\0\0\0")


if __name__ == "__main__":
    shutil.rmtree(OUT, ignore_errors=True)
    scene_seeds()
    settings_seeds()
    scenario_seeds()
    wav_seeds()
    for kind in sorted(p.name for p in OUT.iterdir()):
        files = list((OUT / kind).iterdir())
        print(f"{kind}: {len(files)} seeds, {sum(f.stat().st_size for f in files)} bytes")
