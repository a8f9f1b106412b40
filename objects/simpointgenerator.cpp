// Emitters of simple simulated bodies.
#include "objects/simpointgenerator.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "game/game.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/simpoint.h"

// Emits simulated bodies on a timer from a placed, optionally visible object. Creation fills in
// defaults, the parameter list then writes straight into the struct, and the update handler makes
// those raw values usable and refiles the object in its cube world. Each run step counts down and,
// when the count is used up, adds a body to a container made on the first step. Registration must
// come before any instance exists, since it builds the type and the one parameter list that all
// emitters share.
uint16_t SimpointObjGenerator_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SIMPOINTGENERATOR_PARAM_FLAGS = 7;
// 9.8 x 4096 / 30^2 = 44.6: the division by 30 squared turns seconds into steps.
constexpr float SIMPOINTGENERATOR_GRAVITY = 44.600887f;   // 9.8 m/s^2 in units a step squared
constexpr float SIMPOINTGENERATOR_UNITS_PER_METRE = 4096.0f;

ParamList* simpointgenerator_params;

// An unchecked cast: it holds only while the task sits at the very start of the struct, so rigid
// must stay the first member.
SimpointObjGenerator* SimpointObjGenerator_Of(QTask* task) { return reinterpret_cast<SimpointObjGenerator*>(task); }

// An emitter without a model still needs an extent to be filed in the cube world, hence the radius
// of 1 unit.
float SimpointObjGenerator_Radius(SimpointObjGenerator* g) {
    return g->rigid.model.model != nullptr ? RigidObj_GetRadius(&g->rigid) : 1.0f;
}

void SimpointObjGenerator_OnCreate(QTask* task, void*) {
    SimpointObjGenerator* g = SimpointObjGenerator_Of(task);
    ModelObj& m = g->rigid.model;
    RigidObj_Reset(&g->rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    // Without a world there is nothing to be filed in, so only the position is set.
    if (m.world != nullptr) {
        CubeWorld_Insert(&m.base, &origin, m.world, SimpointObjGenerator_Radius(g));
    } else {
        m.base.obj.position = origin;
    }
    Matrix_SetIdentity(&m.orientation);
    g->countdown = 0;
    g->generatorModel[0] = g->bodyModel[0] = g->collSound[0] = '\0';
    g->container = nullptr;
    g->lifetime = 30;
    g->interval = 15;
    g->airResistance = 0.98f;
    g->bounceFactor = 1.0f;
    g->mass = 10.0f;
    // One metre a step along z, which OnRun scales to 4096 units a step.
    g->velocity = Vec3{0.0f, 0.0f, 1.0f};
    g->rotationVelocity = Vec3{0.0f, 0.0f, 0.0f};
}

/*
SimpointObjGenerator_OnUpdate: the emitter's own model; a name without a
model is shown as missing ("** name **", cut to the field) unless it is
already so marked. The next step emits at once.
*/
void SimpointObjGenerator_OnUpdate(QTask* task, void*) {
    SimpointObjGenerator* g = SimpointObjGenerator_Of(task);
    ModelObj& m = g->rigid.model;
    // The parameter list writes these fields directly, so each is terminated again before it is
    // read as a string.
    g->generatorModel[SIMPOINTGENERATOR_NAME - 1] = '\0';
    g->bodyModel[SIMPOINTGENERATOR_NAME - 1] = '\0';
    g->collSound[SIMPOINTGENERATOR_NAME - 1] = '\0';
    VirModel* model = g->generatorModel[0] != '\0' ? MTP_GetVirModel(g->generatorModel) : nullptr;
    if (model != m.model) RigidObj_SetModel(model, &g->rigid);
    // The test on the second character keeps a marked name from being wrapped again at the next
    // update. A 13-letter "generator_big" becomes "** generator_bi", 15 characters and the
    // terminator.
    if (model == nullptr && g->generatorModel[0] != '\0' && g->generatorModel[1] != '*') {
        char wrapped[SIMPOINTGENERATOR_NAME + 8];
        std::snprintf(wrapped, sizeof(wrapped), "** %s **", g->generatorModel);
        std::memcpy(g->generatorModel, wrapped, SIMPOINTGENERATOR_NAME - 1);
        g->generatorModel[SIMPOINTGENERATOR_NAME - 1] = '\0';
    }
    if (m.world != nullptr) {
        const Vec3d position = m.base.obj.position;
        // Refiled after the model change because the radius depends on the model, and because
        // "Position" may have been written without the cube world knowing.
        CubeWorld_Move(&position, &m.base, m.world, SimpointObjGenerator_Radius(g));
    }
    g->countdown = 0;
}

void SimpointObjGenerator_OnRun(QTask* task, void*) {
    SimpointObjGenerator* g = SimpointObjGenerator_Of(task);
    ModelObj& m = g->rigid.model;
    // Waits for the first step, when the parameters can have replaced the defaults. If creation
    // yields nothing, the next step tries again.
    if (g->container == nullptr) {
        // The container keeps air resistance and gravity; it has no place for
        // the bounce factor or the mass, so the bodies fall at 9.8 m/s^2.
        g->container = SimpointObjContainer_Create(g->bodyModel, Param_WholeSecondsToSteps(g->lifetime),
                                                   g->collSound[0] != '\0' ? g->collSound : nullptr,
                                                   g->airResistance, SIMPOINTGENERATOR_GRAVITY, 1.0f,
                                                   &g->rotationVelocity, 0);
    }
    if (g->countdown <= 0) {
        if (g->container != nullptr) {
            // Scaled axis by axis and not turned here by the orientation, which is passed on
            // separately.
            const Vec3 velocity{g->velocity.x * SIMPOINTGENERATOR_UNITS_PER_METRE,
                                g->velocity.y * SIMPOINTGENERATOR_UNITS_PER_METRE,
                                g->velocity.z * SIMPOINTGENERATOR_UNITS_PER_METRE};
            SimpointObj_Create(SimpointObj_GetTypeID(), g->container, &m.base.obj.position, &m.orientation, &velocity);
        }
        // Set even when there was no container to emit into. The decrement below belongs to the
        // same step, so a count of 450 gives a body exactly every 450 steps, and a count of 1 or
        // less gives one every step.
        g->countdown = Param_WholeSecondsToSteps(g->interval);
    }
    g->countdown--;
}

void SimpointObjGenerator_OnDelete(QTask* task, void*) {
    SimpointObjGenerator* g = SimpointObjGenerator_Of(task);
    ModelObj& m = g->rigid.model;
    // Only an object that is filed may be taken out, and one created without a world never was.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    if (m.model != nullptr) RigidObj_SetModel(nullptr, &g->rigid);
}

void SimpointObjGenerator_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = simpointgenerator_params;
}

}  // namespace

// Accepts derived types too. The check for an undefined type covers calls made before
// registration.
SimpointObjGenerator* SimpointObjGenerator_FromTask(QTask* task) {
    if (task == nullptr || SimpointObjGenerator_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, SimpointObjGenerator_Type)) {
        return nullptr;
    }
    return SimpointObjGenerator_Of(task);
}

void SimpointObjGenerator_Register() {
    // The parent type must already be registered, as its id is read here.
    SimpointObjGenerator_Type = TaskType_Create(0, int32_t(sizeof(SimpointObjGenerator)), "SimpointObjGenerator",
                                                RigidDynCubeObj_Type);
    const uint16_t t = SimpointObjGenerator_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SimpointObjGenerator_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, SimpointObjGenerator_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SimpointObjGenerator_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SimpointObjGenerator_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SimpointObjGenerator_GetParameterListHandler);
    TaskType_SetAllowSaveAll(t);
    const uint8_t f = SIMPOINTGENERATOR_PARAM_FLAGS;
    using G = SimpointObjGenerator;
    // Room for exactly the 12 entries below; a new parameter needs a larger count.
    ParamList* list = ParamList_Create(12);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(G, rigid.model.base.obj.position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(G, rigid.model.orientation)), f, nullptr);
    ParamList_Add(list, "Generator Model", ParamType_GetString16(), int(offsetof(G, generatorModel)), f, nullptr);
    ParamList_Add(list, "SimpointObj Model", ParamType_GetString16(), int(offsetof(G, bodyModel)), f, nullptr);
    ParamList_Add(list, "Coll Sound", ParamType_GetString16(), int(offsetof(G, collSound)), f, nullptr);
    ParamList_Add(list, "SimpointObj lifetime", ParamType_GetInt32(), int(offsetof(G, lifetime)), f, nullptr);
    // Despite its label this is a period in seconds: a larger value means fewer bodies.
    ParamList_Add(list, "SimpointObj add frequency", ParamType_GetInt32(), int(offsetof(G, interval)), f, nullptr);
    ParamList_Add(list, "Air resistance", ParamType_GetReal32(), int(offsetof(G, airResistance)), f, nullptr);
    ParamList_Add(list, "Bounce factor", ParamType_GetReal32(), int(offsetof(G, bounceFactor)), f, nullptr);
    ParamList_Add(list, "Mass", ParamType_GetReal32(), int(offsetof(G, mass)), f, nullptr);
    ParamList_Add(list, "Velocity", ParamType_GetReal32x3(), int(offsetof(G, velocity)), f, nullptr);
    ParamList_Add(list, "Rotation velocity", ParamType_GetReal32x3(), int(offsetof(G, rotationVelocity)), f, nullptr);
    simpointgenerator_params = list;
}

void SimpointObjGenerator_Unregister() {
    ParamList_Free(simpointgenerator_params);
    // Cleared so that the list handler cannot hand out a freed list.
    simpointgenerator_params = nullptr;
    TaskType_DeleteAndClear(&SimpointObjGenerator_Type);
}
