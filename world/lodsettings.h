// Level-of-detail settings: the global LODSettings (switch and cut-off
// distances per object family, relative to the object radius) and the
// per-model overrides, ModelLODSettings, loaded from "lod.qsc" into a
// ModelLODSettingsContainer and from "MISSION:lod.qsc" into a
// LocalModelLODSettingsContainer, whose settings win for the models they name.
#pragma once

#include <cstdint>

#include "core/file.h"
#include "core/qtask.h"

struct LODSettings {
    QTask task;
    float firstSwitch[3];  // spline, rigid, bone objects
    float cutoff[3];
    float radiusInfluence;
    float idealRadius;
};

struct ModelLODSettings {
    QTask task;
    char model[16];
    float lod[4];  // distances to LOD 2 .. 5, metres
    float cutoff;
};

struct ModelLODSettingsContainer {
    QTask task;
    int32_t save;
    FileTime time;
    char path[256];
};

// The values the LODSettings object publishes for the level choice (until it
// runs: ideal radius 4.0 x 4096, radius influence 1.0, first switch 0, cut-off
// 10.0): ideal radius in world units, then per object family the distance to
// the first switch and the cut-off distance, relative to the object radius.
constexpr int LODSETTINGS_SPLINE = 0, LODSETTINGS_RIGID = 1, LODSETTINGS_BONE = 2;
struct LODSettingsValues {
    float idealRadius;
    float radiusInfluence;
    float firstSwitch[3];
    float cutoff[3];
};
extern LODSettingsValues LODSettings_Values;
extern uint16_t ModelLODSettingsContainer_Type;

void LODSettings_Register();
void LODSettings_Unregister();
void LODSettings_ReapplyAll();
QTask* ModelLODSettings_Find(QTask* container, const char* model, QTask* skip);
int ModelLODSettings_IsDuplicate(QTask* container, QTask* settings);
void ModelLODSettingsContainer_LoadFile(QTask* container);
uint16_t LODSettings_GetTypeID();
uint16_t ModelLODSettings_GetTypeID();
uint16_t ModelLODSettingsContainer_GetTypeID();
uint16_t LocalModelLODSettingsContainer_GetTypeID();
// The current container and local container (NULL when there is none).
QTask* ModelLODSettingsContainer_GetCurrent();
QTask* LocalModelLODSettingsContainer_GetCurrent();
