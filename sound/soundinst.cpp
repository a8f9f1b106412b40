// Sound instances: the play-node pool, the refresh-or-die rule, handles and
// one-shot samples by name.
#include "sound/soundinst.h"

#include <cstring>

#include "core/flowclock.h"
#include "core/mem.h"
#include "sound/sound.h"

namespace {

struct SoundInstances {
    SoundPlayNode* block;
    int32_t count;
    SoundPlayNode* playing;
    SoundPlayNode* free;
    int32_t nextKey;
    uint8_t soundOff;
    SoundSuppressionFn suppression;
};

SoundInstances inst = {nullptr, 0, nullptr, nullptr, 1, 0, nullptr};

int Inst_Suppressed() { return inst.suppression != nullptr ? inst.suppression() : Flow_IsFirstSteps(); }

void Node_Unlink(SoundPlayNode** head, SoundPlayNode* node) {
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        *head = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    }
    node->previous = nullptr;
    node->next = nullptr;
}

void Node_PushHead(SoundPlayNode** head, SoundPlayNode* node) {
    node->previous = nullptr;
    node->next = *head;
    if (*head != nullptr) {
        (*head)->previous = node;
    }
    *head = node;
}

// Releases a playing node's voice and returns the node to the free list.
void Node_Free(SoundPlayNode* node) {
    if (node->voice != nullptr) {
        Sound_ReleaseSample(node->voice);
        node->voice = nullptr;
    }
    node->sample = nullptr;
    Node_Unlink(&inst.playing, node);
    Node_PushHead(&inst.free, node);
}

SoundPlayNode* Node_Find(const SoundSampleData* sample, int32_t key) {
    for (SoundPlayNode* node = inst.playing; node != nullptr; node = node->next) {
        if (node->sample == sample && node->key == key) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace

void SoundParams_Init(SoundParams* params) {
    std::memset(params, 0, sizeof(*params));
    params->volume = 1.0f;
    params->pitch = 1.0f;
    params->pan = 0.0f;
    params->minDistance = 0.0;
    params->maxDistance = 1.0;
}

/*
Sound_CreatePlayNodes: one node per driver voice, all free. A driver that
did not start gives no nodes and turns sound off.
*/
void Sound_CreatePlayNodes() {
    Sound_FreePlayNodes();
    inst.count = Sound_IsStarted() ? SOUND_VOICES : 0;
    inst.soundOff = Sound_IsStarted() ? 0 : 1;
    if (inst.count == 0) {
        return;
    }
    inst.block = static_cast<SoundPlayNode*>(Mem_Alloc(8, sizeof(SoundPlayNode) * size_t(inst.count)));
    std::memset(static_cast<void*>(inst.block), 0, sizeof(SoundPlayNode) * size_t(inst.count));
    for (int i = inst.count - 1; i >= 0; i--) {
        Node_PushHead(&inst.free, &inst.block[i]);
    }
}

void Sound_FreePlayNodes() {
    Sound_StopAll();
    if (inst.block != nullptr) {
        Mem_Free(inst.block);
    }
    inst.block = nullptr;
    inst.count = 0;
    inst.playing = nullptr;
    inst.free = nullptr;
}

int Sound_GetPlayNodeCount() { return inst.count; }
SoundPlayNode* Sound_GetPlayingNodes() { return inst.playing; }

/*
Sound_PlayOrUpdate: refreshes the node of (sample, key), starting its voice
once suppression is over, or registers a new node. Volume 0 ends the sound.
A one-shot requested during suppression is dropped: its key is forgotten at
once, so nothing would ever refresh or free it.
*/
void Sound_PlayOrUpdate(int32_t key, SoundSampleData* sample, uint32_t flags, SoundParams* params) {
    if (sample == nullptr || inst.block == nullptr) {
        return;
    }
    SoundParams defaults;
    if (params == nullptr) {
        SoundParams_Init(&defaults);
    }
    const SoundParams& given = params != nullptr ? *params : defaults;
    SoundPlayNode* node = Node_Find(sample, key);
    if (node != nullptr) {
        node->refresh = 0;
        node->params = given;
        if (node->voice != nullptr) {
            Sound_ApplyParams(node->voice, &node->params);
        } else if (!Inst_Suppressed()) {
            node->voice = Sound_StartSample(&node->params, node->sample, node->flags);
            if (node->voice == nullptr || node->params.volume == 0.0f) {
                Node_Free(node);
                return;
            }
        }
        if (params != nullptr) {
            params->playPosition = node->params.playPosition;
        }
        if (node->params.volume == 0.0f) {
            Node_Free(node);
        }
        return;
    }
    if (inst.free == nullptr) {
        return;
    }
    bool suppressed = Inst_Suppressed() != 0;
    if (suppressed && (flags & SOUND_ONESHOT) != 0) {
        return;
    }
    node = inst.free;
    node->params = given;
    SoundSample* voice = nullptr;
    if (!suppressed) {
        voice = Sound_StartSample(&node->params, sample, flags);
        if (voice == nullptr) {
            return;
        }
        if (node->params.volume == 0.0f) {
            Sound_ReleaseSample(voice);
            return;
        }
    }
    node->sample = sample;
    node->voice = voice;
    node->flags = flags;
    node->key = key;
    node->refresh = 0;
    Node_Unlink(&inst.free, node);
    Node_PushHead(&inst.playing, node);
    if (params != nullptr) {
        params->playPosition = node->params.playPosition;
    }
}

/*
Sound_UpdateAll: one-shots end when their voice has finished; other sounds
end at the second update without a request.
*/
void Sound_UpdateAll() {
    for (SoundPlayNode* node = inst.playing; node != nullptr;) {
        SoundPlayNode* next = node->next;
        if ((node->flags & SOUND_ONESHOT) != 0) {
            if (node->voice != nullptr && !Sound_IsSamplePlaying(node->voice)) {
                Node_Free(node);
            } else {
                if (node->voice != nullptr) {
                    Sound_ApplyParams(node->voice, &node->params);
                }
                if (node->params.volume == 0.0f) {
                    Node_Free(node);
                }
            }
        } else if (node->refresh == 0) {
            node->refresh = 1;
        } else {
            Node_Free(node);
        }
        node = next;
    }
}

void Sound_StopAll() {
    while (inst.playing != nullptr) {
        Node_Free(inst.playing);
    }
}

void Sound_StopSample(const SoundSampleData* sample) {
    for (SoundPlayNode* node = inst.playing; node != nullptr;) {
        SoundPlayNode* next = node->next;
        if (node->sample == sample) {
            Node_Free(node);
        }
        node = next;
    }
}

/*
SoundHandle_SetSample: the handle keeps the name beside the sample, so that
it can look the sample up again; a name longer than any key cannot name a
sample (a cut copy might name another one), so it is kept as none.
*/
void SoundHandle_SetSample(SoundHandle* handle, const char* name) {
    handle->name[0] = '\0';
    if (name != nullptr && std::strlen(name) < sizeof(handle->name)) {
        std::memcpy(handle->name, name, std::strlen(name) + 1);
    }
    handle->sample = handle->name[0] != '\0' ? Sound_FindSample(handle->name) : nullptr;
}

void SoundHandle_Open(const char* name, SoundHandle* handle, int32_t flags) {
    SoundHandle_SetSample(handle, name);
    handle->key = inst.nextKey++;
    handle->flags = flags;
    SoundParams_Init(&handle->params);
}

/*
SoundHandle_GetSample: a handle outlives the folder its sample came from
(the game's music handle lives across levels, and freeing a folder frees
its records), so the pointer it holds is never trusted: every use takes the
sample registered under the handle's name now. A freed sample's handle thus
plays the one registered again under that name, or nothing.
*/
SoundSampleData* SoundHandle_GetSample(SoundHandle* handle) {
    handle->sample = handle->name[0] != '\0' ? Sound_FindSample(handle->name) : nullptr;
    return handle->sample;
}

void SoundHandle_Play(SoundHandle* handle) {
    if (inst.soundOff) {
        return;
    }
    if (handle->key == 0) {
        handle->key = inst.nextKey++;
    }
    Sound_PlayOrUpdate(handle->key, SoundHandle_GetSample(handle), uint32_t(handle->flags), &handle->params);
}

bool SoundHandle_IsPlaying(const SoundHandle* handle) {
    const SoundSampleData* sample = handle->name[0] != '\0' ? Sound_FindSample(handle->name) : nullptr;
    SoundPlayNode* node = Node_Find(sample, handle->key);
    if (node == nullptr || sample == nullptr) {
        return false;
    }
    if (node->voice == nullptr) {
        return true;
    }
    if (!Sound_IsStarted()) {
        return false;
    }
    return Sound_IsSamplePlaying(node->voice);
}

void Sound_PlaySample(const SoundParams* params, uint32_t flags, const char* name) {
    if (inst.soundOff) {
        return;
    }
    SoundSampleData* sample = Sound_FindSample(name);
    SoundParams record;
    SoundParams_Init(&record);
    if (params != nullptr) {
        record.volume = params->volume;
        record.pitch = params->pitch;
        record.pan = params->pan;
        record.minDistance = params->minDistance;
        record.maxDistance = params->maxDistance;
        record.occlusion = params->occlusion;
    }
    Sound_PlayOrUpdate(inst.nextKey++, sample, flags | SOUND_ONESHOT, &record);
}

void Sound_ResetKeys() { inst.nextKey = 1; }
void Sound_SetSoundOff(int off) { inst.soundOff = off ? 1 : 0; }
int Sound_IsSoundOff() { return inst.soundOff; }
void Sound_SetSuppressionSource(SoundSuppressionFn source) { inst.suppression = source; }
