// Rigid-body motion state, shape inertia and physics object types.
#include <cmath>
#include "engine_start.h"
#include <cstring>
#include <fstream>
#include <string>

#include "core/app.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/renderobjects.h"
#include "script/script_symbols.h"
#include "temp_dir.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"

using PhysicsBodyTest = EngineTest;

static Matrix33 Identity() {
    Matrix33 m{};
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
}

TEST_F(PhysicsBodyTest, SplitVelocity) {
    PhysicsBody b{};
    PhysicsBody_InitMass(&b, 1.0f, 1.0f, 1.0f, 1.0f);
    b.velocity = {3, 4, 0};
    PhysicsMotion_SplitVelocity(&b);
    EXPECT_NEAR(b.speed, 5.2426f, 1e-4f);
    EXPECT_FLOAT_EQ(b.direction.x, 0.6f);
    EXPECT_FLOAT_EQ(b.direction.y, 0.8f);
    EXPECT_EQ(b.direction.z, 0.0f);
    b.velocity = {0, 0, 0};
    PhysicsMotion_SplitVelocity(&b);
    EXPECT_EQ(b.speed, 0.0f);
    EXPECT_EQ(b.direction.x, 0.0f);
}

TEST_F(PhysicsBodyTest, ShapeInertia) {
    PhysicsBody b{};
    PhysicsBody_InitBox(&b, 1000.0f, 9420.8f, 20070.4f, 6144.0f);
    const float want[3] = {2.7237461e-11f, 9.4861508e-11f, 2.4411458e-11f};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(b.inverseInertia[i], want[i], want[i] * 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ(b.inverseMass, 0.001f);
    PhysicsBody_InitCylinder(&b, 2, 2.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(1.0f / b.inverseInertia[2], 1.0f);   // m r^2 / 2
    EXPECT_FLOAT_EQ(1.0f / b.inverseInertia[0], 2.0f);   // m (L^2 + 3 r^2) / 12
    PhysicsBody_InitSphere(&b, 10.0f, 2.0f);
    EXPECT_FLOAT_EQ(1.0f / b.inverseInertia[1], 16.0f);
    PhysicsBody_InitCone(&b, 0, 10.0f, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(1.0f / b.inverseInertia[0], 3.0f);
    EXPECT_FATAL(PhysicsBody_InitCylinder(&b, 3, 1.0f, 1.0f, 1.0f), "Illegal cylinder direction");
    EXPECT_FATAL(PhysicsBody_InitCone(&b, -1, 1.0f, 1.0f, 1.0f), "Illegal cone direction");
}

TEST_F(PhysicsBodyTest, ZeroAngularMomentumKeepsTheMatrix) {
    PhysicsBody b{};
    PhysicsBody_InitBoxForces(&b, 1000.0f, 4096.0f, 4096.0f, 4096.0f, 4);
    Matrix33 m{};
    const float values[9] = {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f};
    std::memcpy(m.m, values, sizeof(values));
    m.counter = 17;
    Matrix33 before = m;
    Vec3 f{1000, 0, 0}, at{0, 0, 0};
    PhysicsBody_AddForce(&b, &f, &at);  // at the centre: no torque
    EXPECT_EQ(PhysicsBody_Integrate(&b, &m), 0);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.36f);
    EXPECT_FLOAT_EQ(b.velocity.y, -0.8f);
    EXPECT_EQ(b.lastForceCount, 1);
    EXPECT_EQ(b.forceCount, 0);
    PhysicsBody_FreeForces(&b);
    EXPECT_EQ(b.forces, nullptr);
    EXPECT_EQ(b.mass, 0.0f);
    PhysicsBody_FreeForces(&b);  // no array: only cleared
}

// Many spinning steps keep the orientation orthonormal.
TEST_F(PhysicsBodyTest, SpinningStaysOrthonormal) {
    PhysicsBody b{};
    PhysicsBody_InitBox(&b, 1.0f, 1.0f, 2.0f, 3.0f);
    b.angularMomentum = {0.01f, 0.02f, -0.015f};
    Matrix33 m = Identity();
    m.counter = 5;
    for (int i = 0; i < 2000; i++) {
        EXPECT_EQ(PhysicsBody_Integrate(&b, &m), 1);
    }
    EXPECT_EQ(m.counter, 0);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            float dot = m.m[r * 3] * m.m[c * 3] + m.m[r * 3 + 1] * m.m[c * 3 + 1] + m.m[r * 3 + 2] * m.m[c * 3 + 2];
            EXPECT_NEAR(dot, r == c ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

// Appends past the capacity grow the array instead of writing past it.
TEST_F(PhysicsBodyTest, ForcesPastTheCapacityGrow) {
    PhysicsBody b{};
    PhysicsBody_InitSphereForces(&b, 1.0f, 1.0f, 2);
    Vec3 f{0, 0, 1}, p{1, 0, 0};
    for (int i = 0; i < 5; i++) {
        PhysicsBody_AddForce(&b, &f, &p);
    }
    EXPECT_EQ(b.forceCount, 5);
    EXPECT_GE(b.forceCapacity, 5);
    Matrix33 m = Identity();
    PhysicsBody_Integrate(&b, &m);
    EXPECT_FLOAT_EQ(b.angularMomentum.y, -5.0f);  // p x f = (0, -1, 0) each
    PhysicsSurface plates[2];
    PhysicsSurface_Set(&plates[0], 2.0f, 0, 0, 0, 0, 0, 3);
    PhysicsSurface_Set(&plates[1], 0.0f, 0, 0, 0, 1, 0, 0);  // no area: ignored
    EXPECT_FLOAT_EQ(plates[0].normal.z, 1.0f);
    Vec3 v{0, 0, 2};
    Matrix33 upright = Identity();
    PhysicsBody_AddSurfaceForces(&b, &v, &upright, plates, 2, 0.5f);
    ASSERT_EQ(b.forceCount, 1);
    EXPECT_FLOAT_EQ(b.forces[0].force.z, 4.0f);  // (d . n) x area x s^2 x coefficient
    PhysicsBody_FreeForces(&b);
}

// ---------------------------------------------------------------------------
// Physics object types

namespace {
int g_deleted;
void TypeSize(QTask*, void* data) { *static_cast<int32_t*>(data) = 4; }
void TypeParse(QTask*, void* data) {
    PhysicsObjTypeParseRecord* r = static_cast<PhysicsObjTypeParseRecord*>(data);
    *static_cast<int32_t*>(r->block) = Script_GetIntArg(r->first, r->args);
}
void TypeDelete(QTask*, void* data) {
    g_deleted++;
    PhysicsObjType* t = static_cast<PhysicsObjTypeDeleteRecord*>(data)->type;
    Mem_Free(t->parameters);
    t->parameters = nullptr;
}

std::string Def(int type, const std::string& model, int contacts, const std::string& tail = "2.0, 0.5") {
    std::string s = "DefinePhysicsObjType(" + std::to_string(type) + ", 7, 1000.0, 2.0, 3.0, 4.0, \"n\", \"t\", \"" +
                    model + "\", " + std::to_string(contacts);
    for (int i = 0; i < contacts; i++) {
        s += ", " + std::to_string(i) + ", 1, 2, 0.3, 0.0, 0.8";
    }
    return s + (tail.empty() ? "" : ", " + tail) + ");\n";
}
}  // namespace

class PhysicsObjTypeTest : public TempDirTest {
protected:
    // The physics types and the model packages with the engine's other types.
    static constexpr unsigned kParts = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_DEVICES | tv::ENGINE_TYPES;
    uint16_t carType = QTASK_TYPE_UNDEFINED;
    std::string errors;
    void SetUp() override {
        TempDirTest::SetUp();
        App_SetCompileScripts(0);
        tv::Engine_Start(kParts);
        // Definitions another suite of this binary left behind would count here.
        PhysicsObjType_DeleteAll();
        carType = TaskType_Create(0, sizeof(QTask), "TestCar", QTask_GetTypeID());
        TaskType_SetHandler(carType, GetPhysicsObjTypeSize_Event, TypeSize);
        TaskType_SetHandler(carType, ParsePhysicsObjType_Event, TypeParse);
        TaskType_SetHandler(carType, PhysicsObjTypeDelete_Event, TypeDelete);
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
        g_deleted = 0;
    }
    void TearDown() override {
        PhysicsObjType_DeleteAll();
        TaskType_Delete(carType);
        tv::Engine_Stop(kParts);
        TempDirTest::TearDown();
    }
    void Run(const std::string& text) {
        tv::WriteWholeFile("physicsobj/test.qsc", text);
        PhysicsObjType_ParseConfigFile("LOCAL:physicsobj/test.qsc");
    }
};

TEST_F(PhysicsObjTypeTest, DefineAndFind) {
    Run(Def(carType, "Car", 2, "2.0, 0.5, 99") + Def(0, "car", 1, "1.0, 0.25, 55"));
    EXPECT_EQ(errors, "");
    ASSERT_EQ(PhysicsObjType_GetCount(), 2);
    PhysicsObjType* car = PhysicsObjType_Find("Car");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(PhysicsObjType_Find("CAR"), nullptr);
    EXPECT_NE(PhysicsObjType_Find("car"), car);
    EXPECT_EQ(car->value, 7);
    EXPECT_EQ(car->contactCount, 2);
    EXPECT_EQ(car->contacts[1].magicVertex, 1);
    EXPECT_FLOAT_EQ(car->contacts[1].friction, 0.8f);
    EXPECT_FLOAT_EQ(car->restSpin, 0.5f);
    ASSERT_NE(car->parameters, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(car->parameters), 99);
    // No size handler: no block, the arguments after rest spin ignored.
    EXPECT_EQ(PhysicsObjType_Find("car")->parameters, nullptr);
    float* dims = PhysicsObjType_GetDimensions(car);
    PhysicsObjType_GetDimensions(car);
    EXPECT_EQ(dims[2], 4.0f);
    PhysicsObjType_DeleteAll();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(PhysicsObjType_GetCount(), 0);
}

TEST_F(PhysicsObjTypeTest, RefusedDefinitions) {
    struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        {Def(0, "a", -1), "contact count -1"},
        {Def(0, "b", 17), "contact count 17"},
        {Def(0, "c", 2, ""), "contact count 2"},  // the rest values missing
        {"DefinePhysicsObjType(0, 0, 1.0);\n", "3 arguments"},
    };
    for (const Case& c : cases) {
        errors.clear();
        Run(c.script);
        EXPECT_NE(errors.find(c.error), std::string::npos) << c.error << "\nin:\n" << errors;
    }
    EXPECT_EQ(PhysicsObjType_GetCount(), 0);
    EXPECT_FATAL(Run(Def(0, "same", 0) + Def(0, "same", 0)), "Physics obj model same is defined multiple times.");
    EXPECT_FATAL(PhysicsObjType_ParseConfigFile("LOCAL:physicsobj/none.qsc"),
                 "PhysicsObjType_ParseConfigFile(): Couldn't load script: LOCAL:physicsobj/none.qsc");
}

// A definition inside another's parameter arguments: both records stand
// whole, each with its own block.
TEST_F(PhysicsObjTypeTest, DefineInsideAnotherDefinitionsArguments) {
    std::string inner = Def(carType, "inner", 0, "2.0, 0.5, 5");
    inner.resize(inner.size() - 2);  // the call without its ";\n"
    Run(Def(carType, "outer", 0, "2.0, 0.5, " + inner));
    EXPECT_EQ(errors, "");
    ASSERT_EQ(PhysicsObjType_GetCount(), 2);
    PhysicsObjType* first = PhysicsObjType_Find("inner");
    PhysicsObjType* second = PhysicsObjType_Find("outer");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->parameters, nullptr);
    ASSERT_NE(second->parameters, nullptr);
    EXPECT_NE(first->parameters, second->parameters);
    EXPECT_EQ(*static_cast<int32_t*>(first->parameters), 5);
    EXPECT_EQ(*static_cast<int32_t*>(second->parameters), 1);  // the inner definition's answer
}

TEST_F(PhysicsObjTypeTest, TableLimit) {
    std::string text;
    for (int i = 0; i < PHYSICSOBJTYPE_MAX; i++) {
        text += Def(0, "m" + std::to_string(i), 0);
    }
    Run(text);
    EXPECT_EQ(PhysicsObjType_GetCount(), PHYSICSOBJTYPE_MAX);
    EXPECT_FATAL(Run(Def(0, "extra", 0)), "Too many physics object types (100).");
}

// Zero sides are measured from the contact points on the model's magic
// vertices, in metres (world units / 4096); a contact whose vertex the model
// lacks sits at the origin.
TEST_F(PhysicsObjTypeTest, ZeroSidesAreRecomputed) {
    Run("DefinePhysicsObjType(0, 0, 1.0, 0.0, 1.0, 1.0, \"n\", \"t\", \"flat\", 0, 1.0, 1.0);\n" +
        std::string("DefinePhysicsObjType(0, 0, 1.0, 0.0, 1.0, 1.0, \"n\", \"t\", \"cart\", 4,\n") +
        "  0, 0, 0, 0.3, 0.0, 0.8,  1, 0, 0, 0.3, 0.0, 0.8,  2, 0, 0, 0.3, 0.0, 0.8,\n"
        "  9, 0, 0, 0.3, 0.0, 0.8,  1.0, 1.0);\n");
    EXPECT_EQ(errors, "");
    // No contacts: nothing to measure.
    float* dims = PhysicsObjType_GetDimensions(PhysicsObjType_Find("flat"));
    EXPECT_EQ(dims[0], 0.0f);
    EXPECT_EQ(dims[1], 0.0f);
    // No model of that name yet: every contact at the origin.
    PhysicsObjType* cart = PhysicsObjType_Find("cart");
    ASSERT_NE(cart, nullptr);
    dims = PhysicsObjType_GetDimensions(cart);
    EXPECT_EQ(dims[0], 0.0f);
    EXPECT_EQ(dims[2], 0.0f);
    // A model with three magic vertices; contact 3 names vertex 9, which it lacks.
    const VirModelMagicVertex vertices[] = {{4096.0f, 8192.0f, 1024.0f, 0},
                                            {-4096.0f, 2048.0f, 3072.0f, 0},
                                            {1024.0f, -4096.0f, 2048.0f, 0}};
    PhysicsObjType_MeasureContacts(cart, vertices, 3);
    EXPECT_FLOAT_EQ(cart->dimensions[0], 2.0f);    // -4096 .. 4096
    EXPECT_FLOAT_EQ(cart->dimensions[1], 3.0f);    // -4096 .. 8192
    EXPECT_FLOAT_EQ(cart->dimensions[2], 0.75f);   // the origin .. 3072
    // Sides measured once are all non-zero and stay as they are.
    EXPECT_EQ(PhysicsObjType_GetDimensions(cart), cart->dimensions);
    EXPECT_FLOAT_EQ(cart->dimensions[2], 0.75f);
}

TEST_F(PhysicsObjTypeTest, SampleBox) {
    std::ifstream in(std::string(TV_SOURCE_DIR) + "/data/physicsobj/box.qsc");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sample names the physics magic objects' type; a plain type stands in for it here.
    Script_RegisterIntConstant("TASKTYPE_PHYSICSMAGICOBJ", QTask_GetTypeID());
    Run(text);
    Script_RemoveSymbol("TASKTYPE_PHYSICSMAGICOBJ");
    EXPECT_EQ(errors, "");
    PhysicsObjType* box = PhysicsObjType_Find("box");
    ASSERT_NE(box, nullptr);
    // Its eight corners and the centres of its six faces.
    EXPECT_EQ(box->contactCount, 14);
    for (int i = 0; i < 14; i++) EXPECT_EQ(box->contacts[i].magicVertex, i) << i;
    EXPECT_FLOAT_EQ(box->mass, 100.0f);
    // A true 1 m box: its sides, and so its inertia, are those of the model.
    for (int axis = 0; axis < 3; axis++) EXPECT_FLOAT_EQ(box->dimensions[axis], 1.0f) << axis;
}
