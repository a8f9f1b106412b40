// The binocular screen: mask, range readout, compass tape and the target
// boxes of the humans in view, and the near clipping distance it brings
// closer while the binoculars look at something at least a metre away.
#include "weapons/binocularoverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/timer.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "weapons/zoomoverlay.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/meshrender.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "weapons/weaponhandler.h"
#include "world/camtask.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"

uint16_t BinocularOverlay_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr float BINOCULAR_PI = 3.14159265f;
constexpr float BINOCULAR_TWO_PI = 6.28318531f;
constexpr uint32_t BINOCULAR_MASK_FLAGS = 0x1000000;
constexpr uint32_t BINOCULAR_RANGE_TRACE_FLAGS = 0xd8000000u;
constexpr float BINOCULAR_UNITS_PER_METRE = 4096.0f;
// The compass tape: 64 ticks, a letter on every 16th.
constexpr int BINOCULAR_TICKS = 64;
constexpr float BINOCULAR_DARK_GREEN[3] = {0.0f, 64.0f, 0.0f};
constexpr float BINOCULAR_BOX_GREEN[3] = {0.0f, 128.0f, 0.0f};
constexpr float BINOCULAR_BOX_RED[3] = {64.0f, 0.0f, 0.0f};
constexpr float BINOCULAR_BOX_ALPHA = 0.5f;
// A box is a closed square: the last corner repeats the first.
constexpr float BINOCULAR_BOX_POINTS[10] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
constexpr const char* BINOCULAR_LETTERS[4] = {"W", "N", "E", "S"};

// The picture goes on the current view's two lowest queues, which its flush
// draws last (queues run from the highest down), over the world the view
// queued in the same frame: the mask first, the rest over it. Drawn at once
// it would lie under the world, which the frame's flush draws afterwards.
constexpr int32_t BINOCULAR_MASK_QUEUE = 1;
constexpr int32_t BINOCULAR_QUEUE = 0;

BinocularOverlayStats binocular_stats;

BinocularOverlay* AsBinocular(QTask* task) { return reinterpret_cast<BinocularOverlay*>(task); }

/*
BinocularOverlay_EyeToCamera: the eye's frame (right, forward, up) turned
into the renderer's camera frame (right, down, forward) that a transform
context is set up from.
*/
void BinocularOverlay_EyeToCamera(const Matrix33& eye, Matrix33* out) {
    for (int r = 0; r < 3; r++) {
        out->m[r * 3 + 0] = eye.m[r * 3 + 0];
        out->m[r * 3 + 1] = -eye.m[r * 3 + 2];
        out->m[r * 3 + 2] = eye.m[r * 3 + 1];
    }
    out->counter = eye.counter;
}

/*
BinocularOverlay_UpdateNearClip: the main view's near plane comes in to
0.3 m while the binoculars measure at least a metre and the infrared view
is off; otherwise it is the one found at creation.
*/
void BinocularOverlay_UpdateNearClip(BinocularOverlay* o) {
    FirstPersonView* camera = BinocularOverlay_GetMainCamera();
    if (camera == nullptr) {
        return;
    }
    if (InfraredViewFlag == 0 && o->measuredDistance >= BINOCULAROVERLAY_NEAR_RANGE) {
        camera->nearDistance = BINOCULAROVERLAY_NEAR_CLIP;
    } else {
        camera->nearDistance = o->savedNear;
    }
}

/*
BinocularOverlay_DrawMask: the sprite's frame is the left half of the
picture, drawn over the left half of the screen and mirrored over the
right, reaching one sprite pixel (s) past the screen's edges.
*/
void BinocularOverlay_DrawMask(const Sprite* sprite, float w, float h, int32_t queue) {
    if (sprite == nullptr || sprite->frames == nullptr || sprite->frameCount == 0 || sprite->frames[0].width == 0) {
        return;  // not loaded: nothing to draw with
    }
    const float s = w / static_cast<float>(sprite->frames[0].width);
    const float left[8] = {-s, -s, w * 0.5f, -s, -s, h + s, w * 0.5f, h + s};
    const float right[8] = {w + s, -s, w * 0.5f, -s, w + s, h + s, w * 0.5f, h + s};
    Draw2D_SpriteQuad(sprite, left, 128.0f, 128.0f, 128.0f, 0, BINOCULAR_MASK_FLAGS, queue);
    Draw2D_SpriteQuad(sprite, right, 128.0f, 128.0f, 128.0f, 0, BINOCULAR_MASK_FLAGS, queue);
}

/*
BinocularOverlay_TraceRange: one 1000 m segment from the eye along the view
direction, past the human that holds the overlay's weapon handler. A zero
(or broken) direction measures nothing.
*/
void BinocularOverlay_TraceRange(QTask* task, BinocularOverlay* o) {
    binocular_stats.rangeTraces++;
    o->measuredDistance = BINOCULAROVERLAY_RANGE;
    o->rangeHit = 0;
    const float* d = o->viewDirection;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    CubeWorld* world = Game_GetCurrentWorld();
    if (!(length > 0.0f) || world == nullptr) {
        return;
    }
    const Vec3d& from = o->eyePosition;
    const Vec3d to{from.x + double(d[0]) * BINOCULAROVERLAY_RANGE, from.y + double(d[1]) * BINOCULAROVERLAY_RANGE,
                   from.z + double(d[2]) * BINOCULAROVERLAY_RANGE};
    QTask* holder = task->parent != nullptr ? task->parent->parent : nullptr;
    WeaponCollisionRecord query{0, {holder, nullptr, nullptr}, 1.0f};
    TraceResult result{};
    result.point = to;
    World_TraceLines(world, &from, &to, &result, 1, WeaponCollisionEvaluate_Event, &query, BINOCULAR_RANGE_TRACE_FLAGS);
    if (result.hit) {
        o->measuredDistance = result.distance;
        o->rangeHit = 1;
    }
}

/*
BinocularOverlay_DrawRange: the readout under the middle of the screen, in
the text object's own colour, while the distance display is on.
*/
void BinocularOverlay_DrawRange(BinocularOverlay* o, float w, float h, int32_t queue) {
    if (o->rangeText == nullptr || !o->showDistance) {
        return;
    }
    const char* label = Language_LookupText(BINOCULAROVERLAY_RANGE_KEY, Language_GetCurrent(), 1);
    char text[256];
    BinocularOverlay_FormatRange(label, o->rangeHit, o->measuredDistance, text, int(sizeof(text)));
    TextObj_SetText(o->rangeText, text);
    const float textHeight = static_cast<float>(TextObj_GetHeight(o->rangeText));
    TextObj_SetPosition(o->rangeText, static_cast<float>(static_cast<int32_t>(0.46875f * w)),
                        static_cast<float>(static_cast<int32_t>(0.7291667f * h - textHeight)));
    TextObj_SetQueue(o->rangeText, queue);
    TextObj_Draw(o->rangeText);
}

// A letter centred on x with its top at y.
void BinocularOverlay_DrawLetter(TextObj* letter, float x, float y, int32_t queue) {
    if (letter == nullptr) {
        return;
    }
    const float width = static_cast<float>(TextObj_GetWidth(letter));
    TextObj_SetPosition(letter, x - width * 0.5f, y);
    TextObj_SetQueue(letter, queue);
    TextObj_Draw(letter);
}

/*
BinocularOverlay_DrawCompass: the tape right of the readout. 64 ticks over
its width scrolled by the heading (the West tick at the left edge when
looking along +x), wrapping at the right edge; long ticks with the letters
above and below every 16th, and two small triangles marking the heading at
the tape's middle.
*/
void BinocularOverlay_DrawCompass(BinocularOverlay* o, float w, float h, int32_t queue) {
    const float left = 0.625f * w;
    const float width = 0.28125f * w;
    const float top = 0.7916667f * h;
    const float letterHeight = o->letters[0] != nullptr ? static_cast<float>(TextObj_GetHeight(o->letters[0])) : 0.0f;
    const float height = 2.0f * letterHeight + 26.0f;
    const float middle = top + height * 0.5f;
    float heading = 0.0f;
    Vec3_ToYawPitch(Vec3{o->viewDirection[0], o->viewDirection[1], o->viewDirection[2]}, &heading, nullptr);
    if (heading < 0.0f) {
        heading += BINOCULAR_TWO_PI;
    }
    const float scroll = heading * width / BINOCULAR_TWO_PI;
    for (int i = 0; i < BINOCULAR_TICKS; i++) {
        float position = static_cast<float>(i) * width / static_cast<float>(BINOCULAR_TICKS) + scroll;
        if (position >= width) {
            position = std::fmod(position, width);
        }
        const float x = left + position;
        const float length = i % 16 == 0 ? 12.0f : (i % 8 == 0 ? 8.0f : 4.0f);
        Draw2D_Line(x, middle - length * 0.5f, 0.0f, x, middle + length * 0.5f, 0.0f, BINOCULAR_DARK_GREEN,
                    BINOCULAR_DARK_GREEN, 1.0f, 1.0f, 0, queue);
        if (i % 16 == 0 && o->letters[i / 16] != nullptr) {
            TextObj* letter = o->letters[i / 16];
            BinocularOverlay_DrawLetter(letter, x, middle - length * 0.5f - 2.0f - letterHeight, queue);
            BinocularOverlay_DrawLetter(letter, x, middle + length * 0.5f + 2.0f, queue);
        }
    }
    const float centre = left + width * 0.5f;
    const float bottom = top + height;
    const float down[8] = {centre - 4.0f, top, centre + 4.0f, top, centre, top + 4.0f, centre - 4.0f, top};
    const float up[8] = {centre - 4.0f, bottom, centre + 4.0f, bottom, centre, bottom - 4.0f, centre - 4.0f, bottom};
    for (const float* t : {down, up}) {
        for (int k = 0; k < 3; k++) {
            Draw2D_Line(t[2 * k], t[2 * k + 1], 0.0f, t[2 * k + 2], t[2 * k + 3], 0.0f, BINOCULAR_DARK_GREEN,
                        BINOCULAR_DARK_GREEN, 1.0f, 1.0f, 0, queue);
        }
    }
}

// The point where a human's eye is: its view's eye once the view has been
// placed, else the eye its pose gives. A human nobody steers (a target on a
// range) never places its view, whose eye would stay at the world's origin.
Vec3d BinocularOverlay_EyeOf(Human* h) {
    Vec3d eye = *Human_GetPosition(h);
    if (h->pHumanView == nullptr) {
        Human_GetEyePosition(h, &eye);
        return eye;
    }
    Matrix33 frame;
    Human_GetFirePoint(h, &eye, &frame);
    return eye;
}

/*
BinocularOverlay_ScanHumans: every other human in the world and alive whose
sphere the active camera does not cull is recorded with whether it can see
the camera; those behind the camera plane are not.
*/
void BinocularOverlay_ScanHumans(BinocularOverlay* o, QTask* viewer, uint32_t now) {
    QTaskList* list = Human_GetList();
    if (list == nullptr) {
        return;
    }
    const TransContext* camera = TransContext_GetActive();
    const float* r = camera->rotation;
    CubeWorld* world = Game_GetCurrentWorld();
    for (int i = 0; i < list->count; i++) {
        QTask* task = list->items[i];
        if (task == nullptr || task == viewer) {
            continue;
        }
        Human* h = reinterpret_cast<Human*>(task);
        if (!Human_IsInWorld(h) || Human_IsDead(h)) {
            continue;
        }
        const Vec3d& position = *Human_GetPosition(h);
        const double dx = position.x - camera->position.x;
        const double dy = position.y - camera->position.y;
        const double dz = position.z - camera->position.z;
        const float c[3] = {static_cast<float>(r[0] * dx + r[1] * dy + r[2] * dz),
                            static_cast<float>(r[3] * dx + r[4] * dy + r[5] * dz),
                            static_cast<float>(r[6] * dx + r[7] * dy + r[8] * dz)};
        const float radius = h->bone.model.base.obj.radius;
        if (MeshRender_ExcludeObject(c, radius, nullptr)) {
            continue;
        }
        // A human behind the camera plane gets no box, and one that the ten
        // nearer tracked humans keep out gets no slot: neither needs its sight test.
        bool isNew = false;
        if (!(c[2] > 0.0f) || BinocularOverlay_FindSlot(o, task, c[2], &isNew) < 0) {
            continue;
        }
        int32_t hidden = 0;
        if (world != nullptr) {
            const Vec3d eye = BinocularOverlay_EyeOf(h);
            WeaponCollisionRecord query{0, {viewer, task, nullptr}, 1.0f};
            binocular_stats.sightTests++;
            hidden = World_LineOfSight(world, &eye, &camera->position, WeaponCollisionEvaluate_Event, &query,
                                       0xFFFFFFFFu, WORLDQUERY_LOS_OBJECTS, nullptr)
                         ? 0
                         : 1;
        }
        const float x = camera->centreX + camera->scaleX * c[0] / c[2];
        const float y = camera->centreY + camera->scaleY * c[1] / c[2];
        BinocularOverlay_RecordTarget(o, task, c[2], radius, hidden, Human_GetTeam(h) != 1 ? 1 : 0, x, y, now);
    }
}

/*
BinocularOverlay_DrawTargets: the slots in order. One not seen in this
draw is freed once its human has been out of sight for 3 s and draws
nothing meanwhile; a hidden one draws nothing; the others draw their box,
which spins and shrinks for its first quarter second.
*/
void BinocularOverlay_DrawTargets(QTask* task, BinocularOverlay* o, int32_t queue) {
    QTask* viewer = BinocularOverlay_FindViewer(task);
    if (viewer == nullptr) {
        return;
    }
    for (BinocularTarget& t : o->targets) {
        t.seen = 0;
    }
    const uint32_t now = Timer_GetTime();
    BinocularOverlay_ScanHumans(o, viewer, now);
    const TransContext* camera = TransContext_GetActive();
    for (BinocularTarget& t : o->targets) {
        if (t.human == nullptr) {
            continue;
        }
        if (!t.seen) {
            if (Timer_Diff(now, t.lastSeen) > BINOCULAROVERLAY_TARGET_LIFE_MS) {
                t = BinocularTarget{};
            }
            continue;
        }
        if (t.hidden) {
            continue;
        }
        float turn = 0.0f, scale = 1.0f;
        BinocularOverlay_BoxSpin(Timer_Diff(now, t.firstSeen), &turn, &scale);
        const float sx = camera->scaleX * t.radius / t.depth * scale;
        const float sy = camera->scaleY * t.radius / t.depth * scale;
        Draw2D_PolyLine(5, BINOCULAR_BOX_POINTS, t.x, t.y, 0.0f, t.notTeam1 ? BINOCULAR_BOX_GREEN : BINOCULAR_BOX_RED,
                        BINOCULAR_BOX_ALPHA, 1.0f, turn, sx, sy, QVERTEX_VERTEX_ALPHA, queue);
        binocular_stats.boxesDrawn++;
    }
}

/*
BinocularOverlay_Paint: the picture through the active camera. The sprite
and the renderer's infrared switch follow the game's infrared view; in the
infrared view only its picture is drawn. A view of a single queue gets the
whole picture on it.
*/
void BinocularOverlay_Paint(QTask* task, BinocularOverlay* o) {
    const DisplayMode* mode = Display_GetMode();
    if (mode == nullptr || mode->width <= 0 || mode->height <= 0) {
        return;
    }
    const int32_t queue = BINOCULAR_QUEUE;
    const int32_t maskQueue = Viewport_GetCurrent()->queueCount > BINOCULAR_MASK_QUEUE ? BINOCULAR_MASK_QUEUE : queue;
    binocular_stats.draws++;
    const float w = static_cast<float>(mode->width);
    const float h = static_cast<float>(mode->height);
    const bool infrared = InfraredViewFlag != 0;
    D3DMesh_SetInfrared(infrared ? 1 : 0);
    BinocularOverlay_DrawMask(
        Precache_FindSprite(infrared ? BINOCULAROVERLAY_INFRARED_SPRITE : BINOCULAROVERLAY_SPRITE), w, h, maskQueue);
    if (infrared) {
        return;
    }
    BinocularOverlay_TraceRange(task, o);
    BinocularOverlay_DrawRange(o, w, h, queue);
    BinocularOverlay_DrawCompass(o, w, h, queue);
    BinocularOverlay_DrawTargets(task, o, queue);
}

// --- Handlers ------------------------------------------------------------------------

/*
BinocularOverlay_Create: the text objects, an eye at the origin looking
along +x, no targets, the readout on and nothing measured; the main view's
near clipping distance is kept for the overlay's end.
*/
void BinocularOverlay_Create(QTask* task, void*) {
    BinocularOverlay* o = AsBinocular(task);
    std::memset(reinterpret_cast<uint8_t*>(o) + sizeof(QTask), 0, sizeof(BinocularOverlay) - sizeof(QTask));
    o->font = Font_Get(BINOCULAROVERLAY_FONT);
    // Without its font the overlay writes nothing: the readout and letters stay
    // unmade, and the reference the cache counted for the name is given back.
    if (o->font == nullptr) {
        Font_ReleaseByName(BINOCULAROVERLAY_FONT);
    } else {
        o->rangeText = TextObj_Create(o->font, 0.0f, 0.0f, "");
        for (int i = 0; i < 4; i++) {
            o->letters[i] = TextObj_Create(o->font, 0.0f, 0.0f, BINOCULAR_LETTERS[i]);
        }
    }
    Matrix_SetIdentity(&o->eyeOrientation);
    o->viewDirection[0] = 1.0f;
    o->showDistance = 1;
    o->measuredDistance = 0.0;
    const FirstPersonView* camera = BinocularOverlay_GetMainCamera();
    o->savedNear = camera != nullptr ? camera->nearDistance : FIRSTPERSON_NEAR;
}

/*
BinocularOverlay_Delete: the text objects go, the renderer leaves the
infrared drawing and the main view gets its near clipping distance back.
*/
void BinocularOverlay_Delete(QTask* task, void*) {
    BinocularOverlay* o = AsBinocular(task);
    TextObj_Free(o->rangeText);
    o->rangeText = nullptr;
    for (TextObj*& letter : o->letters) {
        TextObj_Free(letter);
        letter = nullptr;
    }
    if (o->font != nullptr) {
        Font_Release(o->font);
        o->font = nullptr;
    }
    D3DMesh_SetInfrared(0);
    if (FirstPersonView* camera = BinocularOverlay_GetMainCamera()) {
        camera->nearDistance = o->savedNear;
    }
}

void BinocularOverlay_Run(QTask* task, void*) { BinocularOverlay_UpdateNearClip(AsBinocular(task)); }

/*
BinocularOverlay_Position: the weapon handler's eye (position and frame)
before each status display; the frame's second column looks forward.
*/
void BinocularOverlay_Position(QTask* task, void* data) {
    const WeaponParentParameters* parent = static_cast<const WeaponParentParameters*>(data);
    if (parent == nullptr) {
        return;
    }
    BinocularOverlay* o = AsBinocular(task);
    o->eyePosition = Vec3d{parent->position[0], parent->position[1], parent->position[2]};
    o->eyeOrientation = parent->orientation;
    o->viewDirection[0] = parent->orientation.m[1];
    o->viewDirection[1] = parent->orientation.m[4];
    o->viewDirection[2] = parent->orientation.m[7];
}

/*
BinocularOverlay_StatusDisplay: drawn after the frame's view through a
context of its own, built from the eye. Its field of view is the viewer's
current (zoomed) one, so that the boxes sit on the humans as the zoomed
view shows them; an overlay below no human's view falls back to its own
tangent, and to a 90 degree view while that is unset.
*/
void BinocularOverlay_StatusDisplay(QTask* task, void*) {
    BinocularOverlay* o = AsBinocular(task);
    float tangent = o->tangent;
    if (QTask* viewer = BinocularOverlay_FindViewer(task)) {
        const Human* h = reinterpret_cast<const Human*>(viewer);
        if (h->pHumanView != nullptr) {
            tangent = reinterpret_cast<const HumanView*>(h->pHumanView)->vFOV;
        }
    }
    if (!(tangent > 0.0f) || !std::isfinite(tangent)) {
        tangent = 1.0f;
    }
    Matrix33 frame;
    BinocularOverlay_EyeToCamera(o->eyeOrientation, &frame);
    TransContext_Setup(&o->context, &frame, &o->eyePosition, tangent);
    TransContext_SetActive(&o->context);
    BinocularOverlay_Paint(task, o);
}

/*
BinocularOverlay_Draw: drawn inside a view (an OverlayHolder's overlay):
the eye is that view's camera, whose context is the active one.
*/
void BinocularOverlay_Draw(QTask* task, void*) {
    BinocularOverlay* o = AsBinocular(task);
    const TransContext* camera = TransContext_GetActive();
    o->eyePosition = camera->position;
    o->viewDirection[0] = camera->rotation[6];
    o->viewDirection[1] = camera->rotation[7];
    o->viewDirection[2] = camera->rotation[8];
    BinocularOverlay_Paint(task, o);
}

void BinocularOverlay_SetHandler(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(BinocularOverlay_Type, event, handler);
    }
}

}  // namespace

// --- Operations ----------------------------------------------------------------------

BinocularOverlay* BinocularOverlay_From(QTask* task) {
    if (task == nullptr || !TaskType_IsDefined(BinocularOverlay_Type) ||
        !TaskType_IsA(task->type, BinocularOverlay_Type)) {
        return nullptr;
    }
    return AsBinocular(task);
}

void BinocularOverlay_SetShowDistance(QTask* overlay, int32_t show) {
    if (BinocularOverlay* o = BinocularOverlay_From(overlay)) {
        o->showDistance = show;
    }
}

FirstPersonView* BinocularOverlay_GetMainCamera() {
    if (GameTask* game = Game_GetCurrentGame()) {
        return &game->view;
    }
    return AnimCam_GetViewRecord();
}

QTask* BinocularOverlay_FindViewer(QTask* overlay) {
    for (QTask* t = overlay != nullptr ? overlay->parent : nullptr; t != nullptr; t = t->parent) {
        if (Human_IsHuman(t)) {
            return t;
        }
    }
    return nullptr;
}

/*
BinocularOverlay_FindSlot: where a sighting of a human at a depth goes: the
human's own slot; else a free slot, else the first slot in order whose
human is farther (the nearest ten win); -1 when there is none.
*/
int BinocularOverlay_FindSlot(const BinocularOverlay* o, const QTask* human, float depth, bool* isNew) {
    *isNew = false;
    for (int i = 0; i < BINOCULAROVERLAY_TARGETS; i++) {
        if (o->targets[i].human == human) {
            return i;
        }
    }
    *isNew = true;
    for (int i = 0; i < BINOCULAROVERLAY_TARGETS; i++) {
        if (o->targets[i].human == nullptr) {
            return i;
        }
    }
    for (int i = 0; i < BINOCULAROVERLAY_TARGETS; i++) {
        if (o->targets[i].depth > depth) {
            return i;
        }
    }
    return -1;
}

/*
BinocularOverlay_RecordTarget: a known human keeps its first sighting; a
new one starts its box's spin now.
*/
bool BinocularOverlay_RecordTarget(BinocularOverlay* o, const QTask* human, float depth, float radius, int32_t hidden,
                                   int32_t notTeam1, float x, float y, uint32_t now) {
    bool isNew = false;
    const int index = BinocularOverlay_FindSlot(o, human, depth, &isNew);
    if (index < 0) {
        return false;
    }
    BinocularTarget* slot = &o->targets[index];
    if (isNew) {
        slot->firstSeen = now;
    }
    slot->human = human;
    slot->depth = depth;
    slot->radius = radius;
    slot->hidden = hidden;
    slot->notTeam1 = notTeam1;
    slot->seen = 1;
    slot->lastSeen = now;
    slot->x = x;
    slot->y = y;
    return true;
}

void BinocularOverlay_BoxSpin(int32_t ageMs, float* turn, float* scale) {
    const int32_t age = ageMs < 0 ? 0 : (ageMs > BINOCULAROVERLAY_SPIN_MS ? BINOCULAROVERLAY_SPIN_MS : ageMs);
    const float f = static_cast<float>(age) * 0.004f;
    *turn = f * BINOCULAR_PI * 0.5f;
    *scale = (1.0f - f) * 10.0f + 1.0f;
}

void BinocularOverlay_FormatRange(const char* label, int32_t hit, double distance, char* out, int size) {
    if (out == nullptr || size <= 0) {
        return;
    }
    if (label == nullptr) {
        label = "";
    }
    if (hit) {
        std::snprintf(out, size_t(size), "%s: %0.f%s", label, distance / BINOCULAR_UNITS_PER_METRE, "m");
    } else {
        std::snprintf(out, size_t(size), "%s: %0.f+%s", label, 1000.0, "m");
    }
}

const BinocularOverlayStats* BinocularOverlay_GetStats() { return &binocular_stats; }
void BinocularOverlay_ResetStats() { binocular_stats = BinocularOverlayStats{}; }

// --- Registration ------------------------------------------------------------------

void BinocularOverlay_Register() {
    BinocularOverlay_Type =
        TaskType_Create(0, int32_t(sizeof(BinocularOverlay)), "BinocularOverlay", QTask_GetTypeID());
    BinocularOverlay_SetHandler(QTASK_EVENT_CREATE, BinocularOverlay_Create);
    BinocularOverlay_SetHandler(QTASK_EVENT_RUN, BinocularOverlay_Run);
    BinocularOverlay_SetHandler(QTASK_EVENT_DELETE, BinocularOverlay_Delete);
    BinocularOverlay_SetHandler(WeaponPositionOverlay_Event, BinocularOverlay_Position);
    BinocularOverlay_SetHandler(StatusDisplay_Event, BinocularOverlay_StatusDisplay);
    BinocularOverlay_SetHandler(Screen_GetDrawEvent(), BinocularOverlay_Draw);
    Script_RegisterIntConstant("TASKTYPE_BINOCULAROVERLAY", BinocularOverlay_Type);
    Precache_AddSprite(BINOCULAROVERLAY_SPRITE);
    Precache_AddSprite(BINOCULAROVERLAY_INFRARED_SPRITE);
}

void BinocularOverlay_DeleteType() {
    if (TaskType_IsDefined(BinocularOverlay_Type)) {
        Script_RemoveSymbol("TASKTYPE_BINOCULAROVERLAY");
    }
    TaskType_DeleteAndClear(&BinocularOverlay_Type);
}
