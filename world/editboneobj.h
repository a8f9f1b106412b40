// EditBoneObj: the bone object level designers place to show an animated
// character: a skinned model playing a comma-separated list of animations
// one after the other (optionally looping the list), cross-faded by a
// blender, with an optional weapon model and random blinking.
#pragma once

#include <cstdint>

#include "world/boneobj.h"

struct AnimBlender;
struct AnimController;

constexpr int EDITBONEOBJ_NAME_SIZE = 16;
constexpr int EDITBONEOBJ_MAX_ANIMATION_NAME = 255;
constexpr int32_t EDITBONEOBJ_BLINK_PERIOD = 150;

struct EditBoneObj {
    BoneDynCubeObj bone;
    Vec3d placedPosition;          // "Position"
    Matrix33 placedOrientation;    // "Orientation"
    char modelName[EDITBONEOBJ_NAME_SIZE];   // "Model"
    char weaponModel[EDITBONEOBJ_NAME_SIZE];  // "WeaponModel"
    AnimController* current;       // played the previous animation
    AnimController* previous;
    AnimController* active;        // plays the newest animation
    AnimBlender* blender;
    uint8_t blinking;              // "Blinking"
    uint8_t loopList;              // "Loop animation list"
    uint8_t smooth;                // "Use spline interpolation"
    int32_t blinkCountdown;        // steps to the next blink
    float transitionTime;          // "Transition time", seconds
    char* animationList;           // "Animation list"
    const char* listCursor;        // the name being played, NULL: none
    float timeFactor;              // "Time factor"
    char* weaponExpression;        // "WeaponModel Expression"
};

extern uint16_t EditBoneObj_Type;
void EditBoneObj_Register();
void EditBoneObj_Unregister();
uint16_t EditBoneObj_GetTypeID();
void EditBoneObj_StartNextAnimation(EditBoneObj* object);
void EditBoneObj_PlayAnimation(EditBoneObj* object, const char* name);
