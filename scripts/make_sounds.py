#!/usr/bin/env python3
"""Makes every sound of the game: effects, engine loops, jingles and music are synthesised here;
the spoken lines are read by espeak-ng. The files land in assets/audio/ and are committed, so a
build never needs this script or espeak-ng; run it again after changing a sound.

    python3 scripts/make_sounds.py            # everything (espeak-ng needed for the voices)
    python3 scripts/make_sounds.py --no-voices
"""
import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 22050
OUT = os.path.join(os.environ.get("QL_ASSET_ROOT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."), "assets", "audio")


# --- building blocks -------------------------------------------------------------------------

def silence(seconds):
    return [0.0] * int(seconds * RATE)


def osc(kind, phase):
    """One sample of a unit waveform at `phase` (in cycles)."""
    p = phase % 1.0
    if kind == "sine":
        return math.sin(2 * math.pi * p)
    if kind == "square":
        return 1.0 if p < 0.5 else -1.0
    if kind == "saw":
        return 2.0 * p - 1.0
    if kind == "tri":
        return 4.0 * abs(p - 0.5) - 1.0
    raise ValueError(kind)


def envelope(i, n, attack, release):
    """Linear attack and release, in samples, over a note of n samples."""
    a = min(1.0, i / attack) if attack > 0 else 1.0
    r = min(1.0, (n - i) / release) if release > 0 else 1.0
    return a * r


def tone(freq, seconds, kind="sine", volume=0.5, attack=0.005, release=0.05, decay=0.0, glide=None):
    """A note; `decay` (per second) makes it die away like a plucked string, `glide` sweeps the
    frequency linearly to another over the note."""
    n = int(seconds * RATE)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        f = freq if glide is None else freq + (glide - freq) * i / n
        phase += f / RATE
        amp = volume * envelope(i, n, attack * RATE, release * RATE)
        if decay:
            amp *= math.exp(-decay * i / RATE)
        out[i] = amp * osc(kind, phase)
    return out


def noise(seconds, volume=0.5, decay=0.0, seed=1, lowpass=1.0):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    out = [0.0] * n
    y = 0.0
    for i in range(n):
        y += lowpass * (rng.uniform(-1, 1) - y)
        out[i] = volume * y * (math.exp(-decay * i / RATE) if decay else 1.0)
    return out


def mix_into(dst, src, at_seconds=0.0, gain=1.0, wrap=False):
    start = int(at_seconds * RATE)
    for i, v in enumerate(src):
        j = start + i
        if j >= len(dst):
            if not wrap:
                break
            j %= len(dst)
        dst[j] += v * gain
    return dst


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def normalise(samples, peak=0.85):
    top = max(1e-9, max(abs(s) for s in samples))
    return [s * peak / top for s in samples]


def write(name, samples, peak=0.85):
    samples = normalise(samples, peak)
    data = array.array("h", (int(max(-1.0, min(1.0, s)) * 32767) for s in samples))
    if sys.byteorder == "big":
        data.byteswap()
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())
    print(f"{name:28s} {len(samples) / RATE:6.2f} s")


def note(name):
    """Frequency of a note name such as 'A4' or 'C#5'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semis -= 1
        rest = rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12)


# --- effects ---------------------------------------------------------------------------------

def button_click():
    return mix_into(tone(1800, 0.045, "sine", 0.6, 0.001, 0.03, decay=60), noise(0.006, 0.5, seed=3))


def coin():
    return concat(tone(note("B5"), 0.07, "square", 0.35, 0.002, 0.01), tone(note("E6"), 0.22, "square", 0.35, 0.002, 0.15, decay=8))


def checkpoint():
    out = silence(0.6)
    for k, n in enumerate(["C6", "E6", "G6"]):
        mix_into(out, tone(note(n), 0.45, "sine", 0.4, 0.002, 0.2, decay=6), 0.06 * k)
    return out


def countdown_beep():
    return tone(880, 0.16, "square", 0.3, 0.003, 0.04)


def go_beep():
    return tone(1320, 0.45, "square", 0.3, 0.003, 0.2, decay=3)


def horn():
    out = silence(0.7)
    for f in (415, 523):
        mix_into(out, tone(f, 0.65, "saw", 0.3, 0.02, 0.08))
    return out


def crash():
    thump = tone(90, 0.35, "sine", 0.9, 0.001, 0.1, decay=9, glide=40)
    return mix_into(thump, noise(0.5, 0.7, decay=7, seed=9, lowpass=0.5))


def ringtone_classic():
    # The old double ring: two bursts of 440+480 Hz, a pause, twice over.
    out = silence(3.0)
    for start in (0.0, 0.4, 1.5, 1.9):
        mix_into(out, tone(440, 0.35, "sine", 0.3, 0.005, 0.02), start)
        mix_into(out, tone(480, 0.35, "sine", 0.3, 0.005, 0.02), start)
    return out


def ringtone_melody():
    out = silence(3.0)
    tune = ["E5", "D5", "F#4", "G#4", "C#5", "B4", "D4", "E4", "B4", "A4", "C#4", "E4", "A4"]
    lengths = [1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 6]
    t = 0.0
    for n, l in zip(tune, lengths):
        mix_into(out, tone(note(n), 0.3, "tri", 0.4, 0.003, 0.15, decay=5), t)
        t += 0.11 * l
    return out


# --- engine loops ----------------------------------------------------------------------------
# One second each, with every partial a whole number of hertz, so the loop has no seam; the
# car controller changes the pitch with the revs.

def engine(fundamental, harmonics, roughness, seed):
    n = RATE
    out = [0.0] * n
    rng = random.Random(seed)
    # Cylinder firing: a pulse train at the fundamental whose strength wobbles cycle to cycle.
    wobble = [1.0 + roughness * rng.uniform(-1, 1) for _ in range(fundamental)]
    for i in range(n):
        t = i / RATE
        cycle = int(t * fundamental) % fundamental
        v = 0.0
        for k, amp in enumerate(harmonics, start=1):
            v += amp * math.sin(2 * math.pi * fundamental * k * t + k * 0.7)
        out[i] = v * wobble[cycle]
    # A little intake noise, itself looping with the second.
    hiss = noise(1.0, 0.08 * roughness, seed=seed + 1, lowpass=0.3)
    return mix_into(out, hiss)


def engine_start():
    crank = []
    for k in range(5):  # the starter turning the engine over
        crank += tone(60, 0.09, "saw", 0.35, 0.005, 0.03, glide=75)
        crank += silence(0.03)
    catch = engine(40, [1.0, 0.5, 0.25], 0.3, 21)[: int(0.6 * RATE)]
    for i in range(len(catch)):
        catch[i] *= min(1.0, (len(catch) - i) / (0.3 * RATE))
    return concat(crank, catch)


# --- music -----------------------------------------------------------------------------------

def drum_kick():
    return tone(120, 0.18, "sine", 0.9, 0.001, 0.05, decay=18, glide=45)


def drum_hat(seed):
    return noise(0.05, 0.25, decay=60, seed=seed, lowpass=0.9)


def drum_snare(seed):
    return mix_into(noise(0.16, 0.5, decay=22, seed=seed, lowpass=0.7), tone(190, 0.1, "tri", 0.3, 0.001, 0.05, decay=25))


def song(bpm, chords, bass_kind, lead, lead_kind, swing=0.0, hats=True, snare=True):
    """Bars of 4 beats; `chords` gives each bar's root chord as note names, `lead` a list of
    (beat, note, beats) over the whole loop. Notes end inside the loop so it repeats cleanly."""
    beat = 60.0 / bpm
    bars = len(chords)
    out = silence(bars * 4 * beat)
    for b, chord in enumerate(chords):
        t0 = b * 4 * beat
        root = note(chord[0]) / 2
        for q in range(8):  # eighth-note bass
            f = root if q % 2 == 0 else root * 2
            mix_into(out, tone(f, beat * 0.45, bass_kind, 0.32, 0.003, 0.06), t0 + q * beat / 2)
        for q in range(4):  # chord stabs on the off-beats
            for n in chord:
                mix_into(out, tone(note(n), beat * 0.3, "tri", 0.1, 0.004, 0.1, decay=4), t0 + (q + 0.5) * beat)
        for q in range(4):
            mix_into(out, drum_kick(), t0 + q * beat, 0.8 if q % 2 == 0 else 0.5)
            if snare and q % 2 == 1:
                mix_into(out, drum_snare(b * 4 + q), t0 + q * beat, 0.6)
            if hats:
                for h in range(2):
                    mix_into(out, drum_hat(b * 8 + q * 2 + h), t0 + (q + h * (0.5 + swing)) * beat, 0.7)
    for at, n, length in lead:
        mix_into(out, tone(note(n), length * beat * 0.9, lead_kind, 0.2, 0.01, 0.08), at * beat)
    return out


def music_menu():
    chords = [["C4", "E4", "G4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"], ["G3", "B3", "D4"]] * 2
    lead = [(0, "E5", 1), (1, "G5", 1), (2, "A5", 2), (4, "G5", 1), (5, "E5", 1), (6, "C5", 2),
            (8, "F5", 1), (9, "E5", 1), (10, "D5", 2), (12, "D5", 1), (13, "E5", 1), (14, "G5", 2),
            (16, "E5", 1), (17, "G5", 1), (18, "C6", 2), (20, "B5", 1), (21, "A5", 1), (22, "G5", 2),
            (24, "A5", 1), (25, "G5", 1), (26, "F5", 2), (28, "D5", 2), (30, "C5", 2)]
    return song(104, chords, "tri", lead, "sine", swing=0.08, snare=False)


def music_gameplay():
    chords = [["D4", "F#4", "A4"], ["B3", "D4", "F#4"], ["G3", "B3", "D4"], ["A3", "C#4", "E4"]] * 2
    lead = [(b + o, n, 0.5) for b, riff in zip(range(0, 32, 4), [
        ["D5", "F#5", "A5", "F#5"], ["B4", "D5", "F#5", "D5"], ["G4", "B4", "D5", "B4"], ["A4", "C#5", "E5", "A5"],
        ["D5", "A5", "F#5", "D5"], ["B4", "F#5", "D5", "B4"], ["G4", "D5", "B4", "G4"], ["A4", "E5", "C#5", "E5"]])
        for o, n in zip([0, 1, 2, 3], riff)]
    return song(128, chords, "square", lead, "square")


def music_police_chase():
    chords = [["A3", "C4", "E4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"], ["G3", "B3", "D4"]] * 2
    lead = []
    for bar in range(8):
        for q in range(8):
            n = ["A5", "E5"][q % 2] if bar % 4 < 2 else ["F5", "C5"][q % 2] if bar % 4 == 2 else ["G5", "D5"][q % 2]
            lead.append((bar * 4 + q * 0.5, n, 0.45))
    return song(150, chords, "saw", lead, "square")


def music_criminal_chase():
    chords = [["E4", "G4", "B4"], ["C4", "E4", "G4"], ["D4", "F#4", "A4"], ["B3", "D#4", "F#4"]] * 2
    lead = [(b * 4 + o, n, 1.0) for b in range(8) for o, n in enumerate(
        [["E5", "G5", "F#5", "B4"], ["E5", "C5", "G4", "C5"], ["D5", "F#5", "A5", "F#5"], ["D#5", "F#5", "B5", "B4"]][b % 4])]
    return song(140, chords, "saw", lead, "tri", hats=True)


def music_showroom():
    chords = [["F3", "A3", "C4", "E4"], ["E3", "G3", "B3", "D4"], ["D3", "F3", "A3", "C4"], ["G3", "B3", "D4", "F4"]] * 2
    lead = [(b * 4 + o, n, 1.5) for b in range(8) for o, n in zip([0, 1.5, 3], [
        ["A4", "C5", "E5"], ["G4", "B4", "D5"], ["F4", "A4", "C5"], ["B4", "D5", "F5"]][b % 4])]
    return song(96, chords, "sine", lead, "tri", swing=0.1, snare=False)


# --- the front end's own effects --------------------------------------------------------------

def menu_click():
    return mix_into(tone(1200, 0.06, "tri", 0.6, 0.001, 0.04, decay=40), noise(0.008, 0.4, seed=5))


def menu_scroll():
    return noise(0.12, 0.5, decay=25, seed=7, lowpass=0.25)


def menu_engine():
    # A trail bike blipping its throttle in the showroom: revs up, hang, fall back.
    n = int(1.6 * RATE)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        revs = 35 + 80 * math.exp(-((t - 0.45) / 0.25) ** 2) + 40 * math.exp(-((t - 1.0) / 0.15) ** 2)
        phase += revs / RATE
        v = sum(a * osc("saw" if k == 1 else "sine", phase * k) for k, a in ((1, 0.6), (2, 0.4), (3, 0.25)))
        out[i] = v * envelope(i, n, 0.02 * RATE, 0.3 * RATE)
    return out


# --- jingles ---------------------------------------------------------------------------------

def level_complete():
    out = silence(2.6)
    for k, n in enumerate(["C5", "E5", "G5", "C6"]):
        mix_into(out, tone(note(n), 0.25, "square", 0.25, 0.003, 0.08), 0.13 * k)
    for n in ["C5", "E5", "G5", "C6"]:
        mix_into(out, tone(note(n), 1.6, "tri", 0.25, 0.01, 0.8, decay=1.5), 0.6)
    return out


def level_fail():
    out = silence(2.2)
    for k, n in enumerate(["G4", "F#4", "F4"]):
        mix_into(out, tone(note(n), 0.35, "square", 0.25, 0.005, 0.1), 0.3 * k)
    mix_into(out, tone(note("E4"), 1.1, "square", 0.25, 0.005, 0.6, decay=1.5, glide=note("E4") * 0.97), 0.9)
    return out


# --- voices ----------------------------------------------------------------------------------

VOICES = [
    ("voice_female_pickup.wav", "en-us+f3", 150, "Hello Captain! Can you pick me from my location?"),
    ("voice_driver_reply.wav", "en-us+m3", 160, "Yeah Sure! I'll be there as soon as possible."),
    ("voice_go_go_go.wav", "en-us+m3", 175, "Go! Go! Go!"),
    ("voice_catch_car.wav", "en-us+m3", 165, "Catch that car!"),
    ("voice_in_hurry.wav", "en-us+f3", 165, "I am in a hurry!"),
    ("voice_keep_quiet.wav", "en-us+m3", 150, "Keep quiet!"),
    ("voice_oh_yeah.wav", "en-us+m3", 140, "Oh yeah!"),
]


def make_voices():
    espeak = shutil.which("espeak-ng")
    if not espeak:
        sys.exit("espeak-ng is needed for the voices (apt-get install espeak-ng), or pass --no-voices")
    with tempfile.TemporaryDirectory() as tmp:
        for name, voice, speed, text in VOICES:
            raw = os.path.join(tmp, name)
            subprocess.run([espeak, "-v", voice, "-s", str(speed), "-w", raw, text], check=True)
            with wave.open(raw, "rb") as w:
                frames = array.array("h", w.readframes(w.getnframes()))
                rate = w.getframerate()
            if sys.byteorder == "big":
                frames.byteswap()
            samples = [s / 32768.0 for s in frames]
            if rate != RATE:  # espeak-ng speaks at 22050 Hz; resample if a build differs
                samples = [samples[min(len(samples) - 1, int(i * rate / RATE))] for i in range(int(len(samples) * RATE / rate))]
            write(name, samples + silence(0.1), peak=0.9)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--no-voices", action="store_true", help="leave the spoken lines as they are")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    effects = {
        "button_click.wav": button_click, "coin.wav": coin, "checkpoint.wav": checkpoint,
        "countdown_beep.wav": countdown_beep, "countdown_go.wav": go_beep, "horn.wav": horn, "crash.wav": crash,
        "ringtone_first.wav": ringtone_melody, "ringtone.wav": ringtone_classic,
        "engine_start.wav": engine_start,
        "level_complete.wav": level_complete, "level_fail.wav": level_fail,
        "gameplay_music.wav": music_gameplay, "chase_police_music.wav": music_police_chase,
        "chase_criminal_music.wav": music_criminal_chase,
        "menu_music.wav": music_menu, "menu_showroom_music.wav": music_showroom,
        "menu_click.wav": menu_click, "menu_scroll.wav": menu_scroll, "menu_engine.wav": menu_engine,
    }
    for name, make in effects.items():
        write(name, make())
    # Idle burbles, open throttle snarls, closed throttle rumbles with a little crackle.
    write("engine_idle.wav", engine(30, [1.0, 0.6, 0.35, 0.2], 0.35, 11), peak=0.7)
    write("engine_on.wav", engine(55, [1.0, 0.8, 0.6, 0.45, 0.3, 0.2], 0.2, 12), peak=0.8)
    write("engine_off.wav", engine(48, [1.0, 0.45, 0.2, 0.1], 0.5, 13), peak=0.6)
    if not args.no_voices:
        make_voices()


if __name__ == "__main__":
    main()
