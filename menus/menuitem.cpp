// Menu items and the MenuItemTask that drives them.
#include "menus/menuitem.h"

#include <cstring>

#include "core/pc_error.h"
#include "render/screen.h"

// Moves an activation among the items of menus in response to directions, ids and the pointer. The
// events created here carry the work: one finds the items among a menu's children, one delivers an
// activation record, one makes a pending activation real, and one collects hit boxes. MenuItemTask
// receives input, compares it with the previous input when it runs, and sends a record to a menu's
// children; the item whose id matches becomes pending and the others lose their activation.
// MenuItem_Register must come before MenuItemTask_Register, which uses the event ids it creates.
static uint16_t menuitem_type = QTASK_TYPE_UNDEFINED;
static uint16_t menuitemtask_type = QTASK_TYPE_UNDEFINED;
static uint16_t menuitem_getEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuitem_activateEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuitem_updateEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuitem_inputEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuitem_hitboxEvent = QTASK_EVENT_UNDEFINED;

static MenuItemFields* MenuItem_Fields(QTask* task) { return &reinterpret_cast<MenuItem*>(task)->item; }

// ---------------------------------------------------------------------------
// Finding items

void MenuItem_ForEach(QTask* menu, void* context, MenuItemVisit visit) {
    // A menu of NULL simply has no items, so the searches built on this give NULL.
    if (menu == nullptr) {
        return;
    }
    for (QTask* child = Task_GetFirstChild(menu); child != nullptr; child = Task_GetNextSibling(child)) {
        // A child that is an item writes its own address into answer; one that doesn't handle the
        // event leaves it NULL and is skipped. Only direct children are asked. The next sibling is
        // read after the visit, so a visit must not delete the child it is given.
        QTask* answer = nullptr;
        Task_SendEvent(child, menuitem_getEvent, &answer);
        if (answer != nullptr && !visit(reinterpret_cast<MenuItem*>(answer), context)) {
            return;
        }
    }
}

// Carries the input and the result of one search through the untyped context. The meaning of count
// depends on the visit: MenuItem_PickCount adds to it, while MenuItem_PickSetDisabled reads it as
// the flag to set.
struct MenuItemSearch {
    int32_t id;
    MenuItem* found;
    int32_t count;
};

static bool MenuItem_PickFirst(MenuItem* item, void* context) {
    static_cast<MenuItemSearch*>(context)->found = item;
    return false;
}
static bool MenuItem_PickById(MenuItem* item, void* context) {
    MenuItemSearch* s = static_cast<MenuItemSearch*>(context);
    if (item->item.id == s->id) {
        s->found = item;
        return false;
    }
    return true;
}
static bool MenuItem_PickActive(MenuItem* item, void* context) {
    if (item->item.active) {
        static_cast<MenuItemSearch*>(context)->found = item;
        return false;
    }
    return true;
}
// Goes on after a match, so every child item sharing the id is changed, unlike MenuItem_PickById,
// which stops at the first. Any non-zero flag is stored as 1.
static bool MenuItem_PickSetDisabled(MenuItem* item, void* context) {
    MenuItemSearch* s = static_cast<MenuItemSearch*>(context);
    if (item->item.id == s->id) {
        item->item.disabled = static_cast<uint8_t>(s->count != 0);
    }
    return true;
}
static bool MenuItem_PickCount(MenuItem*, void* context) {
    static_cast<MenuItemSearch*>(context)->count++;
    return true;
}

MenuItem* MenuItem_FindById(QTask* menu, int32_t id) {
    MenuItemSearch s{id, nullptr, 0};
    MenuItem_ForEach(menu, &s, MenuItem_PickById);
    return s.found;
}

MenuItem* MenuItem_FindActive(QTask* menu) {
    MenuItemSearch s{0, nullptr, 0};
    MenuItem_ForEach(menu, &s, MenuItem_PickActive);
    return s.found;
}

MenuItem* MenuItem_FindFirst(QTask* menu) {
    MenuItemSearch s{0, nullptr, 0};
    MenuItem_ForEach(menu, &s, MenuItem_PickFirst);
    return s.found;
}

void MenuItem_SetDisabled(QTask* menu, int32_t id, int flag) {
    MenuItemSearch s{id, nullptr, flag};
    MenuItem_ForEach(menu, &s, MenuItem_PickSetDisabled);
}

// Any direction other than up, down or left is answered with the right neighbour, so callers must
// check the value first. A result of 0 means there is no neighbour.
static int32_t MenuItem_Neighbour(const MenuItem* item, int32_t direction) {
    switch (direction) {
        case MENUITEM_UP:
            return item->item.up;
        case MENUITEM_DOWN:
            return item->item.down;
        case MENUITEM_LEFT:
            return item->item.left;
        default:
            return item->item.right;
    }
}

// Tells a single item which id is to be active: the item with that id becomes pending, another one
// loses its activation. The pressed bits are 0, which keeps MenuItem_OnActivate from starting a
// further move.
void MenuItem_Activate(QTask* item, int32_t id) {
    MenuActivation record{id, 0, 0, 0, 0, 0, 0};
    Task_SendEvent(item, menuitem_activateEvent, &record);
}

/*
MenuItem_Move: the activation moves to a neighbour (over disabled ones) or
to the item of an id. A chain of disabled neighbours is followed at most
once round the menu's items, so a ring of disabled items (the map
computer's tabs while dragging) ends the move instead of looping.
*/
int MenuItem_Move(int32_t direction, QTask* menu) {
    MenuItem* active = MenuItem_FindActive(menu);
    MenuItem* target = nullptr;
    // Directions are values below 1 and ids start at 1, so one parameter serves both.
    // MENUITEM_DOWN is the lowest direction, and anything below it is reported as fatal.
    if (direction < 1) {
        if (direction < MENUITEM_DOWN) {
            PC_Fatal("MenuItem_Move() called with illegal direction parameter.");
        }
        if (active == nullptr) {
            target = MenuItem_FindFirst(menu);
        } else {
            // The number of items limits the walk. With item 1 active, 2 disabled and 3 enabled in
            // a chain, the move passes 2 and takes 3. If 2 and 3 are both disabled and point at
            // each other, the walk visits 2, 3, 2 and ends without a target.
            MenuItemSearch count{0, nullptr, 0};
            MenuItem_ForEach(menu, &count, MenuItem_PickCount);
            int32_t id = MenuItem_Neighbour(active, direction);
            for (int32_t visits = 0; id != 0 && visits < count.count; visits++) {
                MenuItem* item = MenuItem_FindById(menu, id);
                // A neighbour id that no item of the menu has ends the chain like an id of 0.
                if (item == nullptr) {
                    break;
                }
                if (!item->item.disabled) {
                    target = item;
                    break;
                }
                id = MenuItem_Neighbour(item, direction);
            }
        }
    } else {
        target = MenuItem_FindById(menu, direction);
        // A move to an explicit id doesn't look further: a disabled item refuses it and the
        // activation stays where it was.
        if (target != nullptr && target->item.disabled) {
            return 0;
        }
    }
    if (target == nullptr) {
        return 0;
    }
    // The target only becomes pending here, while the old item loses its activation at once. Until
    // the next update event MenuItem_FindActive may therefore find neither of them.
    MenuItem_Activate(&target->task, target->item.id);
    // When the chain leads back to the active item, the second record is left out; it would only
    // run the same callback twice.
    if (active != nullptr && active != target) {
        MenuItem_Activate(&active->task, target->item.id);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// MenuItem handlers

static void MenuItem_OnCreate(QTask* task, void*) { std::memset(MenuItem_Fields(task), 0, sizeof(MenuItemFields)); }

static void MenuItem_PassRun(QTask* task, void*) { Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr); }
static void MenuItem_PassDraw(QTask* task, void*) { Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr); }
// Answers for itself and doesn't ask its children, so an item nested in another is not listed as
// part of the outer menu.
static void MenuItem_OnGet(QTask* task, void* data) { *static_cast<QTask**>(data) = task; }
static void MenuItem_PassInput(QTask* task, void* data) { Task_SendEventToChildren(task, menuitem_inputEvent, data); }

// Completes an activation: an item made pending earlier becomes active only here. The children get
// the event before pending is cleared, so while they handle it they can still tell that the item
// was just activated.
static void MenuItem_OnUpdateActive(QTask* task, void* data) {
    MenuItemFields* f = MenuItem_Fields(task);
    if (f->pending) {
        f->active = 1;
    }
    Task_SendEventToChildren(task, menuitem_updateEvent, data);
    f->pending = 0;
}

static void MenuItem_OnActivate(QTask* task, void* data) {
    MenuItemFields* f = MenuItem_Fields(task);
    const MenuActivation* r = static_cast<const MenuActivation*>(data);
    // A record for another id, or any record while disabled, takes the activation away. The
    // callback below still runs in that case, so it must check the item's state itself.
    if (r->id != f->id || f->disabled) {
        f->active = 0;
    } else if (r->newlyPressed & 0xF) {
        // When several direction bits arrive together the lowest wins: 6, bits 2 and 4, moves
        // down.
        int32_t d = (r->newlyPressed & 1)   ? MENUITEM_UP
                    : (r->newlyPressed & 2) ? MENUITEM_DOWN
                    : (r->newlyPressed & 4) ? MENUITEM_LEFT
                                            : MENUITEM_RIGHT;
        // The move sends records of its own, so this one ends without the callback. If the target
        // is a later sibling, it still receives the rest of the present record, which clears
        // active but not pending, and so it becomes active at the next update.
        MenuItem_Move(d, task->parent);
        return;
    } else {
        f->pending = 1;
    }
    if (f->callback != nullptr) {
        f->callback(reinterpret_cast<MenuItem*>(task), r);
    }
}

void MenuItem_Register() {
    menuitem_type = TaskType_Create(0, sizeof(MenuItem), "MenuItem", QTask_GetTypeID());
    menuitem_getEvent = TaskEvent_Create(menuitem_type, "GetMenuItem");
    menuitem_activateEvent = TaskEvent_Create(menuitem_type, "ActivateMenuItem");
    menuitem_updateEvent = TaskEvent_Create(menuitem_type, "UpdateActiveMenuItem");
    menuitem_inputEvent = TaskEvent_Create(menuitem_type, "MenuItem Input");
    // MenuItem sets no handler for this event itself; a type that can be hit by the pointer has to
    // answer it by adding a box to the list passed along.
    menuitem_hitboxEvent = TaskEvent_Create(menuitem_type, "Register Hitbox");
    TaskType_SetHandler(menuitem_type, QTASK_EVENT_CREATE, MenuItem_OnCreate);
    TaskType_SetHandlerNoArg(menuitem_type, QTASK_EVENT_RUN, MenuItem_PassRun);
    TaskType_SetHandlerNoArg(menuitem_type, Screen_GetDrawEvent(), MenuItem_PassDraw);
    TaskType_SetHandler(menuitem_type, menuitem_getEvent, MenuItem_OnGet);
    TaskType_SetHandler(menuitem_type, menuitem_inputEvent, MenuItem_PassInput);
    TaskType_SetHandler(menuitem_type, menuitem_updateEvent, MenuItem_OnUpdateActive);
    TaskType_SetHandler(menuitem_type, menuitem_activateEvent, MenuItem_OnActivate);
}

void MenuItem_Unregister() {
    TaskEvent_DeleteAndClear(&menuitem_hitboxEvent);
    TaskEvent_DeleteAndClear(&menuitem_inputEvent);
    TaskEvent_DeleteAndClear(&menuitem_updateEvent);
    TaskEvent_DeleteAndClear(&menuitem_activateEvent);
    TaskEvent_DeleteAndClear(&menuitem_getEvent);
    TaskType_DeleteAndClear(&menuitem_type);
}

uint16_t MenuItem_GetTypeID() { return menuitem_type; }
uint16_t MenuItem_GetRegisterHitboxEvent() { return menuitem_hitboxEvent; }
uint16_t MenuItem_GetActivateEvent() { return menuitem_activateEvent; }
uint16_t MenuItem_GetUpdateActiveEvent() { return menuitem_updateEvent; }
uint16_t MenuItem_GetMenuItemEvent() { return menuitem_getEvent; }
uint16_t MenuItem_GetInputEvent() { return menuitem_inputEvent; }

// ---------------------------------------------------------------------------
// MenuItemTask

// The active item anywhere below the task (depth first), or NULL.
static MenuItem* MenuItemTask_FindActive(QTask* root) {
    // An item is checked before its own children and the first match ends the search. The type
    // test has to come before the fields are read, because other kinds of task may sit anywhere in
    // the tree; the range test keeps an undefined item type out of it.
    for (QTask* child = Task_GetFirstChild(root); child != nullptr; child = Task_GetNextSibling(child)) {
        if (menuitem_type < QTASK_MAX_TYPES && TaskType_IsA(child->type, menuitem_type) &&
            MenuItem_Fields(child)->active) {
            return reinterpret_cast<MenuItem*>(child);
        }
        MenuItem* found = MenuItemTask_FindActive(child);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// Sends through the parent, so the item itself gets the record along with its siblings: one send
// both activates the matching item and deactivates the rest. An item without a parent gets
// nothing.
static void MenuItemTask_SendToSiblings(QTask* item, MenuActivation* record) {
    if (item->parent != nullptr) {
        Task_SendEventToChildren(item->parent, menuitem_activateEvent, record);
    }
}

static void MenuItemTask_OnCreate(QTask* task, void*) {
    MenuItemTask* t = reinterpret_cast<MenuItemTask*>(task);
    List_Init(&t->hitBoxes);
    t->x = t->y = t->buttons = 0;
    t->previousX = t->previousY = t->previousButtons = 0;
    t->refresh = 0;
}

/*
MenuItemTask_OnRun: items update and run, hit boxes are collected, and the
pointer's movement or an action button sends the activation record: to the
active item's menu when the pointer rests, else to the menu of each hit box
under the pointer (edges inclusive after truncation), else to every item
so that all lose the activation.
*/
static void MenuItemTask_OnRun(QTask* task, void*) {
    MenuItemTask* t = reinterpret_cast<MenuItemTask*>(task);
    // Updating first turns activations left pending by the previous run into active ones, so the
    // search for the active item below can see them.
    Task_SendEventToChildren(task, menuitem_updateEvent, nullptr);
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
    // The list is rebuilt after the items have run, so the boxes match their latest positions.
    // Boxes of the previous run are dropped but not freed here.
    List_Init(&t->hitBoxes);
    Task_SendEventToChildren(task, menuitem_hitboxEvent, &t->hitBoxes);
    // Keeps only the bits that were up before: with 0x10 held and now 0x11, the result is 0x01. A
    // held direction thus moves the activation once.
    int32_t newly = t->buttons & ~t->previousButtons;
    int32_t dx = t->x - t->previousX;
    int32_t dy = t->y - t->previousY;
    bool moved = dx != 0 || dy != 0;
    MenuItem* active = MenuItemTask_FindActive(task);
    // After an explicit activation the refresh flag skips the pointer for one run, so a pointer
    // resting or moving elsewhere can't take that activation away at once.
    if (!t->refresh && (moved || (t->buttons & 0x70) != 0)) {
        if (!moved && active != nullptr) {
            MenuActivation r{active->item.id, dx, dy, t->x, t->y, t->buttons, newly};
            MenuItemTask_SendToSiblings(&active->task, &r);
            return;
        }
        bool hit = false;
        // The last node of the list, whose ptNext is NULL, only marks the end and carries no box.
        // The cast needs the list node to be the first member of MenuHitBox.
        for (ListNode* node = t->hitBoxes.head; node != nullptr && node->ptNext != nullptr; node = node->ptNext) {
            MenuHitBox* box = reinterpret_cast<MenuHitBox*>(node);
            if (box->item == nullptr) {
                continue;
            }
            // A box at x 10.6 with a width of 20 covers 10 to 30, both included. The loop goes on
            // after a hit, so boxes that share an edge can both receive a record.
            if (static_cast<int32_t>(box->x) <= t->x && t->x <= static_cast<int32_t>(box->x + box->width) &&
                static_cast<int32_t>(box->y) <= t->y && t->y <= static_cast<int32_t>(box->y + box->height)) {
                hit = true;
                MenuActivation r{MenuItem_Fields(box->item)->id, dx, dy, t->x, t->y, t->buttons, newly};
                MenuItemTask_SendToSiblings(box->item, &r);
            }
        }
        if (!hit) {
            MenuActivation r{0, dx, dy, t->x, t->y, t->buttons, newly};
            Task_SendEventToChildren(task, menuitem_activateEvent, &r);
        }
        return;
    }
    // Reached with the pointer at rest and no action button down, or when a refresh was due.
    // Direction presses arrive this way, through the newly pressed bits in the record.
    t->refresh = 0;
    if (active != nullptr) {
        MenuActivation r{active->item.id, dx, dy, t->x, t->y, t->buttons, newly};
        MenuItemTask_SendToSiblings(&active->task, &r);
    }
}

static void MenuItemTask_PassDraw(QTask* task, void*) {
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}
// The same list is handed down, so the boxes of nested menus end up with those of the outermost
// task, which tests them.
static void MenuItemTask_PassHitbox(QTask* task, void* data) {
    Task_SendEventToChildren(task, menuitem_hitboxEvent, data);
}

// The previous values change only here, not in the run. Input is therefore needed before each run:
// without it, the same movement and newly pressed bits would act a second time.
static void MenuItemTask_OnInput(QTask* task, void* data) {
    MenuItemTask* t = reinterpret_cast<MenuItemTask*>(task);
    const MenuItemInput* in = static_cast<const MenuItemInput*>(data);
    t->previousX = t->x;
    t->previousY = t->y;
    t->previousButtons = t->buttons;
    t->x = in->x;
    t->y = in->y;
    t->buttons = in->buttons;
}

static void MenuItemTask_OnActivate(QTask* task, void* data) {
    // Pending activations are settled before the record goes out, because a record takes away
    // active but leaves pending alone; an older pending item would otherwise become active later,
    // beside the new one.
    Task_SendEventToChildren(task, menuitem_updateEvent, nullptr);
    Task_SendEventToChildren(task, menuitem_activateEvent, data);
    reinterpret_cast<MenuItemTask*>(task)->refresh = 1;
}

void MenuItemTask_Register() {
    menuitemtask_type = TaskType_Create(0, sizeof(MenuItemTask), "MenuItemTask", QTask_GetTypeID());
    TaskType_SetHandler(menuitemtask_type, QTASK_EVENT_CREATE, MenuItemTask_OnCreate);
    TaskType_SetHandlerNoArg(menuitemtask_type, QTASK_EVENT_RUN, MenuItemTask_OnRun);
    TaskType_SetHandlerNoArg(menuitemtask_type, Screen_GetDrawEvent(), MenuItemTask_PassDraw);
    TaskType_SetHandler(menuitemtask_type, menuitem_hitboxEvent, MenuItemTask_PassHitbox);
    TaskType_SetHandler(menuitemtask_type, menuitem_inputEvent, MenuItemTask_OnInput);
    TaskType_SetHandler(menuitemtask_type, menuitem_activateEvent, MenuItemTask_OnActivate);
}

void MenuItemTask_Unregister() { TaskType_DeleteAndClear(&menuitemtask_type); }
uint16_t MenuItemTask_GetTypeID() { return menuitemtask_type; }

MenuItemTask* MenuItemTask_New(QTask* parent) {
    return reinterpret_cast<MenuItemTask*>(Task_Create(menuitemtask_type, parent, nullptr));
}

// The const_cast only satisfies the event's untyped argument; MenuItemTask_OnInput reads the input
// as const and copies its three values.
void MenuItemTask_SendInput(MenuItemTask* task, const MenuItemInput* input) {
    Task_SendEvent(&task->task, menuitem_inputEvent, const_cast<MenuItemInput*>(input));
}
