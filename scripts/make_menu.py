#!/usr/bin/env python3
"""Writes the front-end scene (assets/scenes/MainMenu.json), and the test copy's short sound clips
(the game's own menu clips come from scripts/make_sounds.py). Every screen of the front end is an object of this one scene that
is shown and hidden as the player moves on:

  Canvas/MainMenu         the first screen                    MainMenuController
  Canvas/ModeScreen       City, Stunt, Taxi, Off-road cards   ModeSelected
  Canvas/OffRoadPopup     Survival, Time Attack, Loop Count   OffRoadMission
  Canvas/Showroom         the vehicle choice                  VehicleSelectionController
  Canvas/<Mode>Levels     six level grids, by game mode       LevelSelectionController
  Canvas/LoadingScreen    shown while a gameplay scene loads
  Garage                  the 3D room around the six bikes, shown with the showroom
  CameraRig/Main Camera   the camera the showroom orbits

The settings popup and the daily-reward window come from their own prefabs, placed here when
they exist. The same layout, without those prefabs, is written as the menu tests' fixture
(tests/data/menu/scenes/MainMenu.json), so the tests drive exactly what the game ships.
Both outputs are committed; run this again after changing the layout:

    python3 scripts/make_menu.py
"""
import json
import math
import struct
import wave
from pathlib import Path

ROOT = Path(__import__("os").environ.get("QL_ASSET_ROOT") or Path(__file__).resolve().parent.parent)
ASSETS = ROOT / "assets"
TEST_ASSETS = ROOT / "tests" / "data" / "menu"

CLIPS = {
    "click": "audio/menu_click.wav",
    "scroll": "audio/menu_scroll.wav",
    "engine": "audio/menu_engine.wav",
    "menu_music": "audio/menu_music.wav",
    "showroom_music": "audio/menu_showroom_music.wav",
}

# Game modes in their stored order, with the names their screens and fields use.
MODES = [
    # screen name, title, level buttons, LevelSelectionController grid field, showroom field
    ("CityLevels", "CITY", 10, "cityLevel", "levelSelectionCanvas"),
    ("StuntLevels", "STUNT", 5, "challenge_Level", "levelSelectionCanvas_stunt"),
    ("TaxiLevels", "TAXI", 10, "taxiLevel", "taxiLevelSelectionCanvas"),
    ("SurvivalLevels", "SURVIVAL", 5, "suvivlLevel", "SuvivalLevelSelectionCanvas"),
    ("TimeAttackLevels", "TIME ATTACK", 5, "timeAttacklLevel", "TimeAttackLevelSelectionCanvas"),
    ("LoopCountLevels", "LOOP COUNT", 5, "LoopCountlLevel", "loopCountLevelSelectionCanvas"),
]
SURVIVAL = 3
ARROW_INSET = 320  # the showroom's arrows, from the screen's sides
LEVEL_PITCH = 900  # the level grid scrolls by this much per unlocked level
BAR_SEGMENTS = 14

VEHICLE_COLOURS = ["#D32F2F", "#1976D2", "#388E3C", "#FBC02D", "#7B1FA2", "#212121"]
SHOWROOM_ROOM = "models/showroom.glb"
SHOWROOM_MODELS = ["models/quad_bike.glb"] + ["models/vehicle_%d.glb" % n for n in range(2, 7)]


# ---- Sound clips -------------------------------------------------------------------------------

def tone(path, seconds, voices, volume):
    """A mono 16-bit clip: the sum of (frequency, start, end) voices with soft edges."""
    rate = 22050
    frames = bytearray()
    n = int(seconds * rate)
    for i in range(n):
        t = i / rate
        s = 0.0
        for freq, start, end in voices:
            if start <= t < end:
                edge = min(1.0, (t - start) / 0.01, (end - t) / 0.01)
                s += math.sin(2 * math.pi * freq * t) * edge
        frames += struct.pack("<h", int(max(-1.0, min(1.0, s * volume)) * 32767))
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def write_clips(root):
    tone(root / CLIPS["click"], 0.06, [(1200, 0, 0.06)], 0.4)
    tone(root / CLIPS["scroll"], 0.12, [(700, 0, 0.06), (900, 0.06, 0.12)], 0.35)
    tone(root / CLIPS["engine"], 0.8, [(55, 0, 0.8), (110, 0, 0.8), (165, 0, 0.8)], 0.25)
    # Four-beat loops: a calm arpeggio for the menu, a brighter one for the showroom.
    tone(root / CLIPS["menu_music"], 2.0, [(262, 0, 0.5), (330, 0.5, 1.0), (392, 1.0, 1.5), (330, 1.5, 2.0)], 0.15)
    tone(root / CLIPS["showroom_music"], 2.0, [(392, 0, 0.5), (494, 0.5, 1.0), (587, 1.0, 1.5), (494, 1.5, 2.0)], 0.15)


# ---- Scene objects -----------------------------------------------------------------------------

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


def obj(name, components=(), children=(), active=True, **extra):
    o = {"name": name}
    o.update(extra)
    if not active:
        o["active"] = False
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def image(colour, touchable=True, **fields):
    f = {"color": colour}
    if not touchable:
        f["raycastTarget"] = False
    f.update(fields)
    return {"type": "Image", "fields": f}


def text(value, size=28, align="middle_center", colour="#FFFFFF"):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "alignment": align, "color": colour,
                                       "raycastTarget": False}}


def label(name, value, anchor="center", pos=(0, 0), size=(400, 60), font=28, active=True):
    return obj(name, [rect(anchor, pos, size), text(value, font)], active=active)


def panel(name, colour, children=(), active=True, anchor="center", pos=(0, 0), size=(100, 100), stretch=False,
          touchable=True):
    return obj(name, [rect(anchor, pos, size, stretch), image(colour, touchable)], children, active)


def call(target, component, method, arg=None):
    b = {"target": target, "component": component, "method": method}
    if arg is not None:
        b["arg"] = arg
    return b


def button(name, caption, bindings, anchor="center", pos=(0, 0), size=(240, 70), colour="#2E7D32", font=26,
           active=True, interactable=True, children=()):
    fields = {"onClick": bindings}
    if not interactable:
        fields["interactable"] = False
    kids = [label("Caption", caption, size=list(size), font=font)] if caption else []
    return obj(name, [rect(anchor, pos, size), image(colour), {"type": "Button", "fields": fields}],
               kids + list(children), active)


def sound(name, clip, loop=False, play_on_awake=False, active=True, volume=1.0):
    fields = {"clip": clip, "loop": loop, "playOnAwake": play_on_awake}
    if volume != 1.0:
        fields["volume"] = volume
    return obj(name, [{"type": "AudioSource", "fields": fields}], active=active)


def lock_overlay(size):
    """A lock drawn over a card or a level button; its animation plays when it opens. Its word
    sits in a strip along the bottom edge, clear of the caption in the middle of the card."""
    clip = {"name": "open", "length": 0.5, "motion": "move", "offset": [0, 40, 0], "rotation": [0, 0, 25]}
    strip = obj("Icon", [rect("bottom", (0, 12), (size[0] - 24, 44)), image("#000000C0", touchable=False)],
                [label("Caption", "LOCKED", size=(size[0] - 24, 44), font=24)])
    return obj("Lock", [rect(size=size), image("#00000080", touchable=False),
                        {"type": "Animation", "enabled": False, "fields": {"clips": [clip]}}], [strip])


# ---- Paths -------------------------------------------------------------------------------------

CANVAS = "/Canvas"
MAIN_MENU = CANVAS + "/MainMenu"
MODE_SCREEN = CANVAS + "/ModeScreen"
OFF_ROAD = CANVAS + "/OffRoadPopup"
SHOWROOM = CANVAS + "/Showroom"
LOADING = CANVAS + "/LoadingScreen"
GARAGE = "/Garage"
SOUNDS = "/MenuSounds"
CLICK = SOUNDS + "/Click"


def grid_path(mode):
    return CANVAS + "/" + MODES[mode][0]


# ---- Screens -----------------------------------------------------------------------------------

def main_menu(with_prefabs):
    m = lambda method: [call(MAIN_MENU, "MainMenuController", method)]
    fields = {
        "ModeSelectionCanvas": MODE_SCREEN,
        "mmmyCoinsTxt": MAIN_MENU + "/Coins/Balance",
        "buttonSound": CLICK,
        "timeTrialObject": MAIN_MENU + "/TimeTrialBadge",
        "offroadmission": MAIN_MENU + "/OffRoadBadge",
    }
    if with_prefabs.get("settings_popup"):
        fields["SettingScreen"] = "/SettingsPopup/Screen"
    if with_prefabs.get("daily_rewards"):
        fields["DailyRewardPanel"] = "/DailyRewards/Window"
    side = [("SettingsButton", "SETTINGS", "SettingButtonClicked"), ("DailyRewardButton", "DAILY REWARD", "DailyReward"),
            ("FreeCoinsButton", "+150 COINS", "RewardVideo")]
    links = [("RateButton", "RATE", "RateUsButtonClicked"), ("PolicyButton", "PRIVACY", "PolicyButton"),
             ("SocialButton", "SOCIAL", "FbButton"), ("VideoButton", "VIDEOS", "UtubeButton"),
             ("MoreGamesButton", "MORE GAMES", "MoreGames")]
    return obj("MainMenu", [rect(stretch=True), image("#1A237E"),
                            {"type": "MainMenuController", "fields": fields}], [
        label("Title", "QUADLINE", anchor="top", pos=(0, -60), size=(800, 120), font=84),
        panel("Coins", "#00000088", [label("Balance", "0", size=(220, 60), font=34)],
              anchor="top_right", pos=(-30, -30), size=(240, 64)),
        button("PlayButton", "PLAY", m("PlayButtonClicked"), pos=(0, 0), size=(360, 110), font=48),
        *[button(n, c, m(meth), anchor="left", pos=(40, 110 - 100 * i), size=(280, 76), colour="#37474F")
          for i, (n, c, meth) in enumerate(side)],
        *[button(n, c, m(meth), anchor="bottom", pos=(-520 + 260 * i, 30), size=(220, 64), colour="#455A64", font=22)
          for i, (n, c, meth) in enumerate(links)],
        label("TimeTrialBadge", "TIME TRIAL", anchor="bottom", pos=(0, 130), size=(300, 40), font=22, active=False),
        label("OffRoadBadge", "OFF-ROAD MISSIONS", anchor="bottom", pos=(0, 130), size=(300, 40), font=22),
    ])


def mode_screen():
    m = lambda method: [call(MODE_SCREEN, "ModeSelected", method)]
    card = lambda name, caption, method, x, **kw: button(name, caption, m(method), pos=(x, 20), size=(260, 320),
                                                         colour="#00695C", font=36, **kw)
    fields = {
        "vehicleSelection": SHOWROOM,
        "garage": GARAGE,
        "locked": MODE_SCREEN + "/StuntCard/Lock",
        "stuntcard": MODE_SCREEN + "/StuntCard",
        "infoText": MODE_SCREEN + "/InfoText",
        "offroadPopup": OFF_ROAD,
        "mainmenu": MAIN_MENU,
        "backbutton": MODE_SCREEN + "/BackButton",
        "levels": [grid_path(i) for i in range(len(MODES))],
    }
    return obj("ModeScreen", [rect(stretch=True), image("#004D40"), {"type": "ModeSelected", "fields": fields}], [
        label("Title", "CHOOSE A MODE", anchor="top", pos=(0, -40), size=(800, 90), font=56),
        card("CityCard", "CITY", "CityCard", -450),
        card("StuntCard", "STUNT", "StuntCard", -150, interactable=False, children=[lock_overlay((260, 320))]),
        card("TaxiCard", "TAXI", "TaxiCar", 150),
        card("OffRoadCard", "OFF-ROAD", "OffLineMode", 450),
        button("HintButton", "?", m("InfoHint"), pos=(-40, -190), size=(70, 70), colour="#37474F"),
        label("InfoText", "Unlock four City levels to open Stunt", pos=(0, -260), size=(800, 50), font=26, active=False),
        button("BackButton", "BACK", m("BackButton"), anchor="bottom_left", pos=(30, 30), size=(180, 70),
               colour="#B71C1C", active=False),
    ], active=False)


def off_road_popup():
    m = lambda method: [call(OFF_ROAD, "OffRoadMission", method)]
    fields = {"vehicleSelection": SHOWROOM, "garage": GARAGE, "modeselection": MODE_SCREEN}
    cards = [("SurvivalCard", "SURVIVAL", "SuvivalMode"), ("TimeAttackCard", "TIME ATTACK", "TimeAttackMode"),
             ("LoopCountCard", "LOOP COUNT", "LoopCountMode")]
    return obj("OffRoadPopup", [rect(stretch=True), image("#000000CC"), {"type": "OffRoadMission", "fields": fields}], [
        label("Title", "OFF-ROAD MISSIONS", anchor="top", pos=(0, -40), size=(800, 90), font=56),
        *[button(n, c, m(meth), pos=(-340 + 340 * i, 20), size=(280, 300), colour="#E65100", font=34)
          for i, (n, c, meth) in enumerate(cards)],
        button("BackButton", "BACK", m("BackButton"), anchor="bottom_left", pos=(30, 30), size=(180, 70),
               colour="#B71C1C"),
    ], active=False)


def stat_bar(name, caption, y):
    segments = [panel(f"Segment{i + 1}", "#FFC107", anchor="left", pos=(150 + 17 * i, 0), size=(14, 22),
                      touchable=False) for i in range(BAR_SEGMENTS)]
    return obj(name, [rect("top_left", (30, y), (400, 30))],
               segments + [label("Caption", caption, anchor="left", pos=(0, 0), size=(140, 30), font=20)])


def showroom():
    v = lambda method: [call(SHOWROOM, "VehicleSelectionController", method)]
    fields = {f"taxi_{n}": f"{GARAGE}/Vehicles/taxi_{n}" for n in range(1, 7)}
    fields.update({
        "mainMenuCanvas": MAIN_MENU, "vehicleSelectionCanvas": SHOWROOM, "garage": GARAGE,
        **{MODES[i][4]: grid_path(i) for i in range(len(MODES))},
        "btnLeft": SHOWROOM + "/LeftArrow", "btnRight": SHOWROOM + "/RightArrow",
        "btnUnlock": SHOWROOM + "/BuyButton", "btnSelect": SHOWROOM + "/SelectButton",
        "iconLock": SHOWROOM + "/LockIcon", "PriceOfBike": SHOWROOM + "/Price",
        "myCoinsTxt": SHOWROOM + "/Coins/Balance", "taxiCoinsTxt": SHOWROOM + "/Price/Amount",
        "strengthTxt": SHOWROOM + "/StrengthText",
        "acceleration": SHOWROOM + "/Stats/Acceleration", "controls": SHOWROOM + "/Stats/Controls",
        "strength": SHOWROOM + "/Stats/Strength", "fuel": SHOWROOM + "/Stats/Fuel",
        "infoDialog": SHOWROOM + "/InfoDialog",
        "buttonSound": CLICK, "scrollSound": SOUNDS + "/Scroll", "TrailBikeSound": SOUNDS + "/TrailBike",
        "SelectionSound": SOUNDS + "/SelectionMusic", "MainMenuSound": SOUNDS + "/MainMenuMusic",
    })
    # The room shows through: only the panels of this screen are drawn.
    return obj("Showroom", [rect(stretch=True), {"type": "VehicleSelectionController", "fields": fields}], [
        label("Title", "SHOWROOM", anchor="top", pos=(0, -30), size=(600, 80), font=52),
        panel("Coins", "#00000088", [label("Balance", "0", size=(220, 60), font=34)],
              anchor="top_right", pos=(-30, -30), size=(240, 64)),
        obj("Stats", [rect("top_left", (0, -130), (440, 180))], [
            stat_bar("Acceleration", "SPEED", 0), stat_bar("Controls", "HANDLING", -40),
            stat_bar("Strength", "STRENGTH", -80), stat_bar("Fuel", "FUEL", -120)]),
        label("StrengthText", "Strength: 5", anchor="top_left", pos=(30, -330), size=(300, 40), font=26),
        # the arrows frame the turntable, as far from it on either side; the lock sits beside the
        # price, below the bike, so the bike shows whole
        button("LeftArrow", "<", v("LeftButtonClicked"), anchor="left", pos=(ARROW_INSET, 0), size=(90, 120),
               colour="#37474F", font=60),
        button("RightArrow", ">", v("RightButtonClicked"), anchor="right", pos=(-ARROW_INSET, 0), size=(90, 120),
               colour="#37474F", font=60),
        panel("LockIcon", "#000000AA", [label("Icon", "LOCKED", size=(160, 50), font=24)],
              anchor="bottom", pos=(-250, 152), size=(180, 60), touchable=False),
        panel("Price", "#00000088", [label("Amount", "0", size=(260, 60), font=34)],
              anchor="bottom", pos=(0, 150), size=(280, 64), touchable=False),
        button("BuyButton", "BUY", v("UnlockButtonClicked"), anchor="bottom", pos=(0, 40), size=(280, 90),
               colour="#F57F17", font=40),
        button("SelectButton", "SELECT", v("SelectButtonClicked"), anchor="bottom", pos=(0, 40), size=(280, 90),
               font=40),
        button("BackButton", "BACK", v("BackButtonClicked"), anchor="bottom_left", pos=(30, 30), size=(180, 70),
               colour="#B71C1C"),
        panel("InfoDialog", "#000000DD", [label("Message", "", size=(760, 140), font=30)],
              size=(800, 180), active=False),
    ], active=False)


def level_button(screen, number):
    return button(f"Level_{number}", "", [call(screen, "LevelSelectionController", "SelectButtonClicked", number)],
                  anchor="left", pos=(190 + LEVEL_PITCH * (number - 1), 0), size=(520, 380), colour="#1565C0",
                  children=[label("Caption", f"LEVEL {number}", size=(520, 380), font=64), lock_overlay((520, 380))])


def level_screen(mode):
    name, title, count, grid_field, _ = MODES[mode]
    path = grid_path(mode)
    content = f"{path}/ScrollView/Content"
    fields = {
        "vehicleSelectionCanvas": SHOWROOM, "loadingScreen": LOADING,
        "loadingProgressBar": LOADING + "/Bar/Fill", "buttonSound": CLICK, "levelParent": content,
        grid_field: [f"{content}/Level_{n}" for n in range(1, count + 1)],
    }
    back = {"levelselection": path, "levels": [grid_path(i) for i in range(len(MODES))],
            "bikeselection": GARAGE, "vehcalselection": SHOWROOM, "menuscreen": MAIN_MENU, "buttonSound": CLICK}
    width = 190 * 2 + LEVEL_PITCH * (count - 1) + 520
    children = [
        label("Title", title, anchor="top", pos=(0, -30), size=(800, 80), font=52),
        obj("ScrollView", [rect("center", (0, -20), (1280, 420)),
                           {"type": "ScrollRect", "fields": {"content": f"{path}/ScrollView/Content",
                                                             "horizontal": True, "vertical": False}}], [
            obj("Content", [{"type": "RectTransform", "fields": {
                "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [width, 400]}}],
                [level_button(path, n) for n in range(1, count + 1)]),
        ]),
        button("BackButton", "BACK", [call(path, "BackScreenHandler", "level_backButtonPressed")],
               anchor="bottom_left", pos=(30, 30), size=(180, 70), colour="#B71C1C"),
    ]
    if mode == SURVIVAL:
        road = lambda n, c, meth, x: button(n, c, [call(path, "LevelSelectionController", meth)], anchor="bottom",
                                            pos=(x, 30), size=(300, 80), colour="#E65100", font=30)
        children += [road("ShortRoadButton", "SHORT ROAD", "ShotRoad", -170),
                     road("LongRoadButton", "LONG ROAD", "LongRoad", 170)]
    return obj(name, [rect(stretch=True), image("#0D47A1"),
                      {"type": "LevelSelectionController", "fields": fields},
                      {"type": "BackScreenHandler", "fields": back}], children, active=False)


def loading_screen():
    bar = obj("Bar", [rect("bottom", (0, 120), (700, 30)), image("#FFFFFF33", touchable=False)], [
        obj("Fill", [rect(stretch=True), image("#FFC107", touchable=False, type="filled", fillMethod="horizontal",
                                               fillAmount=0.0)])])
    return obj("LoadingScreen", [rect(stretch=True), image("#101010")], [
        label("Caption", "LOADING...", size=(500, 80), font=44), bar], active=False)


# ---- The 3D side -------------------------------------------------------------------------------

def garage():
    # The hall is one model (art/showroom.py), an object per part so that the turntable can be
    # turned on its own; the walls and roof cast no shadow, or the sun would leave the room dark.
    def part(name, shadows=True):
        fields = {"model": SHOWROOM_ROOM, "node": name}
        if not shadows:
            fields["castShadows"] = False
        return obj(name, [{"type": "ModelRenderer", "fields": fields}])

    room = [
        part("Floor", shadows=False),
        part("Walls", shadows=False),
        part("Ceiling", shadows=False),
        part("Props"),
        part("Turntable"),
        obj("Lamp", [{"type": "Light", "fields": {"type": "point", "range": 14, "intensity": 1.4}}],
            transform={"position": [0, 5, 0]}),
    ]
    # Each bike's whole model, wheels and bars included, a little larger than life on the
    # turntable (its origin sits 0.78 m over the ground its tyres stand on), turned three-quarters
    # towards the camera.
    bikes = [obj(f"taxi_{n}", [{"type": "ModelRenderer", "fields": {"model": SHOWROOM_MODELS[n - 1]}}],
                 active=(n == 1), transform={"position": [0, 0.15 + 0.78 * 1.2, 0], "rotation": [0, 150, 0],
                                             "scale": [1.2, 1.2, 1.2]}) for n in range(1, 7)]
    return obj("Garage", children=room + [obj("Vehicles", children=bikes)], active=False)


def camera_rig():
    cam = obj("Main Camera", [{"type": "Camera", "fields": {"fieldOfView": 60}}, {"type": "AudioListener"}],
              tag="MainCamera", transform={"position": [0, 2.4, -6.0], "rotation": [14, 0, 0]})
    return obj("CameraRig", children=[cam])


def menu_sounds():
    return obj("MenuSounds", children=[
        sound("Click", CLIPS["click"]),
        sound("Scroll", CLIPS["scroll"]),
        sound("TrailBike", CLIPS["engine"]),
        sound("MainMenuMusic", CLIPS["menu_music"], loop=True, play_on_awake=True, volume=0.6),
        sound("SelectionMusic", CLIPS["showroom_music"], loop=True, play_on_awake=True, active=False, volume=0.6),
    ])


def scene(with_prefabs):
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        main_menu(with_prefabs), mode_screen(), off_road_popup(), showroom(),
        *[level_screen(i) for i in range(len(MODES))],
        loading_screen(),
    ])
    objects = [camera_rig(),
               obj("Directional Light", [{"type": "Light", "fields": {"shadows": "soft"}}],
                   transform={"rotation": [50, -30, 0]}),
               garage(), menu_sounds(), canvas]
    if with_prefabs.get("settings_popup"):
        # Active from the start, so the stored mute settings reach the menu's sources at once;
        # its screen child is what the Settings button shows.
        sounds = [CLICK, SOUNDS + "/Scroll", SOUNDS + "/TrailBike"]
        musics = [SOUNDS + "/MainMenuMusic", SOUNDS + "/SelectionMusic"]
        # The popup's close control leaves through the menu, which owns the Settings button.
        close = [call(MAIN_MENU, "MainMenuController", "CloseSettings")]
        objects.append({"prefab": "settings_popup", "name": "SettingsPopup",
                        "overrides": [{"fields": {"SettingPopup": {"sounds": sounds, "musics": musics}}},
                                      {"path": "Screen/Window/CloseButton", "fields": {"Button": {"onClick": close}}}]})
    if with_prefabs.get("daily_rewards"):
        # Stays active: the window (its child) is shown by itself on the first launch.
        objects.append({"prefab": "daily_rewards", "name": "DailyRewards"})
    return {"scene": "MainMenu", "objects": objects}


def write_json(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(data, indent=1, sort_keys=True) + "\n")


def main():
    present = {p: (ASSETS / "prefabs" / f"{p}.json").exists() for p in ("settings_popup", "daily_rewards")}
    write_json(ASSETS / "scenes" / "MainMenu.json", scene(present))
    write_clips(TEST_ASSETS)
    write_json(TEST_ASSETS / "scenes" / "MainMenu.json", scene({}))
    missing = [p for p, there in present.items() if not there]
    if missing:
        print("not placed (no prefab yet):", ", ".join(missing))


if __name__ == "__main__":
    main()
