#!/usr/bin/env bash
# Retakes the README's pictures of the game (docs/screenshots/) in a real game window on a
# virtual X screen: the menus as a player clicks through them, and a level of every mode while
# `quadline autoplay --watch` drives it, caught at the moment the driver's trace names (a coin
# just ahead, a passenger aboard, the bike up a kicker, a gate ahead).
#
#   bash scripts/screenshots.sh                 # every picture
#   bash scripts/screenshots.sh menus city      # only these groups:
#       menus   daily_rewards.png main_menu.png mode_select.png
#       garage  showroom.png level_grid.png taxi_objective_dialog.png
#       city taxi stunt survival time_attack loop_count   <mode>_under_way.png (taxi_passenger_aboard.png)
#
# Needs Xvfb, xdotool and ImageMagick's import and identify (Debian: xvfb xdotool imagemagick),
# installed here with apt-get when missing; no build or test needs them, so they are not in
# scripts/packages.txt. Builds the release game first, as scripts/play.sh does. Menu buttons are
# found from the scene files, so a moved button is still hit; SHOTS_SLOW=2 doubles every wait
# on a slow machine. Nothing of the player's own store is read or written.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
out="$root/docs/screenshots"
slow="${SHOTS_SLOW:-1}"

groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then groups=(menus garage city taxi stunt survival time_attack loop_count); fi
for g in "${groups[@]}"; do
  case "$g" in
    menus|garage|city|taxi|stunt|survival|time_attack|loop_count) ;;
    *) echo "screenshots: unknown group '$g' (menus garage city taxi stunt survival time_attack loop_count)" >&2; exit 2 ;;
  esac
done

# ---- Tools and the game --------------------------------------------------------------------------

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
{ command -v import >/dev/null && command -v identify >/dev/null; } || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  echo "screenshots: installing ${missing[*]}"
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bash scripts/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target quadline
game="$root/build/release/quadline"

work=$(mktemp -d "${TMPDIR:-/tmp}/quadline-shots-XXXXXX")
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Seconds, stretched by SHOTS_SLOW.
pause() { sleep "$(python3 -c "print($1 * $slow)")"; }

# ---- Helper: where a menu button is, and when to take a level's picture --------------------------

cat >"$work/shots.py" <<'PY'
"""ui FILE /Path/To/Button: the button's centre in screen pixels (1280 x 720, y down).
capture PNG: the X screen into PNG; fails on a blank frame.
watch --shot PNG --moment KIND --timeout S -- COMMAND...: runs COMMAND (autoplay --watch
--trace), reads its trace and takes the picture when the moment comes."""
import json, os, re, select, signal, subprocess, sys, time

SCREEN = (1280.0, 720.0)  # the canvas reference resolution: one canvas unit per pixel


def rect_of(node, parent):
    rt = next((c.get("fields", {}) for c in node.get("components", []) if c.get("type") == "RectTransform"), None)
    if any(c.get("type") == "Canvas" for c in node.get("components", [])) or rt is None:
        return parent
    get = lambda k, d: rt.get(k, d)
    amin, amax = get("anchorMin", [0.5, 0.5]), get("anchorMax", [0.5, 0.5])
    pivot, delta, pos = get("pivot", [0.5, 0.5]), get("sizeDelta", [100, 100]), get("anchoredPosition", [0, 0])
    local = node.get("transform", {}).get("position", [0, 0, 0])
    (px, py), (pw, ph) = parent[0], (parent[1][0] - parent[0][0], parent[1][1] - parent[0][1])
    size = [(amax[i] - amin[i]) * (pw, ph)[i] + delta[i] for i in range(2)]
    ref = [(px, py)[i] + (amin[i] + (amax[i] - amin[i]) * pivot[i]) * (pw, ph)[i] + pos[i] + local[i] for i in range(2)]
    lo = [ref[i] - pivot[i] * size[i] for i in range(2)]
    return (lo, [lo[i] + size[i] for i in range(2)])


def ui(path_file, path):
    assets = os.path.dirname(os.path.dirname(path_file))
    nodes = json.load(open(path_file))["objects"]
    rect = ([0.0, 0.0], list(SCREEN))
    for name in [p for p in path.split("/") if p]:
        node = next((n for n in nodes if n.get("name") == name), None)
        if node is None:
            sys.exit("screenshots: no '%s' on the way to %s in %s" % (name, path, path_file))
        if "prefab" in node:
            node = json.load(open(os.path.join(assets, "prefabs", node["prefab"] + ".json")))
        rect = rect_of(node, rect)
        nodes = node.get("children", [])
    x = (rect[0][0] + rect[1][0]) / 2
    y = SCREEN[1] - (rect[0][1] + rect[1][1]) / 2
    print(int(round(x)), int(round(y)))


LINE = re.compile(r"^\s*([\d.]+) s\s+\(([-\d.]+), ([-\d.]+), ([-\d.]+)\)\s+(.*)$")
LATE = 120.0  # game seconds into a level after which any moment is taken as it is
TARGET = re.compile(r"^(\w+) (\S+): (\d+) m left, speed (-?\d+) of \d+ km/h, heading off (-?\d+) deg")


class Moment:
    """Decides from each trace line whether now is the picture's moment."""

    def __init__(self, kind):
        self.kind, self.y0, self.last_y, self.dest_since = kind, None, None, None

    def __call__(self, t, pos, status):
        m = TARGET.match(status)
        kind, name, left, speed, heading = (m.group(1), m.group(2), int(m.group(3)), int(m.group(4)),
                                            abs(int(m.group(5)))) if m else ("", "", 0, 0, 180)
        if self.y0 is None:
            self.y0 = pos[1]
        straight = heading <= 10 and "turning round" not in status and "backing off" not in status
        k = self.kind
        if k == "coin_ahead":    # a coin close ahead on the road
            return kind == "coin" and 8 <= left <= 18 and speed >= 15 and straight
        if k == "passenger":     # a fare picked up and on the way to the drop
            if kind == "bay" and "Destination" in name:
                self.dest_since = t if self.dest_since is None else self.dest_since
            else:
                self.dest_since = None
            return self.dest_since is not None and t - self.dest_since >= 3 and speed >= 20 and heading <= 15
        if k == "feature":       # on the way up a kicker or a ramp; late in the level, in the air
            rise, climbing = pos[1] - self.y0, self.last_y is not None and pos[1] > self.last_y + 0.2
            self.last_y = pos[1]
            return t >= 3 and ((climbing and 0.4 <= rise <= 2.0) or (t >= 18 and rise >= 0.6))
        if k == "gate_ahead":    # a checkpoint gate a few lengths ahead
            return kind == "checkpoint" and 15 <= left <= 30 and speed >= 20 and straight
        if k == "cruising":      # well into the level, at speed on a straight
            return t >= 15 and speed >= 30 and straight
        sys.exit("screenshots: unknown moment " + k)


def capture(png):
    """The X screen into png; False for a blank frame (a black screen, a fade)."""
    if subprocess.call(["import", "-window", "root", "-quality", "95", png]) != 0:
        return False
    spread = subprocess.run(["identify", "-format", "%[fx:standard_deviation]", png], capture_output=True, text=True)
    try:
        return float(spread.stdout.strip() or 0) > 0.04
    except ValueError:
        return False


def watch(args):
    shot, moment, timeout = args[args.index("--shot") + 1], args[args.index("--moment") + 1], float(
        args[args.index("--timeout") + 1])
    command = args[args.index("--") + 1:]
    is_moment = Moment(moment)
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    started, taken, last, parsed = time.time(), False, "", 0
    deadline = started + timeout
    # No trace line read for this long: the trace reads differently now; take the fallback.
    unread = started + 30 * float(os.environ.get("SHOTS_SLOW", "1"))
    fd, pending = child.stderr.fileno(), ""
    while not taken and child.poll() is None and time.time() < deadline and (parsed or time.time() < unread):
        if not select.select([fd], [], [], 0.05)[0]:
            continue
        chunk = os.read(fd, 65536).decode(errors="replace")
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split("\n")
        for line in lines:
            m = LINE.match(line)
            if not m:
                continue
            parsed += 1
            last = line.strip()
            t, pos, status = float(m.group(1)), tuple(float(m.group(i)) for i in (2, 3, 4)), m.group(5)
            if t > LATE:
                deadline = 0  # the moment is overdue: the fallback below
                break
            if is_moment(t, pos, status) and capture(shot):
                taken = True
                break
    if not taken and child.poll() is None:
        # The moment never came (or the trace reads differently now): a picture of whatever the
        # level shows, so that the set stays complete, and a word about it.
        print("screenshots: %s: no '%s' moment in %d trace lines; took the screen as it was (last: %s)"
              % (os.path.basename(shot), moment, parsed, last[:120]), file=sys.stderr)
        taken = capture(shot)
    ended = child.poll() is not None
    if not ended:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    if not taken:
        why = "the level ended before its picture" if ended else "the screen stayed blank"
        sys.exit("screenshots: %s: %s (last trace: %s)" % (os.path.basename(shot), why, last[:160]))
    print("screenshots: %s at %s" % (os.path.basename(shot), last[:100]))


if __name__ == "__main__":
    if sys.argv[1] == "ui":
        ui(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "capture":
        sys.exit(0 if capture(sys.argv[2]) else 1)
    elif sys.argv[1] == "watch":
        watch(sys.argv[2:])
PY

# ---- The virtual screen --------------------------------------------------------------------------

# The first free display from :71 up, so that a display another program uses is left alone.
for n in $(seq 71 170); do
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
  Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
    export DISPLAY=":$n"
    break
  fi
  xvfb_pid=""
done
if [ -z "$xvfb_pid" ]; then
  echo "screenshots: could not start Xvfb (see $work/xvfb.log)" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 1
fi
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
mkdir -p "$out"
echo "screenshots: X screen $DISPLAY, pictures into docs/screenshots/"

# ---- The menus, as a player clicks through them --------------------------------------------------

menu="$root/assets/scenes/MainMenu.json"
store="$work/store"  # a first launch: a store of its own, grown by the menus, then copied for the levels
mkdir -p "$store"

start_game() {
  "$game" --data-dir "$store" >>"$work/game.log" 2>&1 &
  game_pid=$!
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quadline$' | head -1) || {
    echo "screenshots: the game window did not open" >&2
    cat "$work/game.log" >&2
    exit 1
  }
  xdotool windowfocus --sync "$window"
  pause 4
}

stop_game() {
  kill -TERM "$game_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

# Presses the menu button at this scene path, as a mouse click.
press() {
  local x y
  read -r x y < <(python3 "$work/shots.py" ui "$menu" "$1")
  xdotool mousemove "$x" "$y" click 1
  pause "${2:-1.5}"
}

# The whole screen into docs/screenshots/NAME.png, again while it is blank.
shot() {
  for _ in 1 2 3 4 5; do
    if python3 "$work/shots.py" capture "$work/shot.png"; then
      mv "$work/shot.png" "$out/$1.png"
      echo "screenshots: $1.png"
      return 0
    fi
    pause 1
  done
  echo "screenshots: $1.png stays blank" >&2
  exit 1
}

wanted() { [[ " ${groups[*]} " == *" $1 "* ]]; }

# A first launch, always: the later runs start from the store it leaves.
start_game
if wanted menus; then shot daily_rewards; fi               # the first day's reward is due
press /DailyRewards/Window/Panel/ButtonClaim
press /DailyRewards/Window/Panel/PanelReward/Box/ButtonCloseReward
press /DailyRewards/Window/Panel/ButtonClose
if wanted menus; then shot main_menu; fi
press /Canvas/MainMenu/PlayButton
if wanted menus; then shot mode_select; fi
stop_game

if wanted garage; then
  # A player a few Taxi levels in: the grid shows open levels and locked ones.
  "$game" prefs set TaxiUnlocked 4 --data-dir "$store" >/dev/null
  start_game
  press /Canvas/MainMenu/PlayButton
  press /Canvas/ModeScreen/TaxiCard 3
  press /Canvas/Showroom/RightArrow 3                      # the next vehicle, still to buy
  shot showroom
  press /Canvas/Showroom/LeftArrow 2
  press /Canvas/Showroom/SelectButton 2
  shot level_grid
  # The grid opens on the highest open level (4): its card stands where Level 1's does unscrolled.
  press /Canvas/TaxiLevels/ScrollView/Content/Level_1 8    # the level loads and states its goal
  shot taxi_objective_dialog
  stop_game
fi

# ---- A level of every mode, driven by autoplay ---------------------------------------------------

# level NAME SCENE LEVEL MOMENT: plays the level in the window and takes NAME.png at the moment.
level() {
  local data="$work/level-$1"
  mkdir -p "$data"
  # The store the menus left, when they ran: the HUD shows the player's coins, not an empty store's.
  if [ -f "$store/prefs.db" ]; then cp "$store/prefs.db" "$data/"; fi
  python3 "$work/shots.py" watch --shot "$work/$1.png" --moment "$4" --timeout "$(python3 -c "print(240 * $slow)")" -- \
    "$game" autoplay --scene "$2" --level "$3" --watch --trace --data-dir "$data"
  mv "$work/$1.png" "$out/$1.png"
}

if wanted city; then level city_under_way GamePlay 5 coin_ahead; fi
if wanted taxi; then level taxi_passenger_aboard taxi 1 passenger; fi
if wanted stunt; then level stunt_under_way GamePlay_stunt 2 feature; fi
if wanted survival; then level survival_under_way SuvivalMode 1 cruising; fi
if wanted time_attack; then level time_attack_under_way TimeAttackMode 1 gate_ahead; fi
if wanted loop_count; then level loop_count_under_way LoopCountMode 1 cruising; fi
echo "screenshots: done"
