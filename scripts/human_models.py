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
contact, and the death puts trigger 13 (the body's fall) on "center" where it lands. The two
bodies (the player's and the helmeted soldier's) carry their hit zones: collision sets over their
own triangles, whose bones name the body part a shot hits.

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
    ("head end", "head", (0.0, 0.0, 0.24)),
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

    def sphere_radius(self):
        """The bounding sphere's radius about the root bone, in units: the farthest vertex of the
        rest pose from "center" (the toes of the standing body)."""
        root = [c * M for c in rest_position(NAMES[0])]
        return max(math.sqrt(sum((p[k] - root[k]) ** 2 for k in range(3))) for p, _, _, _ in self.vertices)

    def lines(self, header, extra=()):
        # A skin's sphere is centred on its root bone (the pelvis), wherever the pose puts it.
        out = list(header) + ["kind skinned", "sphere 0 0 0 %.1f" % math.ceil(self.sphere_radius())] + bone_lines()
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
         "mvtx 0 %g %g %d" % (0.09 * M, 0.11 * M, INDEX["head"]),
         "mvtx 0 %g %g %d" % (0.04 * M, -0.12 * M, INDEX["lower body"])]

# The body's hit zones: its collision sets are the drawn triangles themselves, each vertex on the
# bone that carries it, so that a shot or a sight line meets the limb where it is drawn and the
# bone it names gives the body part (head, upper body, upper and lower arms, hands, upper and
# lower legs, feet). Material 0 ("Default"): it stops every bullet and all sight.
HITZONES = ["# Hit zones: the collision sets over the body's triangles, on their bones; material 0.",
            "collision 0"]


def body(helmet):
    builder = MeshBuilder()
    _trunk(builder, helmet)
    _arms(builder)
    _legs(builder)
    what = "a soldier with helmet" if helmet else "the player's body"
    return builder.lines(["# %s: 1.8 m, on the human skeleton; slots: clothing, skin, boots and gear." % what],
                         MAGIC + HITZONES)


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
    # Ready with the rifle, as the player stands and moves with it drawn: the tense stance's
    # bent knees under the upper body of "stand_rifle", the rifle held level at the hip.
    tense_rifle = dict(TENSE_LEGS, **RIFLE)
    out.append(("tense_rifle", animation("tense_rifle", 1, 2 * TICKS,
                                         [(0, tense_root, tense_rifle), (TICKS, tense_root, tense_rifle),
                                          (2 * TICKS, tense_root, tense_rifle)],
                                         comment="tense_rifle: knees bent, a rifle held ready at the hip")))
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


# ---------------------------------------------------------------------------
# The soldier's animations: the slots the soldier's kinds play, by slot name (the weapon tables
# find an animation named after the slot), and the player's grenade throw.

GRENADE_RELEASE = 11  # the soldier's throw lets the grenade go
CLOSE_COMBAT_HIT = 12  # the soldier's blow lands
FP_THROW = 3  # the first-person throw lets the grenade go
FP_HOLD = 8  # the first-person throw's hold point (cooking while Fire is held)

KNEEL_ROOT = 0.53
PRONE_ROOT = (0.0, -0.1, 0.12)
KNEEL = pose(upper_right_leg=85, lower_right_leg=-85, upper_left_leg=-5, lower_left_leg=-85, left_foot=-10,
             upper_body=5, upper_left_arm=(0, -4, 0), upper_right_arm=(0, 4, 0))
KNEEL_RIFLE = dict(KNEEL, **{k: v for k, v in RIFLE.items() if "arm" in k or "hand" in k or k == "head"})
KNEEL_AIM = dict(KNEEL, **pose(upper_body=8, head=-8, upper_left_arm=(60, 0, -25), upper_right_arm=(40, 0, 25),
                               lower_left_arm=50, lower_right_arm=85))
PRONE = pose(center=-90, upper_left_arm=(150, 0, -20), upper_right_arm=(150, 0, 20), lower_left_arm=40,
             lower_right_arm=40, head=-40, left_foot=-60, right_foot=-60)
# Lying with the rifle shouldered: up on the elbows, the head raised to the sight.
PRONE_AIM = pose(center=-90, upper_body=-8, head=-55, upper_left_arm=(120, 0, -15), upper_right_arm=(105, 0, 25),
                 lower_left_arm=70, lower_right_arm=95, left_foot=-60, right_foot=-60, upper_left_leg=(0, 0, -12),
                 upper_right_leg=(0, 0, 12))
SLUMP = pose(upper_left_leg=40, upper_right_leg=30, lower_left_leg=-80, lower_right_leg=-70, upper_body=20,
             head=30, upper_left_arm=(10, 0, -10), upper_right_arm=(10, 0, 10))
ON_BACK = pose(center=85, upper_left_leg=-10, upper_right_leg=-5, lower_left_leg=-15, lower_right_leg=-5,
               head=(-20, 0, 25), upper_left_arm=(60, 0, -40), upper_right_arm=(40, 0, 50), lower_left_arm=30,
               lower_right_arm=10, left_foot=20, right_foot=25)
ON_FRONT = pose(center=-88, head=(-35, 0, -30), upper_left_arm=(100, 0, -45), upper_right_arm=(20, 0, 30),
                lower_left_arm=60, lower_right_arm=15, upper_left_leg=(5, 0, -10), upper_right_leg=(-5, 0, 8),
                left_foot=-50, right_foot=-45)
ON_SIDE = pose(center=(0, -85, 0), head=(10, 0, 20), upper_left_arm=(70, 0, -10), upper_right_arm=(30, 0, 60),
               lower_left_arm=50, lower_right_arm=30, upper_left_leg=30, lower_left_leg=-60, upper_right_leg=10,
               lower_right_leg=-20)


def s(seconds):
    """Ticks of a time in seconds."""
    return int(round(seconds * TICKS))


def keyed(name, loop, seconds, frames, triggers=(), comment=""):
    """An animation of key poses at times in seconds: frames (seconds, root, pose), triggers
    (seconds, key)  on the object's origin."""
    return (name, animation(name, loop, s(seconds), [(s(t), root, p) for t, root, p in frames],
                            [(s(t), None, key, (0.0, 0.0, 0.0)) for t, key in triggers], comment or name))


def held(name, root, bones, seconds=2.0, comment=""):
    """A held (looping) pose."""
    return keyed(name, 1, seconds, [(0.0, root, bones), (seconds, root, bones)], comment=comment)


def _mix(a, b, share):
    """A pose between two poses (bones missing in one stay at rest there), by angle per axis of the
    quaternions' normalised sum: good enough between key poses."""
    out = {}
    for bone in set(a) | set(b):
        qa = a.get(bone, (0.0, 0.0, 0.0, 1.0))
        qb = b.get(bone, (0.0, 0.0, 0.0, 1.0))
        if sum(qa[i] * qb[i] for i in range(4)) < 0:
            qb = tuple(-c for c in qb)
        q = [qa[i] * (1 - share) + qb[i] * share for i in range(4)]
        length = math.sqrt(sum(c * c for c in q))
        out[bone] = tuple(c / length for c in q)
    return out


def side_cycle(name, length, side, stride, bob, comment):
    """A sideways run: the legs swing out and cross about the hips' forward axis; side +1 runs
    right. Foot steps on each landing foot, as the forward cycles."""
    frames = []
    quarter = length // 4
    for k in range(5):
        phase = k * math.pi / 2
        swing = math.cos(phase) * side
        frames.append((k * quarter, ROOT - bob * abs(math.cos(phase)),
                       dict(RIFLE, **pose(upper_left_leg=(0, 0, 0) if swing == 0 else (0, -stride * swing, 0),
                                          upper_right_leg=(0, -stride * swing, 0),
                                          lower_left_leg=-25 * max(0.0, -math.sin(phase)) - 5,
                                          lower_right_leg=-25 * max(0.0, math.sin(phase)) - 5,
                                          upper_body=(6, 0, -10 * side), head=(0, 0, 10 * side)))))
    triggers = [(0, "left foot", FOOTSTEP, SOLE), (length // 2, "right foot", FOOTSTEP, SOLE)]
    return (name, animation(name, 1, length, frames, triggers, comment))


def roll(name, side, from_kneel):
    """A combat roll onto the shoulder, sideways (side -1 left, +1 right), ending kneeling: 1.1 s
    from standing, 0.9 s from kneeling. The root stays over the feet; the body turns over its
    forward axis once."""
    start = (KNEEL_ROOT, KNEEL_RIFLE) if from_kneel else (ROOT, RIFLE)
    tuck = pose(center=(0, 90 * side, 0), upper_left_leg=90, upper_right_leg=90, lower_left_leg=-120,
                lower_right_leg=-120, upper_body=40, head=40, upper_left_arm=(60, 0, -20),
                upper_right_arm=(60, 0, 20), lower_left_arm=90, lower_right_arm=90)
    over = dict(tuck, **pose(center=(0, 200 * side, 0)))
    up = dict(tuck, **pose(center=(0, 300 * side, 0)))
    length = 0.9 if from_kneel else 1.1
    frames = [(0.0,) + start, (length * 0.25, 0.45, tuck), (length * 0.5, 0.3, over), (length * 0.75, 0.4, up),
              (length, KNEEL_ROOT, KNEEL_RIFLE)]
    return keyed(name, 0, length, frames, comment="%s: a roll to the %s onto the shoulder, up on one knee in %.1f s"
                 % (name, "left" if side < 0 else "right", length))


def transition(name, seconds, a, b, comment, middle=None):
    """A posture change from pose a to pose b ((root, pose) each), with an optional middle pose."""
    frames = [(0.0,) + a]
    if middle is not None:
        frames.append((seconds / 2,) + middle)
    frames.append((seconds,) + b)
    return keyed(name, 0, seconds, frames, comment=comment)


def hit(name, base_root, base, struck, seconds, comment):
    """A hit reaction: from a base pose, struck at 0.1 s, recovering to the base by the end."""
    return keyed(name, 0, seconds, [(0.0, base_root, base), (0.1, base_root - 0.03, dict(base, **struck)),
                                    (seconds * 0.55, base_root - 0.01, dict(base, **_mix(struck, {}, 0.5))),
                                    (seconds, base_root, base)], comment=comment)


def death(name, start, fall, end, seconds, land, comment):
    """A death: from start (root, pose) through fall to the end pose on the ground by `land`
    seconds, lying still to the end; trigger 13 where the body lands."""
    frames = [(0.0,) + start, (land * 0.45,) + fall, (land,) + end, (seconds,) + end]
    name_, text = keyed(name, 0, seconds, frames, comment=comment)
    lines = text.splitlines()
    # The body's fall on "center" where it lands, as the standing death's.
    at = s(land)
    out, placed = [], False
    for line in lines:
        words = line.split()
        if not placed and words and words[0] in ("root", "end") and (words[0] == "end" or int(words[1]) > at):
            out.append("trigger %d %d %d 0 0 0" % (at, INDEX["center"], BODYFALL))
            placed = True
        out.append(line)
    return (name_, "\n".join(out) + "\n")


def _on_back(dy, dz=0.11, **extra):
    return ((0.0, dy, dz), dict(ON_BACK, **pose(**extra)))


def _on_front(dy, **extra):
    return ((0.0, dy, 0.12), dict(ON_FRONT, **pose(**extra)))


def soldier_animations():
    """(name, description) of the soldier's animations beyond the player's."""
    out = []
    tense_root = ROOT - 0.07
    aim = dict(TENSE)
    # Turning on the spot: small shuffling steps, a quarter turn in 0.8 s (the code turns the body).
    shuffle = [(0.0, ROOT, RIFLE), (0.2, ROOT - 0.01, dict(RIFLE, **pose(upper_left_leg=(12, 0, 10), lower_left_leg=-20))),
               (0.4, ROOT, RIFLE), (0.6, ROOT - 0.01, dict(RIFLE, **pose(upper_right_leg=(12, 0, -10),
                                                                         lower_right_leg=-20))), (0.8, ROOT, RIFLE)]
    out.append(keyed("stand_turn_mp_shuffle", 1, 0.8, shuffle, comment="stand_turn_mp_shuffle: turning on the spot "
                                                                        "in small steps, 0.8 s a cycle"))
    # Walking and running: an unarmed civilian's walk (1.3 m/s), the full-body sprint (0.66 s),
    # the panicked run (arms flailing, 0.64 s), strafes and the backward run.
    out.append(("civilian_walk", walk_cycle("civilian_walk", s(1.15), 20, 0.0, 0.025, 2, 20, 30)))
    out.append(("stand_run_fwd_full", walk_cycle("stand_run_fwd_full", s(0.66), 40, 0.05, 0.05, 14, 40, 85)))
    out.append(("stand_run_panick", walk_cycle("stand_run_panick", s(0.64), 42, 0.05, 0.06, 18, 60, 90)))
    out.append(side_cycle("stand_run_left", s(0.7), -1, 22, 0.04,
                          "stand_run_left: running sideways to the left, rifle ready, a cycle in 0.7 s"))
    out.append(side_cycle("stand_run_right", s(0.7), 1, 22, 0.04,
                          "stand_run_right: running sideways to the right, rifle ready, a cycle in 0.7 s"))
    out.append(("stand_run_backward", walk_cycle("stand_run_backward", s(0.8), -24, 0.02, 0.03, -4, 10, 60)))
    out.append(("kneel_run_backward", walk_cycle("kneel_run_backward", s(1.0), -14, 0.0, 0.02, 25, 5, 70)))
    # Postures: kneeling held and its lower body, transitions between the three postures.
    out.append(held("kneel_lowerbody", KNEEL_ROOT, {k: v for k, v in KNEEL.items() if "leg" in k or "foot" in k},
                    comment="kneel_lowerbody: the kneeling legs alone (looping)"))
    out.append(transition("stand_to_kneel", 0.6, (ROOT, RIFLE), (KNEEL_ROOT, KNEEL_RIFLE),
                          "stand_to_kneel: down onto the left knee with the rifle, 0.6 s"))
    out.append(transition("kneel_to_stand", 0.6, (KNEEL_ROOT, KNEEL_RIFLE), (ROOT, RIFLE),
                          "kneel_to_stand: up from the knee, 0.6 s"))
    out.append(transition("stand_to_flat", 1.2, (ROOT, RIFLE), (PRONE_ROOT, PRONE_AIM),
                          "stand_to_flat: down on a knee, hands forward, flat on the ground, 1.2 s",
                          (0.55, KNEEL_RIFLE)))
    out.append(transition("lieflat_to_stand", 1.3, (PRONE_ROOT, PRONE_AIM), (ROOT, RIFLE),
                          "lieflat_to_stand: pushed up to a knee, then standing, 1.3 s", (0.55, KNEEL_RIFLE)))
    out.append(transition("kneel_to_flat", 0.9, (KNEEL_ROOT, KNEEL_RIFLE), (PRONE_ROOT, PRONE_AIM),
                          "kneel_to_flat: from the knee flat on the ground, 0.9 s"))
    for name, side, kneeling in (("stand_roll_left_to_kneel", -1, False), ("stand_roll_right_to_kneel", 1, False),
                                 ("kneel_roll_left_to_kneel", -1, True), ("kneel_roll_right_to_kneel", 1, True)):
        out.append(roll(name, side, kneeling))
    # The weapon layer: aiming ("tense" is the player's too), firing, reloading, raising.
    recoil = dict(aim, **pose(upper_body=9, shoulders=-3, head=-12, lower_right_arm=75))
    out.append(keyed("fire", 0, 0.2, [(0.0, tense_root, aim), (0.05, tense_root, recoil), (0.2, tense_root, aim)],
                     comment="fire: one shot's recoil at the shoulder, 0.2 s"))
    mag_out = dict(aim, **pose(upper_left_arm=(10, 0, -10), lower_left_arm=70, head=5, upper_right_arm=(10, 0, 20),
                               lower_right_arm=95))
    mag_in = dict(mag_out, **pose(upper_left_arm=(35, 0, -20), lower_left_arm=95))
    out.append(keyed("reload", 0, 2.4, [(0.0, tense_root, aim), (0.4, tense_root, mag_out), (1.2, tense_root, mag_out),
                                         (1.7, tense_root, mag_in), (2.1, tense_root, mag_out),
                                         (2.4, tense_root, aim)],
                     comment="reload: the rifle lowered, the magazine out and a new one in, 2.4 s"))
    out.append(transition("weaponraise", 0.5, (ROOT, RIFLE), (tense_root, aim),
                          "weaponraise: from the hip up to the shoulder, 0.5 s"))
    kneel_recoil = dict(KNEEL_AIM, **pose(upper_body=11, head=-12, lower_right_arm=75))
    out.append(keyed("kneel_fire", 0, 0.2, [(0.0, KNEEL_ROOT, KNEEL_AIM), (0.05, KNEEL_ROOT, kneel_recoil),
                                            (0.2, KNEEL_ROOT, KNEEL_AIM)],
                     comment="kneel_fire: one shot's recoil on one knee, 0.2 s"))
    kneel_mag = dict(KNEEL_AIM, **pose(upper_left_arm=(10, 0, -10), lower_left_arm=70, upper_right_arm=(10, 0, 20)))
    out.append(keyed("kneel_reload", 0, 2.4, [(0.0, KNEEL_ROOT, KNEEL_AIM), (0.4, KNEEL_ROOT, kneel_mag),
                                              (2.0, KNEEL_ROOT, kneel_mag), (2.4, KNEEL_ROOT, KNEEL_AIM)],
                     comment="kneel_reload: a new magazine on one knee, 2.4 s"))
    prone_recoil = dict(PRONE_AIM, **pose(head=-50, lower_right_arm=85))
    out.append(keyed("lieflat_fire", 0, 0.2, [(0.0, PRONE_ROOT, PRONE_AIM), (0.05, PRONE_ROOT, prone_recoil),
                                              (0.2, PRONE_ROOT, PRONE_AIM)],
                     comment="lieflat_fire: one shot's recoil lying, 0.2 s"))
    prone_mag = dict(PRONE_AIM, **pose(upper_left_arm=(80, 0, -5), lower_left_arm=100, head=-35))
    out.append(keyed("lieflat_reload", 0, 2.8, [(0.0, PRONE_ROOT, PRONE_AIM), (0.5, PRONE_ROOT, prone_mag),
                                                (2.3, PRONE_ROOT, prone_mag), (2.8, PRONE_ROOT, PRONE_AIM)],
                     comment="lieflat_reload: rolled onto a side for a new magazine, 2.8 s"))
    # Throws (trigger 11 where the hand lets go) and the rifle-butt blow (trigger 12 where it lands).
    cock = dict(RIFLE, **pose(upper_body=(-5, 0, -25), upper_right_arm=(200, 0, 25), lower_right_arm=110,
                              upper_left_arm=(70, 0, -20), lower_left_arm=20, upper_left_leg=25, lower_left_leg=-10,
                              upper_right_leg=-15))
    release = dict(RIFLE, **pose(upper_body=(12, 0, 20), upper_right_arm=(120, 0, 10), lower_right_arm=20,
                                 upper_left_arm=(20, 0, -20), upper_left_leg=25, upper_right_leg=-20))
    follow = dict(RIFLE, **pose(upper_body=(20, 0, 25), upper_right_arm=(40, 0, -10), lower_right_arm=15,
                                upper_left_leg=20, upper_right_leg=-10, lower_right_leg=-30))
    out.append(keyed("stand_throw_grenade", 0, 1.2, [(0.0, ROOT, RIFLE), (0.35, ROOT - 0.02, cock),
                                                    (0.55, ROOT - 0.03, release), (0.8, ROOT - 0.04, follow),
                                                    (1.2, ROOT, RIFLE)], [(0.55, GRENADE_RELEASE)],
                     comment="stand_throw_grenade: an overarm throw, wound up by 0.35 s, trigger %d where the hand "
                             "lets go at 0.55 s, 1.2 s in all" % GRENADE_RELEASE))
    low_back = dict(RIFLE, **pose(upper_body=25, upper_right_arm=(-55, 0, 10), lower_right_arm=20,
                                  upper_left_leg=40, lower_left_leg=-40, upper_right_leg=-10, lower_right_leg=-45))
    low_release = dict(RIFLE, **pose(upper_body=30, upper_right_arm=(55, 0, 0), lower_right_arm=10,
                                     upper_left_leg=40, lower_left_leg=-40, lower_right_leg=-45))
    out.append(keyed("stand_lowthrow_grenade", 0, 1.1, [(0.0, ROOT, RIFLE), (0.3, ROOT - 0.1, low_back),
                                                       (0.5, ROOT - 0.12, low_release), (1.1, ROOT, RIFLE)],
                     [(0.5, GRENADE_RELEASE)],
                     comment="stand_lowthrow_grenade: an underarm lob from a crouch, trigger %d where the hand "
                             "lets go at 0.5 s, 1.1 s in all" % GRENADE_RELEASE))
    butt_back = dict(RIFLE, **pose(upper_body=(-5, 0, -30), upper_right_arm=(-20, 0, 40), lower_right_arm=100,
                                   upper_left_arm=(60, 0, 10), upper_left_leg=20, upper_right_leg=-10))
    butt_hit = dict(RIFLE, **pose(upper_body=(15, 0, 25), upper_right_arm=(80, 0, -10), lower_right_arm=40,
                                  upper_left_arm=(80, 0, -30), lower_left_arm=30, upper_left_leg=30,
                                  lower_left_leg=-20, upper_right_leg=-15))
    out.append(keyed("stand_close_combat", 0, 1.0, [(0.0, ROOT, RIFLE), (0.25, ROOT - 0.02, butt_back),
                                                   (0.4, ROOT - 0.04, butt_hit), (1.0, ROOT, RIFLE)],
                     [(0.4, CLOSE_COMBAT_HIT)],
                     comment="stand_close_combat: a rifle-butt blow, trigger %d where it lands at 0.4 s, 1.0 s in "
                             "all" % CLOSE_COMBAT_HIT))
    # Hit reactions: where the bullet struck, standing ("tense_hit_*") and kneeling ("kneel_hit_*").
    struck = {
        "stomach": pose(upper_body=25, shoulders=10, head=10, lower_left_arm=80, lower_right_arm=80),
        "torso": pose(upper_body=-14, shoulders=-6, head=15, lower_left_leg=-15, lower_right_leg=-15),
        "left_leg": pose(upper_left_leg=-15, lower_left_leg=-60, left_foot=20, upper_body=(10, 0, 10), lower_body=10),
        "right_leg": pose(upper_right_leg=-15, lower_right_leg=-60, right_foot=20, upper_body=(10, 0, -10),
                          lower_body=10),
        "left_arm": pose(upper_left_arm=(-20, 0, -45), lower_left_arm=10, upper_body=(0, 0, 15), head=(0, 0, 10)),
        "right_arm": pose(upper_right_arm=(-20, 0, 45), lower_right_arm=10, upper_body=(0, 0, -15),
                          head=(0, 0, -10)),
    }
    variants = {"": 1.0, "1": 1.2, "2": 0.8, "3": 1.4}
    names = ["tense_hit_stomach", "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg", "tense_hit_left_leg1",
             "tense_hit_left_leg2", "tense_hit_right_leg", "tense_hit_right_leg1", "tense_hit_right_leg2",
             "tense_hit_right_leg3", "tense_hit_left_arm", "tense_hit_left_arm1", "tense_hit_left_arm2",
             "tense_hit_left_arm3", "tense_hit_right_arm", "tense_hit_right_arm1", "tense_hit_right_arm2",
             "tense_hit_right_arm3"]
    for name in names:
        part = name[len("tense_hit_"):].rstrip("0123456789")
        scale = variants[name[len("tense_hit_") + len(part):]]
        bones = {b: _mix({}, {b: q}, min(1.0, scale))[b] for b, q in struck[part].items()}
        seconds = 0.5 if "leg" not in part else 0.8
        out.append(hit(name, tense_root, aim, bones, seconds * scale,
                       "%s: the %s struck, %.2f s" % (name, part.replace("_", " "), seconds * scale)))
    for side in ("left", "right"):
        for v in ("", "1", "2", "3"):
            name = "kneel_hit_%s_leg%s" % (side, v)
            scale = variants[v]
            bones = pose(**{"upper_%s_leg" % side: 70, "lower_%s_leg" % side: -70,
                            "upper_body": (15, 0, 12 if side == "left" else -12), "head": 10})
            out.append(hit(name, KNEEL_ROOT, KNEEL_AIM, bones, 0.7 * scale,
                           "%s: kneeling, the %s leg struck, %.2f s" % (name, side, 0.7 * scale)))
    out.append(keyed("lieflat_hit", 0, 0.6, [(0.0, PRONE_ROOT, PRONE_AIM),
                                             (0.1, PRONE_ROOT, dict(PRONE_AIM, **pose(upper_body=-20, head=-20))),
                                             (0.6, PRONE_ROOT, PRONE_AIM)],
                     comment="lieflat_hit: lying, jolted by a hit, 0.6 s"))
    # Deaths: standing (falling on the back, forward or aside), kneeling, lying, thrown by a blast.
    standing = (ROOT, RIFLE)
    kneeling = (KNEEL_ROOT, KNEEL_RIFLE)
    lying = (PRONE_ROOT, PRONE_AIM)
    stand_deaths = [
        ("stand_die_headshot", 1.0, 0.7, (0.6, dict(SLUMP, **pose(head=-40, upper_body=-20))), _on_back(-0.5)),
        ("stand_die_headshot1", 1.2, 0.8, (0.65, dict(SLUMP, **pose(head=-30))), _on_back(-0.6, head=(-40, 0, -20))),
        ("stand_die_headshot2", 1.1, 0.75, (0.7, dict(SLUMP, **pose(head=45))), _on_front(0.7)),
        ("stand_die_backshot", 1.3, 0.9, (0.8, dict(SLUMP, **pose(upper_body=40, head=40))), _on_front(0.8)),
        ("stand_die_backshot1", 1.4, 1.0, (0.75, dict(SLUMP, **pose(upper_body=(45, 0, 20)))), _on_front(0.9)),
        ("stand_die_backshot2", 1.5, 1.0, (0.7, dict(SLUMP, **pose(upper_body=(35, 0, -25)))),
         ((0.4, 0.5, 0.14), ON_SIDE)),
        ("stand_die_normal1", 1.4, 1.0, (0.72, SLUMP), _on_back(-0.45, head=(-10, 0, -30))),
        ("stand_die_normal2", 1.5, 1.1, (0.68, dict(SLUMP, **pose(upper_body=(20, 0, 30)))),
         ((-0.4, 0.1, 0.14), ON_SIDE)),
        ("stand_die_normal3", 1.3, 0.95, (0.7, dict(SLUMP, **pose(upper_body=35))), _on_front(0.65)),
        ("stand_die_normal4", 1.6, 1.2, (0.66, dict(SLUMP, **pose(lower_body=20))), _on_back(-0.4)),
        ("stand_die_normal5", 1.4, 1.0, (0.7, dict(SLUMP, **pose(head=(20, 0, 40)))), _on_front(0.75)),
        ("stand_die_normal6", 1.5, 1.1, (0.6, dict(SLUMP, **pose(upper_body=-10))), _on_back(-0.55)),
        ("stand_die_normal7", 1.2, 0.9, (0.75, dict(SLUMP, **pose(upper_body=(25, 0, -30)))),
         ((0.45, 0.2, 0.14), ON_SIDE)),
        ("stand_die_normal8", 1.6, 1.2, (0.62, dict(SLUMP, **pose(upper_body=45, head=50))), _on_front(0.6)),
        ("stand_die_flying", 1.6, 1.1, (1.3, dict(ON_BACK, **pose(center=40))), _on_back(-2.2)),
        ("stand_die_front_explosion", 1.6, 1.0, (1.4, dict(ON_BACK, **pose(center=50))), _on_back(-2.6)),
        ("stand_die_back_explosion", 1.6, 1.0, (1.3, dict(ON_FRONT, **pose(center=-45))), _on_front(2.6)),
    ]
    for name, seconds, land, fall, end in stand_deaths:
        out.append(death(name, standing, fall, end, seconds, land,
                         "%s: falls in %.2f s, still by %.1f s; trigger %d where the body lands"
                         % (name, land, seconds, BODYFALL)))
    kneel_deaths = [
        ("kneel_die_headshot", 1.0, 0.6, (0.4, dict(KNEEL, **pose(upper_body=-30, head=-40))), _on_back(-0.4)),
        ("kneel_die_normal1", 1.2, 0.8, (0.45, dict(KNEEL, **pose(upper_body=30))), _on_front(0.55)),
        ("kneel_die_normal2", 1.2, 0.8, (0.4, dict(KNEEL, **pose(upper_body=(20, 0, 30)))), ((0.3, 0.2, 0.14), ON_SIDE)),
        ("kneel_die_normal3", 1.3, 0.9, (0.42, dict(KNEEL, **pose(upper_body=-20))), _on_back(-0.35)),
        ("kneel_die_normal4", 1.1, 0.7, (0.4, dict(KNEEL, **pose(upper_body=40, head=30))), _on_front(0.5)),
        ("kneel_die_front_explosion", 1.4, 0.9, (0.9, dict(ON_BACK, **pose(center=45))), _on_back(-2.0)),
    ]
    for name, seconds, land, fall, end in kneel_deaths:
        out.append(death(name, kneeling, fall, end, seconds, land,
                         "%s: from the knee, down in %.2f s, still by %.1f s; trigger %d where the body lands"
                         % (name, land, seconds, BODYFALL)))
    lie_deaths = [
        ("lieflat_die_headshot", 1.0, 0.3, (0.14, dict(PRONE, **pose(head=-10))), (PRONE_ROOT, dict(PRONE, **pose(head=20)))),
        ("lieflat_die_normal", 1.0, 0.4, (0.14, dict(PRONE_AIM, **pose(upper_body=-15))), (PRONE_ROOT, PRONE)),
        ("lieflat_die_front_explosion", 1.2, 0.7, ((0.0, -0.6, 0.5), dict(ON_SIDE, **pose(center=(-60, 0, 0)))),
         ((0.0, -1.2, 0.11), ON_BACK)),
    ]
    for name, seconds, land, fall, end in lie_deaths:
        out.append(death(name, lying, fall, end, seconds, land,
                         "%s: lying, killed; still by %.1f s, trigger %d at %.1f s" % (name, seconds, BODYFALL, land)))
    # The silent kill from behind: the guard's side, seized, sinking to his knees and laid down.
    seized = dict(STAND, **pose(head=-35, upper_body=-15, upper_left_arm=(60, 0, -20), upper_right_arm=(60, 0, 20),
                                lower_left_arm=90, lower_right_arm=90))
    out.append(death("tba_silent_kill_guard", (ROOT, STAND), (ROOT - 0.05, seized), _on_back(-0.3), 2.4, 1.8,
                     "tba_silent_kill_guard: seized from behind, held by 0.8 s and laid on his back by 1.8 s"))
    # Actions and the idle gestures the AI plays.
    reach = dict(STAND, **pose(upper_right_arm=(85, 0, 5), lower_right_arm=20, upper_body=8))
    press = dict(STAND, **pose(upper_right_arm=(80, 0, 0), lower_right_arm=5, upper_body=10))
    out.append(keyed("press_alarm", 0, 1.2, [(0.0, ROOT, STAND), (0.4, ROOT, reach), (0.6, ROOT, press),
                                            (0.8, ROOT, reach), (1.2, ROOT, STAND)],
                     comment="press_alarm: the hand out to the alarm button and back, 1.2 s"))
    gun = dict(STAND, **pose(upper_left_arm=(70, 0, -15), upper_right_arm=(70, 0, 15), lower_left_arm=30,
                             lower_right_arm=30, upper_body=10))
    out.append(keyed("stand_fire_stationarygun", 1, 0.3, [(0.0, ROOT - 0.05, gun),
                                                         (0.1, ROOT - 0.05, dict(gun, **pose(upper_body=7))),
                                                         (0.3, ROOT - 0.05, gun)],
                     comment="stand_fire_stationarygun: both hands on a mounted gun's grips, shaken by its fire"))
    jump = [(0.0, ROOT, RIFLE), (0.25, ROOT - 0.1, dict(RIFLE, **pose(upper_left_leg=30, lower_left_leg=-60,
                                                                       upper_right_leg=30, lower_right_leg=-60))),
            (0.5, ROOT + 0.35, dict(RIFLE, **pose(upper_left_leg=50, lower_left_leg=-90, upper_right_leg=-20))),
            (0.8, ROOT - 0.05, dict(RIFLE, **pose(upper_left_leg=20, lower_left_leg=-40))), (1.0, ROOT, RIFLE)]
    out.append(keyed("running_jump", 0, 1.0, jump, comment="running_jump: a leap in stride, 0.35 m up, 1.0 s"))
    out.append(keyed("crouch_jump", 0, 0.8, [(0.0, KNEEL_ROOT, KNEEL_RIFLE), (0.4, ROOT + 0.25, jump[2][2]),
                                            (0.8, KNEEL_ROOT, KNEEL_RIFLE)],
                     comment="crouch_jump: a jump up from the knee, 0.8 s"))
    kneel_work = dict(KNEEL, **pose(upper_left_arm=(70, 0, -10), upper_right_arm=(70, 0, 10), lower_left_arm=50,
                                    lower_right_arm=50, head=25, upper_body=15))
    out.append(keyed("pick_lock", 1, 2.0, [(0.0, KNEEL_ROOT, kneel_work),
                                          (1.0, KNEEL_ROOT, dict(kneel_work, **pose(lower_right_arm=60))),
                                          (2.0, KNEEL_ROOT, kneel_work)],
                     comment="pick_lock: kneeling at a lock, working it with both hands (looping)"))
    desk = dict(STAND, **pose(upper_body=30, head=20, upper_left_arm=(50, 0, -5), upper_right_arm=(55, 0, 5),
                              lower_left_arm=40, lower_right_arm=40))
    out.append(keyed("tba_filing_search", 1, 3.0, [(0.0, ROOT, desk),
                                                  (1.5, ROOT, dict(desk, **pose(upper_right_arm=(70, 0, 20)))),
                                                  (3.0, ROOT, desk)],
                     comment="tba_filing_search: bent over a drawer, leafing through files (looping)"))
    out.append(keyed("hack_computer", 1, 1.0, [(0.0, ROOT, desk), (0.5, ROOT, dict(desk, **pose(lower_left_arm=50))),
                                              (1.0, ROOT, desk)],
                     comment="hack_computer: typing at a keyboard (looping)"))
    gestures = [
        ("stand_bugged_by_fly", 2.0, pose(upper_right_arm=(120, 0, 40), lower_right_arm=100, head=(0, 0, -20))),
        ("stand_clean_weapon", 3.0, pose(upper_left_arm=(40, 0, -20), upper_right_arm=(45, 0, 25), lower_left_arm=70,
                                         lower_right_arm=80, head=30)),
        ("stand_sneze", 1.5, pose(upper_body=25, head=35, upper_right_arm=(60, 0, 10), lower_right_arm=110)),
        ("stand_wipe_nose", 1.5, pose(upper_right_arm=(60, 0, 10), lower_right_arm=120, head=10)),
        ("stand_streatch_neck", 2.0, pose(head=(-25, 0, 20), neck=(-10, 0, 15))),
        ("stand_scratch_ass", 2.0, pose(upper_right_arm=(-30, 0, 10), lower_right_arm=60, upper_body=-5)),
        ("stand_brush_pants", 2.0, pose(upper_body=30, upper_left_arm=(30, 0, 0), upper_right_arm=(30, 0, 0),
                                        head=20)),
        ("stand_loose", 2.5, pose(upper_body=(-5, 0, 0), shoulders=(0, 0, 15), head=(0, 0, -15),
                                  upper_left_arm=(-10, 0, -15), upper_right_arm=(-10, 0, 15))),
        ("stand_inspect_weapon", 3.0, pose(upper_left_arm=(50, 0, -20), upper_right_arm=(60, 0, 25), lower_left_arm=60,
                                           lower_right_arm=90, head=25)),
        ("stand_study_ground", 2.5, pose(upper_body=20, head=40)),
        ("stand_salute", 2.0, pose(upper_right_arm=(90, 0, 70), lower_right_arm=130, head=-3)),
        ("stand_talk1", 3.0, pose(upper_right_arm=(30, 0, 20), lower_right_arm=70, head=(0, 0, 10))),
        ("stand_talk2", 3.0, pose(upper_left_arm=(35, 0, -20), lower_left_arm=80, head=(0, 0, -10))),
        ("stand_alert", 2.0, dict(TENSE, **pose(head=(0, 0, 30)))),
        ("stand_look_about_stunned", 3.0, pose(head=(10, 0, 35), upper_body=(10, 0, -10), upper_left_arm=(70, 0, -20),
                                               lower_left_arm=110)),
    ]
    for name, seconds, gesture in gestures:
        out.append(keyed(name, 0, seconds, [(0.0, ROOT, STAND), (seconds * 0.3, ROOT, dict(STAND, **gesture)),
                                            (seconds * 0.7, ROOT, dict(STAND, **gesture)), (seconds, ROOT, STAND)],
                         comment="%s: an idle gesture from standing and back, %.1f s" % (name, seconds)))
    return out


def throw_animations():
    """The player's hand-grenade throw: the first-person arms ("fire_grenade_1st": the left hand at
    the pin by 0.27 s, trigger 8 at the hold point at 0.45 s with the arm cocked, trigger 3 where
    the hand lets go at 0.75 s, 1.4 s in all) and the third-person body ("fire_grenade": the same
    throw, no triggers)."""
    ready = pose(upper_right_arm=(70, 0, 20), lower_right_arm=90, upper_left_arm=(70, 0, -20), lower_left_arm=90)
    pin = pose(upper_right_arm=(75, 0, 15), lower_right_arm=100, upper_left_arm=(80, 0, -5), lower_left_arm=110,
               left_hand=(0, 0, 40))
    cocked = pose(upper_right_arm=(190, 0, 20), lower_right_arm=110, upper_left_arm=(80, 0, -20), lower_left_arm=40)
    let_go = pose(upper_right_arm=(110, 0, 5), lower_right_arm=15, upper_left_arm=(30, 0, -20), lower_left_arm=30)
    down = pose(upper_right_arm=(30, 0, 5), lower_right_arm=20, upper_left_arm=(20, 0, -10), lower_left_arm=30)
    first = keyed("fire_grenade_1st", 0, 1.4, [(0.0, ROOT, ready), (0.27, ROOT, pin), (0.45, ROOT, cocked),
                                              (0.75, ROOT, let_go), (1.0, ROOT, down), (1.4, ROOT, ready)],
                  [(0.45, FP_HOLD), (0.75, FP_THROW)],
                  comment="fire_grenade_1st: the first-person throw; pin at 0.27 s, trigger %d (hold point) at "
                          "0.45 s, trigger %d (the grenade leaves the hand) at 0.75 s, 1.4 s" % (FP_HOLD, FP_THROW))
    def body(arms):
        return dict(STAND, **arms)

    third = keyed("fire_grenade", 0, 1.4, [(0.0, ROOT, body(ready)), (0.27, ROOT, body(pin)),
                                          (0.45, ROOT - 0.02, dict(body(cocked), **pose(upper_body=(-5, 0, -25)))),
                                          (0.75, ROOT - 0.03, dict(body(let_go), **pose(upper_body=(12, 0, 20)))),
                                          (1.4, ROOT, body(ready))],
                  comment="fire_grenade: the player's body throwing a hand grenade overarm, 1.4 s")
    return [first, third]


# The body's stop trigger (HUMANANIM_TRIGGER_STOPANIMATION): the climbing states end a rung or a
# grip on it.
CLIMB_STOP = 8


def climb_animations():
    """The player's climbing: up a ladder a rung (0.3 m) a half cycle ("climb_ladder", 1.2 s,
    trigger 8 where each rung is reached), over its top ("get_off_ladder_top", 1.5 s, from hanging
    0.6 m below the top rung to standing 1.5 m ahead and 2 m up, trigger 8 as the foot finds the
    top), down it on the rails ("slide_ladder"), over a 2 m fence in 6 s ("climb_fence", ending
    1.5 m ahead and 2 m up), along a wire hand over hand ("climb_wire", 1.0 s, trigger 8 at each
    grip) and hanging from it ("slide_wire"). The body stays on its origin where the code moves it;
    the animations that end elsewhere carry the root there."""
    reach_left = pose(upper_left_arm=(165, 0, -10), lower_left_arm=20, upper_right_arm=(125, 0, 10),
                      lower_right_arm=60, upper_left_leg=45, lower_left_leg=-80, upper_right_leg=10,
                      lower_right_leg=-15, head=-15)
    reach_right = pose(upper_right_arm=(165, 0, 10), lower_right_arm=20, upper_left_arm=(125, 0, -10),
                       lower_left_arm=60, upper_right_leg=45, lower_right_leg=-80, upper_left_leg=10,
                       lower_left_leg=-15, head=-15)
    ladder = keyed("climb_ladder", 1, 1.2, [(0.0, ROOT, reach_left), (0.6, ROOT, reach_right),
                                           (1.2, ROOT, reach_left)],
                   [(0.6, CLIMB_STOP), (5759 / TICKS, CLIMB_STOP)],
                   comment="climb_ladder: two rungs a cycle of 1.2 s, trigger %d at each rung (looping)"
                           % CLIMB_STOP)
    knee_over = pose(upper_left_arm=(90, 0, -15), lower_left_arm=30, upper_right_arm=(90, 0, 15), lower_right_arm=30,
                     upper_left_leg=95, lower_left_leg=-110, upper_right_leg=-10, lower_right_leg=-20, upper_body=25)
    top = keyed("get_off_ladder_top", 0, 1.5, [(0.0, ROOT, reach_left), (0.5, (0.0, 0.3, ROOT + 0.9), reach_right),
                                              (1.0, (0.0, 0.9, ROOT + 1.7), knee_over),
                                              (1.5, (0.0, 1.5, ROOT + 2.0), STAND)],
                 [(0.5, CLIMB_STOP)],
                 comment="get_off_ladder_top: from the rungs onto the floor above, 1.5 s, trigger %d as the foot "
                         "finds the top" % CLIMB_STOP)
    rails = pose(upper_left_arm=(150, 0, -25), lower_left_arm=10, upper_right_arm=(150, 0, 25), lower_right_arm=10,
                 upper_left_leg=15, lower_left_leg=-25, upper_right_leg=15, lower_right_leg=-25, head=-10)
    slide = held("slide_ladder", ROOT, rails, 1.0,
                 comment="slide_ladder: hands and insteps on the rails, sliding down (looping)")
    astride = pose(upper_left_arm=(60, 0, -30), lower_left_arm=40, upper_right_arm=(60, 0, 30), lower_right_arm=40,
                   upper_left_leg=(0, 0, 60), lower_left_leg=-40, upper_right_leg=(0, 0, -60), lower_right_leg=-40)
    fence = keyed("climb_fence", 0, 6.0, [(0.0, ROOT, STAND), (1.0, ROOT + 0.3, reach_left),
                                         (2.0, ROOT + 0.9, reach_right), (3.0, (0.0, 0.4, ROOT + 1.6), knee_over),
                                         (4.0, (0.0, 0.8, ROOT + 2.1), astride),
                                         (5.0, (0.0, 1.2, ROOT + 2.0), reach_left),
                                         (6.0, (0.0, 1.5, ROOT + 2.0), STAND)],
                  comment="climb_fence: up a 2 m fence, astride its top and down the far side to 1.5 m ahead, "
                          "6 s")
    hang_left = pose(upper_left_arm=(175, 0, -5), lower_left_arm=5, upper_right_arm=(160, 0, 10), lower_right_arm=25,
                     upper_left_leg=30, lower_left_leg=-60, upper_right_leg=30, lower_right_leg=-60, head=-30)
    hang_right = pose(upper_right_arm=(175, 0, 5), lower_right_arm=5, upper_left_arm=(160, 0, -10), lower_left_arm=25,
                      upper_left_leg=30, lower_left_leg=-60, upper_right_leg=30, lower_right_leg=-60, head=-30)
    wire = keyed("climb_wire", 1, 1.0, [(0.0, ROOT, hang_left), (0.5, ROOT, hang_right), (1.0, ROOT, hang_left)],
                 [(0.5, CLIMB_STOP), (4799 / TICKS, CLIMB_STOP)],
                 comment="climb_wire: hanging under a wire, a grip a half cycle of 1.0 s, trigger %d at each "
                         "grip (looping)" % CLIMB_STOP)
    hang = pose(upper_left_arm=(175, 0, -5), lower_left_arm=5, upper_right_arm=(175, 0, 5), lower_right_arm=5,
                upper_left_leg=20, lower_left_leg=-30, upper_right_leg=20, lower_right_leg=-30, head=-20)
    slide_wire = held("slide_wire", ROOT, hang, 1.0,
                      comment="slide_wire: hanging by both hands from a runner down the wire (looping)")
    return [ladder, top, slide, fence, wire, slide_wire]


def action_animations():
    """The player's actions at a guard and at a bomb: the silent kill from behind
    ("tba_silent_kill_velko", 2.4 s, as long as the guard's own "tba_silent_kill_guard": an arm
    round his neck by 0.5 s, held while he goes limp, down on one knee with him as he is laid on his
    back by 1.8 s, up again by 2.4 s) and defusing a bomb ("defusing_bomb", kneeling at the charge,
    both hands working at it, a 2.0 s loop)."""
    choke = dict(STAND, **pose(upper_body=12, head=-10, upper_left_arm=(75, 0, 30), lower_left_arm=105,
                               upper_right_arm=(70, 0, -25), lower_right_arm=100, right_hand=(0, 0, 20)))
    hold = dict(choke, **pose(upper_body=18, lower_body=10, upper_left_leg=25, lower_left_leg=-30,
                              upper_right_leg=5, lower_right_leg=-10))
    lower = dict(KNEEL, **pose(upper_body=30, head=-15, upper_left_arm=(55, 0, 25), lower_left_arm=80,
                               upper_right_arm=(50, 0, -20), lower_right_arm=75))
    kill = keyed("tba_silent_kill_velko", 0, 2.4,
                 [(0.0, ROOT, STAND), (0.5, (0.0, 0.1, ROOT - 0.03), choke), (0.8, (0.0, 0.1, ROOT - 0.08), hold),
                  (1.8, (0.0, 0.15, KNEEL_ROOT), lower), (2.4, ROOT, STAND)],
                 comment="tba_silent_kill_velko: the guard seized from behind by 0.5 s, held, followed down "
                         "onto one knee by 1.8 s, standing again at 2.4 s")
    work_left = dict(KNEEL, **pose(upper_body=35, head=-30, upper_left_arm=(60, 0, -10), lower_left_arm=70,
                                   upper_right_arm=(45, 0, 15), lower_right_arm=60, right_hand=(0, 0, -25)))
    work_right = dict(KNEEL, **pose(upper_body=35, head=-35, upper_left_arm=(45, 0, -15), lower_left_arm=60,
                                    upper_right_arm=(60, 0, 10), lower_right_arm=75, left_hand=(0, 0, 25)))
    defuse = keyed("defusing_bomb", 1, 2.0,
                   [(0.0, KNEEL_ROOT, work_left), (1.0, KNEEL_ROOT, work_right), (2.0, KNEEL_ROOT, work_left)],
                   comment="defusing_bomb: kneeling at the charge, the hands at its wires in turn, 2.0 s (looping)")
    return [kill, defuse]


# The car driver: a man seated at the wheel of a car, the figure's origin on the car's floor under
# his hip joints. The seat puts the hip joints (the H point) 0.30 m above the floor; the thighs
# rise 5 degrees to the knees, the shins reach down to the pedals with the heels on the floor (the
# ankles 0.10 m up), the soles tilted 25 degrees toes-up on the pedals; the back leans 20 degrees
# on the seat back and the hands hold the wheel's rim 0.40 m ahead of the hips and 0.68 m above
# the floor, the elbows bent.
DRIVER_HIP = 0.30
DRIVER_ANKLE = 0.10
DRIVER_RECLINE = 20.0
DRIVER_THIGH = 95.0   # degrees from hanging straight down, swung forward
DRIVER_WHEEL = (0.40, 0.68)  # the grip ahead of the hips and above the floor, metres
DRIVER_SOLE = 25.0    # the sole's tilt on the pedal, toes up


def _driver_legs():
    """The seated legs: the shin's angle that brings the ankle down to the pedal from the knee."""
    hip_drop = rest_position("center")[2] - rest_position("upper left leg")[2]
    thigh = rest_position("upper left leg")[2] - rest_position("lower left leg")[2]
    shin = rest_position("lower left leg")[2] - rest_position("left foot")[2]
    knee_z = DRIVER_HIP - thigh * math.cos(math.radians(DRIVER_THIGH))
    shin_angle = math.degrees(math.acos((knee_z - DRIVER_ANKLE) / shin))
    toe = SKELETON[INDEX["left toe end"]][2]
    foot = DRIVER_SOLE + math.degrees(math.atan2(-toe[2], toe[1])) - shin_angle
    legs = pose(upper_left_leg=(DRIVER_THIGH, 0, 0), upper_right_leg=(DRIVER_THIGH, 0, 0),
                lower_left_leg=shin_angle - DRIVER_THIGH, lower_right_leg=shin_angle - DRIVER_THIGH,
                left_foot=foot, right_foot=foot)
    return DRIVER_HIP + hip_drop, legs


def _driver_arms(root):
    """The arms' angles that put the hands (half into the hand) on the wheel's rim: the upper arm,
    the elbow's bend, from the shoulder leaning back with the seat (a bone pointing up swings back
    as one pointing down swings forward, so the lean turns the arms forward with it)."""
    spine = rest_position("upper left arm")[2] - rest_position("upper body")[2]
    trunk_base = root + rest_position("upper body")[2] - rest_position("center")[2]
    lean = math.radians(DRIVER_RECLINE)
    shoulder = (-spine * math.sin(lean), trunk_base + spine * math.cos(lean))
    upper = rest_position("upper left arm")[2] - rest_position("lower left arm")[2]
    lower = rest_position("lower left arm")[2] - rest_position("left hand")[2] + 0.05
    dy, dz = DRIVER_WHEEL[0] - shoulder[0], DRIVER_WHEEL[1] - shoulder[1]
    reach = math.hypot(dy, dz)
    elbow = 180.0 - math.degrees(math.acos((upper ** 2 + lower ** 2 - reach ** 2) / (2 * upper * lower)))
    at_shoulder = math.degrees(math.acos((upper ** 2 + reach ** 2 - lower ** 2) / (2 * upper * reach)))
    towards = math.degrees(math.atan2(dy, -dz))  # the grip's direction from straight down, forward
    return towards - at_shoulder - DRIVER_RECLINE, elbow


def driver_animations():
    """The car driver's animations on the soldier's skeleton, seated (above): "car_drive" (hands on
    the wheel turning it a little to and fro, a 4 s loop), "car_idle" (the car held: hands resting on
    the thighs, looking left and right, a 4 s loop) and "car_die" (shot at the wheel: slumps forward
    onto it in 0.8 s and stays)."""
    root, legs = _driver_legs()
    arm, elbow = _driver_arms(root)
    trunk = pose(upper_body=DRIVER_RECLINE, head=2 - DRIVER_RECLINE)

    def at_wheel(turn):
        # Turning the wheel: one hand rises as the other falls.
        return dict(legs, **trunk, **pose(upper_left_arm=(arm + turn, -8, 0), upper_right_arm=(arm - turn, 8, 0),
                                          lower_left_arm=elbow, lower_right_arm=elbow, left_hand=(0, 0, 20),
                                          right_hand=(0, 0, -20)))

    drive = keyed("car_drive", 1, 4.0, [(0.0, root, at_wheel(0)), (1.0, root, at_wheel(6)), (2.0, root, at_wheel(0)),
                                       (3.0, root, at_wheel(-6)), (4.0, root, at_wheel(0))],
                  comment="car_drive: seated at the wheel, turning it a little to and fro, 4 s (looping)")

    def resting(look):
        return dict(legs, **pose(upper_body=DRIVER_RECLINE, head=(5 - DRIVER_RECLINE, 0, look),
                                 upper_left_arm=(30 - DRIVER_RECLINE, -6, 0), upper_right_arm=(30 - DRIVER_RECLINE, 6, 0),
                                 lower_left_arm=50, lower_right_arm=50))

    idle = keyed("car_idle", 1, 4.0, [(0.0, root, resting(0)), (1.0, root, resting(35)), (2.0, root, resting(0)),
                                     (3.0, root, resting(-35)), (4.0, root, resting(0))],
                 comment="car_idle: seated, the car held, hands on the thighs, looking left and right, 4 s (looping)")
    slumped = dict(legs, **pose(upper_body=-25, head=(-40, 0, 20), upper_left_arm=(50, -10, 0),
                                upper_right_arm=(40, 12, 0), lower_left_arm=40, lower_right_arm=25))
    die = keyed("car_die", 0, 0.8, [(0.0, root, at_wheel(0)), (0.8, root - 0.03, slumped)],
                comment="car_die: shot at the wheel, slumping forward onto it in 0.8 s")
    return [drive, idle, die]
