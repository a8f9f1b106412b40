// Humans: the local player's own part of the head-up display (see playerstatus.h).
#include "humans/playerstatus.h"
#include "game/computerobject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/qtask.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanquery.h"
#include "humans/playeraction.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "menus/actionmenu.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/localmode.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "weapons/gunpickup.h"
#include "weapons/laserdot.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"

namespace {

// The weapon bar's columns, in their fixed order.
constexpr WeaponBarEntry playerstatus_entries[PLAYERSTATUS_BAR_ENTRIES] = {
    {WEAPONCATEGORY_PRIMARY, true, false, 120, "1"},
    {WEAPONCATEGORY_SIDEARM, true, false, 72, "2"},
    {WEAPONCATEGORY_KNIFE, false, false, 64, "3"},
    {WEAPONCATEGORY_GRENADE, true, true, 64, "4"},
    {WEAPONCATEGORY_FLASHBANG, true, true, 64, "4"},
    {WEAPONCATEGORY_SMOKEGRENADE, true, true, 64, "4"},
    {WEAPONCATEGORY_C4, false, false, 64, "5"},
    {WEAPONCATEGORY_PROXIMITYMINE, true, true, 64, "6"},
    {WEAPONCATEGORY_LASERDESIGNATOR, false, false, 64, "7"},
    {WEAPONCATEGORY_MEDIPACK, true, true, 64, "9"},
};

// What the last weapon bar drew: at most one cell per entry.
PlayerStatusBarCell playerstatus_cells[PLAYERSTATUS_BAR_ENTRIES];
int32_t playerstatus_cellCount;

// The frame-progress frame's colour (0..1) and depth.
constexpr float PLAYERSTATUS_FRAME_COLOUR[3] = {0.51f, 0.63f, 0.98f};
constexpr float PLAYERSTATUS_FRAME_DEPTH = 0.001f;
// The frame's lines go in the queue drawn after the bar's boxes, so that they stay on top.
constexpr int32_t PLAYERSTATUS_QUEUE_FRAME = 2;

// Whole pixels as the display rounds them: half added, then truncated.
float PlayerStatus_Round(float value) { return static_cast<float>(static_cast<int32_t>(value + 0.5f)); }

// A share limited to 0..1; a share that is no number counts as 0.
float PlayerStatus_Share(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Frame 0 of a sprite, NULL when the sprite or its frame is missing.
const SpriteFrame* PlayerStatus_Frame(const Sprite* sprite) {
    if (sprite == nullptr || sprite->frames == nullptr || sprite->frameCount == 0) return nullptr;
    return &sprite->frames[0];
}

Sprite* PlayerStatus_Sprite(StatusScreen* screen, int32_t index) {
    return screen != nullptr && index >= 0 && index < STATUSSPRITE_COUNT ? screen->sprites[index] : nullptr;
}

TextObj* PlayerStatus_Text(StatusScreen* screen, int32_t index) {
    return screen != nullptr && index >= 0 && index < STATUSTEXT_COUNT ? screen->texts[index] : nullptr;
}

/*
PlayerStatus_LowerShare: a sprite drawn as a quad that shows only its lower
share of the frame: the quad's top moves down and the texture's top with it,
so that the picture is cut, not squeezed. The texture coordinates run
within the frame's own part of its texture.
*/
void PlayerStatus_LowerShare(const Sprite* sprite, const SpriteFrame* frame, float left, float top, float share,
                             const float colour[3], uint32_t flags) {
    const float w = static_cast<float>(frame->width);
    const float h = static_cast<float>(frame->height);
    const float cutTop = top + h * (1.0f - share);
    const float points[8] = {left, cutTop, left + w, cutTop, left, top + h, left + w, top + h};
    const float v0 = frame->v0 + (frame->v1 - frame->v0) * (1.0f - share);
    const float coordinates[8] = {frame->u0, v0, frame->u1, v0, frame->u0, frame->v1, frame->u1, frame->v1};
    Draw2D_TexturedQuad(sprite, points, coordinates, colour[0], colour[1], colour[2], 1.0f, 1.0f, 0, flags,
                        PLAYERSTATUS_QUEUE);
}

// The wanted item's weapon type, NULL when the handler, the item or the type is missing.
WeaponType* PlayerStatus_WantedType(const WeaponHandler* handler) {
    return handler != nullptr && handler->wanted != nullptr ? handler->wanted->weapon : nullptr;
}

// The first carried item of the handler's list whose weapon is of the category.
WeaponItem* PlayerStatus_FirstCarried(WeaponHandler* handler, int32_t category) {
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->carried && item->weapon != nullptr && item->weapon->category == category) {
            return item;
        }
    }
    return nullptr;
}

/*
PlayerStatus_WeaponName: the short language text of the weapon's name, else
its full text, else the name itself.
*/
const char* PlayerStatus_WeaponName(const WeaponType* weapon) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int language = profile != nullptr ? profile->language : Language_GetCurrent();
    char key[320];
    std::snprintf(key, sizeof(key), "weapons/strings/short/%s", weapon->weaponName);
    if (const char* text = Language_LookupText(key, language, 0)) return text;
    std::snprintf(key, sizeof(key), "weapons/strings/%s", weapon->weaponName);
    if (const char* text = Language_LookupText(key, language, 0)) return text;
    return weapon->weaponName;
}

bool PlayerStatus_InGroup(int32_t place) {
    return place >= PLAYERSTATUS_GROUP_FIRST && place < PLAYERSTATUS_GROUP_FIRST + PLAYERSTATUS_GROUP_SIZE;
}

void PlayerStatus_CopyText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// A two-vertex line of the progress bar's frame.
void PlayerStatus_FrameLine(float x0, float y0, float x1, float y1) {
    QVertex v[2];
    const float* c = PLAYERSTATUS_FRAME_COLOUR;
    v[0] = QVertex{x0, y0, PLAYERSTATUS_FRAME_DEPTH, 0.0f, 0.0f, 1.0f, c[0], c[1], c[2]};
    v[1] = QVertex{x1, y1, PLAYERSTATUS_FRAME_DEPTH, 0.0f, 0.0f, 1.0f, c[0], c[1], c[2]};
    QVertexStrip strip{QVERTEX_STRIP_LINE, 0u, PLAYERSTATUS_QUEUE_FRAME, 2, v};
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
    QVertex_RegisterStrip(&strip);
}

}  // namespace

const WeaponBarEntry* PlayerStatus_GetBarEntries() { return playerstatus_entries; }
int32_t PlayerStatus_GetBarCellCount() { return playerstatus_cellCount; }
const PlayerStatusBarCell* PlayerStatus_GetBarCell(int32_t index) {
    return index >= 0 && index < playerstatus_cellCount ? &playerstatus_cells[index] : nullptr;
}

// --- Small parts ------------------------------------------------------------------------------
int32_t HumanPlayer_GetCurrentCameraMode(const HumanPlayer* player) {
    QTask* camera = Game_GetHumanCamera();
    if (camera != nullptr && HumanCamera_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(camera->type, HumanCamera_Type)) {
        return reinterpret_cast<const HumanCamera*>(camera)->lastMode;
    }
    return player != nullptr ? player->human.eHumanCameraMode : 0;
}

bool PlayerStatus_ShowsStatusBlock(const HumanPlayer* player) {
    if (Game_GetMode() != 1) return true;
    const int32_t mode = NetManager_GetLocalMode();
    if (mode == NETMANAGER_MODE_PLAY || mode == PLAYERSTATUS_MODE_ROUND_END) return true;
    return mode == NETMANAGER_MODE_SHOP && player != nullptr && !player->human.isDead;
}

void PlayerStatus_HealthColour(float health, float colour[3]) {
    colour[0] = (0.8f - 0.52f * health) * 128.0f;
    colour[1] = (0.22f * health + 0.2f) * 128.0f;
    colour[2] = (0.7f * health + 0.2f) * 128.0f;
}

void PlayerStatus_VisibilityColour(float visibility, float colour[3]) {
    float over = visibility - 0.5f;
    over = !(over > 0.0f) ? 0.0f : over > 0.5f ? 0.5f : over;
    const float f = 2.0f * over;
    colour[0] = (f + 1.0f) * 0.4f * 128.0f;
    colour[1] = (0.6f - 0.4f * f) * 128.0f;
    colour[2] = (1.0f - 0.8f * f) * 128.0f;
}

/*
PlayerStatus_FormatAmmo: the column's count. The two-pool weapon shows its
rounds in clip and pool, a slash and the pool of its second fire type;
every other weapon its pool, with the clip added unless the column counts
the pool only (grenades and the like).
*/
void PlayerStatus_FormatAmmo(WeaponHandler* handler, WeaponItem* item, bool poolOnly, char* out, int size) {
    WeaponFireTypeInfo first;
    WeaponFireTypeInfo second;
    WeaponHandler_GetFireTypeInfo(handler, item, 0, &first);
    WeaponHandler_GetFireTypeInfo(handler, item, 1, &second);
    if (item != nullptr && item->weapon != nullptr &&
        std::strcmp(item->weapon->weaponId, PLAYERSTATUS_TWO_POOL_WEAPON) == 0) {
        std::snprintf(out, size_t(size), "%d/%d", int(first.clip + first.pool), int(second.pool));
    } else {
        std::snprintf(out, size_t(size), "%d", int(first.pool + (poolOnly ? 0 : first.clip)));
    }
}

// --- The status block ---------------------------------------------------------------------------
/*
PlayerStatus_DrawStatusBlock: bottom left, the health bar in its frame,
beside it the visibility meter with the spotted sign above and the two
labels left of it, and under the meter the stance icon.
*/
void PlayerStatus_DrawStatusBlock(HumanPlayer* player, StatusScreen* screen) {
    Human* h = &player->human;
    const float H = static_cast<float>(screen->viewHeight);
    const float* blue = PLAYERSTATUS_BLUE;
    // Health: the background frame, then the bar's lower share in a colour from blue to red.
    Sprite* background = PlayerStatus_Sprite(screen, STATUSSPRITE_POWERBAR_BACKGROUND);
    const SpriteFrame* bg = PlayerStatus_Frame(background);
    const float w = bg != nullptr ? static_cast<float>(bg->width) : 0.0f;
    const float s = bg != nullptr ? static_cast<float>(bg->height) : 0.0f;
    const float yTop = H - 50.0f - s / 2.0f;
    if (bg != nullptr) {
        Draw2D_Sprite(background, 0, 40.0f - w / 2.0f, yTop, blue[0], blue[1], blue[2], 0, PLAYERSTATUS_QUEUE);
    }
    // A maximum of 0 leaves no health to show (and no division by it).
    const float health =
        h->damage.maxDamage > 0.0f ? PlayerStatus_Share(1.0f - h->damage.damage / h->damage.maxDamage) : 0.0f;
    Sprite* bar = PlayerStatus_Sprite(screen, STATUSSPRITE_POWERBAR);
    if (const SpriteFrame* f = PlayerStatus_Frame(bar); f != nullptr && health != 0.0f) {
        float colour[3];
        PlayerStatus_HealthColour(health, colour);
        const float bw = static_cast<float>(f->width);
        const float bs = static_cast<float>(f->height);
        PlayerStatus_LowerShare(bar, f, 38.0f - bw / 2.0f, (H - 52.0f) - bs / 2.0f, health, colour,
                                PLAYERSTATUS_ALPHA_FLAGS);
    }
    // The spotted sign, then the meter and its bar.
    const float xMeter = 40.0f - w / 2.0f + w + 5.0f;
    const float* alert = h->nSpotted == 0 ? blue : PLAYERSTATUS_ALERT;
    Sprite* sign = PlayerStatus_Sprite(screen, STATUSSPRITE_VISIBILITY_ALERT);
    if (PlayerStatus_Frame(sign) != nullptr) {
        Draw2D_Sprite(sign, 0, xMeter + 10.0f, yTop, alert[0], alert[1], alert[2], 0, PLAYERSTATUS_QUEUE);
    }
    const float yMeter = yTop + 10.0f;
    Sprite* meter = PlayerStatus_Sprite(screen, STATUSSPRITE_VISIBILITY_METER);
    if (PlayerStatus_Frame(meter) != nullptr) {
        Draw2D_Sprite(meter, 0, xMeter, yMeter, blue[0], blue[1], blue[2], 0, PLAYERSTATUS_QUEUE);
    }
    const float xBar = xMeter + 7.0f;
    Sprite* visibility = PlayerStatus_Sprite(screen, STATUSSPRITE_VISIBILITY_BAR);
    const SpriteFrame* vf = PlayerStatus_Frame(visibility);
    const float c = vf != nullptr ? static_cast<float>(vf->height) : 0.0f;
    if (vf != nullptr) {
        float colour[3];
        PlayerStatus_VisibilityColour(h->vVisibilityFactor, colour);
        PlayerStatus_LowerShare(visibility, vf, xBar, yMeter, PlayerStatus_Share(h->vVisibilityFactor), colour, 0);
    }
    // The labels left of the bar, middles at its top and its bottom; the status screen draws them.
    if (TextObj* top = PlayerStatus_Text(screen, STATUSTEXT_METER_LABEL_1)) {
        const float width = static_cast<float>(TextObj_GetWidth(top));
        const float height = static_cast<float>(TextObj_GetHeight(top));
        TextObj_SetPosition(top, PlayerStatus_Round(xBar - width - 7.0f), PlayerStatus_Round(yMeter - height / 2.0f));
        TextObj_SetQueue(top, PLAYERSTATUS_QUEUE);
    }
    if (TextObj* bottom = PlayerStatus_Text(screen, STATUSTEXT_METER_LABEL_2)) {
        const float width = static_cast<float>(TextObj_GetWidth(bottom));
        const float height = static_cast<float>(TextObj_GetHeight(bottom));
        TextObj_SetPosition(bottom, PlayerStatus_Round(xBar - width - 7.0f),
                            PlayerStatus_Round(yMeter + c - height / 2.0f));
        TextObj_SetQueue(bottom, PLAYERSTATUS_QUEUE);
    }
    // The stance: flying, crouching, lying, running or standing.
    int32_t stance = STATUSSPRITE_STANCE_STANDING;
    if (h->State.nStateState == HPSTATE_MP_FLY) {
        stance = STATUSSPRITE_STANCE_FLYING;
    } else if (h->ePose == 1) {
        stance = STATUSSPRITE_STANCE_CROUCHING;
    } else if (h->ePose == 2) {
        stance = STATUSSPRITE_STANCE_LYING;
    } else if (h->isRunning) {
        stance = STATUSSPRITE_STANCE_RUNNING;
    }
    Sprite* icon = PlayerStatus_Sprite(screen, stance);
    if (const SpriteFrame* f = PlayerStatus_Frame(icon)) {
        Draw2D_Sprite(icon, 0, xBar + 4.0f, H - 21.0f - static_cast<float>(f->height), blue[0], blue[1], blue[2], 0,
                      PLAYERSTATUS_QUEUE);
    }
}

// --- The weapon bar -----------------------------------------------------------------------------
/*
PlayerStatus_DrawWeaponBar: one column per carried category, left to right,
each with its key label, its count and picture in a dark head, and the
weapon's name under it; the grenade kinds share one column, the held kind
on top, the others' names stacked under it. A category carried twice shows
the first weapon of the list; a category not carried leaves no gap.
*/
void PlayerStatus_DrawWeaponBar(HumanPlayer* player, StatusScreen* screen) {
    playerstatus_cellCount = 0;
    WeaponHandler* handler = player->human.pWeaponHandler;
    WeaponType* wanted = PlayerStatus_WantedType(handler);
    if (wanted == nullptr) return;
    TextObj* small = PlayerStatus_Text(screen, STATUSTEXT_SMALL);
    TextObj* nameText = PlayerStatus_Text(screen, STATUSTEXT_NAME);
    // The held grenade kind leads its group.
    int32_t order[PLAYERSTATUS_BAR_ENTRIES];
    for (int32_t i = 0; i < PLAYERSTATUS_BAR_ENTRIES; i++) order[i] = i;
    const int32_t g = PLAYERSTATUS_GROUP_FIRST;
    if (wanted->category == WEAPONCATEGORY_GRENADE || wanted->category == WEAPONCATEGORY_FLASHBANG ||
        wanted->category == WEAPONCATEGORY_SMOKEGRENADE) {
        for (int32_t turn = 0; turn < PLAYERSTATUS_GROUP_SIZE && playerstatus_entries[order[g]].category != wanted->category;
             turn++) {
            const int32_t head = order[g];
            order[g] = order[g + 1];
            order[g + 1] = order[g + 2];
            order[g + 2] = head;
        }
    }
    float x = PLAYERSTATUS_BAR_MARGIN;
    float y = PLAYERSTATUS_BAR_MARGIN;
    bool firstColumn = true;
    bool groupOpen = false;   // a grenade kind of this bar already opened the group's column
    float lastWidth = 0.0f;
    const float smallHeight = small != nullptr ? static_cast<float>(TextObj_GetHeight(small)) : 0.0f;
    for (int32_t i = 0; i < PLAYERSTATUS_BAR_ENTRIES; i++) {
        const WeaponBarEntry& entry = playerstatus_entries[order[i]];
        WeaponItem* item = PlayerStatus_FirstCarried(handler, entry.category);
        if (item == nullptr) continue;
        // Every entry opens a column, but the group's kinds after the first carried one.
        const bool newColumn = !PlayerStatus_InGroup(i) || !groupOpen;
        if (PlayerStatus_InGroup(i)) groupOpen = true;
        const float width = static_cast<float>(entry.width);
        PlayerStatusBarCell& cell = playerstatus_cells[playerstatus_cellCount++];
        cell = PlayerStatusBarCell{};
        cell.category = entry.category;
        cell.columnHead = newColumn;
        if (newColumn) {
            if (!firstColumn) x += 1.0f + lastWidth;
            y = PLAYERSTATUS_BAR_MARGIN;
            if (entry.showsAmmo && small != nullptr) {
                PlayerStatus_FormatAmmo(handler, item, entry.poolOnly, cell.ammo, int(sizeof(cell.ammo)));
                TextObj_SetText(small, cell.ammo);
                TextObj_SetPosition(small,
                                    PlayerStatus_Round(x + width - static_cast<float>(TextObj_GetWidth(small)) - 1.0f),
                                    PlayerStatus_Round(y + 55.0f - static_cast<float>(TextObj_GetHeight(small))));
                TextObj_SetQueue(small, PLAYERSTATUS_QUEUE);
                TextObj_Draw(small);
            }
            const WeaponType* weapon = item->weapon;
            if (weapon->weaponSpriteLoaded) {
                if (const SpriteFrame* f = PlayerStatus_Frame(weapon->weaponSpriteData)) {
                    Draw2D_Sprite(weapon->weaponSpriteData, 0, x + width / 2.0f - static_cast<float>(f->width) / 2.0f,
                                  y + smallHeight, 128.0f, 128.0f, 128.0f, 0, PLAYERSTATUS_QUEUE);
                }
            }
            if (small != nullptr) {
                TextObj_SetText(small, entry.keyLabel);
                TextObj_SetPosition(small, PlayerStatus_Round(x + 1.0f), PlayerStatus_Round(y + 1.0f));
                TextObj_SetQueue(small, PLAYERSTATUS_QUEUE);
                TextObj_Draw(small);
            }
            Draw2D_RectAlpha(x, PLAYERSTATUS_BAR_MARGIN, width, y + PLAYERSTATUS_COLUMN_HEAD - PLAYERSTATUS_BAR_MARGIN,
                             0.0f, 0.0f, 0.0f, 0.5f, PLAYERSTATUS_ALPHA_FLAGS, PLAYERSTATUS_QUEUE_BOXES);
            y += PLAYERSTATUS_COLUMN_HEAD + 1.0f;
        }
        // The weapon's name, highlighted for the held weapon, on a dark row.
        const char* name = PlayerStatus_WeaponName(item->weapon);
        PlayerStatus_CopyText(cell.name, sizeof(cell.name), name);
        cell.x = x;
        cell.nameY = y;
        float nameHeight = 0.0f;
        if (nameText != nullptr) {
            TextObj_SetText(nameText, name);
            nameHeight = static_cast<float>(TextObj_GetHeight(nameText));
            const float* colour = item->weapon == wanted ? PLAYERSTATUS_NAME_HELD : PLAYERSTATUS_BLUE;
            TextObj_SetRGB(nameText, colour[0], colour[1], colour[2]);
            TextObj_SetPosition(nameText, PlayerStatus_Round(x + 1.0f), PlayerStatus_Round(y + 1.0f));
            TextObj_SetQueue(nameText, PLAYERSTATUS_QUEUE);
            TextObj_Draw(nameText);
        }
        Draw2D_RectAlpha(x, y, width, nameHeight, 0.0f, 0.0f, 0.0f, 0.5f, PLAYERSTATUS_ALPHA_FLAGS,
                         PLAYERSTATUS_QUEUE_BOXES);
        y += nameHeight + 1.0f;
        firstColumn = false;
        lastWidth = width;
    }
}

// --- The progress bar ---------------------------------------------------------------------------
/*
PlayerStatus_DrawProgressBar: a white fill growing with the activity's
timer inside a translucent blue box, framed by four lines.
*/
void PlayerStatus_DrawProgressBar(const HumanPlayer* player, float width, float height) {
    // A timed activity of no length shows no fill (and divides by nothing).
    const float share = player->nHumanPlayerActivateTime > 0
                            ? PlayerStatus_Share(static_cast<float>(player->nHumanPlayerActivateTimer) /
                                                 static_cast<float>(player->nHumanPlayerActivateTime))
                            : 0.0f;
    Draw2D_RectAlpha(PLAYERSTATUS_FILL_X * width, PLAYERSTATUS_FILL_Y * height, share * PLAYERSTATUS_FILL_W * width,
                     PLAYERSTATUS_FILL_H * height, 128.0f, 128.0f, 128.0f, 1.0f, 0, PLAYERSTATUS_QUEUE);
    Draw2D_RectAlpha(PLAYERSTATUS_PROGRESS_X * width, PLAYERSTATUS_PROGRESS_Y * height, PLAYERSTATUS_PROGRESS_W * width,
                     PLAYERSTATUS_PROGRESS_H * height, 25.6f, 64.0f, 128.0f, 0.5f, PLAYERSTATUS_ALPHA_FLAGS,
                     PLAYERSTATUS_QUEUE);
    const float x0 = PLAYERSTATUS_PROGRESS_X * width;
    const float x1 = x0 + PLAYERSTATUS_PROGRESS_W * width;
    const float y0 = PLAYERSTATUS_PROGRESS_Y * height;
    const float y1 = y0 + PLAYERSTATUS_PROGRESS_H * height;
    PlayerStatus_FrameLine(x0, y0, x1, y0);
    PlayerStatus_FrameLine(x0, y1, x1, y1);
    PlayerStatus_FrameLine(x0, y0, x0, y1);
    PlayerStatus_FrameLine(x1, y0, x1, y1 + 1.0f);
}

// --- Handlers -----------------------------------------------------------------------------------
/*
HumanPlayer_StatusDisplayHandler: the frame's HUD of the local player. A
zoomed sight with an overlay in first person shows only the sight; the
status block shows while the player is in play; the weapon bar unless the
profile hides it; the progress bar during a timed activity; the screen
effects last.
*/
void HumanPlayer_StatusDisplayHandler(QTask* task, void* data) {
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
    StatusScreen* screen = static_cast<StatusScreen*>(data);
    if (screen == nullptr) return;
    Human* h = &player->human;
    WeaponHandler* handler = h->pWeaponHandler;
    const int32_t camera = HumanPlayer_GetCurrentCameraMode(player);
    playerstatus_cellCount = 0;
    const float W = static_cast<float>(screen->viewWidth);
    const float H = static_cast<float>(screen->viewHeight);
    // A weapon being drawn shows as the held one.
    if (player->nChangeWeaponID != -1 && handler != nullptr) {
        if (WeaponType* changing = WeaponType_GetFromID(player->nChangeWeaponID)) {
            WeaponItem* item = WeaponHandler_FindWeapon(handler, changing->weaponId);
            if (item != nullptr && item->carried) handler->wanted = item;
        }
    }
    if (StatusDisplay_Event != QTASK_EVENT_UNDEFINED) {
        if (QTaskHandler human = QTask_GetHandler(StatusDisplay_Event, Human_GetTypeID())) human(task, data);
    }
    // The laser dot shows in first person, outside a reload and out of the water.
    if (handler != nullptr) {
        if (QTask* dot = QTaskRef_GetTask(handler->laserDot)) {
            const int32_t state = h->State.nStateState;
            const bool swimming =
                state == HPSTATE_SWIM_FORWARD || state == HPSTATE_SWIM_BACKWARD || state == HPSTATE_SWIM_TREAD;
            reinterpret_cast<LaserDot*>(dot)->enabled =
                camera == HUMANCAMERA_MODE_FIRST_PERSON && player->Action.nStateState != HPACTION_RELOAD && !swimming
                    ? 1
                    : 0;
        }
    }
    const bool zoomOverlay = handler != nullptr && handler->zoomState == 2;
    if (handler != nullptr && h->mapFlag &&
        (camera == HUMANCAMERA_MODE_FIRST_PERSON || camera == HUMANCAMERA_MODE_AT_VIEW)) {
        if (zoomOverlay) HumanPlayer_DrawFlashBang(player, 1, W, H);
        if (StatusDisplay_Event != QTASK_EVENT_UNDEFINED) Task_SendEvent(&handler->header, StatusDisplay_Event, data);
        if (zoomOverlay) return;
    }
    const bool block = PlayerStatus_ShowsStatusBlock(player);
    if (block) {
        PlayerStatus_DrawStatusBlock(player, screen);
        if (camera == HUMANCAMERA_MODE_FIRST_PERSON) ActionMenu_Draw();
    }
    if (camera == HUMANCAMERA_MODE_SCRIPTED && h->attachObject != nullptr && StatusDisplay_Event != QTASK_EVENT_UNDEFINED &&
        QTask_GetHandler(StatusDisplay_Event, h->attachObject->type) != nullptr) {
        Task_SendEvent(h->attachObject, StatusDisplay_Event, data);
    }
    if (zoomOverlay) {
        HumanPlayer_DrawFlashBang(player, 1, W, H);
        return;
    }
    if (block && !Config_GetActiveHideInventory() && PlayerStatus_WantedType(handler) != nullptr) {
        PlayerStatus_DrawWeaponBar(player, screen);
    }
    if (player->isProgressBar) PlayerStatus_DrawProgressBar(player, W, H);
    HumanPlayer_DrawDamageFlash(player, W, H);
    HumanPlayer_DrawFlashBang(player, 3, W, H);
}

/*
HumanPlayer_DrawComputerObjectHandler: the player's marker on the map
computer with its view cone; alive or dead, and never hidden by walls.
*/
void HumanPlayer_DrawComputerObjectHandler(QTask* task, void* data) {
    ComputerObjectDrawInfo* marker = static_cast<ComputerObjectDrawInfo*>(data);
    if (marker == nullptr) return;
    Human* h = &reinterpret_cast<HumanPlayer*>(task)->human;
    marker->objectPosition = h->bone.model.base.obj.position;
    marker->objectOrientation = h->bone.model.orientation;
    marker->objectSize = BoneObj_GetOuterRadius(&h->bone);
    marker->shape = PLAYERSTATUS_MARKER_STYLE;
    marker->colour = PLAYERSTATUS_MARKER_COLOUR;
    ComputerObject_DrawShape(marker);
}

/*
HumanPlayer_DrawActionItemHandler: a pickup offer in the action menu: the
offered weapon's picture, and under it, on the throw-away sign, the picture
of the carried weapon the swap gives up.
*/
void HumanPlayer_DrawActionItemHandler(QTask*, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    if (record == nullptr) return;
    ActionItemDrawRecord copy = *record;
    copy.background = PlayerStatus_Sprite(StatusScreen_GetRecord(StatusScreen_GetCurrent()), STATUSSPRITE_ACTION_THROWAWAY);
    QTask* target = record->item;
    if (target != nullptr && GunPickup_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(target->type, GunPickup_Type)) {
        const WeaponType* offered = WeaponType_GetFromID(GunPickup_GetWeaponID(target));
        if (offered != nullptr && offered->pickupSpriteLoaded) {
            if (const SpriteFrame* f = PlayerStatus_Frame(offered->pickupSpriteData)) {
                ActionMenu_DrawActionItem(offered->pickupSpriteData, record);
                record->height += 10.0f;
                copy.y += static_cast<float>(f->height) + 10.0f;
            }
        }
    }
    const WeaponType* given = record->secondWeapon;
    if (given != nullptr && given->pickupSpriteLoaded && PlayerStatus_Frame(given->pickupSpriteData) != nullptr) {
        ActionMenu_DrawActionItem(given->pickupSpriteData, &copy);
        record->height += copy.height;
    }
}

void PlayerStatus_InstallHandlers(uint16_t type) {
    if (StatusDisplay_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, StatusDisplay_Event, HumanPlayer_StatusDisplayHandler);
    }
    TaskType_SetHandler(type, HumanPlayer_GetDrawComputerObjectEvent(), HumanPlayer_DrawComputerObjectHandler);
    if (DrawActionItem_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DrawActionItem_Event, HumanPlayer_DrawActionItemHandler);
    }
}
