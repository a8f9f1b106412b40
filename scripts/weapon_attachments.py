#!/usr/bin/env python3
"""The weapon parts the human animations carry, and the first-person animations of the arms.

Every animation of the human skeleton (human_models.py) carries attachments, magic objects that
the animation controller makes when it starts the animation (data/magicobjconfig.qsc says what
each one is):

  weapon        on "right hand": the weapon the human holds (its "Fixed Model"), gripped in
                the palm 7 cm from the wrist; twice, one over the other: a gun's rounds take
                their muzzle flash from the first and the second weapon in turn (by the parity
                of the rounds fired) and its tracers from the second, as for a pair of guns
  bombbackpack  on "upper body": the C4 satchel on the small of the back, shown while the
                human carries the charge and does not hold it
  primary       on "shoulders": the primary weapon slung across the back, muzzle up over the
                right shoulder; only in the animations of a side arm or of empty hands
                ("stand_w" and the unarmed ones), since in the others the primary is in the hands

An attachment names no bone of its own (-1), so that every controller that plays the animation
makes it whatever bones that controller drives: a human draws its parts through the controller
its blenders lead to, which may be one that drives the legs alone. The place record then hangs
the part on its bone. Each part is placed once, at the start of the animation, in its bone's frame, and then moves
with its bone. The grip is the same in every animation: the weapon lies in the hand as it does in
"stand_rifle", where it points straight ahead (level, along +y); the slung weapon and the satchel
lie on the back as they do standing upright.

The first-person animations play on the arms model "000_01_1", whose origin the view puts at
the eye (facing +y, +x right, +z up). Each is a pose of the whole skeleton moved so that the
grip of the weapon is where a shooter holds it: the rifle's grip 15 cm right, 28 cm ahead and
25 cm below the eye, the stock at the shoulder; the
pistol's grip held out two-handed 45 cm ahead. The weapons' "1st Person ... Anim" names in
weapons/src/weapon.qsc name them:

  rifle_1st_stand, pistol_1st_stand     held ready, breathing (looping, 2 s)
  rifle_1st_move, pistol_1st_move       the same bobbing with the steps (looping, 0.7 s)
  rifle_1st_raise, pistol_1st_raise     up from below the view into the hold (0.5 s)
  rifle_1st_lower, pistol_1st_lower     down out of the view (0.5 s)
  rifle_1st_fire, pistol_1st_fire       one shot's recoil (0.15 s)

Used by make_sample_models.py.
"""
import math

import human_models as hm

M = hm.M
TICKS = hm.TICKS
RIGHT_HAND = hm.INDEX["right hand"]
SHOULDERS = hm.INDEX["shoulders"]
UPPER_BODY = hm.INDEX["upper body"]
IDENTITY = (0.0, 0.0, 0.0, 1.0)

GRIP = (0.0, 0.0, -0.07)  # the palm, in the hand's frame (metres): the hand runs down its -z
BACKPACK = (0.0, -0.17, 0.12)  # the satchel's centre on the small of the back, in the upper body's frame
SLING = (0.0, -0.22, 0.0)  # the grip behind the shoulder blades, in the shoulders' frame
SLUNG = (0.35, 0.0, 0.94)  # the slung weapon's barrel: up, leaning over the right shoulder

# The animations of a side arm or of empty hands, which show the primary on the back.
PRIMARY_SHOWN = ("stand_w",)


def _rotation(q):
    """The rotation matrix of a quaternion (x, y, z, w), rows of columns."""
    x, y, z, w = q
    return ((1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)),
            (2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)),
            (2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)))


def _apply(m, v):
    return tuple(sum(m[r][k] * v[k] for k in range(3)) for r in range(3))


def _transpose(m):
    return tuple(tuple(m[k][r] for k in range(3)) for r in range(3))


def _times(a, b):
    return tuple(tuple(sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)) for r in range(3))


def _quaternion(m):
    """The unit quaternion (x, y, z, w) of a rotation matrix."""
    t = m[0][0] + m[1][1] + m[2][2]
    if t > 0:
        s = math.sqrt(t + 1.0) * 2
        q = ((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s)
    elif m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = math.sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2
        q = (0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s)
    elif m[1][1] > m[2][2]:
        s = math.sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2
        q = ((m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s)
    else:
        s = math.sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2
        q = ((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s)
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def forward_kinematics(root, rotations):
    """Each bone's (orientation matrix, position in metres) in model space: root the root's
    position, rotations bone index -> quaternion relative to the parent; as the engine poses a
    skeleton (a child's orientation is its parent's times its own, its position the parent's
    plus the parent's orientation applied to its offset)."""
    out = []
    quats = []
    for i, (name, parent, offset) in enumerate(hm.SKELETON):
        q = rotations.get(i, IDENTITY)
        if parent is None:
            quats.append(q)
            out.append((_rotation(q), tuple(root)))
            continue
        p = hm.INDEX[parent]
        quats.append(hm._mul(quats[p], q))
        m, at = out[p]
        step = _apply(m, offset)
        out.append((_rotation(quats[i]), tuple(at[k] + step[k] for k in range(3))))
    return out


def _level_frame():
    """A weapon lying level and pointing ahead: its own axes are the model's."""
    return ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def _slung_frame():
    """The slung weapon: barrel along SLUNG, its top away from the back (-y)."""
    y = SLUNG
    z = (0.0, -1.0, 0.0)
    x = (y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0])
    return tuple(tuple((x, y, z)[c][r] for c in range(3)) for r in range(3))


def _place(index, bone, offset, pose, wanted):
    """A place record: the part at `offset` in the bone's frame, turned so that it lies as
    `wanted` (a model-space orientation) in the pose."""
    bone_frame = pose[bone][0]
    q = _quaternion(_times(_transpose(bone_frame), wanted))
    return "place %d 0 %d %g %g %g %.6f %.6f %.6f %.6f" % ((index, bone) + tuple(c * M for c in offset) + q)


def _holding_pose():
    """The pose the parts are fitted in: "stand_rifle"'s, standing with the rifle at the hip."""
    return forward_kinematics((0.0, 0.0, hm.ROOT), {hm.INDEX[n]: q for n, q in hm.RIFLE.items()})


def with_weapon_parts(name, text):
    """The animation description with its weapon parts: the attachments after the skeleton and
    their places with the first keys."""
    pose = _holding_pose()
    parts = [("weapon", RIGHT_HAND, GRIP, _level_frame()), ("weapon", RIGHT_HAND, GRIP, _level_frame())]
    if not name.endswith("_1st"):
        # The arms of the first-person view carry the weapon alone.
        parts.append(("bombbackpack", UPPER_BODY, BACKPACK, _level_frame()))
        if name in PRIMARY_SHOWN or "unarmed" in name:
            parts.append(("primary", SHOULDERS, SLING, _slung_frame()))
    attachments = ["attachment %s -1 0" % part for part, _, _, _ in parts]
    places = [_place(i, bone, offset, pose, wanted) for i, (_, bone, offset, wanted) in enumerate(parts)]
    lines = text.splitlines()
    last_bone = max(i for i, line in enumerate(lines) if line.startswith("bone "))
    first_key = next(i for i, line in enumerate(lines) if line.split()[:1] in (["root"], ["key"]))
    out = lines[:last_bone + 1] + attachments + lines[last_bone + 1:first_key] + places + lines[first_key:]
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# First person

EYE = (0.0, 0.09, 0.11)  # magic vertex 0, between the eyes, in the head's frame


def _shift(pose, bone, point):
    """The root offset that puts `point` (in `bone`'s frame) of the pose at the origin."""
    frame, at = pose[bone]
    p = _apply(frame, point)
    return tuple(-(at[k] + p[k]) for k in range(3))


def _hold(arms, grip):
    """(root in metres, rotations by index) for an arms pose whose right grip is at `grip` from
    the eye."""
    rotations = {hm.INDEX[n]: q for n, q in arms.items()}
    pose = forward_kinematics((0.0, 0.0, 0.0), rotations)
    frame, at = pose[RIGHT_HAND]
    g = _apply(frame, GRIP)
    root = tuple(grip[k] - (at[k] + g[k]) for k in range(3))
    return root, rotations


def _view_animation(name, loop, seconds, frames, comment):
    """frames: (seconds, (root, rotations)); the weapon is placed level from the first frame."""
    lines = ["# %s" % comment, "name %s" % name, "loop %d" % loop, "length %d" % int(round(seconds * TICKS))]
    lines += hm.anim_bone_lines()
    root0, rot0 = frames[0][1]
    pose = forward_kinematics(root0, rot0)
    lines += ["attachment weapon -1 0"] * 2
    first = True
    for t, (root, rotations) in frames:
        ticks = int(round(t * TICKS))
        lines.append("root %d %g %g %g" % ((ticks,) + tuple(c * M for c in root)))
        for i in range(len(hm.NAMES)):
            q = rotations.get(i, IDENTITY)
            lines.append("key %d %d %.6f %.6f %.6f %.6f" % ((i, ticks) + tuple(q)))
        if first:
            lines += [_place(i, RIGHT_HAND, GRIP, pose, _level_frame()) for i in range(2)]
            first = False
    lines.append("end")
    return "\n".join(lines) + "\n"


# The shooter's arms: the chest turned 30 degrees to the right behind the rifle, the right hand
# at the pistol grip with the elbow out, the left under the fore-end; the pistol two-handed at
# arm's length, the left hand cupping the right.
RIFLE_ARMS = hm.pose(shoulders=(0, 0, -30), upper_right_arm=(40, 0, 40), lower_right_arm=120,
                     right_hand=(-10, 0, -15), upper_left_arm=(35, 0, 0), lower_left_arm=95)
PISTOL_ARMS = hm.pose(shoulders=(0, 0, -15), upper_right_arm=(70, 0, 50), lower_right_arm=80,
                      right_hand=(-10, 0, 0), upper_left_arm=(45, 0, -15), lower_left_arm=100)
RIFLE_GRIP = (0.15, 0.36, -0.22)
PISTOL_GRIP = (0.04, 0.45, -0.17)


def _moved(hold, dx=0.0, dy=0.0, dz=0.0):
    root, rotations = hold
    return (root[0] + dx, root[1] + dy, root[2] + dz), rotations


def view_animations():
    """(name, description) of the first-person animations."""
    out = []
    for weapon, arms, grip in (("rifle", RIFLE_ARMS, RIFLE_GRIP), ("pistol", PISTOL_ARMS, PISTOL_GRIP)):
        hold = _hold(arms, grip)
        out.append(("%s_1st_stand" % weapon, _view_animation(
            "%s_1st_stand" % weapon, 1, 2.0, [(0.0, hold), (1.0, _moved(hold, dz=-0.004)), (2.0, hold)],
            "%s_1st_stand: the %s held ready before the eye, breathing once in 2 s" % (weapon, weapon))))
        out.append(("%s_1st_move" % weapon, _view_animation(
            "%s_1st_move" % weapon, 1, 0.7, [(0.0, hold), (0.175, _moved(hold, dx=0.006, dz=-0.012)), (0.35, hold),
                                           (0.525, _moved(hold, dx=-0.006, dz=-0.012)), (0.7, hold)],
            "%s_1st_move: the %s bobbing with the steps, a cycle of two in 0.7 s" % (weapon, weapon))))
        low = _moved(hold, dy=-0.10, dz=-0.35)
        out.append(("%s_1st_raise" % weapon, _view_animation(
            "%s_1st_raise" % weapon, 0, 0.5, [(0.0, low), (0.5, hold)],
            "%s_1st_raise: the %s up from below the view into the hold, 0.5 s" % (weapon, weapon))))
        out.append(("%s_1st_lower" % weapon, _view_animation(
            "%s_1st_lower" % weapon, 0, 0.5, [(0.0, hold), (0.5, low)],
            "%s_1st_lower: the %s down out of the view, 0.5 s" % (weapon, weapon))))
        kick = _moved(hold, dy=-0.03, dz=0.008)
        out.append(("%s_1st_fire" % weapon, _view_animation(
            "%s_1st_fire" % weapon, 0, 0.15, [(0.0, hold), (0.04, kick), (0.15, hold)],
            "%s_1st_fire: one shot's recoil, 3 cm back into the shoulder, 0.15 s" % weapon)))
    return out
