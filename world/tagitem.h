// Tag items: small named, typed values held as child tasks of any task.
// A task finds its tag items by exact name among its direct children, reads
// or creates them with a default, and learns of edits through the
// UpdateTagItem event a tag item sends to its parent. This module also makes
// the attachment events Attach and UpdateAttachment.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

constexpr int TAGITEM_NAME_SIZE = 256;

struct TagItem {
    QTask task;
    char name[TAGITEM_NAME_SIZE];
    int32_t valueType;  // the parameter type of the value
};
struct TagItemInt32 {
    TagItem base;
    int32_t value;
};
struct TagItemReal32 {
    TagItem base;
    float value;
};
struct TagItemString16 {
    TagItem base;
    char value[16];
};
struct TagItemString256 {
    TagItem base;
    char value[256];
};
struct TagItemBool8 {
    TagItem base;
    uint8_t value;
};
using TagItemPushButton = TagItemBool8;

extern uint16_t TagItem_Type;
extern uint16_t TagItemInt32_Type;
extern uint16_t TagItemReal32_Type;
extern uint16_t TagItemString16_Type;
extern uint16_t TagItemString256_Type;
extern uint16_t TagItemBool8_Type;
extern uint16_t TagItemPushButton_Type;
extern uint16_t UpdateTagItem_Event;

void TagItem_Register();
void TagItem_Unregister();
uint16_t TagItem_GetUpdateEvent();

TagItem* TagItem_Find(QTask* task, const char* name);
TagItem* TagItem_First(QTask* task);
TagItem* TagItem_Next(QTask* child);
void TagItem_DeleteAll(QTask* task);

TagItemInt32* TagItem_CreateInt32(const char* name, QTask* parent, int32_t value);
TagItemReal32* TagItem_CreateReal32(const char* name, QTask* parent, float value);
TagItemReal32* TagItem_AddReal32(const char* name, QTask* parent, float value);
TagItemString16* TagItem_CreateString16(const char* name, QTask* parent, const char* text);
TagItemString256* TagItem_CreateString256(const char* name, QTask* parent, const char* text);
TagItemBool8* TagItem_CreateBool8(const char* name, QTask* parent, uint8_t value);
TagItemPushButton* TagItem_CreatePushButton(const char* name, QTask* parent);

int32_t TagItem_GetInt32(const char* name, QTask* task, int create, int32_t defaultValue);
float TagItem_GetReal32(const char* name, QTask* task, int create, float defaultValue);
const char* TagItem_GetString16(const char* name, QTask* task, int create, const char* defaultText);
const char* TagItem_GetString256(const char* name, QTask* task, int create, const char* defaultText);
uint8_t TagItem_GetBool8(const char* name, QTask* task, int create, uint8_t defaultValue);
int TagItem_TouchPushButton(const char* name, QTask* task, int create);

// --- Attachments ----------------------------------------------------------------------
// Attach (with data) asks the ancestors for the pose to follow: the first
// ancestor with a handler fills the record; UpdateAttachment (no data) goes
// to attached tasks when their owner moved.
struct AttachAnswer {
    int32_t word0;                      // the attach id; -1: the parent object as a whole
    int32_t word1;                      // the second attach word
    const Vec3d* position;              // the parent's position, set by the answering ancestor
    const Matrix33* orientation;        // the parent's orientation
    const Vec3* pointPosition;          // the attach point's local position, or NULL
    const Matrix33* pointOrientation;   // the attach point's orientation; NULL for the whole parent
    int32_t word6;
};
extern uint16_t Attach_Event;
extern uint16_t UpdateAttachment_Event;
void AttachEvents_Init();
void AttachEvents_Quit();
uint16_t TagItem_GetAttachEvent();
uint16_t TagItem_GetUpdateAttachmentEvent();
