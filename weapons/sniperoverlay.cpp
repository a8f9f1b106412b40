// Sniper scope overlays: the base scope and its five variants. Every scope
// draws the mirrored quarter mask; the ring, reticles, readouts and extra
// sprites differ by type. Scopes under SniperOverlay share its creation
// (the infrared switches follow the scope's flag) and eye positioning;
// AugSniperOverlay derives from the root type and leaves the switches alone.
#include "weapons/sniperoverlay.h"

#include <algorithm>
#include <cstring>

#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "environment/forest.h"
#include "menus/statusscreen.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

uint16_t SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G36SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t DragunovSniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G11SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t Psg1SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t AugSniperOverlay_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* SNIPER_MASK = "snipersight.spr";
constexpr const char* SNIPER_INFRARED = "infravision.spr";
constexpr const char* SNIPER_G36 = "g36range.spr";
constexpr const char* SNIPER_DRAGUNOV = "dragunovAIM.spr";
constexpr const char* SNIPER_G11 = "g11sight.spr";
constexpr const char* SNIPER_PSG1 = "psg1dot.spr";

SniperOverlay* Sniper_From(QTask* task) { return reinterpret_cast<SniperOverlay*>(task); }

bool Sniper_IsBase(const QTask* task) {
    return task != nullptr && SniperOverlay_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, SniperOverlay_Type);
}

// Create: no texts yet; the flag from the creation data (a scope parameter object), and both switches follow it.
void Sniper_CreateHandler(QTask* task, void* data) {
    SniperOverlay* overlay = Sniper_From(task);
    overlay->rangeText = nullptr;
    for (TextObj*& letter : overlay->letters) letter = nullptr;
    const QTask* parameters = static_cast<const QTask*>(data);
    overlay->infrared = Sniper_IsBase(parameters) ? (reinterpret_cast<const SniperOverlay*>(parameters)->infrared != 0 ? 1 : 0) : 0;
    overlay->rangeLine[0] = '\0';
    ZoomOverlay_SetInfraredSwitches(overlay->infrared);
}

// Delete: the five texts go and both infrared switches are cleared.
void Sniper_DeleteHandler(QTask* task, void*) {
    SniperOverlay* overlay = Sniper_From(task);
    ZoomOverlay_FreeTexts(&overlay->rangeText, 1);
    ZoomOverlay_FreeTexts(overlay->letters, 4);
    ZoomOverlay_SetInfraredSwitches(0);
}

/*
Sniper_CreateParameters: a scope parameter object with no parent holding
only the infrared flag, read from the requesting parent's tag item
"Infrared on/off" (made with 0 when missing).
*/
void Sniper_CreateParameters(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr) return;
    request->result = Task_Create(SniperOverlay_Type, nullptr, nullptr);
    if (request->result == nullptr || request->parent == nullptr) return;
    uint8_t on = 0;
    TagItem* item = TagItem_Find(request->parent, "Infrared on/off");
    if (item == nullptr) {
        TagItem_CreateBool8("Infrared on/off", request->parent, 0);
    } else if (TagItemBool8_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(item->task.type, TagItemBool8_Type)) {
        on = reinterpret_cast<TagItemBool8*>(item)->value;
    }
    Sniper_From(request->result)->infrared = on != 0 ? 1 : 0;
}

void Sniper_DeleteParameters(QTask*, void* data) {
    const WeaponParamDeleteRequest* request = static_cast<const WeaponParamDeleteRequest*>(data);
    if (request != nullptr && request->task != nullptr) Task_Delete(request->task);
}

void Sniper_PositionHandler(QTask* task, void* data) {
    ZoomOverlay_PositionEye(&Sniper_From(task)->eye, static_cast<const WeaponParentParameters*>(data));
}

void Sniper_DrawHandler(QTask* task, void*) { SniperOverlay_Draw(Sniper_From(task)); }

void Sniper_Empty(QTask*, void*) {}

// A bar of the given width between two points, black.
void Sniper_Bar(float x0, float y0, float x1, float y1, float width, uint32_t flags) {
    ZoomOverlay_Line(x0, y0, x1, y1, width, flags);
}

void Sniper_Ring(float w, float h) {
    ZoomOverlay_Circle(w / 2, h / 2, 0.4f * h, 48, 0.003f * h, ZOOMOVERLAY_LINE_FLAGS);
}

// The small centre circle of the G36 and AUG scopes.
void Sniper_SmallCircle(float w, float h) {
    ZoomOverlay_Circle(w / 2, h / 2, 0.04f * h, 32, std::max(0.004f * h, 1.0f), ZOOMOVERLAY_LINE_FLAGS);
}

/*
Sniper_Posts: the base reticle's right, left and bottom posts of width G
and length L, ending G/2 inside the ring. Their inner ends are returned
(right x, left x, bottom y).
*/
void Sniper_Posts(float w, float h, float g, float l, float* right, float* left, float* bottom) {
    const float cx = w / 2;
    const float cy = h / 2;
    const float r = 0.4f * h;
    *right = cx + r - g / 2 - l;
    *left = cx - r + g / 2 + l;
    *bottom = cy + r - g / 2 - l;
    Sniper_Bar(*right, cy, cx + r - g / 2, cy, g, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(*left, cy, cx - r + g / 2, cy, g, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_Bar(cx, cy + r - g / 2, cx, *bottom, g, ZOOMOVERLAY_LINE_FLAGS_NEXT);
}

void Sniper_BaseReticle(float w, float h) {
    const float g = float(int32_t(0.015f * h));
    const float l = float(int32_t(0.2f * h));
    float right = 0.0f, left = 0.0f, bottom = 0.0f;
    Sniper_Posts(w, h, g, l, &right, &left, &bottom);
    const float cx = w / 2;
    const float cy = h / 2;
    Sniper_Bar(cx, bottom, cx, bottom - float(int32_t(0.075f * h)), float(int32_t(0.007f * h)),
               ZOOMOVERLAY_LINE_FLAGS_NEXT);
    const float half = float(int32_t(0.2f * w));
    Sniper_Bar(cx - half, cy, cx + half, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_Bar(cx, cy, cx, cy + float(int32_t(0.05f * h)), 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
}

// The range readout, traced past the holder of the overlay's weapon handler.
void Sniper_RangeReadout(SniperOverlay* overlay, float w, float h) {
    QTask* handler = overlay->task.parent;
    QTask* holder = handler != nullptr ? handler->parent : nullptr;
    const double distance =
        ZoomOverlay_TraceRange(&overlay->eye, holder, SNIPEROVERLAY_TRACE_FLAGS | Forest_GetClassFlag());
    ZoomOverlay_FormatRange(overlay->rangeLine, SNIPEROVERLAY_RANGE_TEXT, distance);
    if (overlay->rangeText == nullptr) overlay->rangeText = ZoomOverlay_CreateText("");
    if (overlay->rangeText == nullptr) return;
    TextObj_SetText(overlay->rangeText, overlay->rangeLine);
    TextObj_SetRGB(overlay->rangeText, 0.0f, 0.0f, 0.0f);
    TextObj_SetPosition(overlay->rangeText, float(int32_t(0.365f * w)), float(int32_t(0.52f * h)));
    TextObj_Draw(overlay->rangeText);
}

void Sniper_Compass(SniperOverlay* overlay, float w, float h) {
    if (overlay->letters[0] == nullptr) ZoomOverlay_CreateLetters(overlay->letters);
    ZoomOverlayCompass tape{0.325f * w, 0.56f * h, 0.35f * w, {0.0f, 0.0f, 0.0f}};
    ZoomOverlay_DrawCompass(&tape, overlay->letters, ZoomOverlay_Heading(overlay->eye.direction));
}

void Sniper_DrawBase(SniperOverlay* overlay, float w, float h) {
    Sniper_Ring(w, h);
    Sniper_BaseReticle(w, h);
    Sniper_RangeReadout(overlay, w, h);
    Sniper_Compass(overlay, w, h);
    if (overlay->infrared) {
        ZoomOverlay_DrawHalfMask(Precache_FindSprite(SNIPER_INFRARED), int32_t(w), int32_t(h));
    }
}

void Sniper_DrawG36(float w, float h) {
    Sniper_Ring(w, h);
    const float cx = w / 2;
    const float cy = h / 2;
    const float r = 0.4f * h;
    const float length = float(int32_t(0.36f * h));
    Sniper_Bar(cx + r, cy, cx + r - length, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx - r, cy, cx - r + length, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_SmallCircle(w, h);
    ZoomOverlay_DrawSpriteRect(Precache_FindSprite(SNIPER_G36), 0.35f * w, 0.52f * h, 0.385f * w,
                               0.52f * h + 0.035f * w, 0);
}

void Sniper_DrawDragunov(float w, float h) {
    ZoomOverlay_DrawSpriteRect(Precache_FindSprite(SNIPER_DRAGUNOV), w / 2 - 0.2f * w, h / 2, w / 2 + 0.2f * w,
                               h / 2 + 0.2f * w, ZOOMOVERLAY_SPRITE_FLAGS);
}

/*
Sniper_DrawG11: four sight bars from the ring toward the centre (the
sprite's first edge on the ring), four hairs from 0.05 H to 0.2 H and a
diamond joining the points 0.05 H from the centre.
*/
void Sniper_DrawG11(float w, float h) {
    Sniper_Ring(w, h);
    const float cx = w / 2;
    const float cy = h / 2;
    const float r = 0.4f * h;
    const float len = 0.2f * w;
    const float t = 0.006f * w;
    if (const Sprite* sight = Precache_FindSprite(SNIPER_G11)) {
        // Points: first edge (top-left, bottom-left in the sprite) on the ring.
        const float bars[4][8] = {
            {cx - r, cy - t, cx - r + len, cy - t, cx - r, cy + t, cx - r + len, cy + t},  // left
            {cx + r, cy + t, cx + r - len, cy + t, cx + r, cy - t, cx + r - len, cy - t},  // right
            {cx + t, cy - r, cx + t, cy - r + len, cx - t, cy - r, cx - t, cy - r + len},  // top
            {cx - t, cy + r, cx - t, cy + r - len, cx + t, cy + r, cx + t, cy + r - len},  // bottom
        };
        for (const auto& bar : bars) Draw2D_SpriteQuad(sight, bar, 128.0f, 128.0f, 128.0f, 0, ZOOMOVERLAY_SPRITE_FLAGS, ZOOMOVERLAY_QUEUE);
    }
    const float a = 0.05f * h;
    const float b = 0.2f * h;
    Sniper_Bar(cx, cy + a, cx, cy + b, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx, cy - a, cx, cy - b, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx - a, cy, cx - b, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx + a, cy, cx + b, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx - a, cy, cx, cy + a, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx, cy + a, cx + a, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx + a, cy, cx, cy - a, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(cx, cy - a, cx - a, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
}

/*
Sniper_DrawPsg1: four posts (L = int(0.18 H), G = int(0.025 H)) ending G/2
inside the ring, full-length hairs, and 16 mil dots at k x 0.2 x R from the
centre on each arm (R = int(0.2 H), k = 1..4).
*/
void Sniper_DrawPsg1(float w, float h) {
    Sniper_Ring(w, h);
    const float cx = w / 2;
    const float cy = h / 2;
    const float r = 0.4f * h;
    const float g = float(int32_t(0.025f * h));
    const float l = float(int32_t(0.18f * h));
    float right = 0.0f, left = 0.0f, bottom = 0.0f;
    Sniper_Posts(w, h, g, l, &right, &left, &bottom);
    Sniper_Bar(cx, cy - r + g / 2, cx, cy - r + g / 2 + l, g, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    const float span = float(int32_t(0.8f * h));
    Sniper_Bar(cx - r, cy, cx - r + span, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_Bar(cx, 0.1f * h, cx, 0.1f * h + span, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    const Sprite* dot = Precache_FindSprite(SNIPER_PSG1);
    if (dot == nullptr) return;
    const float big = float(int32_t(0.2f * h));
    const float side = 0.01f * w;
    for (int32_t k = 1; k <= 4; k++) {
        const float d = float(k) * 0.2f * big;
        const float centres[4][2] = {{cx - d, cy}, {cx + d, cy}, {cx, cy - d}, {cx, cy + d}};
        for (const auto& c : centres) {
            ZoomOverlay_DrawSpriteRect(dot, c[0] - side / 2, c[1] - side / 2, c[0] + side / 2, c[1] + side / 2,
                                       ZOOMOVERLAY_SPRITE_FLAGS);
        }
    }
}

/*
Sniper_DrawAug: the base reticle's three posts, a hair from each post's
inner end toward the centre ending 0.04 H from it, and the small circle.
*/
void Sniper_DrawAug(float w, float h) {
    Sniper_Ring(w, h);
    const float g = float(int32_t(0.015f * h));
    const float l = float(int32_t(0.2f * h));
    float right = 0.0f, left = 0.0f, bottom = 0.0f;
    Sniper_Posts(w, h, g, l, &right, &left, &bottom);
    const float cx = w / 2;
    const float cy = h / 2;
    const float hair = float(int32_t(0.4f * h - g / 2 - l - 0.04f * h));
    Sniper_Bar(right, cy, right - hair, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS);
    Sniper_Bar(left, cy, left + hair, cy, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_Bar(cx, bottom, cx, bottom - hair, 1.0f, ZOOMOVERLAY_LINE_FLAGS_NEXT);
    Sniper_SmallCircle(w, h);
}

// The handlers every scope type sets; the base-derived ones share creation.
void Sniper_SetDrawing(uint16_t type) {
    if (StatusDisplay_Event != QTASK_EVENT_UNDEFINED) TaskType_SetHandler(type, StatusDisplay_Event, Sniper_DrawHandler);
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) TaskType_SetHandler(type, Screen_GetDrawEvent(), Sniper_DrawHandler);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
}

uint16_t Sniper_RegisterVariant(const char* name, const char* constant, const char* sprite) {
    uint16_t type = TaskType_Create(0, int32_t(sizeof(SniperOverlay)), name, SniperOverlay_Type);
    Sniper_SetDrawing(type);
    Script_RegisterIntConstant(constant, type);
    if (sprite != nullptr) Precache_AddSprite(sprite);
    return type;
}

void Sniper_DeleteVariant(uint16_t* type, const char* constant) {
    Script_RemoveSymbol(constant);
    TaskType_DeleteAndClear(type);
}

}  // namespace

/*
SniperOverlay_Draw: the eye's own transform context (tangent 1.0), the
mask, then the picture of the scope's type; the frame's count of context
changes is cleared afterwards.
*/
void SniperOverlay_Draw(SniperOverlay* overlay) {
    if (overlay == nullptr) return;
    int32_t width = 0;
    int32_t height = 0;
    ZoomOverlay_ScreenSize(&width, &height);
    const float w = float(width);
    const float h = float(height);
    ZoomOverlay_BeginDraw(&overlay->eye, 1.0f);
    ZoomOverlay_DrawQuarterMask(Precache_FindSprite(SNIPER_MASK), width, height);
    const uint16_t type = overlay->task.type;
    if (type == G36SniperOverlay_Type) {
        Sniper_DrawG36(w, h);
    } else if (type == DragunovSniperOverlay_Type) {
        Sniper_DrawDragunov(w, h);
    } else if (type == G11SniperOverlay_Type) {
        Sniper_DrawG11(w, h);
    } else if (type == Psg1SniperOverlay_Type) {
        Sniper_DrawPsg1(w, h);
    } else if (type == AugSniperOverlay_Type) {
        Sniper_DrawAug(w, h);
    } else {
        Sniper_DrawBase(overlay, w, h);
    }
    ZoomOverlay_EndDraw();
}

void SniperOverlay_Register() {
    SniperOverlay_Type = TaskType_Create(0, int32_t(sizeof(SniperOverlay)), "SniperOverlay", QTask_GetTypeID());
    TaskType_SetHandler(SniperOverlay_Type, QTASK_EVENT_CREATE, Sniper_CreateHandler);
    TaskType_SetHandler(SniperOverlay_Type, QTASK_EVENT_DELETE, Sniper_DeleteHandler);
    TaskType_SetHandler(SniperOverlay_Type, WeaponTypeCreateParameters_Event, Sniper_CreateParameters);
    TaskType_SetHandler(SniperOverlay_Type, WeaponTypeDeleteParameters_Event, Sniper_DeleteParameters);
    TaskType_SetHandler(SniperOverlay_Type, WeaponPositionOverlay_Event, Sniper_PositionHandler);
    Sniper_SetDrawing(SniperOverlay_Type);
    Script_RegisterIntConstant("TASKTYPE_SNIPEROVERLAY", SniperOverlay_Type);
    Precache_AddSprite(SNIPER_MASK);
    Precache_AddSprite(SNIPER_INFRARED);
}

void G36SniperOverlay_Register() {
    G36SniperOverlay_Type = Sniper_RegisterVariant("G36SniperOverlay", "TASKTYPE_G36SNIPEROVERLAY", SNIPER_G36);
}
void DragunovSniperOverlay_Register() {
    DragunovSniperOverlay_Type =
        Sniper_RegisterVariant("DragunovSniperOverlay", "TASKTYPE_DRAGUNOVSNIPEROVERLAY", SNIPER_DRAGUNOV);
}
void G11SniperOverlay_Register() {
    G11SniperOverlay_Type = Sniper_RegisterVariant("G11SniperOverlay", "TASKTYPE_G11SNIPEROVERLAY", SNIPER_G11);
}
void Psg1SniperOverlay_Register() {
    Psg1SniperOverlay_Type = Sniper_RegisterVariant("Psg1SniperOverlay", "TASKTYPE_PSG1SNIPEROVERLAY", SNIPER_PSG1);
}

/*
AugSniperOverlay_Register: a scope of its own below the root type: empty
Create and Delete (it never touches the infrared switches), no eye
positioning, its own drawing.
*/
void AugSniperOverlay_Register() {
    AugSniperOverlay_Type = TaskType_Create(0, int32_t(sizeof(SniperOverlay)), "AugSniperOverlay", QTask_GetTypeID());
    TaskType_SetHandler(AugSniperOverlay_Type, QTASK_EVENT_CREATE, Sniper_Empty);
    TaskType_SetHandler(AugSniperOverlay_Type, QTASK_EVENT_DELETE, Sniper_Empty);
    Sniper_SetDrawing(AugSniperOverlay_Type);
    Script_RegisterIntConstant("TASKTYPE_AUGSNIPEROVERLAY", AugSniperOverlay_Type);
}

void SniperOverlay_DeleteType() { Sniper_DeleteVariant(&SniperOverlay_Type, "TASKTYPE_SNIPEROVERLAY"); }
void G36SniperOverlay_DeleteType() { Sniper_DeleteVariant(&G36SniperOverlay_Type, "TASKTYPE_G36SNIPEROVERLAY"); }
void DragunovSniperOverlay_DeleteType() {
    Sniper_DeleteVariant(&DragunovSniperOverlay_Type, "TASKTYPE_DRAGUNOVSNIPEROVERLAY");
}
void G11SniperOverlay_DeleteType() { Sniper_DeleteVariant(&G11SniperOverlay_Type, "TASKTYPE_G11SNIPEROVERLAY"); }
void Psg1SniperOverlay_DeleteType() { Sniper_DeleteVariant(&Psg1SniperOverlay_Type, "TASKTYPE_PSG1SNIPEROVERLAY"); }
void AugSniperOverlay_DeleteType() { Sniper_DeleteVariant(&AugSniperOverlay_Type, "TASKTYPE_AUGSNIPEROVERLAY"); }
