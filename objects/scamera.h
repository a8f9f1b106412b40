// Security cameras: a holder on the wall (SCamera) carrying a turning head
// (SCameraLens, its only child) that sweeps between two limits, looks for
// enemies (and, in single player, for dead comrades) through an AI
// detector, follows what it sees, beeps while it makes up its mind and then
// reports the detection ("%s.isDetection") that level expressions, the
// alarm controller and the AI read. An "On Expression" switches it on (a
// camera without one stays off); shots and blasts destroy the head, after
// which the camera stays off and keeps telling the AI within 10 m that a
// camera was destroyed. SCameraControl is a terminal whose "%s.isDetection"
// follows a level expression, so that a level gathers several cameras in
// one place and cuts them off by destroying the terminal.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "objects/terminal.h"
#include "world/rigidobj.h"

struct AIDetector;
struct AIViewCones;

constexpr int SCAMERA_NAME_SIZE = 16;
// The room the lens list has.
constexpr int SCAMERA_MAX_LENSES = 64;

// Detection and tracking constants (radians, steps).
constexpr float SCAMERA_OFF_ALPHA = -1.3089969f;        // the head droops to -75 degrees when off
constexpr float SCAMERA_ALPHA_STEP = 0.043633234f;      // 2.5 degrees a step
constexpr float SCAMERA_FOLLOW_DEADZONE = 0.08726647f;  // no turn within 5 degrees of the axis
constexpr float SCAMERA_FOLLOW_STEP = 0.01308997f;      // 0.75 degrees a step
constexpr int32_t SCAMERA_DETECTION_STEPS = 90;         // at difficulty 1
constexpr int32_t SCAMERA_TRACK_TIMEOUT_SP = 60;
constexpr int32_t SCAMERA_TRACK_TIMEOUT_MP = 300;
constexpr int32_t SCAMERA_STIMULUS_PERIOD = 30;         // the destroyed-camera event every 31 steps
constexpr int32_t SCAMERA_AIEVENT_CAMERAALARMUPDATE = 45;
constexpr int32_t SCAMERA_AIEVENT_DESTROYED_CAMERA = 35;

struct SCameraLens;

// The holder: the parameters, the detection state scripts read and the on/off expression.
struct SCamera {
    RigidDynCubeObj rigid;                       // a SectorInteriorObject
    Vec3d holderPosition;                        // "Holder Position"
    float holderGamma;                           // "Holder Gamma" (radians)
    char holderModel[SCAMERA_NAME_SIZE];         // "Holder Model"
    uint8_t visibleOnComputer;                   // "Camera Visible on Computer"
    float cameraAlpha;                           // "Camera Alpha" (radians)
    float cameraGamma;                           // "Camera Gamma" (radians)
    char cameraModel[SCAMERA_NAME_SIZE];         // "Camera Model"
    char destroyedModel[SCAMERA_NAME_SIZE];      // "Camera Destroyed Model"
    int16_t rotateLeft;                          // "Rotate Gamma Left(d)"
    int16_t rotateRight;                         // "Rotate Gamma Right(d)"
    int16_t rotateSpeed;                         // "Rotate Gamma Speed (d/s)"
    float gammaDelay;                            // "Gamma Delay (s)"
    int16_t viewAlpha;                           // "Viewcone Alpha (d)": full vertical opening
    int16_t viewGamma;                           // "Viewcone Gamma (d)": full horizontal opening
    float viewLength;                            // "Viewcone length (m)"
    LevelExpression onExpression;                // "On Expression"
    float maxDamage;                             // "Max damage factor"
    uint8_t isDeadFriend;                        // the target is a dead comrade
    uint8_t isOn;
    uint8_t isDetection;                         // "%s.isDetection"
    uint8_t isLastDetection;                     // "%s.isLastDetection"
    int32_t nDetectionTime;                      // "%s.nDetectionTime": steps left before the detection
    int32_t nStimulusTimer;                      // steps to the next destroyed-camera event
    uint8_t isDestroyed;                         // "%s.isExploded"
    uint8_t isSymbolsRegistered;
    SCameraLens* lens;
};

// The head: turning, detection, damage, sounds and drawing.
struct SCameraLens {
    RigidDynCubeObj rigid;                       // a SectorInteriorObject
    float vAlpha;                                // current pitch
    float vGamma;                                // current yaw offset from the rest yaw
    float vIdealGamma;                           // sweep goal
    int32_t nGammaDelay;                         // steps to wait at a sweep end
    int32_t nRotateDirection;                    // 0 before the first sweep, 1 right, -1 left
    float vDamage;
    float vMaxDamage;
    AIDetector* detector;
    AIViewCones* view;
    int32_t eTeam;                               // never set by the camera: 0
    QTaskRef* target;                            // the current target
    int32_t nTrackTimeOut;                       // steps to hold still after losing a target
    QTaskRef* moveSound;
    QTaskRef* shortBeep;
    QTaskRef* longBeep;
    uint8_t isExplode;
    SCamera* holder;
    int32_t nSizeTimer;
    int32_t nFrameTimer;
    uint8_t isBig;
    uint8_t isShowConeThisFrame;
    uint8_t isSelected;                          // picked on the map computer
    int32_t nFrame;
};

// The control terminal.
struct SCameraControl {
    Terminal terminal;
    uint8_t isDetection;                         // "%s.isDetection"
    uint8_t isSymbolsRegistered;
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];   // published under this name
    LevelExpression detectionExpression;         // "Detection Expression"
};

extern uint16_t SCamera_Type;
extern uint16_t SCameraLens_Type;
extern uint16_t SCameraLensViewCone_Type;
extern uint16_t SCameraControl_Type;
void SCamera_Register();
void SCamera_Unregister();
void SCameraControl_Register();
void SCameraControl_Unregister();

// The holder or lens a task is, NULL for any other task.
SCamera* SCamera_FromTask(QTask* task);
SCameraLens* SCameraLens_FromTask(QTask* task);
SCameraControl* SCameraControl_FromTask(QTask* task);

// The lenses of the level (NULL before registration), and the class bit detectors see cameras by.
QTaskList* SCamera_GetLensList();
uint32_t SCamera_GetDetectionClass();
// The lens draws its cone on the next DrawCameraCone.
void SCameraLens_ShowConeThisFrame(QTask* lens);
// The map computer's names for the lens list and the picked lens.
QTaskList* SecurityCamera_GetList();
void SCamera_SetSelected(QTask* lens, int selected);

// The countdown a new target starts: 0 in multiplayer, else 90 steps times
// 1.25, 1.0 or 0.75 for difficulty 0, 1 or 2, truncated.
int32_t SCamera_DetectionSteps(int multiplayer, int difficulty);
// The half opening (radians) of a full opening in whole degrees, halved by integer division.
double SCamera_HalfOpening(int16_t degrees);
