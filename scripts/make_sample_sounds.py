#!/usr/bin/env python3
"""Makes the sample sound folders data/common/sounds and data/menusystem/sound
from generated tones.

  sounds.res        archive of sample files (mono 16-bit) "menu_high",
                    "menu_sel", "menu_cancel" and the list "menu_high.syn",
                    and the human body sounds (22050 Hz): "concrete_walk0".."7",
                    "concrete_run0".."7" (boot steps on concrete), "concrete_body0"
                    .."2" (body falls), "wade_01", "wade_02", "cough" and the bullet
                    impacts "concrete_bullet0".."5" and "glass_bullet0".."5",
                    the guns' fire sounds "rifle_fire", "pistol_fire",
                    "shotgun_fire" and the near misses "whizzby_00".."11",
                    the water landings "water_land_01" and "02", the swimming
                    strokes "swim_01".."04" and the looped "crawl_loop",
                    the soldiers' voices "GV_75_01" (the grenade shout), the squads'
                    calls "GV_01_01".."GV_94_02" (two speakers) and "gv_22_03",
                    "GV_69_03".."GV_72_03" (hit cries) and "ai_death_1".."4",
                    the mine's arming chirp "proxy_arm",
                    mission 1's radio briefing "m01_hq_briefing" and its lip-sync
                    list "m01_hq_briefing.syn",
                    the player's climbing and actions: "walk_ladder_1".."4" (steel
                    rungs), "wire_drag_1", "wire_drag_2", the looped "wire_slide_1",
                    "tba_fenceclimb", the loops "tba_picklock", "tba_searchcab",
                    "typeloop", "tba_valve" and the ends "pickloop_end", "typecomp_end",
                    the level objects' "camera_move" (looped), "camera_beep_s",
                    "camera_beep_l", "camera_beep_al", "explo_camera", "alarm_siren"
                    (looped), "glass_break", "gen_run" (looped), "gen_shutdown",
                    "radio_news", "radio_tune", "radio_off", the looped rain "rain_2"
                    and the ambiences "amb_night" and "amb_machines", the electric
                    fence's hum "elfence_loop" and the fighter's engines "su27" (both looped),
                    made with `tessavoor-tool makesound` and `pack`
  sounds.qsc/.qvm   the human sounds' definitions after the sample ones
  ambience.wav      a loose RIFF file (streamed)
  game_music.mp3    the in-game music (an 8 s loop in D minor: pad, bass,
                    drums) encoded with lame

and in data/menusystem/sound:
  sounds.res        the menu sounds (mono 16-bit 22050 Hz sample files named
                    LOCAL:menusystem/sound/NAME.wav): "menu_high" (a soft tick),
                    "menu_sel" and "menu_sel2" (select clicks), "menu_cancel"
                    (a falling pair), "menu_k01".."menu_k07" (key clicks) and
                    "menu_music" (a 4 s loop of four chords)

Usage: scripts/make_sample_sounds.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
FOLDER = os.path.join(DATA, "common", "sounds")
MENU_FOLDER = os.path.join(DATA, "menusystem", "sound")
RATE = 22050


def riff(path, channels, rate, frames):
    """Writes 16-bit PCM frames (a list of per-channel tuples) as a RIFF WAVE file."""
    data = b"".join(struct.pack("<" + "h" * channels, *f) for f in frames)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16))
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def tone(rate, seconds, frequencies, amplitude=0.5):
    """A tone (the frequencies one after another) with 5 ms fades at each end."""
    count = int(rate * seconds)
    fade = int(rate * 0.005)
    frames = []
    per = max(1, count // len(frequencies))
    for i in range(count):
        f = frequencies[min(i // per, len(frequencies) - 1)]
        gain = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
        frames.append(int(32767 * amplitude * gain * math.sin(2 * math.pi * f * i / rate)))
    return frames


def to_pcm(samples, peak=0.7):
    """Floats to 16-bit values, scaled so the loudest sample reaches `peak`."""
    top = max(1e-9, max(abs(v) for v in samples))
    return [int(round(32767 * peak * v / top)) for v in samples]


class Noise:
    """A fixed pseudo-random sequence (a 32-bit LCG), so the files come out the same each run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def ping(seconds, notes, decay, harmonics=(1.0, 0.3, 0.1), click=0.0, seed=1):
    """Struck tones: each (start, frequency) starts a sine with a few
    harmonics that dies away exponentially (decay in 1/s); `click` adds a
    short noise transient at the start, as a key or switch makes."""
    count = int(RATE * seconds)
    out = [0.0] * count
    for start, frequency in notes:
        first = int(RATE * start)
        for i in range(first, count):
            t = (i - first) / RATE
            envelope = math.exp(-decay * t) * min(1.0, t / 0.002)
            value = sum(a * math.sin(2 * math.pi * frequency * (k + 1) * t) for k, a in enumerate(harmonics))
            out[i] += envelope * value
    if click > 0:
        noise = Noise(seed)
        previous = 0.0
        for i in range(min(count, int(RATE * 0.006))):
            # A simple high-pass on white noise gives the bright snap of a click.
            white = noise.next()
            out[i] += click * (white - previous) * math.exp(-i / (RATE * 0.0015))
            previous = white
    fade = int(RATE * 0.004)
    for i in range(fade):
        out[count - 1 - i] *= i / fade
    return out


def key_click(seed, resonance):
    """A key of a keyboard: a noise burst through a resonator at `resonance` Hz and a low thump."""
    count = int(RATE * 0.045)
    noise = Noise(seed)
    # Two-pole resonator (bandwidth about 600 Hz).
    r = math.exp(-math.pi * 600 / RATE)
    c1, c2 = 2 * r * math.cos(2 * math.pi * resonance / RATE), -r * r
    y1 = y2 = 0.0
    out = []
    for i in range(count):
        t = i / RATE
        excite = noise.next() * math.exp(-t / 0.004)
        y = excite + c1 * y1 + c2 * y2
        y2, y1 = y1, y
        thump = 0.6 * math.sin(2 * math.pi * 140 * t) * math.exp(-t / 0.01)
        out.append(0.25 * y + thump)
    fade = int(RATE * 0.004)
    for i in range(fade):
        out[count - 1 - i] *= i / fade
    return out


def music_loop():
    """Four bars of one second: A minor, F, C and G, a soft pad under
    plucked eighths. Notes that ring past the end wrap to the start, so the
    loop joins without a click."""
    seconds = 4.0
    count = int(RATE * seconds)
    out = [0.0] * count
    chords = ((220.00, 261.63, 329.63), (174.61, 220.00, 261.63), (261.63, 329.63, 392.00), (196.00, 246.94, 293.66))

    def add(start, frequency, length, level, attack, release, harmonics):
        first = int(RATE * start)
        for j in range(int(RATE * (length + release))):
            t = j / RATE
            if t < attack:
                envelope = t / attack
            elif t < length:
                envelope = 1.0
            else:
                envelope = max(0.0, 1.0 - (t - length) / release)
            value = sum(a * math.sin(2 * math.pi * frequency * (k + 1) * t) for k, a in enumerate(harmonics))
            out[(first + j) % count] += level * envelope * value

    for bar, chord in enumerate(chords):
        for frequency in chord:
            add(bar, frequency / 2, 0.9, 0.10, 0.25, 0.35, (1.0, 0.2))
        pattern = (chord[0], chord[1], chord[2], chord[1] * 2, chord[2], chord[1], chord[0] * 2, chord[2])
        for step, frequency in enumerate(pattern):
            start = bar + step * 0.125
            first = int(RATE * start)
            for j in range(int(RATE * 0.5)):
                t = j / RATE
                envelope = math.exp(-7 * t) * min(1.0, t / 0.003)
                out[(first + j) % count] += 0.12 * envelope * (math.sin(2 * math.pi * frequency * t) +
                                                                 0.25 * math.sin(4 * math.pi * frequency * t))
    return out


GAME_MUSIC_RATE = 44100


def game_music_loop():
    """The in-game music: four bars of 4/4 at 120 beats a minute (8 s) in
    D minor, Dm - Bb - F - C. A soft pad holds the chords, a plucked bass
    walks root and fifth in eighths, a low kick falls on beats 1 and 3, a
    brushed snare on 2 and 4 and closed hats on the off-beats. Notes and
    tails that ring past the end wrap to the start, so the loop joins
    without a gap."""
    rate = GAME_MUSIC_RATE
    beat = 0.5
    count = int(rate * beat * 16)
    out = [0.0] * count
    two_pi = 2 * math.pi
    chords = ((146.83, 174.61, 220.00), (116.54, 146.83, 174.61), (174.61, 220.00, 261.63), (130.81, 164.81, 196.00))
    roots = (73.42, 58.27, 87.31, 65.41)

    def put(start, samples, gain):
        first = int(rate * start)
        for j, v in enumerate(samples):
            out[(first + j) % count] += gain * v

    def pad(frequency, seconds):
        n = int(rate * (seconds + 0.6))
        attack = 0.35
        result = []
        for j in range(n):
            t = j / rate
            envelope = min(1.0, t / attack) if t < seconds else max(0.0, 1.0 - (t - seconds) / 0.6)
            detune = 1.003
            value = (math.sin(two_pi * frequency * t) + 0.5 * math.sin(two_pi * frequency * 2 * t) +
                     0.25 * math.sin(two_pi * frequency * 3 * t) + 0.6 * math.sin(two_pi * frequency * detune * t))
            result.append(envelope * value)
        return result

    def pluck(frequency, seconds):
        n = int(rate * seconds)
        return [math.exp(-6.0 * j / rate) * min(1.0, j / (rate * 0.004)) *
                (math.sin(two_pi * frequency * j / rate) + 0.35 * math.sin(two_pi * 2 * frequency * j / rate))
                for j in range(n)]

    def kick():
        n = int(rate * 0.35)
        phase = 0.0
        result = []
        for j in range(n):
            t = j / rate
            phase += two_pi * (45.0 + 90.0 * math.exp(-t / 0.03)) / rate
            result.append(math.exp(-t / 0.12) * math.sin(phase))
        return result

    def noise_hit(seed, seconds, decay, tone_hz, tone_gain, bright):
        noise = Noise(seed)
        n = int(rate * seconds)
        result = []
        low = 0.0
        for j in range(n):
            t = j / rate
            white = noise.next()
            low += 0.35 * (white - low)
            colour = white - low if bright else low
            result.append(math.exp(-t / decay) * (colour + tone_gain * math.sin(two_pi * tone_hz * t)))
        return result

    kick_hit = kick()
    snare_hit = noise_hit(7, 0.25, 0.06, 190.0, 0.4, False)
    hat_hit = noise_hit(9, 0.06, 0.012, 0.0, 0.0, True)
    for bar, chord in enumerate(chords):
        start = bar * 4 * beat
        for frequency in chord:
            put(start, pad(frequency, 4 * beat - 0.1), 0.05)
        root = roots[bar]
        for step, frequency in enumerate((root, root, root * 1.5, root, root * 2, root, root * 1.5, root)):
            put(start + step * beat / 2, pluck(frequency, 0.45), 0.22)
        for b in range(4):
            at = start + b * beat
            put(at, kick_hit if b % 2 == 0 else snare_hit, 0.5 if b % 2 == 0 else 0.3)
            put(at + beat / 2, hat_hit, 0.12)
    return out


MENU_SOUNDS = (
    ("menu_high", lambda: ping(0.07, [(0.0, 1760)], 60, (1.0, 0.15), click=0.3, seed=11)),
    ("menu_sel", lambda: ping(0.16, [(0.0, 880), (0.05, 1318.5)], 30, click=0.5, seed=12)),
    ("menu_sel2", lambda: ping(0.10, [(0.0, 1174.7), (0.035, 1568)], 45, (1.0, 0.2), click=0.4, seed=13)),
    ("menu_cancel", lambda: ping(0.22, [(0.0, 659.3), (0.08, 440)], 18, (1.0, 0.35, 0.1), click=0.3, seed=14)),
) + tuple(("menu_k%02d" % k, (lambda k=k: key_click(100 + k, 1800 + 320 * k))) for k in range(1, 8)) + (
    ("menu_music", music_loop),
)


def _filtered_noise(noise, count, low, high):
    """White noise through a one-pole high-pass at `low` Hz and a one-pole low-pass at `high` Hz."""
    out, hp_prev_in, hp_prev_out, lp = [], 0.0, 0.0, 0.0
    a_hp = 1.0 / (1.0 + 2 * math.pi * low / RATE)
    a_lp = 2 * math.pi * high / RATE / (1.0 + 2 * math.pi * high / RATE)
    for _ in range(count):
        white = noise.next()
        hp = a_hp * (hp_prev_out + white - hp_prev_in)
        hp_prev_in, hp_prev_out = white, hp
        lp += a_lp * (hp - lp)
        out.append(lp)
    return out


def footstep(seed, run):
    """A boot on concrete: a heel strike (a low thud under a gritty scuff) and, 45 ms later for a
    walk or 25 ms for a run, the sole rolling onto the toe; a run strikes harder and shorter."""
    noise = Noise(seed)
    seconds = 0.22 if run else 0.3
    count = int(RATE * seconds)
    out = [0.0] * count
    jitter = (noise.next() + 1) / 2
    thud = 70 + 25 * jitter
    parts = ((0.0, 1.0, 38 if run else 28), ((0.025 if run else 0.045) + 0.01 * jitter, 0.55, 55))
    for start, gain, decay in parts:
        first = int(RATE * start)
        grit = _filtered_noise(noise, count - first, 700, 5000)
        for i in range(first, count):
            t = (i - first) / RATE
            env = math.exp(-decay * t) * min(1.0, t / 0.0015)
            out[i] += gain * env * (0.8 * grit[i - first] * 3 + 0.5 * math.sin(2 * math.pi * thud * t) * math.exp(-40 * t))
    return out


def body_fall(seed):
    """A body landing on concrete: a heavy low thump (60 to 90 Hz) with the slap and rustle of
    cloth and gear settling over 0.5 s."""
    noise = Noise(seed)
    count = int(RATE * 0.6)
    thump = 60 + 15 * (noise.next() + 1)
    cloth = _filtered_noise(noise, count, 300, 3000)
    out = []
    for i in range(count):
        t = i / RATE
        low = math.sin(2 * math.pi * thump * t) * math.exp(-14 * t) * min(1.0, t / 0.003)
        rustle = cloth[i] * 2.5 * (math.exp(-30 * t) + 0.25 * math.exp(-6 * max(0.0, t - 0.08)) * (t > 0.08))
        out.append(low + rustle)
    return out


def wade(seed):
    """A leg pushing through knee-deep water: a swelling low slosh with gurgling, 0.6 s."""
    noise = Noise(seed)
    count = int(RATE * 0.6)
    water = _filtered_noise(noise, count, 150, 1400)
    out = []
    for i in range(count):
        t = i / RATE
        swell = math.sin(math.pi * min(1.0, t / 0.6)) ** 1.5
        gurgle = 0.6 + 0.4 * math.sin(2 * math.pi * (9 + 3 * (seed % 2)) * t)
        out.append(water[i] * swell * gurgle)
    return out


def cough():
    """Two coughs 0.35 s apart: each a burst of breath noise shaped by two throat resonances
    (about 500 and 1500 Hz) and a voiced buzz at 140 Hz, dying within 0.25 s."""
    noise = Noise(77)
    count = int(RATE * 0.8)
    breath = _filtered_noise(noise, count, 200, 4000)
    out = [0.0] * count
    for start, gain in ((0.0, 1.0), (0.35, 0.8)):
        first = int(RATE * start)
        for i in range(first, count):
            t = (i - first) / RATE
            env = gain * math.exp(-14 * t) * min(1.0, t / 0.008)
            voice = sum(math.sin(2 * math.pi * 140 * k * t) / k for k in range(1, 6))
            res = math.sin(2 * math.pi * 500 * t) * 0.5 + math.sin(2 * math.pi * 1500 * t) * 0.3
            out[i] += env * (breath[i] * 3 * (1 + res) + 0.25 * voice)
    return out


def bullet_impact(seed, glass):
    """A bullet striking a surface, 0.25 s: on concrete a sharp crack (broadband noise, 1 ms
    attack) over a short 180 to 260 Hz knock and the patter of chips; on glass a bright crack,
    a ringing pair of partials near 3.2 and 5.1 kHz and the tinkle of shards."""
    noise = Noise(seed)
    count = int(RATE * 0.25)
    crack = _filtered_noise(noise, count, 1500 if glass else 400, 9000 if glass else 6000)
    jitter = (noise.next() + 1) / 2
    out = []
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.001)
        v = 3.0 * crack[i] * math.exp(-60 * t) * attack
        if glass:
            ring = math.sin(2 * math.pi * (3200 + 300 * jitter) * t) + 0.6 * math.sin(2 * math.pi * (5100 + 400 * jitter) * t)
            v += 0.35 * ring * math.exp(-18 * t) * attack
            v += 1.2 * crack[(i * 7) % count] * math.exp(-9 * max(0.0, t - 0.04)) * (t > 0.04) * 0.5
        else:
            v += 0.6 * math.sin(2 * math.pi * (180 + 80 * jitter) * t) * math.exp(-45 * t) * attack
            v += 0.8 * crack[(i * 3) % count] * math.exp(-25 * max(0.0, t - 0.02)) * (t > 0.02) * 0.4
        out.append(v)
    return out


# The body sounds of the humans: the concrete material's walking and running foot steps and
# body falls (its names in material/material.qsc), wading and coughing. Each definition:
# sample, volume, falloff begin and end (m).
HUMAN_SOUNDS = tuple(("concrete_walk%d" % k, (lambda k=k: footstep(200 + k, False)), 0.7, 1.0, 25.0) for k in range(8)) \
    + tuple(("concrete_run%d" % k, (lambda k=k: footstep(300 + k, True)), 0.9, 1.0, 35.0) for k in range(8)) \
    + tuple(("concrete_body%d" % k, (lambda k=k: body_fall(400 + k)), 1.0, 1.0, 30.0) for k in range(3)) \
    + (("wade_01", lambda: wade(501), 0.8, 1.0, 25.0), ("wade_02", lambda: wade(502), 0.8, 1.0, 25.0),
       ("cough", cough, 0.9, 1.0, 20.0)) \
    + tuple(("concrete_bullet%d" % k, (lambda k=k: bullet_impact(600 + k, False)), 0.9, 1.0, 40.0) for k in range(6)) \
    + tuple(("glass_bullet%d" % k, (lambda k=k: bullet_impact(700 + k, True)), 0.9, 1.0, 40.0) for k in range(6))


def blast(seed, under_water):
    """A grenade going off: in the open a sharp crack over a 45 Hz boom and a rumble that rolls
    on for 1.5 s; under water the crack is gone, the boom is a muffled 35 Hz thump and the
    plume's spray falls back over the next second."""
    noise = Noise(seed)
    count = int(RATE * (1.8 if under_water else 1.6))
    crack = _filtered_noise(noise, count, 900, 9000)
    rumble = _filtered_noise(noise, count, 20, 220)
    spray = _filtered_noise(noise, count, 400, 4000)
    boom_hz = 35.0 if under_water else 45.0
    out = []
    for i in range(count):
        t = i / RATE
        boom = math.sin(2 * math.pi * boom_hz * t * (1.0 - 0.15 * t)) * math.exp(-5 * t) * min(1.0, t / 0.002)
        if under_water:
            fall = spray[i] * 2.0 * max(0.0, math.sin(math.pi * min(1.0, max(0.0, t - 0.3) / 1.2)))
            out.append(1.2 * boom + rumble[i] * 3.0 * math.exp(-3 * t) + fall)
        else:
            out.append(crack[i] * 6.0 * math.exp(-60 * t) + boom + rumble[i] * 4.0 * math.exp(-2.2 * t))
    return out


def blow(seed, seconds, thud_hz, wet):
    """A blow on a body: a dull thud under a slap of noise; a stab (wet) keeps a short squelch."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    slap = _filtered_noise(noise, count, 400 if wet else 900, 3000 if wet else 6000)
    out = []
    for i in range(count):
        t = i / RATE
        thud = math.sin(2 * math.pi * thud_hz * t) * math.exp(-30 * t) * min(1.0, t / 0.002)
        out.append(thud + slap[i] * (4.0 if wet else 3.0) * math.exp(-(25 if wet else 45) * t))
    return out


def swing():
    """A blade cutting the air: noise through a band that sweeps up and back down, 0.25 s."""
    noise = Noise(91)
    count = int(RATE * 0.25)
    air = _filtered_noise(noise, count, 600, 5000)
    return [air[i] * 3.0 * math.sin(math.pi * i / count) ** 2 for i in range(count)]


# The blasts' and blows' sounds: a grenade's blast in the open and under water, a knife's stab,
# a punch with anything else, the knife's swing. Definitions as the human sounds'.
COMBAT_SOUNDS = (("grenade_blast", lambda: blast(601, False), 1.0, 5.0, 400.0),
                 ("explo_water", lambda: blast(602, True), 1.0, 5.0, 250.0),
                 ("stab_01", lambda: blow(611, 0.18, 150.0, True), 0.9, 1.0, 20.0),
                 ("punched_01", lambda: blow(612, 0.12, 95.0, False), 0.9, 1.0, 20.0),
                 ("punched_02", lambda: blow(613, 0.12, 110.0, False), 0.9, 1.0, 20.0),
                 ("knife_swing", swing, 0.6, 1.0, 15.0))


def gun_fire(seed, seconds, crack_gain, boom_hz, boom_gain, tail_decay, low, high):
    """A gun going off: the muzzle blast's sharp crack (broadband noise, 0.5 ms attack, gone in
    about 10 ms), the boom of the powder gases (a low partial falling 20 % over its life) and the
    echo tail of the surroundings (band-limited noise decaying at `tail_decay` per second),
    with a second, weaker reflection 60 ms after the shot."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    crack = _filtered_noise(noise, count, low, high)
    tail = _filtered_noise(noise, count, 80, 2500)
    out = []
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.0005)
        v = crack_gain * crack[i] * math.exp(-220 * t) * attack
        v += boom_gain * math.sin(2 * math.pi * boom_hz * t * (1.0 - 0.1 * t / seconds)) * math.exp(-28 * t) * attack
        v += 1.6 * tail[i] * math.exp(-tail_decay * t) * attack
        if t > 0.06:
            v += 0.35 * crack_gain * crack[i - int(RATE * 0.06)] * math.exp(-150 * (t - 0.06))
        out.append(v)
    return out


def whizzby(k):
    """A bullet passing close by, 0.3 s: the hiss of its wake through a narrow band whose
    centre falls as it goes past (a Doppler sweep from about 1.6 to 0.7 times its pitch), swelling
    to its nearest point and fading out; the twelve differ in pitch (2.2 to 3.3 kHz), speed of
    the sweep and where the nearest point falls."""
    noise = Noise(900 + k)
    count = int(RATE * 0.3)
    pitch = 2200.0 + 100.0 * k
    nearest = 0.09 + 0.01 * (k % 4)
    sharp = 35.0 + 5.0 * (k % 3)
    out, y1, y2, phase = [], 0.0, 0.0, 0.0
    for i in range(count):
        t = i / RATE
        # The pitch heard falls from 1.6 to 0.7 times the wake's through the nearest point.
        shift = 1.15 - 0.45 * math.tanh(sharp * (t - nearest))
        f = pitch * shift
        # A two-pole resonator at f (bandwidth about 300 Hz) over white noise.
        r = math.exp(-math.pi * 300.0 / RATE)
        c = 2 * r * math.cos(2 * math.pi * f / RATE)
        x = noise.next()
        y = x + c * y1 - r * r * y2
        y2, y1 = y1, y
        phase += 2 * math.pi * f * 0.5 / RATE
        env = math.exp(-((t - nearest) / (0.05 if t < nearest else 0.08)) ** 2)
        out.append(env * (y * 0.1 + 0.15 * math.sin(phase)))
    return out


# The guns' fire sounds and the near-miss sounds: a 5.56 mm rifle (a hard, bright crack and a
# long echo), a 9 mm pistol (a duller pop, shorter echo), a 12-gauge shotgun (a deep boom);
# twelve near misses. Definitions as the human sounds'.
GUN_SOUNDS = (("rifle_fire", lambda: gun_fire(801, 0.9, 5.0, 90.0, 0.8, 6.0, 1200, 9000), 1.0, 5.0, 600.0),
              ("pistol_fire", lambda: gun_fire(802, 0.6, 3.5, 120.0, 0.7, 9.0, 700, 6000), 1.0, 5.0, 300.0),
              ("shotgun_fire", lambda: gun_fire(803, 1.0, 4.0, 65.0, 1.4, 5.0, 500, 7000), 1.0, 5.0, 400.0)) \
    + tuple(("whizzby_%02d" % k, (lambda k=k: whizzby(k)), 0.8, 1.0, 15.0) for k in range(12))


def grunt(seed, seconds, f0, glide, breath):
    """A man's grunt or groan: a voiced buzz (harmonics 1 to 8 of a fundamental near `f0`,
    falling by `glide` of itself over the sound, with a little vibrato) under breath noise,
    rising in 15 ms and dying away."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    air = _filtered_noise(noise, count, 300, 3500)
    out, phase = [], 0.0
    for i in range(count):
        t = i / RATE
        f = f0 * (1.0 - glide * t / seconds) * (1.0 + 0.02 * math.sin(2 * math.pi * 5.5 * t))
        phase += 2 * math.pi * f / RATE
        voice = sum(math.sin(k * phase) / k for k in range(1, 9))
        env = min(1.0, t / 0.015) * math.exp(-2.5 * t / seconds)
        out.append(env * (0.6 * voice + breath * air[i]))
    return out


def landing(seed, hardness):
    """Feet and body meeting the ground after a fall, with the groan a hard landing forces out:
    a thud whose weight grows with `hardness` (0 to 2) followed by a grunt."""
    thud = blow(seed, 0.15, 70.0 + 15.0 * hardness, False)
    voice = grunt(seed + 50, 0.3 + 0.15 * hardness, 140.0 - 10.0 * hardness, 0.2, 0.5)
    return thud + [0.0] * int(RATE * 0.03) + [v * (0.5 + 0.25 * hardness) for v in voice]


def spark():
    """An electric fence's spark: a crackle of clicks at random over a 50 Hz hum, 0.4 s."""
    noise = Noise(701)
    count = int(RATE * 0.4)
    hiss = _filtered_noise(noise, count, 2000, 9000)
    out = []
    for i in range(count):
        t = i / RATE
        hum = 0.3 * math.sin(2 * math.pi * 50 * t) + 0.15 * math.sin(2 * math.pi * 150 * t)
        crackle = hiss[i] * (6.0 if (noise.next() > 0.96) else 1.0)
        out.append((hum + crackle) * math.exp(-4 * t))
    return out


# The player's harm: grunts of a hit, of a blast, of a blow; the three landings by their
# damage; an electric fence's spark; the effort of a jump; three death cries. Definitions
# as the human sounds'.
PLAYER_HARM_SOUNDS = tuple(("player_hit_%d" % k, (lambda k=k: grunt(720 + k, 0.3, 150.0 + 12.0 * k, 0.3, 0.4)),
                            0.9, 1.0, 20.0) for k in (1, 2, 3)) \
    + tuple(("gv_%d_03" % n, (lambda n=n: grunt(n, 0.45, 125.0 + (n - 69) * 10.0, 0.35, 0.6)), 0.9, 1.0, 20.0)
            for n in (69, 70, 71)) \
    + tuple(("player_fall_%d" % k, (lambda k=k: landing(740 + k, k - 1)), 1.0, 1.0, 25.0) for k in (1, 2, 3)) \
    + (("elfence_spark1", spark, 0.9, 1.0, 20.0),
       ("jump_1", lambda: grunt(760, 0.2, 170.0, 0.1, 0.7), 0.7, 1.0, 15.0)) \
    + tuple(("player_death_%d" % k, (lambda k=k: grunt(770 + k, 1.1, 135.0 - 8.0 * k, 0.5, 0.3)), 1.0, 1.0, 25.0)
            for k in (0, 1, 2))


def splash(seed, plunge):
    """Water taking a body: feet landing in shallow water give a short slap and spray, 0.4 s;
    a body plunging into deep water a heavy slap, the 70 Hz gulp of the air it drags under
    and the spray falling back for a second, 1.2 s."""
    noise = Noise(seed)
    seconds = 1.2 if plunge else 0.4
    count = int(RATE * seconds)
    slap = _filtered_noise(noise, count, 250, 6000)
    spray = _filtered_noise(noise, count, 1500, 8000)
    out = []
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.002)
        v = 2.5 * slap[i] * math.exp(-(18 if plunge else 30) * t) * attack
        fall = max(0.0, t - 0.08)
        v += 1.4 * spray[i] * (fall / 0.15) * math.exp(-(3.5 if plunge else 12) * fall) * (t > 0.08)
        if plunge:
            v += 0.7 * math.sin(2 * math.pi * 70 * t * (1.0 + 0.6 * t)) * math.exp(-6 * t) * attack
        out.append(v)
    return out


def stroke(seed):
    """A swimming stroke, 0.8 s: the arm entering the water with a light splash, the pull
    through it as a swelling low slosh with a gurgle, and the drip as it comes out."""
    noise = Noise(seed)
    count = int(RATE * 0.8)
    entry = _filtered_noise(noise, count, 800, 6000)
    pull = _filtered_noise(noise, count, 120, 1200)
    drip = _filtered_noise(noise, count, 2000, 7000)
    rate = 7 + (seed % 4)
    out = []
    for i in range(count):
        t = i / RATE
        v = 1.5 * entry[i] * math.exp(-25 * t) * min(1.0, t / 0.003)
        v += 1.2 * pull[i] * math.sin(math.pi * min(1.0, max(0.0, t - 0.05) / 0.55)) ** 2 \
            * (0.7 + 0.3 * math.sin(2 * math.pi * rate * t))
        v += 0.5 * drip[i] * max(0.0, t - 0.6) / 0.2 * math.exp(-8 * max(0.0, t - 0.6))
        out.append(v)
    return out


def crawl_loop():
    """Crawling, a 1.6 s loop: two shuffles of elbows and knees over the ground, each the
    scrape of cloth (noise through 300 to 3000 Hz) swelling and dying over 0.5 s, with the
    rattle of the gear worn on the body; silent at both ends so that the loop joins."""
    noise = Noise(131)
    count = int(RATE * 1.6)
    cloth = _filtered_noise(noise, count, 300, 3000)
    gear = _filtered_noise(noise, count, 2500, 7000)
    out = [0.0] * count
    for start, gain in ((0.1, 1.0), (0.9, 0.85)):
        for i in range(int(RATE * start), min(count, int(RATE * (start + 0.5)))):
            t = i / RATE - start
            env = gain * math.sin(math.pi * t / 0.5) ** 2
            out[i] += 2.0 * cloth[i] * env + 0.6 * gear[i] * env * (0.5 + 0.5 * math.sin(2 * math.pi * 23 * t))
    return out


# The water and crawling sounds of the player: landing in shallow and deep water, the four
# swimming strokes the swim sequence turns through and the crawl's loop. Definitions as the
# human sounds', the last flag telling a looped sound.
WATER_SOUNDS = (("water_land_01", lambda: splash(1001, False), 0.9, 1.0, 30.0, False),
                ("water_land_02", lambda: splash(1002, True), 1.0, 1.0, 40.0, False)) \
    + tuple(("swim_%02d" % k, (lambda k=k: stroke(1010 + k)), 0.7, 1.0, 20.0, False) for k in range(1, 5)) \
    + (("crawl_loop", crawl_loop, 0.6, 1.0, 15.0, True),)
def gear_rustle(seed, clack_hz):
    """A weapon put away and another drawn, 0.45 s: cloth and webbing rustling (noise through
    a 300 Hz - 3 kHz band, swelling and fading) and the clack of metal on a sling swivel at
    0.3 s (a struck tone at `clack_hz` with a click)."""
    noise = Noise(seed)
    count = int(RATE * 0.45)
    cloth = _filtered_noise(noise, count, 300, 3000)
    clack = ping(0.15, [(0.0, clack_hz)], 45.0, harmonics=(1.0, 0.5, 0.25), click=0.8, seed=seed + 1)
    start = int(RATE * 0.3)
    out = []
    for i in range(count):
        v = 1.8 * cloth[i] * math.sin(math.pi * i / count) ** 2
        if start <= i < start + len(clack):
            v += 0.6 * clack[i - start]
        out.append(v)
    return out


def arm_swing(seed):
    """An arm swung over the shoulder in a throw, 0.35 s: rushing air (noise through a band
    from 200 Hz to 2.5 kHz) rising to the release at 0.2 s and dying away."""
    noise = Noise(seed)
    count = int(RATE * 0.35)
    air = _filtered_noise(noise, count, 200, 2500)
    return [air[i] * 2.5 * math.exp(-((i / RATE - 0.2) / 0.07) ** 2) for i in range(count)]


# The player's weapon handling: the hammer falling on an empty chamber, four weapon changes,
# the grenade's pin and lever in the hand and its throw. Definitions as the human sounds'.
WEAPON_HANDLING_SOUNDS = (("guns_dry_1", lambda: ping(0.08, [(0.0, 3100.0), (0.004, 5200.0)], 90.0, click=1.0, seed=701),
                           0.8, 1.0, 10.0),) \
    + tuple(("changeweapon_%02d" % (k + 1), (lambda k=k: gear_rustle(710 + 10 * k, 1800.0 + 350.0 * k)), 0.7, 1.0, 10.0)
            for k in range(4)) \
    + (("grenade_handle", lambda: ping(0.3, [(0.0, 2600.0), (0.12, 4100.0)], 30.0, click=0.9, seed=751), 0.6, 1.0, 8.0),
       ("grenade_throw", lambda: arm_swing(761), 0.8, 1.0, 10.0))

# Pickups: a dropped rifle landing on hard ground (two variants, a metal clatter of the
# receiver and the stock's knock) and the rustle of a document or key taken up.
PICKUP_SOUNDS = tuple(("weapondrop_%02d" % (k + 1),
                       (lambda k=k: ping(0.35, [(0.0, 420.0 + 60.0 * k), (0.05, 1900.0 + 300.0 * k), (0.11, 760.0)],
                                         18.0, click=1.0, seed=771 + 10 * k)), 0.8, 1.0, 20.0)
                      for k in range(2)) \
    + (("pickup", lambda: gear_rustle(791, 2400.0), 0.7, 1.0, 8.0),)


def smoke_burst():
    """A smoke grenade going off: the igniter's pop, then the burning mix hissing out of its vents
    for 1.5 s, strongest at first."""
    noise = Noise(881)
    count = int(RATE * 1.6)
    hiss = _filtered_noise(noise, count, 1500.0, 7000.0)
    pop = ping(0.12, [(0.0, 180.0)], 40.0, click=1.0, seed=882)
    out = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t / 0.05) * math.exp(-1.2 * t) * (1.0 if t < 1.5 else max(0.0, 1.0 - (t - 1.5) / 0.1))
        out.append(hiss[i] * 2.0 * envelope + (pop[i] if i < len(pop) else 0.0))
    return out


# The thrown grenade's sounds: a 0.4 kg steel body landing on hard ground (a dull knock with a
# short ring), the fuse's tick while the pin is out, and a smoke grenade going off.
GRENADE_SOUNDS = (("grenade_bnc_1", lambda: ping(0.25, [(0.0, 420.0), (0.0, 1730.0)], 28.0, (1.0, 0.2, 0.05),
                                                  click=0.8, seed=871), 0.8, 1.0, 20.0),
                  ("grenade_tick", lambda: ping(0.03, [(0.0, 4800.0)], 200.0, click=0.6, seed=872), 0.4, 1.0, 5.0),
                  ("explo_smoke", smoke_burst, 0.9, 2.0, 40.0))


def flash_bang(seed):
    """A flash grenade going off, 1.2 s: a deafening crack (a 0.3 ms rise of broadband noise
    ringing on for 40 ms), a short hard bang with little low boom (the charge is small, its
    casing does not burst) and the slap of its echo 80 ms later, over a hiss that dies away."""
    noise = Noise(seed)
    count = int(RATE * 1.2)
    crack = _filtered_noise(noise, count, 1500, 11000)
    body = _filtered_noise(noise, count, 150, 2500)
    out = []
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.0003)
        v = crack[i] * 8.0 * math.exp(-45 * t) * attack
        v += body[i] * 3.0 * math.exp(-9 * t) * attack
        v += 0.6 * math.sin(2 * math.pi * 70.0 * t) * math.exp(-14 * t) * attack
        if t > 0.08:
            v += 2.5 * crack[i - int(RATE * 0.08)] * math.exp(-60 * (t - 0.08))
        out.append(v)
    return out


# The flash grenade's bang, and the launched grenade's burst (a small blast, sharper than the
# hand grenade's). Definitions as the human sounds'.
FLASHBANG_SOUNDS = (("explo_flash", lambda: flash_bang(771), 1.0, 5.0, 500.0),
                    ("explo_proxy", lambda: blast(772, False), 1.0, 5.0, 400.0))

# The planted C4's timer: "tba_c4seconds" the quiet tick of its clock that runs under the bomb (a
# 2.2 kHz piezo click, 40 ms, looped once a second by its one-second length), and
# "tba_c4seconds2" the countdown beep at 30, 20, 10, 9 ... 1 seconds left (a 3.2 kHz piezo tone,
# 0.15 s, heard to 25 m).
C4_SOUNDS = (("tba_c4seconds", lambda: ping(1.0, [(0.0, 2200.0)], 120.0, harmonics=(1.0, 0.2), click=0.3, seed=811),
              0.5, 1.0, 10.0, True),
             ("tba_c4seconds2", lambda: ping(0.15, [(0.0, 3200.0)], 6.0, harmonics=(1.0, 0.25, 0.05)), 0.9, 1.0, 25.0))


def arm_chirp():
    """A mine's arming chirp, 0.3 s: two short beeps of a small piezo sounder (a square-ish
    2.9 kHz tone, 60 ms each with 3 ms edges) 110 ms apart, the second a little higher."""
    out = []
    for i in range(int(RATE * 0.3)):
        t = i / RATE
        v = 0.0
        for start, f in ((0.0, 2900.0), (0.11, 3150.0)):
            u = t - start
            if 0.0 <= u < 0.06:
                edge = min(1.0, u / 0.003, (0.06 - u) / 0.003)
                phase = 2 * math.pi * f * u
                v += edge * (math.sin(phase) + math.sin(3 * phase) / 3 + math.sin(5 * phase) / 5)
        out.append(v)
    return out


# The placed charges' sounds: a proximity mine arming ("proxy_arm"), heard close by only.
# Definitions as the human sounds'.
CHARGE_SOUNDS = (("proxy_arm", arm_chirp, 0.8, 1.0, 15.0),)


def voice(seed, syllables, f0, breath=0.25):
    """A man's voice: each syllable (seconds, vowel, loudness, pitch factor) a voiced buzz shaped by
    the vowel's first three formants (harmonic k of the fundamental weighted by its nearness to
    each formant), with a little vibrato and breath, 20 ms rises and falls between syllables."""
    formants = {"a": (730, 1090, 2440), "e": (530, 1840, 2480), "i": (270, 2290, 3010), "o": (570, 840, 2410),
                "u": (300, 870, 2240), "r": (490, 1350, 1690), "n": (280, 1700, 2600)}
    noise = Noise(seed)
    out, phase, t0 = [], 0.0, 0.0
    for seconds, vowel, loudness, pitch in syllables:
        count = int(RATE * seconds)
        air = _filtered_noise(noise, count, 400, 4000)
        bands = formants[vowel]
        for i in range(count):
            t = i / RATE
            f = f0 * pitch * (1.0 - 0.12 * t / seconds) * (1.0 + 0.015 * math.sin(2 * math.pi * 5.0 * (t0 + t)))
            phase += 2 * math.pi * f / RATE
            voiced = 0.0
            for k in range(1, 24):
                fk = k * f
                if fk > 4500:
                    break
                gain = sum(math.exp(-((fk - b) / (90.0 + 0.05 * b)) ** 2) * (1.0 / (1 + n))
                           for n, b in enumerate(bands))
                voiced += gain * math.sin(k * phase) / math.sqrt(k)
            env = loudness * min(1.0, t / 0.02, (seconds - t) / 0.02)
            out.append(env * (voiced + breath * air[i]))
        t0 += seconds
    return out


# The soldiers' voices: the shout of a soldier throwing a grenade ("GV_75_01", two syllables, loud,
# 0.7 s), the cries of a hit soldier ("GV_69_03" .. "GV_72_03", 0.35 to 0.6 s) and the death cries
# ("ai_death_1" .. "ai_death_4", 0.7 to 1.3 s, falling away). Definitions as the human sounds'.
VOICE_SOUNDS = (("GV_75_01", lambda: voice(901, [(0.28, "e", 1.0, 1.25), (0.04, "n", 0.3, 1.2),
                                                 (0.38, "a", 1.0, 1.1)], 150.0), 1.0, 3.0, 60.0),) \
    + tuple(("GV_%d_03" % n, (lambda n=n: voice(900 + n, [(0.08, "a", 1.0, 1.3), (0.2 + 0.07 * (n - 69), "u", 0.7, 1.0)],
                                                 135.0 + 8.0 * (n - 69), 0.5)), 0.9, 2.0, 35.0) for n in (69, 70, 71, 72)) \
    + tuple(("ai_death_%d" % k, (lambda k=k: voice(930 + k, [(0.12, "a", 1.0, 1.35), (0.4 + 0.15 * k, "o", 0.8, 1.0),
                                                              (0.15 + 0.05 * k, "u", 0.3, 0.8)],
                                                    120.0 + 10.0 * k, 0.45)), 1.0, 2.0, 40.0) for k in (1, 2, 3, 4))


# Mission 1's radio briefing from HQ ("m01_hq_briefing", 2.4 s of speech in eight syllables), the
# voice of its first status message, with its lip-sync list "m01_hq_briefing.syn" (lip_sync below).
# Definitions as the human sounds'.
MESSAGE_SOUNDS = (("m01_hq_briefing", lambda: voice(960, [(0.25, "a", 1.0, 1.0), (0.2, "e", 0.8, 1.1),
                                                        (0.3, "o", 0.9, 1.0), (0.15, "n", 0.4, 0.95),
                                                        (0.35, "a", 1.0, 1.05), (0.25, "i", 0.7, 1.1),
                                                        (0.3, "u", 0.8, 0.95), (0.6, "e", 0.9, 0.9)], 115.0, 0.2),
                   1.0, 1.0, 30.0),)
LIP_SYNC_SOUNDS = tuple(row[0] for row in MESSAGE_SOUNDS)


def servo_loop():
    """A camera head's pan motor, a 0.8 s loop: a 120 Hz gear whine with its harmonics over the
    soft grind of the worm gear."""
    noise = Noise(1101)
    count = int(RATE * 0.8)
    grind = _filtered_noise(noise, count, 200, 1500)
    out = []
    for i in range(count):
        t = i / RATE
        whine = sum(a * math.sin(2 * math.pi * 120.0 * (k + 1) * t) for k, a in enumerate((1.0, 0.5, 0.3, 0.15)))
        out.append(0.35 * whine + 2.0 * grind[i])
    return out


def hum_loop(seed, seconds, mains, rattle):
    """A machine's steady hum, looped: the mains frequency and its harmonics, an engine's firing
    rattle at `rattle` Hz (0 for none) and broadband air noise."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    air = _filtered_noise(noise, count, 60, 900)
    out = []
    for i in range(count):
        t = i / RATE
        hum = sum(a * math.sin(2 * math.pi * mains * (k + 1) * t) for k, a in enumerate((1.0, 0.6, 0.25)))
        beat = (0.5 + 0.5 * math.sin(2 * math.pi * rattle * t)) ** 4 if rattle > 0 else 0.0
        out.append(0.4 * hum + 2.5 * air[i] * (0.6 + beat))
    return out


def wind_down(seed, seconds, start_hz):
    """A motor coasting to a stop: its hum glides down from `start_hz` and fades out."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    air = _filtered_noise(noise, count, 60, 900)
    out, phase = [], 0.0
    for i in range(count):
        t = i / RATE
        fall = 1.0 - t / seconds
        phase += 2 * math.pi * start_hz * fall / RATE
        out.append(fall * (0.5 * math.sin(phase) + 0.25 * math.sin(2 * phase) + 2.0 * air[i]))
    return out


def siren_loop(seconds, low, high):
    """An alarm sounder, looped: a tone sweeping `low` to `high` Hz and back once a loop."""
    out, phase = [], 0.0
    count = int(RATE * seconds)
    for i in range(count):
        t = i / count
        hz = low + (high - low) * (1.0 - math.cos(2 * math.pi * t)) / 2
        phase += 2 * math.pi * hz / RATE
        out.append(math.sin(phase) + 0.3 * math.sin(3 * phase))
    return out


def glass_break(seed):
    """A lamp's glass shattering: a bright crack and a shower of tinkling shards, 0.7 s."""
    noise = Noise(seed)
    count = int(RATE * 0.7)
    crack = _filtered_noise(noise, count, 2000, 9000)
    out = [crack[i] * 6.0 * math.exp(-40 * i / RATE) for i in range(count)]
    for k in range(12):
        at = 0.03 + 0.05 * k + 0.01 * (k % 3)
        _mix_at(out, at, ping(0.12, [(0.0, 3000.0 + 410.0 * ((k * 7) % 11))], 40.0, harmonics=(1.0, 0.3),
                              seed=seed + k), 0.3)
    return out


def radio_voice(seed):
    """A news reader through a small loudspeaker, 2.5 s: speech band-limited to 300..3000 Hz
    over the set's hiss."""
    speech = voice(seed, [(0.3, "a", 1.0, 1.0), (0.2, "o", 0.8, 1.05), (0.25, "e", 0.9, 0.95),
                          (0.2, "i", 0.7, 1.1), (0.35, "u", 0.9, 1.0), (0.3, "a", 1.0, 0.95),
                          (0.25, "e", 0.8, 1.0), (0.4, "o", 0.9, 0.9)], 120.0, 0.3)
    noise = Noise(seed + 1)
    hiss = _filtered_noise(noise, len(speech), 300, 3000)
    return [v + 0.4 * h for v, h in zip(speech, hiss)]


def radio_tune(seed):
    """Music through a small loudspeaker, 3 s: a plucked tune of eight notes over the set's hiss."""
    notes = [(0.375 * k, hz) for k, hz in enumerate((392.0, 440.0, 494.0, 523.3, 494.0, 440.0, 392.0, 330.0))]
    tune = ping(3.0, notes, 6.0, harmonics=(1.0, 0.5, 0.25, 0.1))
    noise = Noise(seed)
    hiss = _filtered_noise(noise, len(tune), 300, 3000)
    return [v + 0.3 * h for v, h in zip(tune, hiss)]


def rain_loop(seed, seconds):
    """Rain on the ground, looped: broadband patter with soft random drops."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    patter = _filtered_noise(noise, count, 400, 6000)
    return [v * (1.0 + 0.3 * math.sin(2 * math.pi * 0.7 * i / RATE)) for i, v in enumerate(patter)]


def crickets(seed, seconds):
    """Crickets at night, 2 s: bursts of chirps at 4.5 kHz over the wind in the grass."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    grass = _filtered_noise(noise, count, 100, 800)
    out = [0.8 * g for g in grass]
    for k in range(6):
        for j in range(3):
            _mix_at(out, 0.1 + 0.3 * k + 0.04 * j, ping(0.03, [(0.0, 4500.0 + 60.0 * (k % 2))], 80.0,
                                                          harmonics=(1.0,)), 0.5)
    return out


def fence_hum_loop(seed, seconds):
    """An electric fence, looped: the energiser's 50 Hz transformer hum with its buzzing 100 Hz
    harmonics, and once a second the snap of its pulse crackling along the wire."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    out = []
    for i in range(count):
        t = i / RATE
        hum = sum(a * math.sin(2 * math.pi * 50.0 * (k + 1) * t) for k, a in enumerate((0.5, 1.0, 0.3, 0.35, 0.15)))
        # The buzz: the 100 Hz part clipped a little, as a loose lamination rattles.
        out.append(0.35 * max(-0.8, min(0.8, hum)))
    for pulse in range(int(seconds)):
        crackle = _filtered_noise(noise, int(RATE * 0.08), 1500, 8000)
        snap = [v * math.exp(-i / (RATE * 0.012)) * 4.0 for i, v in enumerate(crackle)]
        _mix_at(out, 0.25 + pulse, snap)
    return out


def jet_engine_loop(seed, seconds):
    """A twin-engined fighter's turbofans, looped: the jets' broadband roar, a low rumble that
    beats slowly between the two engines, and the compressors' whine near 2.9 and 3.1 kHz."""
    noise = Noise(seed)
    count = int(RATE * seconds)
    roar = _filtered_noise(noise, count, 150, 5000)
    rumble = _filtered_noise(noise, count, 30, 200)
    out = []
    for i in range(count):
        t = i / RATE
        # Whole cycles in a loop, so that the loop joins without a click.
        beat = 0.8 + 0.2 * math.sin(2 * math.pi * (1.0 / seconds) * t)
        whine = 0.06 * math.sin(2 * math.pi * 2900.0 * t) + 0.05 * math.sin(2 * math.pi * 3100.0 * t)
        out.append(3.0 * roar[i] + 6.0 * rumble[i] * beat + whine)
    return out


# The level objects' sounds: the cameras' motor and beeps ("camera_beep_s" while one counts down,
# "camera_beep_l" when it detects, "camera_beep_al" for a dead soldier) and blast, an alarm light's
# sounder and its glass, a generator's run and shutdown, a radio's programmes and switching off,
# rain and the ambience of the night outside and of a machine room.
OBJECT_SOUNDS = (("camera_move", servo_loop, 0.4, 1.0, 12.0, True),
                 ("camera_beep_s", lambda: ping(0.12, [(0.0, 2400.0)], 30.0, harmonics=(1.0, 0.2), seed=1102),
                  0.6, 1.0, 20.0),
                 ("camera_beep_l", lambda: ping(0.6, [(0.0, 2400.0)], 2.0, harmonics=(1.0, 0.2), seed=1103),
                  0.8, 1.0, 30.0),
                 ("camera_beep_al", lambda: ping(0.6, [(0.0, 1800.0), (0.3, 2400.0)], 4.0, harmonics=(1.0, 0.2),
                                                 seed=1104), 0.8, 1.0, 30.0),
                 ("explo_camera", lambda: blast(1105, False), 0.9, 3.0, 150.0),
                 ("alarm_siren", lambda: siren_loop(2.0, 600.0, 1200.0), 1.0, 5.0, 300.0, True),
                 ("glass_break", lambda: glass_break(1106), 0.8, 1.0, 25.0),
                 ("gen_run", lambda: hum_loop(1107, 1.0, 50.0, 25.0), 0.8, 2.0, 60.0, True),
                 ("gen_shutdown", lambda: wind_down(1108, 2.0, 100.0), 0.8, 2.0, 60.0),
                 ("radio_news", lambda: radio_voice(1109), 0.5, 1.0, 15.0),
                 ("radio_tune", lambda: radio_tune(1110), 0.5, 1.0, 15.0),
                 ("radio_off", lambda: ping(0.1, [(0.0, 900.0)], 60.0, click=1.0, seed=1111), 0.6, 1.0, 10.0),
                 ("rain_2", lambda: rain_loop(1112, 2.0), 0.6, 1.0, 40.0, True),
                 ("amb_night", lambda: crickets(1113, 2.0), 0.7, 1.0, 30.0),
                 ("amb_machines", lambda: hum_loop(1114, 2.0, 50.0, 0.0), 0.7, 1.0, 20.0),
                 ("elfence_loop", lambda: fence_hum_loop(1115, 2.0), 0.5, 1.0, 12.0, True),
                 ("su27", lambda: jet_engine_loop(1116, 2.0), 1.0, 30.0, 2000.0, True))


def lip_sync(samples):
    """A ".SYN" list: one mouth opening per game step (1/30 s), 0 (closed) to 128 (wide open), from
    the loudness (root mean square) of the speech in that step against half its peak."""
    step = RATE // 30
    peak = max(abs(v) for v in samples) or 1.0
    values = []
    for start in range(0, len(samples), step):
        chunk = samples[start:start + step]
        rms = math.sqrt(sum(v * v for v in chunk) / len(chunk))
        values.append(min(128, int(128.0 * rms / (0.5 * peak) + 0.5)))
    return values


# The squads' calls to each other: every sample name of the 19 squad voices ("GV_01" .. "GV_94")
# in the two speakers' variants "_01" (a lower voice, about 115 Hz) and "_02" (about 150 Hz), two
# or three syllables of 0.1 to 0.25 s each at a firm speaking level, and the alarm runner's shout
# "gv_22_03". The syllables and their vowels follow from the number, so each name sounds its own.
# The shout "GV_75_01" is the grenade shout above. Definitions as the human sounds'.
SQUAD_CALL_NUMBERS = (1, 2, 5, 6, 7, 11, 13, 15, 16, 17, 19, 26, 27, 30, 31, 34, 35, 36, 40, 41, 47, 48, 49, 60,
                      62, 63, 64, 66, 75, 76, 80, 81, 82, 84, 87, 88, 89, 90, 91, 92, 93, 94)


def squad_call(number, variant):
    vowels = "aeiour"
    count = 2 + number % 2
    syllables = []
    for k in range(count):
        code = (number * 7 + k * 3 + variant) % 29
        syllables.append((0.1 + 0.05 * (code % 4), vowels[code % len(vowels)], 1.0 - 0.15 * (k % 2),
                          1.15 - 0.1 * k))
    return voice(1000 + 10 * number + variant, syllables, 115.0 if variant == 1 else 150.0, 0.3)


SQUAD_CALL_SOUNDS = tuple(("GV_%02d_%02d" % (n, v), (lambda n=n, v=v: squad_call(n, v)), 1.0, 3.0, 50.0)
                          for n in SQUAD_CALL_NUMBERS for v in (1, 2) if (n, v) != (75, 1)) \
    + (("gv_22_03", lambda: voice(1220, [(0.2, "a", 1.0, 1.3), (0.1, "r", 0.8, 1.2), (0.3, "a", 1.0, 1.1)], 140.0,
                                  0.4), 1.0, 3.0, 60.0),)

def _mix_at(out, at, samples, gain=1.0):
    """Adds samples into out from second `at` on (cut at out's end)."""
    first = int(RATE * at)
    for i, v in enumerate(samples):
        if first + i >= len(out):
            break
        out[first + i] += gain * v


def ladder_rung(seed, pitch):
    """A boot set on a steel ladder rung, 0.35 s: the rung rings (an inharmonic struck tube about
    `pitch` Hz, partials at 2.76 and 5.40 times) under the sole's scuff and the glove's slap on
    the rail."""
    noise = Noise(seed)
    count = int(RATE * 0.35)
    ring = ping(0.35, [(0.0, pitch)], 22.0, harmonics=(1.0, 0.0, 0.0), click=0.9, seed=seed)
    tube = ping(0.35, [(0.0, pitch * 2.76)], 30.0, harmonics=(0.5,), seed=seed + 1)
    high = ping(0.35, [(0.0, pitch * 5.40)], 45.0, harmonics=(0.25,), seed=seed + 2)
    scuff = _filtered_noise(noise, count, 400, 4000)
    out = []
    for i in range(count):
        t = i / RATE
        v = 0.6 * ring[i] + tube[i] + high[i] + 1.2 * scuff[i] * math.exp(-t / 0.03)
        slap = t - 0.12
        if slap >= 0:
            v += 0.8 * scuff[i] * math.exp(-slap / 0.012) * min(1.0, slap / 0.002)
        out.append(v)
    return out


def wire_drag(seed, creak_hz):
    """A hand taking a new grip on a steel cable, 0.45 s: the glove's squeak along it (friction noise
    through 1 - 4 kHz with a creak at `creak_hz`) and the cable's low twang as the weight comes on."""
    noise = Noise(seed)
    count = int(RATE * 0.45)
    rub = _filtered_noise(noise, count, 1000, 4000)
    twang = ping(0.45, [(0.12, 95.0)], 9.0, harmonics=(1.0, 0.5, 0.3, 0.2), seed=seed)
    out = []
    for i in range(count):
        t = i / RATE
        env = math.sin(math.pi * min(1.0, t / 0.18)) ** 2 if t < 0.18 else 0.0
        creak = math.sin(2 * math.pi * creak_hz * t + 0.8 * math.sin(2 * math.pi * 31 * t))
        out.append(env * (1.4 * rub[i] + 0.35 * creak) + 0.9 * twang[i])
    return out


def wire_slide_loop():
    """A pulley running down a steel cable, a 1.0 s loop: the wheel's whine (480 Hz and its
    harmonics, wavering), the hiss of the cable (2 - 6 kHz) and the rumble of the bearings; every
    tone a whole number of cycles a second, so the loop joins."""
    noise = Noise(811)
    join = int(RATE * 0.02)
    count = RATE + join
    hiss = _filtered_noise(noise, count, 2000, 6000)
    rumble = _filtered_noise(noise, count, 40, 300)
    out = []
    for i in range(count):
        t = i / RATE
        whine = (math.sin(2 * math.pi * 480 * t + 0.6 * math.sin(2 * math.pi * 6 * t))
                 + 0.4 * math.sin(2 * math.pi * 960 * t) + 0.15 * math.sin(2 * math.pi * 1440 * t))
        out.append(0.35 * whine + 0.8 * hiss[i] + 1.5 * rumble[i])
    # A second and 20 ms are made; the 20 ms past the second fade into its start, where the tones
    # stand at the same phase, so the noise joins too.
    for i in range(join):
        share = i / join
        out[i] = out[i] * share + out[RATE + i] * (1.0 - share)
    return out[:RATE]


def fence_climb():
    """Climbing a 2 m chain-link fence, 6 s (the climb's own length): at each hand and foot set on
    the mesh (about every half second, thinning astride the top) a rattle of wire on wire (a
    burst of short bright ticks over a metallic shimmer), and the posts' low thrum."""
    noise = Noise(821)
    count = int(RATE * 6.0)
    shimmer = _filtered_noise(noise, count, 2500, 8000)
    out = [0.0] * count
    grips = [0.15, 0.6, 1.05, 1.5, 1.95, 2.4, 2.9, 3.6, 4.3, 4.8, 5.3, 5.75]
    for k, at in enumerate(grips):
        gain = 1.0 if k % 2 == 0 else 0.8
        first = int(RATE * at)
        for i in range(first, min(count, first + int(RATE * 0.35))):
            t = (i - first) / RATE
            out[i] += gain * 1.6 * shimmer[i] * math.exp(-t / 0.08)
        for j in range(6):
            tick = ping(0.03, [(0.0, 3100.0 + 350.0 * ((k + j) % 5))], 180.0, harmonics=(1.0,), click=0.7,
                        seed=830 + 7 * k + j)
            _mix_at(out, at + 0.012 * j + 0.003 * ((k * j) % 3), tick, 0.5 * gain)
        _mix_at(out, at, ping(0.4, [(0.0, 62.0)], 10.0, harmonics=(1.0, 0.4)), 0.5)
    return out


def lock_pick_loop():
    """Picking a lock, a 1.5 s loop: the tension wrench's faint scrape and the pick setting pins,
    each a tiny bright click (a struck 4 - 6 kHz tone), in uneven groups; silent at the ends."""
    noise = Noise(841)
    count = int(RATE * 1.5)
    scrape = _filtered_noise(noise, count, 3000, 9000)
    out = [0.25 * scrape[i] * math.sin(math.pi * i / count) ** 2 for i in range(count)]
    for k, at in enumerate((0.08, 0.19, 0.24, 0.46, 0.61, 0.66, 0.72, 0.98, 1.12, 1.19, 1.33)):
        _mix_at(out, at, ping(0.04, [(0.0, 4200.0 + 420.0 * (k % 5))], 150.0, harmonics=(1.0, 0.2), click=0.6,
                              seed=850 + k), 0.7 + 0.3 * (k % 2))
    return out


def lock_open():
    """The picked lock turning, 0.4 s: the cylinder's click, then the bolt sliding back (a short
    scrape) and knocking home (a low thunk at 170 Hz)."""
    noise = Noise(861)
    count = int(RATE * 0.4)
    slide = _filtered_noise(noise, count, 800, 5000)
    out = [0.0] * count
    _mix_at(out, 0.0, ping(0.06, [(0.0, 3600.0)], 90.0, harmonics=(1.0, 0.3), click=1.0, seed=862), 0.8)
    for i in range(int(RATE * 0.08), int(RATE * 0.2)):
        t = i / RATE - 0.08
        out[i] += 0.9 * slide[i] * math.sin(math.pi * t / 0.12)
    _mix_at(out, 0.2, ping(0.2, [(0.0, 170.0)], 28.0, harmonics=(1.0, 0.6, 0.3), click=0.9, seed=863), 1.0)
    return out


def search_loop():
    """Searching a cabinet, a 2.0 s loop: papers and folders shuffled (noise bursts through
    1 - 7 kHz swelling and dying) and things knocking on the drawer's steel (dull struck tones)."""
    noise = Noise(871)
    count = int(RATE * 2.0)
    paper = _filtered_noise(noise, count, 1000, 7000)
    out = [0.0] * count
    for at, length, gain in ((0.05, 0.35, 1.0), (0.5, 0.25, 0.7), (0.9, 0.45, 1.0), (1.5, 0.3, 0.8)):
        first = int(RATE * at)
        for i in range(first, min(count, first + int(RATE * length))):
            t = (i - first) / RATE
            out[i] += gain * 1.5 * paper[i] * math.sin(math.pi * t / length) ** 2 \
                * (0.6 + 0.4 * math.sin(2 * math.pi * 17 * t))
    for k, (at, hz) in enumerate(((0.42, 330.0), (0.83, 260.0), (1.41, 390.0), (1.86, 300.0))):
        _mix_at(out, at, ping(0.12, [(0.0, hz), (0.0, hz * 2.3)], 40.0, harmonics=(1.0, 0.2), click=0.5,
                              seed=880 + k), 0.5)
    return out


def typing_loop():
    """Typing at a terminal, a 1.2 s loop: keys at an uneven pace (about 9 a second, a pause for
    a word's end), each a key click of its own pitch, the space bar deeper."""
    count = int(RATE * 1.2)
    out = [0.0] * count
    times = (0.03, 0.13, 0.21, 0.33, 0.41, 0.5, 0.71, 0.8, 0.91, 0.98, 1.09)
    for k, at in enumerate(times):
        space = k == 5
        _mix_at(out, at, key_click(890 + k, 1400.0 if space else 2100.0 + 250.0 * (k % 4)), 1.0 if space else 0.8)
    return out


def terminal_done():
    """The terminal taking the last command, 0.35 s: two short beeps of its speaker, 1000 Hz then
    1500 Hz (square-ish: odd harmonics)."""
    out = [0.0] * int(RATE * 0.35)
    for at, hz in ((0.0, 1000.0), (0.16, 1500.0)):
        first = int(RATE * at)
        for i in range(first, min(len(out), first + int(RATE * 0.12))):
            t = (i - first) / RATE
            env = min(1.0, t / 0.004, (0.12 - t) / 0.004)
            out[i] += env * (math.sin(2 * math.pi * hz * t) + 0.33 * math.sin(2 * math.pi * 3 * hz * t)
                             + 0.2 * math.sin(2 * math.pi * 5 * hz * t))
    return out


def valve_loop():
    """Turning a stiff valve wheel, a 1.6 s loop: two heaves a loop, each a squeal of the spindle
    (a tone gliding 620 - 760 Hz under stick-slip friction) and the gritty rub of the thread,
    then the hands' grip changing (a soft knock on the wheel's rim)."""
    noise = Noise(901)
    count = int(RATE * 1.6)
    grit = _filtered_noise(noise, count, 500, 3000)
    out = [0.0] * count
    for start in (0.05, 0.85):
        phase = 0.0
        for i in range(int(RATE * start), int(RATE * (start + 0.6))):
            t = i / RATE - start
            env = math.sin(math.pi * t / 0.6) ** 2
            hz = 620.0 + 140.0 * t / 0.6
            phase += 2 * math.pi * hz / RATE
            stick = 0.5 + 0.5 * math.sin(2 * math.pi * 23 * t) ** 8
            out[i] += env * (0.5 * stick * (math.sin(phase) + 0.4 * math.sin(2 * phase)) + 1.2 * grit[i])
        _mix_at(out, start + 0.65, ping(0.1, [(0.0, 240.0)], 45.0, harmonics=(1.0, 0.5), click=0.4, seed=910), 0.4)
    return out


# The player's climbing and his actions at objects: the steel rungs of a ladder ("walk_ladder_1"
# to "4", the rung sequence's four), the hand over hand along a cable and the pulley down it, the
# chain-link fence, and the loops and ends of picking a lock, searching a cabinet, typing at a
# terminal and turning a valve (the names the player's level gives its objects). Definitions as
# the human sounds', the last flag telling a looped sound.
ACTIVITY_SOUNDS = tuple(("walk_ladder_%d" % (k + 1), (lambda k=k: ladder_rung(701 + k, (520.0, 560.0, 495.0, 610.0)[k])),
                         0.8, 1.0, 25.0, False) for k in range(4)) \
    + (("wire_drag_1", lambda: wire_drag(721, 1650.0), 0.7, 1.0, 15.0, False),
       ("wire_drag_2", lambda: wire_drag(722, 1900.0), 0.7, 1.0, 15.0, False),
       ("wire_slide_1", wire_slide_loop, 0.9, 1.0, 40.0, True),
       ("tba_fenceclimb", fence_climb, 0.9, 1.0, 30.0, False),
       ("tba_picklock", lock_pick_loop, 0.5, 0.5, 6.0, True),
       ("pickloop_end", lock_open, 0.7, 1.0, 10.0, False),
       ("tba_searchcab", search_loop, 0.6, 1.0, 10.0, True),
       ("typeloop", typing_loop, 0.6, 0.5, 8.0, True),
       ("typecomp_end", terminal_done, 0.6, 1.0, 10.0, False),
       ("tba_valve", valve_loop, 0.8, 1.0, 20.0, True))


def human_sound_members(tool, work):
    """The human sounds as archive members of the common sound folder, and their definitions."""
    members, definitions = [], []
    for row in (HUMAN_SOUNDS + COMBAT_SOUNDS + GUN_SOUNDS + PLAYER_HARM_SOUNDS + WATER_SOUNDS + WEAPON_HANDLING_SOUNDS
                + GRENADE_SOUNDS + PICKUP_SOUNDS + FLASHBANG_SOUNDS + VOICE_SOUNDS + SQUAD_CALL_SOUNDS + C4_SOUNDS
                + CHARGE_SOUNDS + ACTIVITY_SOUNDS + MESSAGE_SOUNDS + OBJECT_SOUNDS):
        name, make, volume, begin, end = row[:5]
        looped = len(row) > 5 and row[5]
        source = os.path.join(work, name + "_pcm.wav")
        made = make()
        riff(source, 1, RATE, [(s,) for s in to_pcm(made, 0.7)])
        if name in LIP_SYNC_SOUNDS:
            values = lip_sync(made)
            syn = os.path.join(work, name + ".syn")
            with open(syn, "wb") as out:
                out.write(struct.pack("<%di" % len(values), *values))
            members.append("LOCAL:common/sounds/%s.syn=%s" % (name, syn))
        sample = os.path.join(work, name + ".wav")
        run([tool, "makesound", source, sample], DATA)
        members.append("LOCAL:common/sounds/%s.wav=%s" % (name, sample))
        definitions.append('DefineSound("%s", "%s", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, -1, -1, -1, '
                           '%8.08f, %s);' % (name, name, 0, 0, 0, volume, begin, end, -1.0,
                                             "TRUE" if looped else "FALSE"))
    return members, definitions


def write_definitions(definitions):
    """Keeps the sample definitions of sounds.qsc (up to the human sounds) and puts the human
    sounds' definitions after them; the sound-system editor then saves the folder's definitions
    in its own form."""
    path = os.path.join(FOLDER, "sounds.qsc")
    with open(path, newline="") as f:
        text = f.read()
        newline = "\r\n" if "\r\n" in text else "\n"
        kept = []
        for line in text.splitlines():
            if line.startswith('DefineSound("%s"' % HUMAN_SOUNDS[0][0]):
                break
            kept.append(line)
    while kept and kept[-1] == "":
        kept.pop()
    with open(path, "w", newline="") as out:
        out.write(newline.join(kept + definitions) + newline)


def make_menu_sounds(tool, work):
    """data/menusystem/sound/sounds.res from the sounds above, through makesound and pack."""
    os.makedirs(MENU_FOLDER, exist_ok=True)
    members = []
    for name, make in MENU_SOUNDS:
        source = os.path.join(work, name + "_pcm.wav")
        peak = 0.35 if name == "menu_music" else 0.6
        riff(source, 1, RATE, [(s,) for s in to_pcm(make(), peak)])
        sample = os.path.join(work, name + ".wav")
        run([tool, "makesound", source, sample], DATA)
        members.append("LOCAL:menusystem/sound/%s.wav=%s" % (name, sample))
    run([tool, "pack", "--format", "ires", "menusystem/sound/sounds.res"] + members, DATA)


def run(cmd, cwd):
    env = dict(os.environ, ALSOFT_DRIVERS="null")
    result = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(cmd), result.stdout, result.stderr))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    parser.add_argument("--common-only", action="store_true",
                        help="make only the common folder's archive and definitions")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    if shutil.which("lame") is None and not args.common_only:
        sys.exit("lame is needed: scripts/install-deps.sh installs it")
    os.makedirs(FOLDER, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        members = []
        for name, seconds, freqs in (("menu_high", 0.12, [880]), ("menu_sel", 0.08, [660, 990]),
                                     ("menu_cancel", 0.15, [440, 330])):
            source = os.path.join(work, name + "_pcm.wav")
            riff(source, 1, 22050, [(s,) for s in tone(22050, seconds, freqs)])
            sample = os.path.join(work, name + ".wav")
            run([tool, "makesound", source, sample], DATA)
            members.append("LOCAL:common/sounds/%s.wav=%s" % (name, sample))
        syn = os.path.join(work, "menu_high.syn")
        with open(syn, "wb") as out:
            out.write(struct.pack("<8i", 0, 64, 128, 96, 64, 32, 16, 0))
        members.append("LOCAL:common/sounds/menu_high.syn=%s" % syn)
        human, definitions = human_sound_members(tool, work)
        run([tool, "pack", "--format", "ires", "common/sounds/sounds.res"] + members + human, DATA)
        write_definitions(definitions)
        run([tool, "soundsys", "LOCAL:common/sounds", "--save"], DATA)
        run([tool, "compile", "common/sounds/sounds.qsc"], DATA)
        if os.path.exists(os.path.join(FOLDER, "sounds.qas")):
            os.remove(os.path.join(FOLDER, "sounds.qas"))
        if args.common_only:
            print("wrote", FOLDER)
            return

        left = tone(22050, 2.0, [220], 0.2)
        right = tone(22050, 2.0, [330], 0.2)
        riff(os.path.join(FOLDER, "ambience.wav"), 2, 22050, list(zip(left, right)))

        music = os.path.join(work, "music.wav")
        riff(music, 1, GAME_MUSIC_RATE, [(s,) for s in to_pcm(game_music_loop(), 0.6)])
        subprocess.run(["lame", "--quiet", "-b", "128", "-m", "m", music, os.path.join(FOLDER, "game_music.mp3")],
                       check=True)
        make_menu_sounds(tool, work)
    print("wrote", FOLDER, "and", MENU_FOLDER)


if __name__ == "__main__":
    main()
