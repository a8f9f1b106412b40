// LaserDesignatorOverlay: the laser designator's screen and the lock-on
// status scripts set (see laserdesignatoroverlay.h).
#include "weapons/laserdesignatoroverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/objectfile.h"
#include "core/resource.h"
#include "core/qtask.h"
#include "environment/forest.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/draw3d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/laserdesignator.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

uint16_t LaserDesignatorOverlay_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The HUD font of the two texts, and the built-in one when it cannot be loaded.
constexpr const char* LDO_FONT = "LOCAL:common/fonts/font3.fnt";
constexpr const char* LDO_FALLBACK_FONT = "LOCAL:debug.fnt";
// The aiming cross: green on 0..1, gap and arm as fractions of the width.
constexpr float LDO_CROSS_COLOUR[3] = {0.3f, 0.8f, 0.3f};
constexpr float LDO_CROSS_GAP = 0.01f;
constexpr float LDO_CROSS_ARM = 0.15f;
// The texts' left edge as a fraction of the width.
constexpr float LDO_TEXT_X = 0.34f;
// The mask's sprite draw flags and queue (blend mode).
constexpr uint32_t LDO_MASK_FLAGS = 0x1000000u;
constexpr int32_t LDO_MASK_QUEUE = 1;

int32_t ldo_lockedOn;

LaserDesignatorOverlay* LDO_From(QTask* task) { return reinterpret_cast<LaserDesignatorOverlay*>(task); }

const char* LDO_Text(const char* key) {
    const char* text = Language_LookupText(key, Language_GetCurrent(), 1);
    return text != nullptr ? text : key;
}

// The font for a new overlay's texts, NULL when none loads: the HUD font
// when the game folder has it (a missing font file is fatal to the font
// loader), else the built-in one. The name taken is kept in the overlay
// (the font cache counts a failed load too, so the name is given back
// whatever the answer).
Sprite* LDO_AcquireFont(LaserDesignatorOverlay* overlay) {
    Sprite* font = nullptr;
    if (Resource_Find(LDO_FONT, nullptr) || File_Exists(LDO_FONT)) {
        font = Font_Get(LDO_FONT);
        overlay->fontName = LDO_FONT;
        if (font != nullptr) {
            return font;
        }
        Font_ReleaseByName(LDO_FONT);
        overlay->fontName = nullptr;
    }
    if (Resource_Find(LDO_FALLBACK_FONT, nullptr) || File_Exists(LDO_FALLBACK_FONT)) {
        font = Font_Get(LDO_FALLBACK_FONT);
        overlay->fontName = LDO_FALLBACK_FONT;
    }
    return font;
}

/*
LDO_CreateHandler: identity eye, the two texts (the status text starts
as the locked text), a view straight ahead along y.
*/
void LDO_CreateHandler(QTask* task, void*) {
    LaserDesignatorOverlay* overlay = LDO_From(task);
    std::memset(reinterpret_cast<uint8_t*>(overlay) + sizeof(QTask), 0,
                sizeof(LaserDesignatorOverlay) - sizeof(QTask));
    Matrix_SetIdentity(&overlay->eyeOrientation);
    overlay->viewDirection[1] = 1.0f;
    Sprite* font = LDO_AcquireFont(overlay);
    if (font != nullptr) {
        overlay->rangeText = TextObj_Create(font, 0.0f, 0.0f, "");
        overlay->statusText = TextObj_Create(font, 0.0f, 0.0f, LDO_Text(LASERDESIGNATOROVERLAY_LOCKED_KEY));
    }
}

void LDO_DeleteHandler(QTask* task, void*) {
    LaserDesignatorOverlay* overlay = LDO_From(task);
    for (TextObj** text : {&overlay->rangeText, &overlay->statusText}) {
        if (*text != nullptr) {
            TextObj_Free(*text);
            *text = nullptr;
        }
    }
    if (overlay->fontName != nullptr) {
        Font_ReleaseByName(overlay->fontName);
        overlay->fontName = nullptr;
    }
}

// Weapon_PositionOverlay: the holder's eye (WeaponParentParameters).
void LDO_PositionHandler(QTask* task, void* data) {
    LaserDesignatorOverlay* overlay = LDO_From(task);
    const WeaponParentParameters* parent = static_cast<const WeaponParentParameters*>(data);
    if (parent == nullptr) {
        return;
    }
    overlay->eyePosition = {parent->position[0], parent->position[1], parent->position[2]};
    overlay->eyeOrientation = parent->orientation;
    const float* m = parent->orientation.m;
    overlay->viewDirection[0] = m[1];
    overlay->viewDirection[1] = m[4];
    overlay->viewDirection[2] = m[7];
}

// The screen size: the current viewport's, the display's without one.
void LDO_ScreenSize(float* width, float* height) {
    Viewport* viewport = Viewport_GetCurrent();
    if (viewport != nullptr && viewport->clip.window.width > 0.0f) {
        *width = viewport->clip.window.width;
        *height = viewport->clip.window.height;
        return;
    }
    const DisplayMode* mode = Display_GetMode();
    *width = mode != nullptr ? float(mode->width) : 640.0f;
    *height = mode != nullptr ? float(mode->height) : 480.0f;
}

/*
LDO_StatusDisplay: the screen through a transform context of its own
from the eye; afterwards the frame's count of context changes starts
again from 0, as if the overlay had not changed it.
*/
void LDO_StatusDisplay(QTask* task, void*) {
    LaserDesignatorOverlay* overlay = LDO_From(task);
    TransContext_Setup(&overlay->context, &overlay->eyeOrientation, &overlay->eyePosition,
                       LASERDESIGNATOROVERLAY_TANGENT);
    TransContext_SetActive(&overlay->context);
    float width = 0.0f, height = 0.0f;
    LDO_ScreenSize(&width, &height);
    LaserDesignatorOverlay_Draw(overlay, width, height);
    TransContext_ResetChangeCount();
}

// Draw: only the eye follows the active camera; nothing is drawn here.
void LDO_DrawHandler(QTask* task, void*) {
    LaserDesignatorOverlay* overlay = LDO_From(task);
    const TransContext* camera = TransContext_GetActive();
    if (camera == nullptr) {
        return;
    }
    overlay->eyePosition = camera->position;
    // The context's third row is the camera's forward axis in world space.
    overlay->viewDirection[0] = camera->rotation[6];
    overlay->viewDirection[1] = camera->rotation[7];
    overlay->viewDirection[2] = camera->rotation[8];
}

// LaserDesignatorOverlay_SetLockedOnStatus(status): 1; no argument stores nothing.
ScriptValue* LDO_NativeSetLockedOnStatus(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        LaserDesignatorOverlay_SetLockedOnStatus(Script_GetIntArg(0, ctx));
    }
    Script_SetIntValue(result, 1);
    result->r = 1.0;
    return result;
}

/*
LDO_CheckDesignatorRange: a designation the local player's designator
could not reach (its "Range" below the distance on screen) ends. Without
a designator with a slot-0 parameter object the designation stays.
*/
void LDO_CheckDesignatorRange(double metres) {
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (player == nullptr || player->human.pWeaponHandler == nullptr) {
        return;
    }
    WeaponItem* item = WeaponHandler_FindItemByCategory(player->human.pWeaponHandler, WEAPONCATEGORY_LASERDESIGNATOR);
    QTask* slot = item != nullptr ? WeaponType_GetSlotObject(item->weapon, 0) : nullptr;
    if (slot == nullptr || LaserDesignator_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(slot->type, LaserDesignator_Type)) {
        return;
    }
    if (double(reinterpret_cast<LaserDesignator*>(slot)->range) < metres) {
        LaserDesignator_ClearDesignation();
    }
}

/*
LDO_TraceRange: 1000 m from the eye along the view, ignoring the holder
(the parent of the overlay's parent, the weapon handler). The metres to
the hit, rounded up; -1 when nothing lies within 1000 m or the view has
no direction.
*/
double LDO_TraceRange(LaserDesignatorOverlay* overlay) {
    CubeWorld* world = Game_GetCurrentWorld();
    const float* d = overlay->viewDirection;
    const double length = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    if (world == nullptr || !(length > 0.0)) {
        return -1.0;
    }
    const Vec3d& start = overlay->eyePosition;
    const double reach = LASERDESIGNATOROVERLAY_RANGE / length;
    const Vec3d end{start.x + d[0] * reach, start.y + d[1] * reach, start.z + d[2] * reach};
    QTask* parent = overlay->task.parent;
    CollisionQuery query{0, parent != nullptr ? parent->parent : nullptr};
    uint32_t flags = LASERDESIGNATOROVERLAY_TRACE_FLAGS;
    if (Forest_Type != QTASK_TYPE_UNDEFINED) {
        flags |= Forest_GetClassFlag();
    }
    TraceResult hit{};
    World_TraceLines(world, &start, &end, &hit, 1, QTASK_EVENT_COLLISIONEVAL, &query, flags);
    if (!hit.hit) {
        return -1.0;
    }
    return std::ceil(hit.distance / LASERDESIGNATOR_UNITS_PER_METRE);
}

// The binocular mask in two mirrored halves: (-s, -s) to (W/2, H + s) and
// its mirror. The sprite is the binocular screen's, which puts it in the
// sprite precache list; nothing is drawn until it is loaded.
void LDO_DrawMask(float width, float height) {
    Sprite* sprite = Precache_FindSprite(LASERDESIGNATOROVERLAY_SPRITE);
    if (sprite == nullptr || sprite->frames == nullptr || sprite->frameCount == 0 || sprite->frames[0].width == 0) {
        return;
    }
    const float s = width / float(sprite->frames[0].width);
    const float left[8] = {-s, -s, width / 2, -s, -s, height + s, width / 2, height + s};
    const float right[8] = {width + s, -s, width / 2, -s, width + s, height + s, width / 2, height + s};
    Draw2D_SpriteQuad(sprite, left, 128.0f, 128.0f, 128.0f, 0, LDO_MASK_FLAGS, LDO_MASK_QUEUE);
    Draw2D_SpriteQuad(sprite, right, 128.0f, 128.0f, 128.0f, 0, LDO_MASK_FLAGS, LDO_MASK_QUEUE);
}

void LDO_Segment(float x0, float y0, float x1, float y1) {
    const float a[3] = {x0, y0, 0.0f};
    const float b[3] = {x1, y1, 0.0f};
    Draw2D_Segment(a, b, LDO_CROSS_COLOUR, 1.0f);
}

// The aiming cross: two arms 0.15 W long, 0.01 W off the centre, each with a tick at its inner end.
void LDO_DrawCross(float width, float height) {
    const float g = LDO_CROSS_GAP * width;
    const float arm = LDO_CROSS_ARM * width;
    const float cx = width / 2, cy = height / 2;
    LDO_Segment(cx - g, cy, cx - g - arm, cy);
    LDO_Segment(cx - g, cy + g, cx - g, cy - g);
    LDO_Segment(cx + g, cy, cx + g + arm, cy);
    LDO_Segment(cx + g, cy + g, cx + g, cy - g);
}

}  // namespace

int32_t LaserDesignatorOverlay_GetLockedOnStatus() { return ldo_lockedOn; }
void LaserDesignatorOverlay_SetLockedOnStatus(int32_t status) { ldo_lockedOn = status; }

void LaserDesignatorOverlay_FormatStatus(char* out, int32_t size, int32_t locked, int designating, int32_t startStep,
                                         int32_t step) {
    if (out == nullptr || size <= 0) {
        return;
    }
    if (locked != 0) {
        std::snprintf(out, size_t(size), "%s", LDO_Text(LASERDESIGNATOROVERLAY_LOCKED_KEY));
    } else if (designating) {
        // The difference in 64 bits: a start far from now cannot wrap.
        const double held = double(int64_t(step) - int64_t(startStep));
        double left = double(LASERDESIGNATOROVERLAY_COUNTDOWN) - held / double(LASERDESIGNATOROVERLAY_STEPS_PER_SECOND);
        left = left > 0.0 ? left : 0.0;
        std::snprintf(out, size_t(size), "L: %.3f", left);
    } else {
        std::snprintf(out, size_t(size), "%s", LDO_Text(LASERDESIGNATOROVERLAY_NO_LOCK_KEY));
    }
}

void LaserDesignatorOverlay_FormatRange(char* out, int32_t size, int hit, double metres) {
    if (out == nullptr || size <= 0) {
        return;
    }
    const char* label = LDO_Text(LASERDESIGNATOROVERLAY_RANGE_KEY);
    if (hit) {
        std::snprintf(out, size_t(size), "%s: %0.f%s", label, metres, "m");
    } else {
        std::snprintf(out, size_t(size), "%s: %0.f+%s", label, 1000.0, "m");
    }
}

/*
LaserDesignatorOverlay_Update and _Draw: the mask, the range line at (0.34 W, H/2 +
its height), the status line one text height lower, and the green cross.
*/
void LaserDesignatorOverlay_Update(LaserDesignatorOverlay* overlay) {
    if (overlay == nullptr) {
        return;
    }
    const double metres = LDO_TraceRange(overlay);
    const bool hit = metres >= 0.0;
    if (hit) {
        LDO_CheckDesignatorRange(metres);
    }
    LaserDesignatorOverlay_FormatRange(overlay->shownRange, LASERDESIGNATOROVERLAY_TEXT_SIZE, hit ? 1 : 0, metres);
    LaserDesignatorOverlay_FormatStatus(overlay->shownStatus, LASERDESIGNATOROVERLAY_TEXT_SIZE, ldo_lockedOn,
                                        LaserDesignator_IsDesignating(), LaserDesignator_GetStartStep(),
                                        LaserDesignator_GetLevelStep());
}

void LaserDesignatorOverlay_Draw(LaserDesignatorOverlay* overlay, float width, float height) {
    if (overlay == nullptr) {
        return;
    }
    LDO_DrawMask(width, height);
    LaserDesignatorOverlay_Update(overlay);
    const float x = float(int32_t(LDO_TEXT_X * width));
    if (overlay->rangeText != nullptr) {
        TextObj_SetText(overlay->rangeText, overlay->shownRange);
        const float textHeight = float(TextObj_GetHeight(overlay->rangeText));
        TextObj_SetPosition(overlay->rangeText, x, float(int32_t(height / 2 + textHeight)));
        TextObj_Draw(overlay->rangeText);
        if (overlay->statusText != nullptr) {
            TextObj_SetText(overlay->statusText, overlay->shownStatus);
            TextObj_SetPosition(overlay->statusText, x, overlay->rangeText->y + textHeight);
            TextObj_Draw(overlay->statusText);
        }
    }
    LDO_DrawCross(width, height);
}

void LaserDesignatorOverlay_Register() {
    LaserDesignatorOverlay_Type = TaskType_Create(0, int32_t(sizeof(LaserDesignatorOverlay)),
                                                  "LaserDesignatorOverlay", QTask_GetTypeID());
    const uint16_t type = LaserDesignatorOverlay_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, LDO_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, LDO_DeleteHandler);
    TaskType_SetHandler(type, WeaponPositionOverlay_Event, LDO_PositionHandler);
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, StatusDisplay_Event, LDO_StatusDisplay);
    }
    if (Screen_GetDrawEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, Screen_GetDrawEvent(), LDO_DrawHandler);
    }
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    Script_RegisterIntConstant("TASKTYPE_LASERDESIGNATOROVERLAY", type);
    Script_RegisterFunction("LaserDesignatorOverlay_SetLockedOnStatus", LDO_NativeSetLockedOnStatus, -1);
    ldo_lockedOn = 0;
}

void LaserDesignatorOverlay_RemoveSetLockedOnStatus() {
    Script_RemoveSymbol("LaserDesignatorOverlay_SetLockedOnStatus");
}

void LaserDesignatorOverlay_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_LASERDESIGNATOROVERLAY");
    TaskType_DeleteAndClear(&LaserDesignatorOverlay_Type);
    ldo_lockedOn = 0;
}
