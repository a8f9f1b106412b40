// A car type's values read from either of the definition's two sources:
// the arguments of the native call as compiled bytecode runs it, and the
// list of expressions the call carries when its script runs from source.
// Both give the same block, value for value.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "../humans/human_test_support.h"
#include "core/file.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "vehicles/car.h"
#include "vehicles/carblocks.h"
#include "vehicles/vehicle.h"
#include "world/physicsobjtype.h"

namespace {

// A car definition with two contacts, two wheel entries, an expression in
// the values (3 * 0.1) and two explosion vertices.
std::string CarSources_Def(uint16_t type, const std::string& model) {
    return "DefinePhysicsObjType(" + std::to_string(type) + ", 0, 1300.0, 1.8, 4.3, 1.4, \"car\", \"\", \"" + model +
           "\", 2, 0, 0, 0, 0.2, 0.0, 0.9, 1, 0, 0, 0.2, 0.0, 0.9, 0.5, 0.01, "
           "0.1, 0.2, 3 * 0.1, 0.4, 0.5, 0.6, 0.05, 1.5, 0.1, 1.0, "
           "1, 0.5, 0.0, 0.0, -0.3, 0.0, 0.0, 1.0, 2.5, 30.0, 90.0, "
           "2, 1, 0, 35.0, 0, 0.3, 1.1, 0, 1, 0.0, 1, 0.25, 1.3, "
           "0.25, 1, 0, \"car_engine\", 2, 7, 12, \"carwreck\");\n";
}

class CarBlockSourcesTest : public htest::HumanTest {
protected:
    void TearDown() override {
        std::remove("carsources.qsc");
        std::remove("carsources.qvm");
        htest::HumanTest::TearDown();
    }
    static const CarPhysicsBlock* CarOf(const std::string& model) {
        return Car_GetPhysicsBlock(PhysicsObjType_Find(model.c_str()));
    }
};

TEST_F(CarBlockSourcesTest, CompiledArgumentsAndAnExpressionListGiveTheSameBlock) {
    // From source: the call's arguments are expressions, evaluated one by one.
    Script_EvalIntText(CarSources_Def(Car_Type, "carsrc_tree").c_str());
    // Compiled: the same call runs as bytecode.
    {
        std::ofstream out("carsources.qsc");
        out << CarSources_Def(Car_Type, "carsrc_qvm");
    }
    Script_Precompile("carsources.qsc");
    std::remove("carsources.qsc");
    ASSERT_TRUE(File_Exists("carsources.qvm"));
    ScriptProgram* program = Script_Load("carsources.qsc");
    ASSERT_NE(program, nullptr);
    Script_Run(program);
    Script_Free(program);

    const CarPhysicsBlock* tree = CarOf("carsrc_tree");
    const CarPhysicsBlock* compiled = CarOf("carsrc_qvm");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(compiled, nullptr);
    EXPECT_FLOAT_EQ(tree->vehicle.coefficients[2], 0.3f) << "the expression was evaluated";
    EXPECT_EQ(tree->vehicle.surfaceCount, 1);
    EXPECT_EQ(tree->wheelCount, 2);
    EXPECT_STREQ(tree->engineSound, "car_engine");
    EXPECT_EQ(tree->explosionVertexCount, 2);
    EXPECT_STREQ(tree->wreckModel, "carwreck");
    // Field by field the two blocks agree.
    for (int i = 0; i < 10; i++) EXPECT_EQ(compiled->vehicle.coefficients[i], tree->vehicle.coefficients[i]) << i;
    ASSERT_EQ(compiled->vehicle.surfaceCount, tree->vehicle.surfaceCount);
    EXPECT_EQ(compiled->vehicle.surfaces[0].coefficient, tree->vehicle.surfaces[0].coefficient);
    EXPECT_EQ(compiled->vehicle.surfaces[0].point.x, tree->vehicle.surfaces[0].point.x);
    EXPECT_EQ(compiled->vehicle.surfaces[0].direction.z, tree->vehicle.surfaces[0].direction.z);
    EXPECT_EQ(compiled->vehicle.length, tree->vehicle.length);
    EXPECT_EQ(compiled->vehicle.halfAngle[0], tree->vehicle.halfAngle[0]);
    EXPECT_EQ(compiled->vehicle.halfAngle[1], tree->vehicle.halfAngle[1]);
    ASSERT_EQ(compiled->wheelCount, tree->wheelCount);
    for (int i = 0; i < tree->wheelCount; i++) {
        EXPECT_EQ(compiled->wheels[i].steering, tree->wheels[i].steering) << i;
        EXPECT_EQ(compiled->wheels[i].driven, tree->wheels[i].driven) << i;
        EXPECT_EQ(compiled->wheels[i].steeringRange, tree->wheels[i].steeringRange) << i;
        EXPECT_EQ(compiled->wheels[i].contactIndex, tree->wheels[i].contactIndex) << i;
        EXPECT_EQ(compiled->wheels[i].suspensionLength, tree->wheels[i].suspensionLength) << i;
        EXPECT_EQ(compiled->wheels[i].springFactor, tree->wheels[i].springFactor) << i;
    }
    EXPECT_EQ(compiled->rideOffset, tree->rideOffset);
    EXPECT_EQ(compiled->wheelsByParts, tree->wheelsByParts);
    EXPECT_EQ(compiled->differential, tree->differential);
    EXPECT_STREQ(compiled->engineSound, tree->engineSound);
    ASSERT_EQ(compiled->explosionVertexCount, tree->explosionVertexCount);
    EXPECT_EQ(compiled->explosionVertices[0], tree->explosionVertices[0]);
    EXPECT_EQ(compiled->explosionVertices[1], tree->explosionVertices[1]);
    EXPECT_STREQ(compiled->wreckModel, tree->wreckModel);
}

}  // namespace
