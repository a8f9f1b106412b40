// Lens flares: the Lensflare and LensflareItem types, their parameter lists,
// the ten flare textures, the sun's visibility and the mirrored quads.
#include "render/lensflare.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/game.h"
#include "render/qvertex.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/worldquery.h"
#include "environment/dirlight.h"

namespace {

// Draws lens flares as sprites strung along the line from the sun's screen position through the
// window centre. Lensflare_Register has to create the task types and parameter lists before a
// flare can exist, and Lensflare_LoadTextures fills the slots that items look up on their update
// event. On the enter event a flare copies its light, projects the sun, fades its visibility by a
// line-of-sight test and draws its item children. The handlers share one module record, which
// holds the type ids, the textures, the on/off flag and the list of flares.
struct LensflareModule {
    uint16_t flareType = QTASK_TYPE_UNDEFINED;
    uint16_t itemType = QTASK_TYPE_UNDEFINED;
    ParamList* flareParams = nullptr;
    ParamList* itemParams = nullptr;
    int rangeReal32 = -1;
    Texture textures[LENSFLARE_TEXTURES]{};
    int32_t loaded[LENSFLARE_TEXTURES]{};
    int32_t disabled = 0;
    ListHeader flares{};
};

LensflareModule lensflare;

// Screen coordinates beyond this are held there before they become integers.
constexpr float LENSFLARE_SCREEN_LIMIT = 1.0e6f;

Lensflare* Lensflare_Of(QTask* task) { return reinterpret_cast<Lensflare*>(task); }
LensflareItem* LensflareItem_Of(QTask* task) { return reinterpret_cast<LensflareItem*>(task); }

Lensflare* Lensflare_FromLink(ListNode* node) {
    return reinterpret_cast<Lensflare*>(reinterpret_cast<char*>(node) - offsetof(Lensflare, link));
}

// ---------------------------------------------------------------------------
// The sun from a directional light

// The flare's light source: its parent for id -1, else the task of that level
// task id; NULL for other ids or ids without a task.
QTask* Lensflare_Source(Lensflare* flare) {
    if (flare->dirlightId == -1) {
        return flare->task.parent;
    }
    if (flare->dirlightId < 0 || flare->dirlightId >= LEVELQTASKID_COUNT) {
        return nullptr;
    }
    return LevelQTaskID_GetTask(flare->dirlightId);
}

void Lensflare_FollowDirlight(Lensflare* flare) {
    QTask* source = Lensflare_Source(flare);
    uint16_t dirlight = Dirlight_GetTypeID();
    // Any other source leaves direction and colour alone, so a flare whose parent is not a
    // directional light keeps the values from its own parameters.
    if (source == nullptr || dirlight == QTASK_TYPE_UNDEFINED || !TaskType_IsA(source->type, dirlight)) {
        return;
    }
    const Dirlight* light = reinterpret_cast<const Dirlight*>(source);
    std::memcpy(flare->direction, light->direction, sizeof(flare->direction));
    std::memcpy(flare->colour, light->frontColour, sizeof(flare->colour));
}

// ---------------------------------------------------------------------------
// Drawing

QVertex Lensflare_Vertex(float x, float y, float u, float v, const float* colour) {
    return QVertex{x, y, LENSFLARE_DEPTH, u, v, 1.0f, colour[0], colour[1], colour[2]};
}

// One quad with the texture's (0.01, 0.01) corner at (x, y), reaching sx and sy.
void Lensflare_Quad(float x, float y, float sx, float sy, const float* colour) {
    // The corners run across, then down. A negative sx or sy reaches left or up from the same
    // point, which mirrors the image while its (0.01, 0.01) corner stays put.
    QVertex v[4] = {Lensflare_Vertex(x, y, 0.01f, 0.01f, colour), Lensflare_Vertex(x + sx, y, 0.99f, 0.01f, colour),
                    Lensflare_Vertex(x, y + sy, 0.01f, 0.99f, colour),
                    Lensflare_Vertex(x + sx, y + sy, 0.99f, 0.99f, colour)};
    QVertexStrip strip{QVERTEX_STRIP_QUADS, LENSFLARE_QUAD_FLAGS, -1, 4, v};
    QVertex_RegisterStrip(&strip);
}

void LensflareItem_Draw(const LensflareItem* item, float x, float y, float visibility) {
    // An item has no texture until its update event has run, and none after it if the slot is
    // empty.
    if (item->texture == nullptr) {
        return;
    }
    QVertex_CurrentTexture = item->texture;
    QVertex_CurrentPalette = nullptr;
    const float colour[3] = {item->colour[0] * visibility, item->colour[1] * visibility,
                             item->colour[2] * visibility};
    const float s = item->size * 0.99f;
    Lensflare_Quad(x, y, s, s, colour);
    // With mirror set, the texture is one quarter of the picture: four quads meet at (x, y), so
    // size 64 gives 63.36 each way and about 127 across. Without it, (x, y) is a corner of the
    // picture and not its centre.
    if (item->mirror) {
        Lensflare_Quad(x, y, -s, s, colour);
        Lensflare_Quad(x, y, s, -s, colour);
        Lensflare_Quad(x, y, -s, -s, colour);
    }
}

// A screen coordinate as the integer the item is placed at.
float Lensflare_Truncate(float value) {
    // Converting a float outside the int32_t range is undefined in C++, so the value is bounded
    // first. The test is negated because NaN compares false, which sends it to the lower limit.
    // The cast then drops the fraction towards zero: 12.7 becomes 12 and -3.9 becomes -3.
    if (!(value > -LENSFLARE_SCREEN_LIMIT)) {
        value = -LENSFLARE_SCREEN_LIMIT;  // also NaN
    } else if (value > LENSFLARE_SCREEN_LIMIT) {
        value = LENSFLARE_SCREEN_LIMIT;
    }
    return static_cast<float>(static_cast<int32_t>(value));
}

void Lensflare_Enter(QTask* task, void*) {
    Lensflare* flare = Lensflare_Of(task);
    // Leaving here skips the fade too, so a flare switched off keeps its last visibility and
    // resumes from it.
    if (lensflare.disabled || List_IsEmpty(&task->children)) {
        return;
    }
    Lensflare_FollowDirlight(flare);
    const TransContext* context = TransContext_GetActive();
    const Vec3d camera = context->position;
    // The sun is placed relative to the camera, so turning the camera shifts it on screen but
    // moving the camera does not.
    const Vec3d sun{camera.x + flare->direction[0] * LENSFLARE_SUN_DISTANCE,
                    camera.y + flare->direction[1] * LENSFLARE_SUN_DISTANCE,
                    camera.z + flare->direction[2] * LENSFLARE_SUN_DISTANCE};
    float sx = flare->screenX, sy = flare->screenY, depth = 0.0f;
    if (TransContext_Project(&sun, context, &sx, &sy, &depth)) {
        flare->screenX = sx;
        flare->screenY = sy;
    } else {
        // Behind the camera there is no screen position: the fade keeps the last one.
        sx = flare->screenX;
        sy = flare->screenY;
    }
    const ClipWindowPrimitive& window = Viewport_GetCurrent()->clip.window;
    float amount = 0.0f;
    bool inside = sx >= window.x && sy >= window.y && sx < window.x + window.width && sy < window.y + window.height;
    // Off screen or too near, the amount stays 0 and the line-of-sight query is not made; the
    // flare then fades out rather than vanishing at once.
    if (depth >= LENSFLARE_MIN_DEPTH && inside) {
        SightResult sight{};
        World_LineOfSight(flare->owner, &sun, &camera, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu, 255, &sight);
        amount = sight.visibility;
    }
    // Moves a fifth of the way to the new amount on each enter event: from 0 with an amount of 1
    // it goes 0.2, 0.36, 0.488. This comes before the threshold test so that a flare too faint to
    // draw can still brighten.
    flare->visibility = flare->visibility * 0.8f + amount * 0.2f;
    if (flare->visibility < LENSFLARE_MIN_VISIBILITY) {
        return;
    }
    const float centreX = window.x + window.width * 0.5f;
    const float centreY = window.y + window.height * 0.5f;
    // The sun reflected through the window centre. With the centre at 320 and sx 100, mx is 540,
    // so an item at position 0 sits on the sun, at 0.5 on the centre, and at 0.25 on 100 + 0.25 *
    // 440 = 210.
    const float mx = centreX + (centreX - sx);
    const float my = centreY + (centreY - sy);
    LIST_FOREACH(node, &task->children) {
        QTask* child = reinterpret_cast<QTask*>(node);
        if (!TaskType_IsA(child->type, lensflare.itemType)) {
            continue;
        }
        const LensflareItem* item = LensflareItem_Of(child);
        const float x = Lensflare_Truncate(sx + item->position * (mx - sx));
        const float y = Lensflare_Truncate(sy + item->position * (my - sy));
        LensflareItem_Draw(item, x, y, flare->visibility);
    }
}

// ---------------------------------------------------------------------------
// Handlers

CubeWorld* Lensflare_CurrentWorld() { return Game_GetCurrentWorld(); }

void Lensflare_Create(QTask* task, void*) {
    Lensflare* flare = Lensflare_Of(task);
    // The world current at creation is kept: the sight query runs in it and Lensflare_UpdateAll
    // selects flares by it.
    flare->owner = Lensflare_CurrentWorld();
    flare->direction[0] = 0.0f;
    flare->direction[1] = 0.0f;
    flare->direction[2] = 1.0f;
    flare->colour[0] = flare->colour[1] = flare->colour[2] = 1.0f;
    flare->dirlightId = -1;
    std::memset(flare->reserved, 0, sizeof(flare->reserved));
    flare->visibility = 0.0f;
    flare->screenX = flare->screenY = 0.0f;
    List_AddHead(&flare->link, &lensflare.flares);
}

// Without the unlink, Lensflare_UpdateAll would walk into a deleted task.
void Lensflare_Delete(QTask* task, void*) { List_Remove(&Lensflare_Of(task)->link); }

void Lensflare_UpdateInternalData(QTask* task, void*) { Lensflare_FollowDirlight(Lensflare_Of(task)); }

// Hands out the shared list, which stays the module's and is freed in Lensflare_Unregister.
void Lensflare_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lensflare.flareParams; }

void LensflareItem_Create(QTask* task, void*) {
    LensflareItem* item = LensflareItem_Of(task);
    item->owner = Lensflare_CurrentWorld();
    item->size = 64.0f;
    item->position = 0.0f;
    item->colour[0] = item->colour[1] = item->colour[2] = 1.0f;
    item->texture = nullptr;
    item->spriteIndex = 0;
    item->mirror = 1;
}

// Bounds the index and resolves it to a slot pointer: -3 becomes 0, and an index past the end
// becomes the last slot. Textures have to be loaded before this event; an item updated earlier
// keeps NULL until its next update.
void LensflareItem_UpdateInternalData(QTask* task, void*) {
    LensflareItem* item = LensflareItem_Of(task);
    if (item->spriteIndex < 0) {
        item->spriteIndex = 0;
    } else if (item->spriteIndex >= LENSFLARE_TEXTURES) {
        item->spriteIndex = LENSFLARE_TEXTURES - 1;
    }
    item->texture = Lensflare_GetTexture(item->spriteIndex);
}

void LensflareItem_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lensflare.itemParams; }

// Only blanks the records; loaded textures have to go through Lensflare_FreeTextures first to be
// released.
void Lensflare_ClearTextures() {
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        lensflare.textures[n] = Texture{};
        lensflare.loaded[n] = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void Lensflare_Register() {
    lensflare.flareType = TaskType_Create(0, sizeof(Lensflare), "Lensflare", QTask_GetTypeID());
    lensflare.itemType = TaskType_Create(0, sizeof(LensflareItem), "LensflareItem", QTask_GetTypeID());
    lensflare.rangeReal32 = ParamType_Create(ParamType_GetReal32(), "RangeReal32");
    List_Init(&lensflare.flares);
    lensflare.disabled = 0;
    Lensflare_ClearTextures();

    uint16_t flare = lensflare.flareType;
    TaskType_SetHandlerNoArg(flare, QTASK_EVENT_CREATE, Lensflare_Create);
    TaskType_SetHandlerNoArg(flare, QTASK_EVENT_DELETE, Lensflare_Delete);
    TaskType_SetHandler(flare, QTASK_EVENT_ENTER, Lensflare_Enter);
    TaskType_SetHandler(flare, Param_GetParameterListEvent(), Lensflare_GetParameterList);
    TaskType_SetHandler(flare, Param_GetUpdateInternalDataEvent(), Lensflare_UpdateInternalData);
    // Parameters are bound to fields by byte offset, so a parameter's type must match its field.
    // The 3 here and the 5 below equal the number of ParamList_Add calls that follow.
    lensflare.flareParams = ParamList_Create(3);
    ParamList_Add(lensflare.flareParams, "Direction", ParamType_GetReal32x3(), offsetof(Lensflare, direction), 7,
                  nullptr);
    ParamList_Add(lensflare.flareParams, "Color", ParamType_GetRGB(), offsetof(Lensflare, colour), 7, nullptr);
    ParamList_Add(lensflare.flareParams, "Dirlight QTask ID", ParamType_GetInt32(), offsetof(Lensflare, dirlightId),
                  7, nullptr);

    uint16_t item = lensflare.itemType;
    TaskType_SetHandlerNoArg(item, QTASK_EVENT_CREATE, LensflareItem_Create);
    TaskType_SetHandler(item, Param_GetParameterListEvent(), LensflareItem_GetParameterList);
    TaskType_SetHandler(item, Param_GetUpdateInternalDataEvent(), LensflareItem_UpdateInternalData);
    lensflare.itemParams = ParamList_Create(5);
    ParamList_Add(lensflare.itemParams, "Color", ParamType_GetRGB(), offsetof(LensflareItem, colour), 7, nullptr);
    ParamList_Add(lensflare.itemParams, "Position", lensflare.rangeReal32, offsetof(LensflareItem, position), 7,
                  nullptr);
    ParamList_Add(lensflare.itemParams, "Size", ParamType_GetReal32(), offsetof(LensflareItem, size), 7, nullptr);
    ParamList_Add(lensflare.itemParams, "SpriteIndex", ParamType_GetInt32(), offsetof(LensflareItem, spriteIndex), 7,
                  nullptr);
    ParamList_Add(lensflare.itemParams, "Mirror?", ParamType_GetBool8(), offsetof(LensflareItem, mirror), 7,
                  nullptr);
}

void Lensflare_Unregister() {
    Lensflare_ClearTextures();
    // The item list goes before the RangeReal32 type that its Position parameter uses. Resetting
    // each handle lets a second call skip what is already freed.
    if (lensflare.itemParams != nullptr) {
        ParamList_Free(lensflare.itemParams);
        lensflare.itemParams = nullptr;
    }
    if (lensflare.flareParams != nullptr) {
        ParamList_Free(lensflare.flareParams);
        lensflare.flareParams = nullptr;
    }
    if (lensflare.rangeReal32 >= 0) {
        ParamType_Delete(lensflare.rangeReal32);
        lensflare.rangeReal32 = -1;
    }
    TaskType_DeleteAndClear(&lensflare.itemType);
    TaskType_DeleteAndClear(&lensflare.flareType);
}

uint16_t Lensflare_GetTypeID() { return lensflare.flareType; }
uint16_t LensflareItem_GetTypeID() { return lensflare.itemType; }

// ---------------------------------------------------------------------------
// Textures

void Lensflare_LoadTextures(const char* prefix) {
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        char name[512];
        int length = std::snprintf(name, sizeof(name), "%s%d.tex", prefix != nullptr ? prefix : "", n);
        // Cleared first, so a missing file or an overlong name leaves this slot marked empty while
        // the others still load.
        lensflare.loaded[n] = 0;
        // snprintf returns the length the whole name needs: a 507-character prefix plus 0.tex
        // makes 512, which leaves no room for the terminator, so the slot is skipped.
        if (length <= 0 || length >= static_cast<int>(sizeof(name)) || !Resource_Exists(name)) {
            continue;
        }
        Texture_Load(name, nullptr, &lensflare.textures[n]);
        // A file that did not make a texture leaves the slot empty.
        lensflare.loaded[n] = lensflare.textures[n].width != 0 ? 1 : 0;
    }
}

void Lensflare_FreeTextures() {
    for (int n = 0; n < LENSFLARE_TEXTURES; n++) {
        if (lensflare.loaded[n]) {
            Texture_DeAlloc(&lensflare.textures[n]);  // skips the device while it is lost
        }
        lensflare.textures[n] = Texture{};
        lensflare.loaded[n] = 0;
    }
}

Texture* Lensflare_GetTexture(int32_t n) {
    if (n < 0 || n >= LENSFLARE_TEXTURES || !lensflare.loaded[n]) {
        return nullptr;
    }
    return &lensflare.textures[n];
}

int32_t Lensflare_IsEnabled() { return lensflare.disabled ? 0 : 1; }
void Lensflare_SetEnabled(int32_t on) { lensflare.disabled = on ? 0 : 1; }

void Lensflare_UpdateAll(CubeWorld* world) {
    if (lensflare.flares.head == nullptr) {
        return;  // not registered
    }
    LIST_FOREACH(node, &lensflare.flares) {
        Lensflare* flare = Lensflare_FromLink(node);
        // Flares of other worlds are skipped; for the rest, the event makes the flare copy its
        // light again.
        if (flare->owner == world) {
            Task_SendEvent(&flare->task, Param_GetUpdateInternalDataEvent(), nullptr);
        }
    }
}
