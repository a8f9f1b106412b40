// The action menu (see actionmenu.h).
#include "menus/actionmenu.h"

#include <cstdlib>
#include <cstring>

#include "app/flow.h"
#include "core/qtask_core.h"
#include "menus/statusscreen.h"
#include "objects/levelobjects.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "weapons/stationarygun.h"

uint16_t DrawActionItem_Event = QTASK_EVENT_UNDEFINED;
uint16_t ActionMenuScreen_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The HUD's action sprites by icon index: the status screen's table of names.
static_assert(ACTIONMENU_ICON_COUNT == STATUSSCREEN_ACTION_SPRITES, "one icon for each of the HUD's action sprites");
const char* ActionMenu_IconName(int i) { return StatusScreen_GetActionSpriteNames()[i]; }

// Layout of the row: the first icon's centre, the step to the next, the
// distance of the icons' top above the bottom of the display.
constexpr float ACTIONMENU_FIRST_X = 175.0f;
constexpr float ACTIONMENU_STEP_X = 64.0f;
constexpr float ACTIONMENU_BOTTOM_GAP = 90.0f;
// The HUD queue the icons and the box go to, and the icons' drawing flag.
constexpr int32_t ACTIONMENU_QUEUE = 3;
constexpr uint32_t ACTIONMENU_ICON_FLAGS = 0x80000;
constexpr int32_t ACTIONMENU_PULSE_LIMIT = 8;

ActionMenuScreen* actionmenu_current;
int32_t actionmenu_pulse;
const Sprite* actionmenu_lastDrawn;

QTask* ActionMenu_RefTask(const QTaskRef* ref) { return QTaskRef_GetTask(ref); }

void ActionMenu_ReleaseSlot(ActionMenuEntry* slot) {
    if (slot->object != nullptr) Task_ReleaseRef(slot->object);
    if (slot->drawer != nullptr) Task_ReleaseRef(slot->drawer);
    slot->object = nullptr;
    slot->drawer = nullptr;
}

int32_t ActionMenu_StepCount() {
    FlowTask* flow = Flow_GetRoot();
    return flow != nullptr ? flow->stepCount : 0;
}

/*
ActionMenu_Icon: the icons are the HUD's own action sprites, loaded once by
the status screen the menu belongs to (its parent); a menu outside a status
screen, or a sprite the HUD's folder lacks, has no icon.
*/
Sprite* ActionMenu_Icon(ActionMenuScreen* menu, int32_t index) {
    if (menu == nullptr || index < 0 || index >= ACTIONMENU_ICON_COUNT) return nullptr;
    StatusScreen* screen = StatusScreen_GetRecord(menu->task.parent);
    return screen != nullptr ? screen->sprites[STATUSSPRITE_ACTION_FIRST + index] : nullptr;
}

void ActionMenuScreen_OnCreate(QTask* task, void*) {
    ActionMenuScreen* menu = reinterpret_cast<ActionMenuScreen*>(task);
    std::memset(menu->slots, 0, sizeof(menu->slots));
    menu->drawnEntries = 0;
    actionmenu_current = menu;
    ActionMenu_Clear(menu);
}

void ActionMenuScreen_OnDelete(QTask* task, void*) {
    ActionMenuScreen* menu = reinterpret_cast<ActionMenuScreen*>(task);
    ActionMenu_Clear(menu);
    // The icons go with the status screen; the last one drawn is forgotten with the menu.
    actionmenu_lastDrawn = nullptr;
    if (actionmenu_current == menu) actionmenu_current = nullptr;
}

// Each step: the selection box's pulse runs from -8 to 8 and round again.
void ActionMenuScreen_OnRun(QTask*, void*) {
    actionmenu_pulse++;
    if (actionmenu_pulse > ACTIONMENU_PULSE_LIMIT) actionmenu_pulse = -ACTIONMENU_PULSE_LIMIT;
}

bool ActionMenu_IsOfType(const QTask* object, uint16_t type) {
    return type != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, type);
}

/*
ActionMenuScreen_DrawActionItemHandler: an entry the menu draws itself: the
icon of the known object types (tested in this order), and for any other
object the event passed on to the object. A missing object draws nothing.
*/
void ActionMenuScreen_DrawActionItemHandler(QTask* task, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    if (record == nullptr || record->item == nullptr) return;
    ActionMenuScreen* menu = reinterpret_cast<ActionMenuScreen*>(task);
    const struct {
        uint16_t type;
        int32_t icon;
    } known[] = {
        {Cabinet_Type, ACTIONICON_SEARCH_CABINET}, {Fence_Type, ACTIONICON_FENCE},
        {Ladder_Type, ACTIONICON_LADDER},          {Terminal_Type, ACTIONICON_COMPUTER},
        {Wire_Type, ACTIONICON_WIRE},              {StationaryGun_Type, ACTIONICON_GUN},
    };
    for (const auto& entry : known) {
        if (ActionMenu_IsOfType(record->item, entry.type)) {
            ActionMenu_DrawActionItem(ActionMenu_Icon(menu, entry.icon), record);
            return;
        }
    }
    if (record->item != task) Task_SendEvent(record->item, DrawActionItem_Event, record);
}

}  // namespace

void ActionMenuScreen_Register() {
    DrawActionItem_Event = TaskEvent_Create(QTask_GetTypeID(), "DrawActionItem");
    ActionMenuScreen_Type =
        TaskType_Create(0, sizeof(ActionMenuScreen), "ActionMenuScreen", QTask_GetTypeID());
    TaskType_SetHandler(ActionMenuScreen_Type, QTASK_EVENT_CREATE, ActionMenuScreen_OnCreate);
    TaskType_SetHandlerNoArg(ActionMenuScreen_Type, QTASK_EVENT_RUN, ActionMenuScreen_OnRun);
    TaskType_SetHandlerNoArg(ActionMenuScreen_Type, QTASK_EVENT_DELETE, ActionMenuScreen_OnDelete);
    TaskType_SetHandler(ActionMenuScreen_Type, DrawActionItem_Event, ActionMenuScreen_DrawActionItemHandler);
}

void ActionMenuScreen_Unregister() {
    DrawActionItem_DeleteEvent();
    ActionMenuScreen_DeleteType();
}

void DrawActionItem_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawActionItem_Event); }
void ActionMenuScreen_DeleteType() { TaskType_DeleteAndClear(&ActionMenuScreen_Type); }
uint16_t ActionMenuScreen_GetTypeID() { return ActionMenuScreen_Type; }
uint16_t ActionMenuScreen_GetDrawEvent() { return DrawActionItem_Event; }

QTask* ActionMenuScreen_New(QTask* parent) {
    if (ActionMenuScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_Create(ActionMenuScreen_Type, parent, nullptr);
}

ActionMenuScreen* ActionMenu_GetCurrent() { return actionmenu_current; }
int32_t ActionMenu_GetPulse() { return actionmenu_pulse; }

/*
ActionMenu_SetAction: an offer for this update. The slot that already holds
the same object, action and carried weapon only takes the new drawer and is
marked offered; otherwise the first slot that is free (not valid, or whose
object is gone) takes the offer. With all six taken the offer is ignored.
*/
void ActionMenu_SetAction(ActionMenuScreen* menu, QTask* object, QTask* drawer, int32_t actionId,
                          WeaponType* secondWeapon) {
    if (menu == nullptr || object == nullptr) return;
    if (drawer == nullptr) drawer = &menu->task;
    for (ActionMenuEntry& slot : menu->slots) {
        if (slot.valid && ActionMenu_RefTask(slot.object) == object && slot.actionId == actionId &&
            slot.secondWeapon == secondWeapon) {
            if (slot.drawer != nullptr) Task_ReleaseRef(slot.drawer);
            slot.drawer = Task_NewRef(drawer);
            slot.offered = 1;
            return;
        }
    }
    for (ActionMenuEntry& slot : menu->slots) {
        if (slot.valid && ActionMenu_RefTask(slot.object) != nullptr) continue;
        ActionMenu_ReleaseSlot(&slot);
        slot.valid = 1;
        slot.offered = 1;
        slot.listed = 0;
        slot.object = Task_NewRef(object);
        slot.drawer = Task_NewRef(drawer);
        slot.actionId = actionId;
        slot.secondWeapon = secondWeapon;
        slot.takenAt = ActionMenu_StepCount();
        return;
    }
}

/*
ActionMenu_Update, once a step after the offers: the last order becomes the
current one and a pending rotation turns it by one place; the new order
keeps the current entries that were offered again, in their order, then
adds the other offers in slot order. A slot not offered is withdrawn.
*/
void ActionMenu_Update(ActionMenuScreen* menu) {
    if (menu == nullptr) return;
    std::memcpy(menu->current, menu->building, sizeof(menu->current));
    menu->currentCount = menu->buildCount;
    const int32_t n = menu->currentCount;
    if (menu->rotateRequest != 0 && n > 1) {
        if (menu->rotateRequest > 0) {
            const int32_t first = menu->current[0];
            std::memmove(menu->current, menu->current + 1, sizeof(int32_t) * size_t(n - 1));
            menu->current[n - 1] = first;
        } else {
            const int32_t last = menu->current[n - 1];
            std::memmove(menu->current + 1, menu->current, sizeof(int32_t) * size_t(n - 1));
            menu->current[0] = last;
        }
    }
    menu->rotateRequest = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        const int32_t index = menu->current[i];
        if (index < 0 || index >= ACTIONMENU_SLOTS) continue;
        ActionMenuEntry& slot = menu->slots[index];
        if (slot.offered && !slot.listed) {
            slot.listed = 1;
            menu->building[count++] = index;
        }
    }
    for (int32_t index = 0; index < ACTIONMENU_SLOTS; index++) {
        ActionMenuEntry& slot = menu->slots[index];
        if (slot.offered && !slot.listed) {
            slot.listed = 1;
            menu->building[count++] = index;
        }
        if (!slot.offered) slot.valid = 0;
        slot.listed = 0;
        slot.offered = 0;
    }
    menu->buildCount = count;
    if (menu->hold > 0) menu->hold--;
}

int ActionMenu_IsSelected(ActionMenuScreen* menu, QTask* object, int32_t actionId) {
    if (menu == nullptr || object == nullptr || menu->buildCount <= 0 || menu->hold > 0) return 0;
    const ActionMenuEntry& slot = menu->slots[menu->building[0]];
    return ActionMenu_RefTask(slot.object) == object && slot.actionId == actionId ? 1 : 0;
}

int ActionMenu_GetSlot(int32_t index, ActionMenuScreen* menu, QTask** object, QTask** drawer, int32_t* actionId) {
    if (menu == nullptr || index < 0 || index >= ACTIONMENU_SLOTS) return 0;
    const ActionMenuEntry& slot = menu->slots[index];
    if (!slot.valid || !slot.offered) return 0;
    if (object != nullptr) *object = ActionMenu_RefTask(slot.object);
    if (drawer != nullptr) *drawer = ActionMenu_RefTask(slot.drawer);
    if (actionId != nullptr) *actionId = slot.actionId;
    return 1;
}

void ActionMenu_RequestRotate(ActionMenuScreen* menu, int32_t n) {
    if (menu != nullptr) menu->rotateRequest = n;
}

void ActionMenu_SetHold(ActionMenuScreen* menu, int32_t n) {
    if (menu != nullptr) menu->hold = n;
}

void ActionMenu_Clear(ActionMenuScreen* menu) {
    if (menu == nullptr) return;
    menu->currentCount = 0;
    menu->buildCount = 0;
    menu->rotateRequest = 0;
    menu->hold = 0;
    for (ActionMenuEntry& slot : menu->slots) {
        ActionMenu_ReleaseSlot(&slot);
        slot.listed = slot.offered = slot.valid = 0;
    }
}

/*
ActionMenu_Draw: nothing while on hold. Each entry of the last order whose
drawer still exists is drawn by it, from x 175 in steps of 64, 90 pixels
above the bottom of the display; a pulsing box marks the selected one.
*/
void ActionMenu_Draw(ActionMenuScreen* menu) {
    if (menu == nullptr) return;
    menu->drawnEntries = 0;
    if (menu->hold > 0 || DrawActionItem_Event == QTASK_EVENT_UNDEFINED) return;
    DisplayMode* mode = Display_GetMode();
    const float y = float(mode != nullptr ? mode->height : 480) - ACTIONMENU_BOTTOM_GAP;
    float x = ACTIONMENU_FIRST_X;
    for (int32_t i = 0; i < menu->buildCount; i++) {
        ActionMenuEntry* slot = &menu->slots[menu->building[i]];
        QTask* drawer = ActionMenu_RefTask(slot->drawer);
        if (drawer == nullptr) continue;
        ActionItemDrawRecord record{ActionMenu_RefTask(slot->object), x, y, nullptr, 0.0f, 0.0f, slot->secondWeapon,
                                    slot};
        Task_SendEvent(drawer, DrawActionItem_Event, &record);
        menu->drawnEntries++;
        if (i == 0) {
            const float k = float(std::abs(actionmenu_pulse)) / float(ACTIONMENU_PULSE_LIMIT);
            Draw2D_RectAlpha(x - 34.0f, y - 2.0f, 68.0f, record.height + 4.0f, 15.36f * k, 35.84f * k, 98.56f * k, k,
                             0, ACTIONMENU_QUEUE);
        }
        x += ACTIONMENU_STEP_X;
    }
}

int32_t ActionMenu_GetOrder(const ActionMenuScreen* menu, QTask** objects, int32_t* actionIds, int32_t capacity) {
    if (menu == nullptr) return 0;
    for (int32_t i = 0; i < menu->buildCount && i < capacity; i++) {
        const ActionMenuEntry& slot = menu->slots[menu->building[i]];
        if (objects != nullptr) objects[i] = ActionMenu_RefTask(slot.object);
        if (actionIds != nullptr) actionIds[i] = slot.actionId;
    }
    return menu->buildCount;
}

// --- The current menu ---------------------------------------------------------------------------

void ActionMenu_SetAction(QTask* object, int32_t action, WeaponType* secondWeapon) {
    ActionMenu_SetAction(actionmenu_current, object, nullptr, action, secondWeapon);
}
void ActionMenu_Update() { ActionMenu_Update(actionmenu_current); }
void ActionMenu_Clear() { ActionMenu_Clear(actionmenu_current); }
int ActionMenu_IsSelected(QTask* object, int32_t action) {
    return ActionMenu_IsSelected(actionmenu_current, object, action);
}
void ActionMenu_Draw() { ActionMenu_Draw(actionmenu_current); }
void ActionMenu_SetDisplayState(int32_t state) { ActionMenu_SetHold(actionmenu_current, state); }
int32_t ActionMenu_GetDisplayState() { return actionmenu_current != nullptr ? actionmenu_current->hold : 0; }

static int ActionMenu_ReadSlot(int32_t index, ActionMenuSlot* out, bool offeredOnly) {
    ActionMenuScreen* menu = actionmenu_current;
    if (out == nullptr || menu == nullptr || index < 0 || index >= ACTIONMENU_SLOTS) return 0;
    const ActionMenuEntry& slot = menu->slots[index];
    QTask* object = ActionMenu_RefTask(slot.object);
    if (!slot.valid || object == nullptr || (offeredOnly && !slot.offered)) return 0;
    *out = ActionMenuSlot{object, slot.actionId, slot.secondWeapon};
    return 1;
}

int ActionMenu_GetSlot(int32_t slot, ActionMenuSlot* out) { return ActionMenu_ReadSlot(slot, out, false); }
int ActionMenu_GetOfferedSlot(int32_t slot, ActionMenuSlot* out) { return ActionMenu_ReadSlot(slot, out, true); }

int32_t ActionMenu_GetSelectedSlot() {
    ActionMenuScreen* menu = actionmenu_current;
    return menu != nullptr && menu->buildCount > 0 ? menu->building[0] : -1;
}

/*
ActionMenu_DrawActionItem: the icon centred on x, its top at y, in grey at
full alpha over the record's background; the record takes the icon's size.
*/
void ActionMenu_DrawActionItem(Sprite* icon, ActionItemDrawRecord* record) {
    if (record == nullptr) return;
    const bool framed = icon != nullptr && icon->frames != nullptr && icon->frameCount > 0;
    record->width = framed ? float(icon->frames[0].width) : 0.0f;
    record->height = framed ? float(icon->frames[0].height) : 0.0f;
    if (!framed) return;
    const float left = record->x - record->width / 2.0f;
    if (record->background != nullptr && record->background->frames != nullptr && record->background->frameCount > 0) {
        Draw2D_SpriteAlphaDepth(record->background, 0, left, record->y, 128.0f, 128.0f, 128.0f, 1.0f, 0.0f,
                                ACTIONMENU_ICON_FLAGS, ACTIONMENU_QUEUE);
    }
    Draw2D_SpriteAlphaDepth(icon, 0, left, record->y, 128.0f, 128.0f, 128.0f, 1.0f, 0.0f, ACTIONMENU_ICON_FLAGS,
                            ACTIONMENU_QUEUE);
    actionmenu_lastDrawn = icon;
}

Sprite* ActionMenu_GetActionSprite(int32_t index) { return ActionMenu_Icon(actionmenu_current, index); }

const char* ActionMenu_GetIconName(const Sprite* sprite) {
    ActionMenuScreen* menu = actionmenu_current;
    if (menu == nullptr || sprite == nullptr) return nullptr;
    for (int i = 0; i < ACTIONMENU_ICON_COUNT; i++) {
        if (sprite == ActionMenu_Icon(menu, i)) return ActionMenu_IconName(i);
    }
    return nullptr;
}

const Sprite* ActionMenu_GetLastDrawnIcon() { return actionmenu_lastDrawn; }
