// Value and motion helpers for level logic: SmoothQTask moves a value toward
// an ideal one at a limited speed, NoiseQTask adds a random offset that
// switches at random intervals, RotateAttachment spins a magic object of a
// rigid object, MoveRigidObj places a rigid object between two poses.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/random.h"
#include "world/rigidobj.h"

// The per-instance script variables a helper publishes under its unique name.
struct HelperSymbols {
    char name[QTASK_UNIQUE_NAME_SIZE];
    uint8_t bound;
};

struct SmoothQTask {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
    double ideal;
    double real;
    double initialIdeal;
    double initialReal;
    double increment;
    double decrement;
    double minimum;
    double maximum;
    double step;
    LevelExpression value;
    HelperSymbols symbols;
};

struct NoiseQTask {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
    double ideal;
    double output;
    double smoothed;
    double noise;
    int32_t countdown;
    double initialIdeal;
    double initialReal;
    double increment;
    double decrement;
    double randomMinimum;
    double randomMaximum;
    int32_t timeMinimum;
    int32_t timeMaximum;
    double minimum;
    double maximum;
    double step;
    LevelExpression value;
    RandomState random;
    HelperSymbols symbols;
};

struct RotateAttachment {
    QTask task;
    QTaskRef* magic;   // the magic object spun
    QTaskRef* owner;   // its rigid owner
    float increment[3];
    float target[3];
    float current[3];
    int32_t instance;
    char modelName[16];
};

struct MoveRigidObj {
    RigidDynCubeObj rigid;
    Vec3d position[2];
    float alpha[2], beta[2], gamma[2];
    Vec3d positionCopy[2];
    float alphaCopy[2], betaCopy[2], gammaCopy[2];
    char modelName[16];
    char appliedModel[16];
    double value;
    double lastApplied;
    int8_t animate;
    LevelExpression morph;
    HelperSymbols symbols;
};

// Moves a value one step toward its ideal: up by at most `up`, down by at
// most `down`, then quantised by `step` (0: not at all) and clamped.
// Values that are not finite leave the value as it was.
double SmoothQTask_Approach(double real, double ideal, double up, double down);
double SmoothQTask_Quantise(double real, double step, double minimum, double maximum);
// Brings a morph value into [0, 1] as the pose blend reads it: a negative
// value is raised by twos, a value above 1 lowered by ones. NaN and the
// infinities answer `fallback`.
double MoveRigidObj_WrapValue(double value, double fallback);
// Places the object at the blend of its two poses for a value in [0, 1].
void MoveRigidObj_Apply(MoveRigidObj* object, double value);

void SmoothQTask_Register();
void SmoothQTask_Unregister();
uint16_t SmoothQTask_GetTypeID();
void NoiseQTask_Register();
void NoiseQTask_Unregister();
uint16_t NoiseQTask_GetTypeID();
void RotateAttachment_Register();
void RotateAttachment_Unregister();
uint16_t RotateAttachment_GetTypeID();
void MoveRigidObj_Register();
void MoveRigidObj_Unregister();
uint16_t MoveRigidObj_GetTypeID();
