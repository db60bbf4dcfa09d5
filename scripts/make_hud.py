#!/usr/bin/env python3
"""Writes the gameplay HUD prefab (assets/prefabs/hud.json) and its plain sprites
(assets/sprites/hud_*.png). Run it again after changing the layout below; both outputs are
committed, so the game never needs Python.

    python3 scripts/make_hud.py
"""
import json
import struct
import zlib
from pathlib import Path

ROOT = Path(__import__("os").environ.get("QL_ASSET_ROOT") or Path(__file__).resolve().parent.parent)
PREFAB = ROOT / "assets" / "prefabs" / "hud.json"
SPRITES = ROOT / "assets" / "sprites"

WHITE = "sprites/hud_white.png"
SOUND_ON = "sprites/hud_sound_on.png"
SOUND_OFF = "sprites/hud_sound_off.png"
RING = "sprites/hud_ring.png"  # the frame of the parking progress
DISC = "sprites/hud_disc.png"  # the parking progress's own fill, inside that frame
ARROW_LEFT = "sprites/hud_arrow_left.png"
ARROW_RIGHT = "sprites/hud_arrow_right.png"
PEDAL_GAS = "sprites/hud_pedal_gas.png"
PEDAL_BRAKE = "sprites/hud_pedal_brake.png"


# ---- Sprites ---------------------------------------------------------------------------------

def png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def speaker(muted):
    """A 32 x 32 speaker; the muted face carries a cross instead of the sound waves."""
    def pixel(x, y):
        body = 6 <= x <= 11 and 12 <= y <= 19
        cone = 12 <= x <= 18 and abs(y - 15.5) <= (x - 12) * 0.9 + 4
        if muted:
            extra = 21 <= x <= 29 and 11 <= y <= 20 and (abs((x - 21) - (y - 11)) <= 1 or abs((x - 21) - (20 - y)) <= 1)
        else:
            d = ((x - 16) ** 2 + (y - 15.5) ** 2) ** 0.5
            extra = x > 20 and (abs(d - 8) <= 1 or abs(d - 12) <= 1)
        return (255, 255, 255, 255) if body or cone or extra else (0, 0, 0, 0)
    return pixel


def ring(x, y):
    """A 64 x 64 circle outline: the frame around a radial progress fill."""
    d = ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5
    return (255, 255, 255, 255) if 27 <= d <= 31.5 else (0, 0, 0, 0)


def disc(x, y):
    """A 64 x 64 solid circle, just inside the ring."""
    return (255, 255, 255, 255) if ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5 <= 28 else (0, 0, 0, 0)


def arrow(pointing_left):
    """A 64 x 64 solid triangle pointing left or right: the steering pads."""
    def pixel(x, y):
        u = (63 - x) if pointing_left else x
        inside = 14 <= u <= 50 and abs(y - 31.5) <= (50 - u) * 0.62
        return (255, 255, 255, 255) if inside else (0, 0, 0, 0)
    return pixel


def pedal(gas):
    """A 64 x 64 pedal seen from above, with grip ridges: tall and narrow for the throttle, wide
    for the brake."""
    half_w, top, bottom = (12, 6, 58) if gas else (22, 16, 50)
    def pixel(x, y):
        if abs(x - 31.5) > half_w or not top <= y <= bottom:
            return (0, 0, 0, 0)
        edge = abs(x - 31.5) > half_w - 3 or y < top + 3 or y > bottom - 3
        ridge = (y - top) % 8 in (4, 5) and abs(x - 31.5) < half_w - 5
        return (0, 0, 0, 0) if ridge and not edge else (255, 255, 255, 255)
    return pixel


def write_sprites():
    SPRITES.mkdir(parents=True, exist_ok=True)
    (SPRITES / "hud_white.png").write_bytes(png(8, 8, lambda x, y: (255, 255, 255, 255)))
    (SPRITES / "hud_sound_on.png").write_bytes(png(32, 32, speaker(muted=False)))
    (SPRITES / "hud_sound_off.png").write_bytes(png(32, 32, speaker(muted=True)))
    (SPRITES / "hud_ring.png").write_bytes(png(64, 64, ring))
    (SPRITES / "hud_disc.png").write_bytes(png(64, 64, disc))
    (SPRITES / "hud_arrow_left.png").write_bytes(png(64, 64, arrow(True)))
    (SPRITES / "hud_arrow_right.png").write_bytes(png(64, 64, arrow(False)))
    (SPRITES / "hud_pedal_gas.png").write_bytes(png(64, 64, pedal(True)))
    (SPRITES / "hud_pedal_brake.png").write_bytes(png(64, 64, pedal(False)))


# ---- UI objects ------------------------------------------------------------------------------
# Canvas units: 1280 x 720, origin lower left. Anchors name a point of the parent; the pivot
# follows the anchor so that positions read as offsets from that corner or edge.

ANCHORS = {
    "top_left": (0, 1), "top": (0.5, 1), "top_right": (1, 1),
    "left": (0, 0.5), "center": (0.5, 0.5), "right": (1, 0.5),
    "bottom_left": (0, 0), "bottom": (0.5, 0), "bottom_right": (1, 0),
}


def rect(anchor="center", pos=(0, 0), size=(100, 100), stretch=False):
    if stretch:
        return {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}
    a = list(ANCHORS[anchor])
    return {"type": "RectTransform",
            "fields": {"anchorMin": a, "anchorMax": a, "pivot": a, "anchoredPosition": list(pos), "sizeDelta": list(size)}}


def obj(name, components, children=(), active=True):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["components"] = components
    if children:
        o["children"] = list(children)
    return o


def image(colour, sprite=WHITE, touchable=True, **fill):
    fields = {"sprite": sprite, "color": colour}
    if not touchable:
        fields["raycastTarget"] = False
    fields.update(fill)
    return {"type": "Image", "fields": fields}


def text(value, size=28, align="middle_center", colour="#FFFFFF"):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "alignment": align, "color": colour,
                                       "raycastTarget": False}}


def label(name, value, anchor="center", pos=(0, 0), size=(400, 60), font=28, active=True, align="middle_center"):
    return obj(name, [rect(anchor, pos, size), text(value, font, align)], active=active)


def panel(name, colour, children=(), active=True, anchor="center", pos=(0, 0), size=(100, 100), stretch=False,
          touchable=True):
    return obj(name, [rect(anchor, pos, size, stretch), image(colour, touchable=touchable)], children, active)


def button(name, caption, method, depth, anchor="center", pos=(0, 0), size=(240, 70), colour="#2E7D32",
           sprite=WHITE, caption_size=26):
    """A button calling `method` of the HUD; `depth` is how far below the HUD root it sits."""
    binding = {"target": "/".join([".."] * depth), "component": "GPUIController", "method": method}
    children = [label("Caption", caption, size=list(size), font=caption_size)] if caption else []
    return obj(name, [rect(anchor, pos, size), image(colour, sprite),
                      {"type": "Button", "fields": {"onClick": [binding]}}], children)


def counter(name, y, active=False):
    """A collection counter: child 0 "/" and the total, child 1 the count so far."""
    return panel(name, "#00000088", [
        label("Total", "/0", anchor="right", pos=(-10, 0), size=(90, 50), align="middle_left"),
        label("Count", "0", anchor="left", pos=(10, 0), size=(90, 50), align="middle_right"),
    ], active=active, anchor="top_left", pos=(20, y), size=(200, 50))


def bar(name, fill_name, caption, colour, y, active):
    """A gauge under the minimap: child 0 the filled image, child 1 its name to the left."""
    return panel(name, "#00000088", [
        obj(fill_name, [rect(stretch=True), image(colour, touchable=False, type="filled", fillMethod="horizontal",
                                                   fillAmount=1.0)]),
        label("Caption", caption, anchor="left", pos=(-112, 0), size=(104, 26), font=20, align="middle_right"),
    ], active=active, anchor="top_right", pos=(-20, y), size=(220, 26))


def banner(name, caption):
    return panel(name, "#B71C1CCC", [label("Caption", caption, size=(600, 120), font=64)],
                 active=False, size=(700, 160))


def dialog_line(name):
    """A line of text under a dialog's title (why a level failed, what it paid)."""
    return label(name, "", anchor="top", pos=(0, -95), size=(600, 50), font=28)


def dialog(name, title, buttons, extra=()):
    """A full-screen dimmer (so play underneath takes no touches) with a centred window, tall
    enough for its title, its line of text and its buttons one above the other."""
    height = 40 + 90 * len(buttons) + (60 if extra else 0) + 100
    window = panel("Window", "#263238", [label("Title", title, anchor="top", pos=(0, -25), size=(560, 70), font=40),
                                         *extra, *buttons], size=(640, height))
    return panel(name, "#000000AA", [window], active=False, stretch=True)


def dialog_buttons(rows):
    """Buttons stacked in a dialog window, which sits two levels below the HUD root."""
    return [button(n, c, m, depth=3, anchor="bottom", pos=(0, 40 + 90 * i)) for i, (n, c, m) in enumerate(reversed(rows))]


def objective_dialog():
    # Child 1 / child 0 carries the objective text.
    body = obj("Body", [rect(size=(600, 200), pos=(0, 30))],
               [label("ObjectiveText", "", size=(580, 190), font=30)])
    start = button("StartButton", "START", "HideObjectiveDialog", depth=2, anchor="bottom", pos=(0, 40))
    window = panel("Panel", "#263238", size=(660, 400))
    return obj("ObjectiveDialog", [rect(stretch=True), image("#000000AA")], [window, body, start], active=False)


def controls():
    """The driving controls: the vehicle package's inputs, which the vehicle manager points at the
    spawned vehicle, and their on-screen touch areas."""
    def pad(name, anchor, x, symbol, caption):
        # The symbol and its word take no touches: the pad underneath does.
        return panel(name, "#FFFFFF40", [
            obj("Symbol", [rect(pos=(0, 12), size=(84, 84)), {"type": "Image", "fields": {
                "sprite": symbol, "color": "#FFFFFFE0", "raycastTarget": False}}]),
            label("Caption", caption, anchor="bottom", pos=(0, 6), size=(150, 30), font=20),
        ], anchor=anchor, pos=(x, 30), size=(150, 150))
    return obj("GameControls", [rect(stretch=True), {"type": "DashboardInputs"}], [
        pad("Left", "bottom_left", 30, ARROW_LEFT, "LEFT"), pad("Right", "bottom_left", 200, ARROW_RIGHT, "RIGHT"),
        pad("Brake", "bottom_right", -200, PEDAL_BRAKE, "BRAKE"),
        pad("Throttle", "bottom_right", -30, PEDAL_GAS, "GAS"),
    ])


def top_bar():
    return obj("TopBar", [rect(stretch=True)], [
        button("PauseButton", "II", "ShowPauseDialog", depth=2, anchor="top_left", pos=(20, -20), size=(70, 70),
               colour="#37474F"),
        button("CameraButton", "CAM", "ChangeCamera", depth=2, anchor="top_right", pos=(-260, -20), size=(90, 70),
               colour="#37474F", caption_size=22),
        button("MusicButton", "", "SoundOn", depth=2, anchor="top_right", pos=(-360, -20), size=(70, 70),
               colour="#FFFFFF", sprite=SOUND_ON),
    ])


def hud():
    children = [
        obj("Music", [{"type": "AudioSource", "fields": {"loop": True, "playOnAwake": False}}]),
        # The renderer draws the map into this corner; hiding the overlay turns the map off too.
        obj("MapCanvas", [rect("top_right", (-20, -20), (220, 220))], [obj("MiniMap", [{"type": "MiniMap"}])]),
        controls(),
        top_bar(),
        obj("Timer", [rect("top", (0, -20), (220, 60)), image("#00000088")],
            [label("Time", "00 : 00", size=(220, 60), font=36)], active=False),
        bar("DamageBar", "DamgeBar", "HEALTH", "#E53935", -256, active=True),
        bar("FuelBar", "Fill", "FUEL", "#FFB300", -290, active=False),
        panel("DangerBar_Deactive", "#9E9E9E", active=False, anchor="top", pos=(0, -160), size=(320, 20)),
        panel("DangerBar_Active", "#D50000", active=False, anchor="top", pos=(0, -160), size=(320, 20)),
        panel("DangerImageScreen", "#D5000033", active=False, stretch=True, touchable=False),
        obj("CoinBar", [rect("top_left", (110, -20), (200, 60)), image("#00000088")],
            [label("Balance", "0", size=(190, 60), font=32)]),
        counter("CoinBar_collected", -100),
        counter("RingsBar_collected", -160),
        counter("StuntBar_collected", -220),
        panel("TaskBar_collected", "#00000088", active=False, anchor="top_left", pos=(20, -280), size=(200, 50)),
        label("TaxiTimeText", "0", anchor="center", pos=(0, 160), size=(400, 70), font=48, active=False),
        label("TaxiMissionPassText", "0", anchor="center", pos=(0, 90), size=(400, 70), font=40, active=False),
        label("CounterText", "", size=(300, 200), font=140, active=False),
        banner("TimeOverScreen", "TIME OVER"),
        banner("FuelEndedScreen", "OUT OF FUEL"),
        objective_dialog(),
        dialog("PauseDialog", "PAUSED", dialog_buttons([
            ("ResumeButton", "RESUME", "ResumeGame"),
            ("RestartButton", "RESTART", "RestartLevel"),
            ("MainMenuButton", "MAIN MENU", "GotoMainMenu")])),
        dialog("LevelCompleteDialog", "LEVEL COMPLETE", dialog_buttons([
            ("NextButton", "NEXT", "NextLevel"),
            ("RestartButton", "RESTART", "RestartLevel"),
            ("MainMenuButton", "MAIN MENU", "GotoMainMenu"),
            ("VideoDoubleButton", "+100 COINS (VIDEO)", "WatchVideoForDoubleReward")]),
            extra=[dialog_line("Earned")]),
        dialog("LevelFailDialog", "LEVEL FAILED", dialog_buttons([
            ("RestartButton", "RESTART", "RestartLevel"),
            ("MainMenuButton", "MAIN MENU", "GotoMainMenu"),
            ("VideoTimeButton", "+15 S (VIDEO)", "WatchVideoForTime"),
            ("VideoFuelButton", "+FUEL (VIDEO)", "WatchVideoForFuel")]),
            extra=[dialog_line("Reason")]),
        dialog("RateUsDialog", "ENJOYING THE RIDE?", dialog_buttons([
            ("RateButton", "RATE US", "RateUsClicked"),
            ("LaterButton", "LATER", "RemindMeLaterClicked"),
            ("NeverButton", "NEVER", "RateNeverClicked")])),
        panel("LoadingScreen", "#101010", [label("Caption", "LOADING...", size=(500, 80), font=44)], stretch=True),
    ]
    controller = {"type": "GPUIController", "fields": {
        "map_canvas": "MapCanvas",
        "miniMap": "MapCanvas/MiniMap",
        "bgSound": "Music",
        "objectiveDialog": "ObjectiveDialog",
        "pauseDialog": "PauseDialog",
        "rateUsDialog": "RateUsDialog",
        "levelFailDialog": "LevelFailDialog",
        "levelCompleteDialog": "LevelCompleteDialog",
        "loadingScreenDialog": "LoadingScreen",
        "gameControls": "GameControls",
        "CounterText": "CounterText",
        "soundbtn": "TopBar/MusicButton",
        # The button shows the music's state: `soundOn` is given when the music stops, so it is the
        # muted face, and `soundOff`, given when it plays, the sounding one.
        "soundOn": SOUND_OFF,
        "soundOff": SOUND_ON,
        "timer": "Timer",
        "fuelBar": "FuelBar",
        "damageBar": "DamageBar",
        "dangerBar_Deactive": "DangerBar_Deactive",
        "dangerBar_Active": "DangerBar_Active",
        "dangerImageScreen": "DangerImageScreen",
        "timeOverScreen": "TimeOverScreen",
        "fuelEndedScreen": "FuelEndedScreen",
        "coinBar": "CoinBar",
        "CoinBar_collected": "CoinBar_collected",
        "RingsBar_collected": "RingsBar_collected",
        "StuntBar_collected": "StuntBar_collected",
        "TaskBar_collected": "TaskBar_collected",
        "TaxiTimeText": "TaxiTimeText",
        "TaxiMissionPassText": "TaxiMissionPassText",
        "levelFailReasonText": "LevelFailDialog/Window/Reason",
        "levelEarningsText": "LevelCompleteDialog/Window/Earned",
        "videoFuelOffer": "LevelFailDialog/Window/VideoFuelButton",
        "videoTimeOffer": "LevelFailDialog/Window/VideoTimeButton",
        "videoDoubleOffer": "LevelCompleteDialog/Window/VideoDoubleButton",
    }}
    return {"name": "HUD", "components": [{"type": "Canvas", "fields": {"sortingOrder": 10}}, controller],
            "children": children}


def main():
    write_sprites()
    PREFAB.write_text(json.dumps(hud(), indent=1, sort_keys=True) + "\n")
    print(f"wrote {PREFAB.relative_to(ROOT)} and {len(list(SPRITES.glob('hud_*.png')))} sprites")


if __name__ == "__main__":
    main()
