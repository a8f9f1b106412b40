#!/usr/bin/env python3
"""The human bodies of the common package: one skeleton, its meshes and its animations.

A man 1.8 m tall in units of 1/4096 m, standing on the origin, facing +y with +x to his
right and +z up. Joint heights follow the usual fractions of stature (hip joint 0.52,
knee 0.285, ankle 0.045, shoulder 0.818, elbow 0.63, wrist 0.485, crown 1.0). The bones,
in the breadth-first order the mesh and animation files keep:

  center            the pelvis, the root; its subtree is the whole body
  lower body        the hips: its subtree is the legs
  upper body        the spine: everything not under "lower body"
  shoulders, neck, head, head end (the crown)
  upper/lower left/right arm, left/right hand, lower left/right fingers
  upper/lower left/right leg, left/right foot, left/right toe end

Names longer than 16 characters ("lower right fingers") are kept in their first 16, as
bone lookups compare them. Magic vertex 0 is between the eyes, magic vertex 1 at the groin.

The meshes are tapered eight-sided limbs and boxes, each vertex on one bone; the files
keep a vertex relative to its bone's rest position; faces turn clockwise seen from outside. The animations are key poses; the
walk and run cycles put trigger 1010 (a foot step) on the landing foot's bone at each
contact, and the death puts trigger 13 (the body's fall) on "center" where it lands.

Used by make_sample_models.py, which writes the descriptions into common/src/.
"""
import math

M = 4096.0  # units a metre

# (name, parent, offset from the parent in metres)
SKELETON = [
    ("center", None, (0.0, 0.0, 0.98)),
    ("lower body", "center", (0.0, 0.0, -0.03)),
    ("upper body", "center", (0.0, 0.0, 0.12)),
    ("upper left leg", "lower body", (-0.09, 0.0, -0.01)),
    ("upper right leg", "lower body", (0.09, 0.0, -0.01)),
    ("shoulders", "upper body", (0.0, 0.0, 0.32)),
    ("lower left leg", "upper left leg", (0.0, 0.0, -0.42)),
    ("lower right leg", "upper right leg", (0.0, 0.0, -0.42)),
    ("neck", "shoulders", (0.0, 0.0, 0.05)),
    ("upper left arm", "shoulders", (-0.19, 0.0, 0.02)),
    ("upper right arm", "shoulders", (0.19, 0.0, 0.02)),
    ("left foot", "lower left leg", (0.0, 0.0, -0.43)),
    ("right foot", "lower right leg", (0.0, 0.0, -0.43)),
    ("head", "neck", (0.0, 0.0, 0.09)),
    ("lower left arm", "upper left arm", (0.0, 0.0, -0.33)),
    ("lower right arm", "upper right arm", (0.0, 0.0, -0.33)),
    ("left toe end", "left foot", (0.0, 0.19, -0.08)),
    ("right toe end", "right foot", (0.0, 0.19, -0.08)),
    ("head end", "head", (0.0, 0.0, 0.20)),
    ("left hand", "lower left arm", (0.0, 0.0, -0.26)),
    ("right hand", "lower right arm", (0.0, 0.0, -0.26)),
    ("lower left fingers", "left hand", (0.0, 0.0, -0.10)),
    ("lower right fingers", "right hand", (0.0, 0.0, -0.10)),
]
NAMES = [b[0] for b in SKELETON]
INDEX = {n: i for i, n in enumerate(NAMES)}


def _check_breadth_first():
    # Each bone's children follow each other, and the bones of a level come in their parents' order.
    order = [NAMES[0]]
    for name in order:
        order += [b[0] for b in SKELETON if b[1] == name]
    assert order == NAMES, order


_check_breadth_first()


def rest_position(name):
    """The bone's position in the rest pose, in metres."""
    x = y = z = 0.0
    while name is not None:
        bone = SKELETON[INDEX[name]]
        x, y, z = x + bone[2][0], y + bone[2][1], z + bone[2][2]
        name = bone[1]
    return (x, y, z)


def bone_lines():
    return ["bone %d %g %g %g %s" % (sum(1 for c in SKELETON if c[1] == n), o[0] * M, o[1] * M, o[2] * M, n)
            for n, _, o in SKELETON]


def anim_bone_lines():
    return ["bone %d %g %g %g" % (sum(1 for c in SKELETON if c[1] == n), o[0] * M, o[1] * M, o[2] * M)
            for n, _, o in SKELETON]


# ---------------------------------------------------------------------------
# Meshes

class MeshBuilder:
    """Skinned vertices and faces in model space, grouped by texture slot."""

    def __init__(self):
        self.vertices = []
        self.faces = {}  # slot -> list of (a, b, c)

    def vertex(self, p, n, uv, bone):
        self.vertices.append((p, n, uv, INDEX[bone]))
        return len(self.vertices) - 1

    def face(self, slot, a, b, c, outward):
        # Clockwise seen from outside: the face normal (C - A) x (B - A) points along `outward`.
        pa, pb, pc = (self.vertices[i][0] for i in (a, b, c))
        u = [pc[i] - pa[i] for i in range(3)]
        v = [pb[i] - pa[i] for i in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if sum(n[i] * outward[i] for i in range(3)) < 0:
            b, c = c, b
        self.faces.setdefault(slot, []).append((a, b, c))

    def limb(self, bone, a, b, ra, rb, slot, sides=8, squash=(1.0, 1.0), caps=(True, True)):
        """A tapered prism from point a (radius ra) to point b (radius rb), in metres, on `bone`;
        squash scales the cross-section's x and y."""
        axis = [b[i] - a[i] for i in range(3)]
        length = math.sqrt(sum(c * c for c in axis))
        d = [c / length for c in axis]
        # Two directions across the axis: x-like and y-like where possible.
        ref = (0.0, 0.0, 1.0) if abs(d[2]) < 0.9 else (0.0, 1.0, 0.0)
        e1 = _normalise(_cross(ref, d)) if abs(d[2]) < 0.9 else (1.0, 0.0, 0.0)
        e2 = _normalise(_cross(d, e1))
        rings = []
        for centre, r, t in ((a, ra, 0.0), (b, rb, 1.0)):
            ring = []
            for k in range(sides):
                ang = 2 * math.pi * k / sides
                cx, cy = math.cos(ang) * squash[0], math.sin(ang) * squash[1]
                off = [e1[i] * cx + e2[i] * cy for i in range(3)]
                p = [(centre[i] + off[i] * r) * M for i in range(3)]
                ring.append(self.vertex(p, _normalise(off), (k / sides, t), bone))
            rings.append(ring)
        ca, cb = [c * M for c in a], [c * M for c in b]
        for k in range(sides):
            k1 = (k + 1) % sides
            i0, i1, j0, j1 = rings[0][k], rings[0][k1], rings[1][k], rings[1][k1]
            mid = [(self.vertices[i0][0][i] + self.vertices[j1][0][i]) / 2 - (ca[i] + cb[i]) / 2 for i in range(3)]
            self.face(slot, i0, i1, j1, mid)
            self.face(slot, i0, j1, j0, mid)
        for end, (ring, centre, sign) in enumerate(((rings[0], a, -1), (rings[1], b, 1))):
            if not caps[end]:
                continue
            n = [d[i] * sign for i in range(3)]
            cap = [self.vertex(list(self.vertices[i][0]), n, self.vertices[i][2], bone) for i in ring]
            for k in range(1, sides - 1):
                self.face(slot, cap[0], cap[k], cap[k + 1], n)

    def box(self, bone, lo, hi, slot):
        """An axis-aligned box from corner lo to corner hi (metres) on `bone`."""
        sides = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
                 ((0, 1, 0), (-1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
                 ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
        centre = [(lo[i] + hi[i]) / 2.0 for i in range(3)]
        half = [(hi[i] - lo[i]) / 2.0 for i in range(3)]
        for n, u, v in sides:
            quad = []
            for s, t in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [(centre[i] + half[i] * (n[i] + s * u[i] + t * v[i])) * M for i in range(3)]
                quad.append(self.vertex(p, n, ((s + 1) / 2, (t + 1) / 2), bone))
            self.face(slot, quad[0], quad[1], quad[2], n)
            self.face(slot, quad[0], quad[2], quad[3], n)

    def lines(self, header, extra=()):
        out = list(header) + ["kind skinned"] + bone_lines()
        # Vertices in bone order: each bone's vertices are one run.
        order = sorted(range(len(self.vertices)), key=lambda i: (self.vertices[i][3], i))
        number = {old: new for new, old in enumerate(order)}
        for p, n, uv, bone in (self.vertices[i] for i in order):
            # The file keeps a vertex relative to its bone's rest position.
            rest = rest_position(NAMES[bone])
            p = [p[k] - rest[k] * M for k in range(3)]
            out.append("vertex %.1f %.1f %.1f %.4f %.4f %.4f %.3f %.3f %d" % (p[0], p[1], p[2], n[0], n[1], n[2],
                                                                                  uv[0], uv[1], bone))
        groups = []
        for slot in sorted(self.faces):
            groups.append("group %d %d %d" % (slot, _count_before(self, slot), len(self.faces[slot])))
            out += ["face %d %d %d" % tuple(number[i] for i in f) for f in self.faces[slot]]
        return "\n".join(out + groups + list(extra)) + "\n"


def _count_before(builder, slot):
    return sum(len(builder.faces[s]) for s in sorted(builder.faces) if s < slot)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


P = rest_position
CLOTH, SKIN, GEAR = 0, 1, 2  # texture slots


def _arms(builder, sleeves=True):
    for side in ("left", "right"):
        sh, el = P("upper %s arm" % side), P("lower %s arm" % side)
        wr, kn = P("%s hand" % side), P("lower %s fingers" % side)
        builder.limb("upper %s arm" % side, sh, el, 0.055, 0.045, CLOTH if sleeves else SKIN)
        builder.limb("lower %s arm" % side, el, wr, 0.045, 0.032, CLOTH if sleeves else SKIN)
        # The hand: a flat palm and the fingers, 0.19 m from wrist to fingertip.
        builder.limb("%s hand" % side, wr, kn, 0.045, 0.05, SKIN, sides=6, squash=(0.45, 1.0))
        tip = (kn[0], kn[1], kn[2] - 0.09)
        builder.limb("lower %s fingers" % side, kn, tip, 0.045, 0.035, SKIN, sides=6, squash=(0.4, 1.0))


def _legs(builder):
    for side in ("left", "right"):
        hip, knee = P("upper %s leg" % side), P("lower %s leg" % side)
        ankle, toe = P("%s foot" % side), P("%s toe end" % side)
        builder.limb("upper %s leg" % side, (hip[0], hip[1], hip[2] + 0.06), knee, 0.085, 0.06, CLOTH)
        builder.limb("lower %s leg" % side, knee, (ankle[0], ankle[1], ankle[2] + 0.02), 0.058, 0.04, CLOTH)
        # A boot: 0.27 m long, heel 0.07 m behind the ankle, sole on the ground.
        builder.box("%s foot" % side, (ankle[0] - 0.05, ankle[1] - 0.07, 0.0),
                    (ankle[0] + 0.05, toe[1] - 0.01, ankle[2] + 0.04), GEAR)
        builder.box("%s toe end" % side, (toe[0] - 0.045, toe[1] - 0.01, 0.0), (toe[0] + 0.045, toe[1], 0.05), GEAR)


def _trunk(builder, helmet):
    c, lb, ub = P("center"), P("lower body"), P("upper body")
    sh, nk, hd, top = P("shoulders"), P("neck"), P("head"), P("head end")
    # Pelvis 0.34 m wide, chest 0.36 m wide and 0.23 m deep, shoulders 0.44 m across.
    builder.limb("lower body", (lb[0], lb[1], lb[2] - 0.10), (c[0], c[1], c[2] + 0.02), 0.17, 0.16, CLOTH,
                 squash=(1.0, 0.65))
    builder.limb("upper body", (c[0], c[1], c[2] + 0.02), (ub[0], ub[1], ub[2] + 0.14), 0.16, 0.17, CLOTH,
                 squash=(1.0, 0.65))
    builder.limb("shoulders", (ub[0], ub[1], ub[2] + 0.14), (sh[0], sh[1], sh[2] + 0.03), 0.18, 0.22, CLOTH,
                 squash=(1.0, 0.52))
    builder.limb("neck", (sh[0], sh[1], sh[2] + 0.02), hd, 0.06, 0.055, SKIN, caps=(False, False))
    # The head: 0.16 m wide, 0.20 m deep, from the jaw to the crown.
    builder.limb("head", (hd[0], hd[1] + 0.02, hd[2] - 0.03), (top[0], top[1], top[2] - 0.09), 0.085, 0.10, SKIN,
                 squash=(0.85, 1.0))
    builder.limb("head", (top[0], top[1], top[2] - 0.09), (top[0], top[1], top[2]), 0.10, 0.05, GEAR if helmet else SKIN,
                 squash=(0.85, 1.0))
    if helmet:
        # A helmet shell 0.26 m across over the crown.
        builder.limb("head", (top[0], top[1], top[2] - 0.11), (top[0], top[1], top[2] + 0.02), 0.13, 0.08, GEAR,
                     squash=(0.9, 1.0))


MAGIC = ["# Magic vertex 0 between the eyes, 1 at the groin (offsets from their bones).",
         "mvtx 0 %g %g %d" % (0.09 * M, 0.07 * M, INDEX["head"]),
         "mvtx 0 %g %g %d" % (0.04 * M, -0.12 * M, INDEX["lower body"])]


def body(helmet):
    builder = MeshBuilder()
    _trunk(builder, helmet)
    _arms(builder)
    _legs(builder)
    what = "a soldier with helmet" if helmet else "the player's body"
    return builder.lines(["# %s: 1.8 m, on the human skeleton; slots: clothing, skin, boots and gear." % what],
                         MAGIC)


def arms():
    """The first-person arms: sleeves and hands on the human skeleton."""
    builder = MeshBuilder()
    _arms(builder)
    return builder.lines(["# First-person arms: sleeves and hands on the human skeleton."])


def hands():
    """The fall-back view model: forearms and hands only."""
    builder = MeshBuilder()
    for side in ("left", "right"):
        el, wr, kn = P("lower %s arm" % side), P("%s hand" % side), P("lower %s fingers" % side)
        builder.limb("lower %s arm" % side, el, wr, 0.045, 0.032, SKIN)
        builder.limb("%s hand" % side, wr, kn, 0.045, 0.05, SKIN, sides=6, squash=(0.45, 1.0))
    return builder.lines(["# The fall-back view model: bare forearms and hands on the human skeleton."])


def shadow_body():
    """The shadow caster: one coarse box a segment, untextured."""
    builder = MeshBuilder()
    seg = [("lower body", "lower body", None, 0.30, 0.2), ("upper body", "upper body", "shoulders", 0.34, 0.22),
           ("head", "head", "head end", 0.17, 0.2)]
    for bone, a, b, w, d in seg:
        pa = P(a)
        pb = P(b) if b else (pa[0], pa[1], pa[2] - 0.12)
        builder.box(bone, (pa[0] - w / 2, pa[1] - d / 2, min(pa[2], pb[2])), (pa[0] + w / 2, pa[1] + d / 2, max(pa[2], pb[2])), 0)
    for side in ("left", "right"):
        for upper, lower, w in (("upper %s arm", "lower %s arm", 0.1), ("lower %s arm", "%s hand", 0.08),
                                ("upper %s leg", "lower %s leg", 0.15), ("lower %s leg", "%s foot", 0.11)):
            pa, pb = P(upper % side), P(lower % side)
            builder.box(upper % side, (pa[0] - w / 2, pa[1] - w / 2, pb[2]), (pa[0] + w / 2, pa[1] + w / 2, pa[2]), 0)
    text = builder.lines(["# The human's stencil-shadow caster: a coarse box a segment, untextured."])
    return text.replace("\ngroup 0 ", "\ngroup -1 ")


# ---------------------------------------------------------------------------
# Animations

TICKS = 4800  # a second


def _quat(axis, degrees):
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def _mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def pose(**angles):
    """A pose: bone -> quaternion; a bone's angle is degrees about x (forward swing positive) or a
    tuple of (x, y, z) degrees applied z, then y, then x."""
    out = {}
    for key, value in angles.items():
        name = key.replace("_", " ")
        if isinstance(value, tuple):
            q = _quat((0, 0, 1), value[2])
            q = _mul(_quat((0, 1, 0), value[1]), q)
            q = _mul(_quat((1, 0, 0), value[0]), q)
        else:
            q = _quat((1, 0, 0), value)
        out[name] = q
    return out


def animation(name, loop, length, frames, triggers=(), comment=""):
    """frames: (time, root height in metres or (x, y, z), pose); triggers: (time, bone, key, offset)."""
    lines = ["# %s" % (comment or name), "name %s" % name, "loop %d" % loop, "length %d" % length]
    lines += anim_bone_lines()
    timed = []
    for time, root, bones in frames:
        r = root if isinstance(root, tuple) else (0.0, 0.0, root)
        rec = ["root %d %g %g %g" % (time, r[0] * M, r[1] * M, r[2] * M)]
        for i, n in enumerate(NAMES):
            q = bones.get(n, (0.0, 0.0, 0.0, 1.0))
            rec.append("key %d %d %.6f %.6f %.6f %.6f" % (i, time, q[0], q[1], q[2], q[3]))
        timed.append((time, 0, rec))
    for time, bone, key, off in triggers:
        timed.append((time, 1, ["trigger %d %d %d %g %g %g" % (time, INDEX[bone] if bone else -1, key,
                                                                 off[0] * M, off[1] * M, off[2] * M)]))
    for _, _, rec in sorted(timed, key=lambda t: (t[0], t[1])):
        lines += rec
    lines.append("end")
    return "\n".join(lines) + "\n"


SOLE = (0.0, 0.05, -0.08)  # the sole under the ankle, in the foot's frame
FOOTSTEP = 1010
BODYFALL = 13
ROOT = P("center")[2]

STAND = pose(upper_left_arm=(0, -4, 0), upper_right_arm=(0, 4, 0), lower_left_arm=6, lower_right_arm=6)
STAND_BREATH = dict(STAND, **pose(upper_body=-1.5, shoulders=1.0))
LEGS_STAND = {}
TENSE = pose(lower_body=20, upper_left_leg=18, upper_right_leg=8, lower_left_leg=-30, lower_right_leg=-20,
             left_foot=12, right_foot=12, upper_body=12, head=-10, upper_left_arm=(40, 0, -25),
             upper_right_arm=(25, 0, 20), lower_left_arm=60, lower_right_arm=80)
TENSE_LEGS = {k: v for k, v in TENSE.items() if "leg" in k or "foot" in k or k == "lower body"}
RIFLE = pose(upper_body=4, head=-4, upper_right_arm=(20, 0, 25), lower_right_arm=95, right_hand=(0, 0, -20),
             upper_left_arm=(50, 0, -30), lower_left_arm=55, left_hand=(0, 0, 30))


def walk_cycle(name, length, stride, lift, bob, lean, arm_swing, knee):
    """A cycle from the left heel's contact: legs swing +-stride degrees, the swinging knee bends
    by `knee`, the body bobs by `bob` metres and leans `lean` degrees; one step a half cycle."""
    frames = []
    quarter = length // 4
    for k in range(5):
        t = k * quarter
        phase = k * math.pi / 2  # 0: left heel down, pi: right heel down
        swing = math.cos(phase)  # +1 left leg forward
        left_knee = -knee * max(0.0, -math.sin(phase)) - 5
        right_knee = -knee * max(0.0, math.sin(phase)) - 5
        height = ROOT - bob * abs(math.cos(phase)) + (lift if k % 2 else 0.0)
        frames.append((t, height, pose(upper_left_leg=stride * swing, upper_right_leg=-stride * swing,
                                       lower_left_leg=left_knee, lower_right_leg=right_knee,
                                       left_foot=-0.3 * stride * swing, right_foot=0.3 * stride * swing,
                                       upper_body=lean, head=-lean / 2,
                                       upper_left_arm=(-arm_swing * swing, -4, 0),
                                       upper_right_arm=(arm_swing * swing, 4, 0),
                                       lower_left_arm=10 + arm_swing / 2, lower_right_arm=10 + arm_swing / 2)))
    triggers = [(0, "left foot", FOOTSTEP, SOLE), (length // 2, "right foot", FOOTSTEP, SOLE)]
    return animation(name, 1, length, frames, triggers,
                     "%s: a cycle of two steps in %.2f s, trigger %d on each landing foot" % (name, length / TICKS,
                                                                                              FOOTSTEP))


def animations():
    """(name, description) of every animation of the human skeleton."""
    out = []
    out.append(("stand", animation("stand", 1, 2 * TICKS, [(0, ROOT, STAND), (TICKS, ROOT, STAND_BREATH),
                                                           (2 * TICKS, ROOT, STAND)],
                                   comment="stand: upright, breathing once in 2 s")))
    out.append(("stand_lowerbody", animation("stand_lowerbody", 1, 2 * TICKS,
                                             [(0, ROOT, LEGS_STAND), (2 * TICKS, ROOT, LEGS_STAND)],
                                             comment="stand_lowerbody: the standing legs alone")))
    tense_root = ROOT - 0.07
    out.append(("tense", animation("tense", 1, 2 * TICKS, [(0, tense_root, TENSE), (2 * TICKS, tense_root, TENSE)],
                                   comment="tense: knees bent, leaning in, arms up ready")))
    out.append(("tense_lowerbody", animation("tense_lowerbody", 1, 2 * TICKS,
                                             [(0, tense_root, TENSE_LEGS), (2 * TICKS, tense_root, TENSE_LEGS)],
                                             comment="tense_lowerbody: the tense legs alone")))
    # Walking at 1.4 m/s: 0.77 m steps, 1.1 s a cycle. Running at 4 m/s: 1.4 m steps, 0.7 s.
    out.append(("stand_walk_forward", walk_cycle("stand_walk_forward", 5280, 22, 0.0, 0.03, 3, 15, 35)))
    out.append(("stand_run_forward", walk_cycle("stand_run_forward", 3360, 38, 0.04, 0.05, 12, 35, 80)))
    # Kneeling on the left knee: the left thigh straight down, the right foot forward flat.
    kneel = pose(upper_right_leg=85, lower_right_leg=-85, upper_left_leg=-5, lower_left_leg=-85, left_foot=-10,
                 upper_body=5, upper_left_arm=(0, -4, 0), upper_right_arm=(0, 4, 0))
    out.append(("kneel", animation("kneel", 0, TICKS, [(0, ROOT, STAND), (TICKS, 0.53, kneel)],
                                   comment="kneel: down onto the left knee in 1 s")))
    prone = pose(center=-90, upper_left_arm=(150, 0, -20), upper_right_arm=(150, 0, 20), lower_left_arm=40,
                 lower_right_arm=40, head=-40, left_foot=-60, right_foot=-60)
    out.append(("lieflat", animation("lieflat", 0, 3 * TICKS // 2,
                                     [(0, ROOT, STAND), (TICKS // 2, 0.55, kneel),
                                      (3 * TICKS // 2, (0.0, -0.1, 0.12), prone)],
                                     comment="lieflat: from standing down to lying face down in 1.5 s")))
    hit_pose = pose(upper_body=-14, shoulders=-6, head=15, upper_left_arm=(20, 0, -15), upper_right_arm=(20, 0, 15),
                    lower_left_arm=40, lower_right_arm=40, lower_left_leg=-15, lower_right_leg=-15, upper_left_leg=8,
                    upper_right_leg=8)
    out.append(("tense_hit_torso", animation("tense_hit_torso", 0, TICKS // 2,
                                             [(0, tense_root, TENSE), (TICKS // 8, tense_root - 0.02, hit_pose),
                                              (TICKS // 2, tense_root, TENSE)],
                                             comment="tense_hit_torso: the chest thrown back by a hit, 0.5 s")))
    slump = pose(upper_left_leg=40, upper_right_leg=30, lower_left_leg=-80, lower_right_leg=-70, upper_body=20,
                 head=30, upper_left_arm=(10, 0, -10), upper_right_arm=(10, 0, 10))
    dead = pose(center=85, upper_left_leg=-10, upper_right_leg=-5, lower_left_leg=-15, lower_right_leg=-5,
                head=(-20, 0, 25), upper_left_arm=(60, 0, -40), upper_right_arm=(40, 0, 50), lower_left_arm=30,
                lower_right_arm=10, left_foot=20, right_foot=25)
    land = 6 * TICKS // 5
    out.append(("stand_die_normal", animation("stand_die_normal", 0, 8 * TICKS // 5,
                                              [(0, ROOT, STAND), (TICKS // 2, 0.70, slump),
                                               (land, (0.0, -0.45, 0.12), dead), (8 * TICKS // 5, (0.0, -0.5, 0.11), dead)],
                                              [(land, "center", BODYFALL, (0.0, 0.0, 0.0))],
                                              comment="stand_die_normal: knees give, falls on the back in 1.2 s, "
                                                      "trigger %d where the body lands" % BODYFALL)))
    wpose = dict(STAND, **pose(upper_right_arm=(10, 0, 10), lower_right_arm=80))
    out.append(("stand_w", animation("stand_w", 1, 2 * TICKS, [(0, ROOT, wpose), (2 * TICKS, ROOT, wpose)],
                                     comment="stand_w: standing, a weapon held forward in the right hand")))
    out.append(("stand_rifle", animation("stand_rifle", 1, 2 * TICKS,
                                         [(0, ROOT, RIFLE), (TICKS, ROOT, dict(RIFLE, **pose(upper_body=3))),
                                          (2 * TICKS, ROOT, RIFLE)],
                                         comment="stand_rifle: standing, a rifle at the hip, the left hand under its "
                                                 "fore-end")))
    return out


# ---------------------------------------------------------------------------
# Textures

def _argb_texture(size, pixel):
    """A size x size single texture (QIMG kind 2) of A8R8G8B8 pixels from pixel(x, y) -> (a, r, g, b)."""
    import struct
    data = b"QIMG" + struct.pack("<IH6xHHHH", 2, 0, 4 * size, size, size, 3)
    for y in range(size):
        for x in range(size):
            a, r, g, b = pixel(x, y)
            data += struct.pack("<I", (a << 24) | (r << 16) | (g << 8) | b)
    return data


def shadow_texture():
    """shadow1.tex: the simple shadow under a body, black, opaque to 60 % in the middle and
    fading out smoothly to nothing at the rim (32 x 32)."""
    def pixel(x, y):
        d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16
        a = 0.6 * max(0.0, 1.0 - d * d) ** 1.5
        return (int(round(255 * a)), 0, 0, 0)
    return _argb_texture(32, pixel)


def bloodpool_texture():
    """bloodpool.tex: a pool of dark venous red with a lobed edge (32 x 32); the shadow quad
    grows it from nothing to full size."""
    def pixel(x, y):
        dx, dy = x + 0.5 - 16, y + 0.5 - 16
        ang = math.atan2(dy, dx)
        rim = 13.0 + 1.6 * math.sin(3 * ang + 0.4) + 1.1 * math.sin(5 * ang + 1.3) + 0.6 * math.sin(9 * ang)
        edge = rim - math.hypot(dx, dy)
        a = max(0.0, min(1.0, edge / 1.5)) * 0.9
        shade = 1.0 - 0.25 * max(0.0, min(1.0, edge / 8))
        return (int(round(255 * a)), int(96 * shade), int(8 * shade), int(10 * shade))
    return _argb_texture(32, pixel)
