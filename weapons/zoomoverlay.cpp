// Zoom overlays: the ZoomOverlay parameter object (a sprite file name for a
// weapon, and as an overlay task a screen that draws nothing), the two
// infrared switches, and the drawing pieces the scope, binocular and
// designator screens share.
#include "weapons/zoomoverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

// Registers the ZoomOverlay parameter type and supplies drawing helpers that screens over the view
// can combine. ZoomOverlay_PositionEye fills an eye from a parent pose, which
// ZoomOverlay_BeginDraw needs for its transform context and ZoomOverlay_TraceRange needs for its
// ray. The range result feeds ZoomOverlay_FormatRange, and ZoomOverlay_Heading supplies the angle
// that scrolls the compass. The helpers keep no state between calls; what lasts is the type id,
// the infrared flag here and the mesh renderer's own infrared switch. Texts from
// ZoomOverlay_CreateText go back through ZoomOverlay_FreeTexts, which also returns their font
// uses.
int32_t InfraredViewFlag;

uint16_t ZoomOverlay_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The font of the readouts and compass letters.
constexpr const char* ZOOMOVERLAY_FONT = "LOCAL:common/fonts/font3.fnt";
// ZoomOverlay_DrawCompass picks its letter with tick / 16 from an array of four, so a count above
// 64 would read past that array.
constexpr int32_t ZOOMOVERLAY_TICKS = 64;
constexpr float ZOOMOVERLAY_TWO_PI = 6.28318530718f;

// Create: an empty sprite file name.
void ZoomOverlay_CreateHandler(QTask* task, void*) {
    reinterpret_cast<ZoomOverlay*>(task)->spriteFilename[0] = '\0';
}

/*
ZoomOverlay_CreateParameters: a parameter object with no parent, its
sprite file name copied from the requesting parent's tag item "Sprite
filename" (made empty when missing).
*/
void ZoomOverlay_CreateParameters(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr) return;
    // The result is set before the parent is checked, so a request without a parent still gets an
    // object, with the empty name from the create handler.
    request->result = Task_Create(ZoomOverlay_Type, nullptr, nullptr);
    if (request->result == nullptr || request->parent == nullptr) return;
    ZoomOverlay* overlay = reinterpret_cast<ZoomOverlay*>(request->result);
    TagItem* item = TagItem_Find(request->parent, "Sprite filename");
    if (item == nullptr) {
        // The missing item is created under the parent itself, not just defaulted for this call.
        item = &TagItem_CreateString256("Sprite filename", request->parent, "")->base;
    }
    // An item found by name may be of another type, so its type is checked before the cast; on a
    // mismatch the file name stays empty.
    if (item != nullptr && TagItemString256_Type != QTASK_TYPE_UNDEFINED &&
        TaskType_IsA(item->task.type, TagItemString256_Type)) {
        const char* text = reinterpret_cast<TagItemString256*>(item)->value;
        // The bound leaves one byte for the terminator, so a longer name is cut to fit.
        size_t length = strnlen(text, sizeof(overlay->spriteFilename) - 1);
        std::memcpy(overlay->spriteFilename, text, length);
        overlay->spriteFilename[length] = '\0';
    }
}

// StatusDisplay: the plain zoom overlay draws nothing.
void ZoomOverlay_StatusDisplay(QTask*, void*) {}

}  // namespace

void ZoomOverlay_Register() {
    ZoomOverlay_Type = TaskType_Create(0, int32_t(sizeof(ZoomOverlay)), "ZoomOverlay", WeaponTypeParameters_Type);
    TaskType_SetHandler(ZoomOverlay_Type, QTASK_EVENT_CREATE, ZoomOverlay_CreateHandler);
    TaskType_SetHandler(ZoomOverlay_Type, WeaponTypeCreateParameters_Event, ZoomOverlay_CreateParameters);
    // The handler can only be attached if StatusDisplay_Event is defined by now; registering this
    // type earlier leaves it without one.
    if (StatusDisplay_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(ZoomOverlay_Type, StatusDisplay_Event, ZoomOverlay_StatusDisplay);
    }
    TaskType_SetHandler(ZoomOverlay_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    Script_RegisterIntConstant("TASKTYPE_ZOOMOVERLAY", ZoomOverlay_Type);
}

void ZoomOverlay_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_ZOOMOVERLAY");
    TaskType_DeleteAndClear(&ZoomOverlay_Type);
}

// --- Infrared switches --------------------------------------------------------------

void ZoomOverlay_SetInfraredSwitches(int32_t value) {
    // The flag and the renderer's switch are separate values, and both are reduced to 0 or 1.
    // ThermoSight's handlers write only the flag, while this call sets the two together.
    InfraredViewFlag = value != 0 ? 1 : 0;
    D3DMesh_SetInfrared(value != 0 ? 1 : 0);
}

// Changes the renderer's switch alone; InfraredViewFlag keeps its value.
void ZoomOverlay_SetRenderInfrared(int32_t value) { D3DMesh_SetInfrared(value != 0 ? 1 : 0); }
int32_t ZoomOverlay_GetRenderInfrared() { return D3DMesh_GetInfrared(); }

// --- The eye ---------------------------------------------------------------------------

void ZoomOverlay_PositionEye(ZoomOverlayEye* eye, const WeaponParentParameters* parent) {
    if (eye == nullptr || parent == nullptr) return;
    eye->position = {parent->position[0], parent->position[1], parent->position[2]};
    eye->orientation = parent->orientation;
    // Entries 1, 4 and 7 are one column of a 3x3 matrix stored row by row. An identity orientation
    // gives the direction (0, 1, 0).
    eye->direction = {parent->orientation.m[1], parent->orientation.m[4], parent->orientation.m[7]};
}

/*
ZoomOverlay_BeginDraw: the eye's transform context with the given tangent,
made the active one (nothing without a current viewport to fit it to).
*/
void ZoomOverlay_BeginDraw(ZoomOverlayEye* eye, float tangent) {
    if (Viewport_GetCurrent() == nullptr) return;
    TransContext_Setup(&eye->context, &eye->orientation, &eye->position, tangent);
    TransContext_SetActive(&eye->context);
}

void ZoomOverlay_EndDraw() { TransContext_ResetChangeCount(); }

// --- Shared drawing ------------------------------------------------------------------

void ZoomOverlay_ScreenSize(int32_t* width, int32_t* height) {
    // The viewport's clip window comes first, then the display mode, then 640 by 480. Only the
    // window's width is tested, and fractions of a pixel are dropped.
    Viewport* viewport = Viewport_GetCurrent();
    if (viewport != nullptr && viewport->clip.window.width > 0.0f) {
        *width = int32_t(viewport->clip.window.width);
        *height = int32_t(viewport->clip.window.height);
        return;
    }
    DisplayMode* mode = Display_GetMode();
    *width = mode != nullptr ? mode->width : 640;
    *height = mode != nullptr ? mode->height : 480;
}

// Only the first frame is measured. A result of 0 makes the mask functions draw nothing, which
// also keeps them from dividing by zero.
int32_t ZoomOverlay_FrameWidth(const Sprite* sprite) {
    if (sprite == nullptr || sprite->frames == nullptr || sprite->frameCount == 0) return 0;
    return sprite->frames[0].width;
}

void ZoomOverlay_DrawSpriteRect(const Sprite* sprite, float x0, float y0, float x1, float y1, uint32_t flags) {
    if (sprite == nullptr) return;
    // The corners go row by row, not around the outline. Passing x1 below x0, or y1 below y0,
    // mirrors the sprite, and the masks rely on this.
    const float points[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    Draw2D_SpriteQuad(sprite, points, 128.0f, 128.0f, 128.0f, 0, flags, ZOOMOVERLAY_QUEUE);
}

/*
ZoomOverlay_DrawQuarterMask: with s the screen width over the sprite's
frame width, the quarter goes to the four corners, mirrored, so that its
inner corner always lies at the screen centre.
*/
void ZoomOverlay_DrawQuarterMask(const Sprite* sprite, int32_t width, int32_t height) {
    const int32_t frame = ZoomOverlay_FrameWidth(sprite);
    if (frame <= 0) return;
    const float w = float(width);
    const float h = float(height);
    // The scale also serves as an outset that pushes the outer edges past the screen. For a 256
    // wide frame on a 1024 by 768 screen s is 4: the first quad runs from (-4, -4) to (512, 384),
    // and the second starts at x 1028 and runs back to 512.
    const float s = w / float(frame);
    ZoomOverlay_DrawSpriteRect(sprite, -s, -s, w / 2, h / 2, ZOOMOVERLAY_SPRITE_FLAGS);
    ZoomOverlay_DrawSpriteRect(sprite, w + s, -s, w / 2, h / 2, ZOOMOVERLAY_SPRITE_FLAGS);
    ZoomOverlay_DrawSpriteRect(sprite, -s, h + s, w / 2, h / 2, ZOOMOVERLAY_SPRITE_FLAGS);
    ZoomOverlay_DrawSpriteRect(sprite, w + s, h + s, w / 2, h / 2, ZOOMOVERLAY_SPRITE_FLAGS);
}

void ZoomOverlay_DrawHalfMask(const Sprite* sprite, int32_t width, int32_t height) {
    const int32_t frame = ZoomOverlay_FrameWidth(sprite);
    if (frame <= 0) return;
    const float w = float(width);
    const float h = float(height);
    const float s = w / float(frame);
    // Each half covers the full height plus the outset at top and bottom, so only the horizontal
    // direction is mirrored. On 800 by 600 with a 200 wide frame, the left half spans (-4, -4) to
    // (400, 604).
    ZoomOverlay_DrawSpriteRect(sprite, -s, -s, w / 2, h + s, ZOOMOVERLAY_SPRITE_FLAGS);
    ZoomOverlay_DrawSpriteRect(sprite, w + s, -s, w / 2, h + s, ZOOMOVERLAY_SPRITE_FLAGS);
}

// The colour is fixed to black; the compass calls Draw2D_Line directly because it needs the tape's
// colour.
void ZoomOverlay_Line(float x0, float y0, float x1, float y1, float width, uint32_t flags) {
    static const float black[3] = {0.0f, 0.0f, 0.0f};
    Draw2D_Line(x0, y0, 0.0f, x1, y1, 0.0f, black, black, 1.0f, width, flags, ZOOMOVERLAY_QUEUE);
}

void ZoomOverlay_Circle(float cx, float cy, float radius, int32_t chords, float width, uint32_t flags) {
    if (chords <= 0) return;
    const float step = ZOOMOVERLAY_TWO_PI / float(chords);
    float px = cx + radius;
    float py = cy;
    // Counting from 1 up to and including chords closes the ring, since the last angle is a full
    // turn. With 4 chords and radius 10 around (0, 0) the points are (10, 0), (0, 10), (-10, 0),
    // (0, -10) and (10, 0) again.
    for (int32_t i = 1; i <= chords; i++) {
        const float a = step * float(i);
        const float x = cx + radius * std::cos(a);
        const float y = cy + radius * std::sin(a);
        ZoomOverlay_Line(px, py, x, y, width, flags);
        px = x;
        py = y;
    }
}

/*
ZoomOverlay_TraceRange: one segment of 1000 m from the eye along its
direction; the hit distance, or -1 when nothing lies within 1000 m. A zero
direction traces nothing.
*/
double ZoomOverlay_TraceRange(const ZoomOverlayEye* eye, QTask* ignore, uint32_t flags) {
    CubeWorld* world = Game_GetCurrentWorld();
    const Vec3& d = eye->direction;
    const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // Written as a negated comparison so that a NaN length is rejected along with zero.
    if (world == nullptr || !(length > 0.0) || !std::isfinite(length)) return -1.0;
    const Vec3d start = eye->position;
    // Dividing by the length makes the segment exactly ZOOMOVERLAY_RANGE long, whether or not the
    // direction is a unit vector.
    const Vec3d end{start.x + d.x / length * ZOOMOVERLAY_RANGE, start.y + d.y / length * ZOOMOVERLAY_RANGE,
                    start.z + d.z / length * ZOOMOVERLAY_RANGE};
    CollisionQuery filter{1, ignore};
    TraceResult hit{};
    World_TraceLines(world, &start, &end, &hit, 1, QTASK_EVENT_COLLISIONEVAL, &filter, flags);
    if (!hit.hit) return -1.0;
    const double dx = hit.point.x - start.x;
    const double dy = hit.point.y - start.y;
    const double dz = hit.point.z - start.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return distance <= ZOOMOVERLAY_RANGE ? distance : -1.0;
}

void ZoomOverlay_FormatRange(char* out, int32_t size, double distance) {
    const char* label = Language_LookupText("weapons/strings/Binoculars/range", Language_GetCurrent(), 1);
    // Without a translation the lookup key itself is shown as the label.
    if (label == nullptr) label = "weapons/strings/Binoculars/range";
    // The distance is in world units and is printed as whole metres. A distance of 250 metres ends
    // in ": 250m", while the -1 of a trace without a hit ends in ": 1000+m".
    if (distance >= 0.0) {
        std::snprintf(out, size_t(size), "%s: %0.f%s", label, distance / ZOOMOVERLAY_UNITS_PER_METRE, "m");
    } else {
        std::snprintf(out, size_t(size), "%s: %0.f+%s", label, 1000.0, "m");
    }
}

float ZoomOverlay_Heading(const Vec3& direction) {
    float yaw = 0.0f;
    float pitch = 0.0f;
    Vec3_ToYawPitch(direction, &yaw, &pitch);
    if (!std::isfinite(yaw)) return 0.0f;
    // Moves negative angles up by one turn, so -π/2 becomes 3π/2.
    if (yaw < 0.0f) yaw += ZOOMOVERLAY_TWO_PI;
    return yaw;
}

float ZoomOverlay_TickX(int32_t tick, float heading, float width) {
    // Tick spacing plus scroll, wrapped into the tape. With width 640 and heading π/2, tick 16
    // lands at 160 + 160 = 320, the centre, and tick 56 at 560 + 160 = 720, which wraps to 80. The
    // width must not be zero.
    float x = float(tick) * width / float(ZOOMOVERLAY_TICKS) + heading * width / ZOOMOVERLAY_TWO_PI;
    x = std::fmod(x, width);
    // std::fmod keeps the sign of its first argument, so a negative heading can leave x below
    // zero.
    if (x < 0.0f) x += width;
    return x;
}

/*
ZoomOverlay_DrawCompass: 64 ticks over the tape's width scrolled by the
heading (long every 16th, middle every 8th), a letter above and below
every 16th tick ("W", "N", "E", "S"), and two small triangles at the
tape's centre marking the heading.
*/
void ZoomOverlay_DrawCompass(const ZoomOverlayCompass* tape, TextObj* const letters[4], float heading) {
    const int32_t letterHeight = letters[0] != nullptr ? TextObj_GetHeight(letters[0]) : 0;
    // The first letter's height stands for all four. At 10 pixels the tape is 46 high with its
    // middle at 23; the upper letter then starts at 5, just below the triangle's tip at 4.
    const float height = float(2 * letterHeight + 26);
    const float middle = tape->top + height / 2.0f;
    for (int32_t i = 0; i < ZOOMOVERLAY_TICKS; i++) {
        const float x = tape->left + ZoomOverlay_TickX(i, heading, tape->width);
        // Multiples of 16 are also multiples of 8, so the longer length has to be tested first.
        const float length = i % 16 == 0 ? 12.0f : (i % 8 == 0 ? 8.0f : 4.0f);
        Draw2D_Line(x, middle - length / 2, 0.0f, x, middle + length / 2, 0.0f, tape->colour, tape->colour, 1.0f,
                    1.0f, 0, ZOOMOVERLAY_QUEUE);
        if (i % 16 != 0) continue;
        TextObj* letter = letters[i / 16];
        if (letter == nullptr) continue;
        const float half = float(TextObj_GetWidth(letter)) / 2.0f;
        TextObj_SetRGB(letter, tape->colour[0], tape->colour[1], tape->colour[2]);
        // One text object serves both places, so it is moved before each draw; rounding down puts
        // it on whole pixels.
        TextObj_SetPosition(letter, std::floor(x - half), std::floor(middle - length / 2 - 2 - float(letterHeight)));
        TextObj_Draw(letter);
        TextObj_SetPosition(letter, std::floor(x - half), std::floor(middle + length / 2 + 2));
        TextObj_Draw(letter);
    }
    const float cx = tape->left + tape->width / 2.0f;
    const float top = tape->top;
    const float bottom = tape->top + height;
    // Down from the top edge and up from the bottom edge: 8 wide, 4 high.
    Draw2D_Line(cx - 4, top, 0.0f, cx + 4, top, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
    Draw2D_Line(cx - 4, top, 0.0f, cx, top + 4, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
    Draw2D_Line(cx + 4, top, 0.0f, cx, top + 4, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
    Draw2D_Line(cx - 4, bottom, 0.0f, cx + 4, bottom, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
    Draw2D_Line(cx - 4, bottom, 0.0f, cx, bottom - 4, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
    Draw2D_Line(cx + 4, bottom, 0.0f, cx, bottom - 4, 0.0f, tape->colour, tape->colour, 1.0f, 1.0f, 0, ZOOMOVERLAY_QUEUE);
}

// Each text holds one use of the font, given back when it is freed.
TextObj* ZoomOverlay_CreateText(const char* text) {
    Sprite* font = Font_Get(ZOOMOVERLAY_FONT);
    if (font == nullptr) {
        // No text is returned here, so ZoomOverlay_FreeTexts could not give this font use back
        // later.
        Font_ReleaseByName(ZOOMOVERLAY_FONT);
        return nullptr;
    }
    TextObj* object = TextObj_Create(font, 0.0f, 0.0f, text);
    if (object != nullptr) TextObj_SetQueue(object, ZOOMOVERLAY_QUEUE);
    return object;
}

void ZoomOverlay_CreateLetters(TextObj* letters[4]) {
    // The order must match ticks 0, 16, 32 and 48 of the compass. At heading 0 tick 32, "E", is at
    // the centre; at π/2 it is "N". An entry may be NULL, and the compass then draws that tick
    // without a letter.
    static const char* const names[4] = {"W", "N", "E", "S"};
    for (int32_t i = 0; i < 4; i++) {
        letters[i] = ZoomOverlay_CreateText(names[i]);
    }
}

void ZoomOverlay_FreeTexts(TextObj** texts, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if (texts[i] == nullptr) continue;
        TextObj_Free(texts[i]);
        // Clearing the entry keeps a second call from freeing the text or releasing the font
        // again.
        texts[i] = nullptr;
        Font_ReleaseByName(ZOOMOVERLAY_FONT);
    }
}
