// The map computer's text and button items: menu items (id, neighbours,
// disabled flag, activate callback) that draw a line of text or a sprite
// with an optional text, and register a hit box with the item holder.
#include "game/computeritems.h"

#include <cstring>

#include "game/computer.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"

uint16_t ComputerTextItem_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerButtonItem_Type = QTASK_TYPE_UNDEFINED;

// The colour of an index; an index outside the table is white, so a bad
// colour in a page shows instead of reading past the table.
const float* Computer_GetTextColour(int32_t index) {
    return COMPUTER_TEXT_COLOUR_TABLE[index >= 0 && index < COMPUTER_TEXT_COLOURS ? index : 3];
}

namespace {

// The menu fields every item sets up the same way: ids, disabled flag and
// callback; the item starts neither pending nor active.
void ComputerItems_SetFields(MenuItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                             int disabled, MenuItemCallback callback) {
    item->item.id = id;
    item->item.up = up;
    item->item.down = down;
    item->item.left = left;
    item->item.right = right;
    item->item.disabled = static_cast<uint8_t>(disabled != 0);
    item->item.pending = 0;
    item->item.active = 0;
    item->item.callback = callback;
}

// A text object of the item layer, or NULL for an empty text or no font
// (a level without the computer's fonts draws no text rather than failing).
TextObj* ComputerItems_MakeText(Sprite* font, float x, float y, const char* text) {
    if (font == nullptr || text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    TextObj* object = TextObj_Create(font, x, y, text);
    TextObj_SetDepth(object, COMPUTER_DEPTH_ITEMS);
    TextObj_SetFlags(object, 0, COMPUTERITEM_TEXT_FLAG);
    return object;
}

void ComputerItems_FreeText(TextObj** text) {
    if (*text != nullptr) {
        TextObj_Free(*text);
        *text = nullptr;
    }
}

// Width and height of a text: the widest row, and the line height times the rows.
void ComputerItems_Measure(const TextObj* text, float* width, float* height) {
    *width = text != nullptr ? static_cast<float>(TextObj_GetWidth(text)) : 0.0f;
    *height = text != nullptr ? static_cast<float>(TextObj_GetHeight(text)) : 0.0f;
}

void ComputerItems_SetHitBox(MenuHitBox* box, QTask* owner, float x, float y, float width, float height) {
    box->node.ptNext = nullptr;
    box->node.ptPrev = nullptr;
    box->x = x;
    box->y = y;
    box->width = width;
    box->height = height;
    box->item = owner;
}

// "Register Hitbox": the item's box is unlinked from last step's list and
// appended to the holder's list of this step.
void ComputerItems_AppendHitBox(MenuHitBox* box, void* data) {
    ListHeader* list = static_cast<ListHeader*>(data);
    if (list == nullptr) {
        return;
    }
    box->node.ptNext = nullptr;
    box->node.ptPrev = nullptr;
    List_AddTail(&box->node, list);
}

// --- ComputerTextItem ---------------------------------------------------------------------

ComputerTextItem* ComputerTextItem_As(QTask* task) { return reinterpret_cast<ComputerTextItem*>(task); }

void ComputerTextItem_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ComputerTextItem_Type, QTASK_EVENT_CREATE, task, data);
    ComputerTextItem* t = ComputerTextItem_As(task);
    std::memset(&t->hitbox, 0, sizeof(*t) - offsetof(ComputerTextItem, hitbox));
}

void ComputerTextItem_OnDelete(QTask* task, void*) { ComputerItems_FreeText(&ComputerTextItem_As(task)->text); }

// Draw: the active colour while the item is active, else the normal one.
void ComputerTextItem_OnDraw(QTask* task, void*) {
    ComputerTextItem* t = ComputerTextItem_As(task);
    if (t->text == nullptr) {
        return;
    }
    const float* colour = Computer_GetTextColour(t->item.item.active ? t->activeColour : t->normalColour);
    TextObj_SetRGB(t->text, colour[0], colour[1], colour[2]);
    TextObj_Draw(t->text);
}

void ComputerTextItem_OnHitbox(QTask* task, void* data) { ComputerItems_AppendHitBox(&ComputerTextItem_As(task)->hitbox, data); }

// --- ComputerButtonItem -------------------------------------------------------------------

ComputerButtonItem* ComputerButtonItem_As(QTask* task) { return reinterpret_cast<ComputerButtonItem*>(task); }

void ComputerButtonItem_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ComputerButtonItem_Type, QTASK_EVENT_CREATE, task, data);
    ComputerButtonItem* b = ComputerButtonItem_As(task);
    std::memset(&b->hitbox, 0, sizeof(*b) - offsetof(ComputerButtonItem, hitbox));
}

void ComputerButtonItem_OnDelete(QTask* task, void*) { ComputerItems_FreeText(&ComputerButtonItem_As(task)->text); }

// Draw: the held sprite while active and held, the active one while only
// active, else the normal one; then the text.
void ComputerButtonItem_OnDraw(QTask* task, void*) {
    ComputerButtonItem* b = ComputerButtonItem_As(task);
    const int state = b->item.item.active ? (b->held ? 2 : 1) : 0;
    if (const Sprite* sprite = b->sprites[state]) {
        Draw2D_SpriteAlphaDepth(sprite, 0, b->x, b->y, 128.0f, 128.0f, 128.0f, 1.0f, COMPUTER_DEPTH_ITEMS, 0, -1);
    }
    if (b->text != nullptr) {
        TextObj_Draw(b->text);
    }
}

void ComputerButtonItem_OnHitbox(QTask* task, void* data) {
    ComputerItems_AppendHitBox(&ComputerButtonItem_As(task)->hitbox, data);
}

float ComputerButtonItem_FrameWidth(const Sprite* sprite) {
    return sprite != nullptr && sprite->frames != nullptr && sprite->frameCount > 0 ? sprite->frames[0].width : 0.0f;
}
float ComputerButtonItem_FrameHeight(const Sprite* sprite) {
    return sprite != nullptr && sprite->frames != nullptr && sprite->frameCount > 0 ? sprite->frames[0].height : 0.0f;
}

}  // namespace

// --- Registration ---------------------------------------------------------------------------

/*
ComputerTextItem_Register / ComputerButtonItem_Register: both are menu items
(the menu item type gives them its fields, activation and input), with
their own create, empty run, delete (the text object), draw and
"Register Hitbox".
*/
void ComputerTextItem_Register() {
    ComputerTextItem_Type = TaskType_Create(0, sizeof(ComputerTextItem), "ComputerTextItem", MenuItem_GetTypeID());
    TaskType_SetHandler(ComputerTextItem_Type, QTASK_EVENT_CREATE, ComputerTextItem_OnCreate);
    TaskType_SetHandlerNoArg(ComputerTextItem_Type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(ComputerTextItem_Type, QTASK_EVENT_DELETE, ComputerTextItem_OnDelete);
    TaskType_SetHandlerNoArg(ComputerTextItem_Type, Screen_GetDrawEvent(), ComputerTextItem_OnDraw);
    TaskType_SetHandler(ComputerTextItem_Type, MenuItem_GetRegisterHitboxEvent(), ComputerTextItem_OnHitbox);
}
void ComputerTextItem_DeleteType() { TaskType_DeleteAndClear(&ComputerTextItem_Type); }

void ComputerButtonItem_Register() {
    ComputerButtonItem_Type =
        TaskType_Create(0, sizeof(ComputerButtonItem), "ComputerButtonItem", MenuItem_GetTypeID());
    TaskType_SetHandler(ComputerButtonItem_Type, QTASK_EVENT_CREATE, ComputerButtonItem_OnCreate);
    TaskType_SetHandlerNoArg(ComputerButtonItem_Type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(ComputerButtonItem_Type, QTASK_EVENT_DELETE, ComputerButtonItem_OnDelete);
    TaskType_SetHandlerNoArg(ComputerButtonItem_Type, Screen_GetDrawEvent(), ComputerButtonItem_OnDraw);
    TaskType_SetHandler(ComputerButtonItem_Type, MenuItem_GetRegisterHitboxEvent(), ComputerButtonItem_OnHitbox);
}
void ComputerButtonItem_DeleteType() { TaskType_DeleteAndClear(&ComputerButtonItem_Type); }

// --- Making items ---------------------------------------------------------------------------

/*
ComputerTextItem_Set: (re)sets an item: fields, a new text object at (x, y)
in the font on the item layer, the colours, the measured size, and the hit
box over the text.
*/
void ComputerTextItem_Set(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                          int disabled, float x, float y, Sprite* font, const char* text, int32_t normalColour,
                          int32_t activeColour, MenuItemCallback callback) {
    if (item == nullptr) {
        return;
    }
    ComputerItems_SetFields(&item->item, id, up, down, left, right, disabled, callback);
    ComputerItems_FreeText(&item->text);
    item->text = ComputerItems_MakeText(font, x, y, text);
    item->normalColour = normalColour;
    item->activeColour = activeColour;
    item->x = x;
    item->y = y;
    ComputerItems_Measure(item->text, &item->width, &item->height);
    ComputerItems_SetHitBox(&item->hitbox, &item->item.task, x, y, item->width, item->height);
}

ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int disabled, float x, float y, Sprite* font, const char* text,
                                       int32_t normalColour, int32_t activeColour, MenuItemCallback callback) {
    QTask* task = Task_Create(ComputerTextItem_Type, parent, nullptr);
    ComputerTextItem* item = ComputerTextItem_As(task);
    ComputerTextItem_Set(item, id, up, down, left, right, disabled, x, y, font, text, normalColour, activeColour,
                         callback);
    return item;
}

/*
ComputerButtonItem_New: the sprite at (x, y), the text (when not empty)
right of the normal sprite's frame; the hit box covers both: the text's
width plus the frame's, and the taller of frame and text.
*/
ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int disabled, float x, float y, uint8_t held, Sprite* font,
                                           const char* text, Sprite* normal, Sprite* active, Sprite* heldSprite,
                                           MenuItemCallback callback) {
    QTask* task = Task_Create(ComputerButtonItem_Type, parent, nullptr);
    ComputerButtonItem* b = ComputerButtonItem_As(task);
    ComputerItems_SetFields(&b->item, id, up, down, left, right, disabled, callback);
    b->x = x;
    b->y = y;
    b->held = held;
    b->sprites[0] = normal;
    b->sprites[1] = active;
    b->sprites[2] = heldSprite;
    const float frameWidth = ComputerButtonItem_FrameWidth(normal);
    const float frameHeight = ComputerButtonItem_FrameHeight(normal);
    b->text = ComputerItems_MakeText(font, x + frameWidth, y, text);
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    ComputerItems_Measure(b->text, &textWidth, &textHeight);
    ComputerItems_SetHitBox(&b->hitbox, task, x, y, textWidth + frameWidth,
                            frameHeight > textHeight ? frameHeight : textHeight);
    return b;
}

// Moves the sprite, the text beside it and the hit box together.
void ComputerButtonItem_SetPosition(ComputerButtonItem* item, float x, float y) {
    if (item == nullptr) {
        return;
    }
    item->x = x;
    item->y = y;
    if (item->text != nullptr) {
        TextObj_SetPosition(item->text, x + ComputerButtonItem_FrameWidth(item->sprites[0]), y);
    }
    item->hitbox.x = x;
    item->hitbox.y = y;
}
