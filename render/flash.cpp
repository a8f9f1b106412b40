// Flashes.
#include "render/flash.h"

#include "core/pc_error.h"
#include "render/lightobj.h"
#include "world/cubeworld.h"

static uint16_t flash_type = QTASK_TYPE_UNDEFINED;

// A key's length in ticks: a key of no length would divide its colour and
// radius change by zero, so it lasts one tick.
static int32_t FlashTask_Duration(const FlashKey* key) { return key->duration > 0 ? key->duration : 1; }

// The light's colour follows the flash's.
static void FlashTask_ShowColour(FlashTask* flash) {
    for (int i = 0; i < 3; i++) {
        flash->light->colour[i] = flash->colour[i];
    }
}

/*
FlashTask_Run: within a key's span the colour and radius take one step;
at its end the next key's steps are worked out, or, after the last key,
the list starts again (duration -1) or the flash ends. The light then takes
the radius and is moved in the world to the flash.
*/
void FlashTask_Run(QTask* task, void*) {
    FlashTask* flash = reinterpret_cast<FlashTask*>(task);
    const int32_t k = flash->keyIndex;
    if (flash->start == 0 && k > 0 && flash->ticks < FlashTask_Duration(&flash->keys[k - 1])) {
        flash->ticks++;
        for (int i = 0; i < 3; i++) {
            flash->colourSum[i] += flash->colourStep[i];
            flash->colour[i] = flash->colourSum[i];
        }
        flash->radius += flash->radiusStep;
        FlashTask_ShowColour(flash);
    } else if (k >= flash->keyCount - 1) {
        if (flash->keys[k].duration == FLASHKEY_REPEAT) {
            flash->keyIndex = 0;
            flash->ticks = 0;
            flash->start = 1;
        } else {
            Task_Delete(task);
        }
        return;
    } else {
        const FlashKey& from = flash->keys[k];
        const FlashKey& to = flash->keys[k + 1];
        const float span = static_cast<float>(FlashTask_Duration(&from));
        for (int i = 0; i < 3; i++) {
            flash->colourStep[i] = (to.colour[i] - from.colour[i]) / span;
            flash->colourSum[i] = from.colour[i];
            flash->colour[i] = from.colour[i];
        }
        flash->radiusStep = (to.radius - from.radius) / span;
        flash->radius = from.radius;
        flash->keyIndex = k + 1;
        flash->ticks = 0;
        flash->start = 0;
        FlashTask_ShowColour(flash);
    }
    flash->light->radius = flash->radius;
    flash->light->base.obj.radius = flash->radius;
    if (flash->owner != nullptr) {
        CubeWorld_Move(&flash->position, &flash->light->base, flash->owner, flash->radius);
    }
}

// The light leaves the world and its list with the flash.
static void FlashTask_Delete(QTask* task, void*) {
    FlashTask* flash = reinterpret_cast<FlashTask*>(task);
    if (flash->light != nullptr) {
        Pointlight_Free(flash->light, flash->owner);
        flash->light = nullptr;
    }
}

void FlashTask_Register() {
    flash_type = TaskType_Create(0, sizeof(FlashTask), "FlashTask", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(flash_type, QTASK_EVENT_RUN, FlashTask_Run);
    TaskType_SetHandlerNoArg(flash_type, QTASK_EVENT_DELETE, FlashTask_Delete);
}

void FlashTask_Unregister() { TaskType_DeleteAndClear(&flash_type); }

uint16_t FlashTask_GetTypeID() { return flash_type; }

FlashTask* FlashTask_Create(CubeWorld* owner, const Vec3d* position, const FlashKey* keys, int32_t keyCount) {
    if (keys == nullptr || keyCount < 1) {
        PC_FatalError("FlashTask: a flash needs at least one key (%d given)", keyCount);
        return nullptr;
    }
    FlashTask* flash = reinterpret_cast<FlashTask*>(Task_Create(flash_type, nullptr, nullptr));
    flash->owner = owner;
    flash->position = *position;
    flash->keys = keys;
    flash->keyCount = keyCount;
    flash->keyIndex = 0;
    flash->ticks = 0;
    flash->start = 1;
    for (int i = 0; i < 3; i++) {
        flash->colour[i] = keys[0].colour[i];
    }
    flash->radius = keys[0].radius;
    flash->self = flash;
    flash->light = Pointlight_Create(owner, position, keys[0].colour, keys[0].radius);
    return flash;
}
