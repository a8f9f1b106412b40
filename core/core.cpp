// The engine core's shared facts: channel ids, editor state, effects parent.
#include "core/core.h"

#include "core/qtask_core.h"

static CoreChannels core_channels;

CoreChannels* Core_GetChannels() { return &core_channels; }
int32_t RenderInfo_GetLogChannel() { return core_channels.renderInfoLog; }
int32_t RenderInfo_GetChannel() { return core_channels.renderInfo; }
int32_t SoundInfo_GetLogChannel() { return core_channels.soundInfoLog; }
int32_t SoundInfo_GetChannel() { return core_channels.soundInfo; }
int32_t Core_GetDefaultChannel() { return core_channels.defaultChannel; }
int32_t Core_GetTelnetChannel() { return core_channels.telnet; }

static EditorState core_editorState = {0, 0};
EditorState* EditorState_Get() { return &core_editorState; }

/*
Core_GetEffectsParent: free-standing sounds and effects belong to the level
being played and go with it; a parent set explicitly (an editor's, a
test's) comes first.
*/
static QTask* core_effectsParent;
QTask* Core_GetEffectsParent() { return core_effectsParent != nullptr ? core_effectsParent : Level_GetCurrent(); }
void Core_SetEffectsParent(QTask* task) { core_effectsParent = task; }
