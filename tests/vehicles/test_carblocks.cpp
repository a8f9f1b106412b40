// The car and wheel blocks of physics-object type definitions: the values in
// their order and units, empty wheel and vertex lists, counts over the
// blocks' room refused, wheel entries that name no contact or have no
// suspension skipped, and the vehicle block's surface records.
#include <cmath>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "vehicles/carblocks.h"
#include "vehicles/vehicle.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/physicsobjtype.h"

namespace {

// World units in a metre. Definitions give lengths in metres and the blocks are expected to hold
// world units, so a ride offset of 0.25 becomes 1024.
constexpr float CARBLOCKS_TEST_METRE = 4096.0f;
constexpr float CARBLOCKS_TEST_PI = 3.14159265358979f;

// A definition's text: the common values with `contacts` contacts, then `tail`.
std::string CarBlocksTest_Def(uint16_t type, const std::string& model, int contacts, const std::string& tail) {
    // Builds the whole call as script text. Each contact adds six values, with its index as the
    // first so that the contacts differ. The tail must come without a leading comma, and the
    // closing bracket is added here, so even a tail cut short gives a well-formed call.
    std::string s = "DefinePhysicsObjType(" + std::to_string(type) + ", 0, 1300.0, 1.8, 4.3, 1.4, \"car\", \"\", \"" +
                    model + "\", " + std::to_string(contacts);
    for (int i = 0; i < contacts; i++) s += ", " + std::to_string(i) + ", 0, 0, 0.2, 0.0, 0.9";
    return s + ", 0.5, 0.01, " + tail + ")";
}

// The ten coefficients, then `surfaces` (already with their count), then length and two angles.
std::string CarBlocksTest_VehicleValues(const std::string& surfaces = "0") {
    // The default "0" is a surface count with no records after it, so the length follows at once.
    // A caller with records passes the count and the records as one string.
    return "0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.05, 1.5, 0.1, 1.0, " + surfaces + ", 2.5, 30.0, 90.0";
}

// A wheel entry: steering, driven, range (degrees), contact, suspension (m), spring factor.
std::string CarBlocksTest_Wheel(int steering, int driven, double range, int contact, double suspension,
                                double spring) {
    // The six values must stay in this order, since the definition is read by position. The
    // doubles are printed with six decimals, so 0.3 appears as 0.300000.
    return std::to_string(steering) + ", " + std::to_string(driven) + ", " + std::to_string(range) + ", " +
           std::to_string(contact) + ", " + std::to_string(suspension) + ", " + std::to_string(spring);
}

std::string CarBlocksTest_CarTail(const std::vector<std::string>& wheels, const std::string& vertices,
                                  const std::string& surfaces = "0") {
    // The wheel count is taken from the list, so 17 entries announce themselves as 17. `vertices`
    // has to bring its own count, as in "2, 7, 12". The wreck name closes the block: a test that
    // reads it back correctly knows that everything before it was consumed in the right amount.
    std::string s = CarBlocksTest_VehicleValues(surfaces) + ", " + std::to_string(wheels.size());
    for (const std::string& w : wheels) s += ", " + w;
    return s + ", 0.25, 1, 0, \"car_engine\", " + vertices + ", \"carwreck\"";
}

// Collects the script's error and warning texts in two strings, so a test can check both that a
// definition was refused and what the message names.
class CarBlocksTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        errors_.clear();
        warnings_.clear();
        // The handlers are plain function pointers, so the string to append to travels in the user
        // pointer. Several messages of one definition run together in it, which is why tests
        // search for parts of the text.
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors_);
        Script_SetWarningHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &warnings_);
    }
    void TearDown() override {
        // The handlers point into this fixture object and must be gone before it is destroyed.
        Script_SetErrorHandler(nullptr, nullptr);
        Script_SetWarningHandler(nullptr, nullptr);
        htest::HumanTest::TearDown();
    }
    // A model name no other case of the program has used.
    static std::string Name(const char* stem) {
        // One counter serves all stems for the whole run of the program. The number a test gets
        // depends on what ran before, so tests keep the returned name and do not spell it out.
        static int serial = 0;
        return std::string(stem) + std::to_string(serial++);
    }
    // The result of the call is dropped; tests judge a definition by the collected messages and by
    // whether its type can be found afterwards.
    void Define(const std::string& text) { Script_EvalIntText(text.c_str()); }
    // Finds the type by its model name and returns its car block, or null when the type is of
    // another kind, such as a wheel's.
    const CarPhysicsBlock* Car(const std::string& model) { return Car_GetPhysicsBlock(PhysicsObjType_Find(model.c_str())); }

    std::string errors_;
    std::string warnings_;
};

// Nearly every value differs from its neighbours, so reading in the wrong order or losing one
// value shows up in some field. The units are mixed: lengths become world units and the two
// vehicle angles become half angles in radians.
TEST_F(CarBlocksTest, ACarTypeIsReadInOrderWithItsUnits) {
    const std::string model = Name("cbfull");
    const std::vector<std::string> wheels = {
        CarBlocksTest_Wheel(1, 0, 35.0, 0, 0.3, 1.1), CarBlocksTest_Wheel(1, 0, 35.0, 1, 0.3, 1.1),
        CarBlocksTest_Wheel(0, 1, 0.0, 2, 0.25, 1.3), CarBlocksTest_Wheel(0, 1, 0.0, 3, 0.25, 1.3)};
    Define(CarBlocksTest_Def(Car_Type, model, 4, CarBlocksTest_CarTail(wheels, "2, 7, 12")));
    EXPECT_EQ(errors_, "");
    EXPECT_EQ(warnings_, "");
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    const float coefficients[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.05f, 1.5f, 0.1f, 1.0f};
    for (int i = 0; i < 10; i++) EXPECT_FLOAT_EQ(car->vehicle.coefficients[i], coefficients[i]) << i;
    EXPECT_EQ(car->vehicle.surfaceCount, 0);
    EXPECT_FLOAT_EQ(car->vehicle.length, 2.5f * CARBLOCKS_TEST_METRE);
    EXPECT_FLOAT_EQ(car->vehicle.halfAngle[0], CARBLOCKS_TEST_PI / 12.0f);  // 30 degrees, halved
    EXPECT_FLOAT_EQ(car->vehicle.halfAngle[1], CARBLOCKS_TEST_PI / 4.0f);   // 90 degrees, halved
    ASSERT_EQ(car->wheelCount, 4);
    struct Expected {
        uint8_t steering, driven;
        float range;
        int32_t contact;
        float suspension, spring;
    } expected[4] = {{1, 0, 35.0f, 0, 0.3f, 1.1f}, {1, 0, 35.0f, 1, 0.3f, 1.1f},
                     {0, 1, 0.0f, 2, 0.25f, 1.3f}, {0, 1, 0.0f, 3, 0.25f, 1.3f}};
    for (int i = 0; i < 4; i++) {
        const CarWheelEntry& w = car->wheels[i];
        EXPECT_EQ(w.steering, expected[i].steering) << i;
        EXPECT_EQ(w.driven, expected[i].driven) << i;
        // The steering range stays in degrees as written, unlike the half angles of the vehicle
        // block.
        EXPECT_FLOAT_EQ(w.steeringRange, expected[i].range) << i;
        EXPECT_EQ(w.contactIndex, expected[i].contact) << i;
        // A length in metres like the others: 0.3 becomes 1228.8 world units.
        EXPECT_FLOAT_EQ(w.suspensionLength, expected[i].suspension * CARBLOCKS_TEST_METRE) << i;
        EXPECT_FLOAT_EQ(w.springFactor, expected[i].spring) << i;
    }
    EXPECT_FLOAT_EQ(car->rideOffset, 0.25f * CARBLOCKS_TEST_METRE);
    EXPECT_EQ(car->wheelsByParts, 1);
    EXPECT_EQ(car->differential, 0);
    EXPECT_STREQ(car->engineSound, "car_engine");
    // The leading 2 in "2, 7, 12" is the count and is not stored among the vertices.
    ASSERT_EQ(car->explosionVertexCount, 2);
    EXPECT_EQ(car->explosionVertices[0], 7);
    EXPECT_EQ(car->explosionVertices[1], 12);
    EXPECT_STREQ(car->wreckModel, "carwreck");
}

// With a count of 0 the next value belongs to the following field. A reader that took even one
// entry anyway would shift the ride offset, the sound and the wreck name checked below.
TEST_F(CarBlocksTest, NoWheelsAndNoVerticesGoStraightOn) {
    const std::string model = Name("cbempty");
    Define(CarBlocksTest_Def(Car_Type, model, 0, CarBlocksTest_CarTail({}, "0")));
    EXPECT_EQ(errors_, "");
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->wheelCount, 0);
    EXPECT_FLOAT_EQ(car->rideOffset, 0.25f * CARBLOCKS_TEST_METRE);
    EXPECT_EQ(car->wheelsByParts, 1);
    EXPECT_STREQ(car->engineSound, "car_engine");
    EXPECT_EQ(car->explosionVertexCount, 0);
    EXPECT_STREQ(car->wreckModel, "carwreck");
}

// Counts over the room of the blocks refuse the whole definition, naming the type.
TEST_F(CarBlocksTest, CountsOverTheRoomAreRefused) {
    // Names contact 0, which the one-contact bodies below do have. Repeating it 17 times is
    // therefore wrong in its number alone and not because of any single entry.
    const std::string wheel = CarBlocksTest_Wheel(0, 1, 0.0, 0, 0.3, 1.0);
    std::string surface9 = "9";
    // Seven values make one record: the coefficient, three for the point and three for the
    // direction. All nine are complete, so the definition can fail by the count but not by missing
    // values.
    for (int i = 0; i < 9; i++) surface9 += ", 0.5, 0.0, 1.0, 0.5, 0.0, 0.0, 1.0";
    std::string vertices11 = "11";
    for (int i = 0; i < 11; i++) vertices11 += ", " + std::to_string(i);
    struct Case {
        const char* what;
        std::vector<std::string> wheels;
        std::string vertices;
        std::string surfaces;
        const char* error;
    } cases[] = {
        {"17 wheel entries", std::vector<std::string>(17, wheel), "0", "0", "17 wheel entries"},
        {"11 explosion vertices", {wheel}, vertices11, "0", "11 explosion vertices"},
        {"a ninth surface record", {wheel}, "0", surface9, "9 surface records"},
        {"a negative vertex count", {wheel}, "-1", "0", "-1 explosion vertices"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the message of an earlier one could satisfy the search.
        errors_.clear();
        const std::string model = Name("cbover");
        Define(CarBlocksTest_Def(Car_Type, model, 1, CarBlocksTest_CarTail(c.wheels, c.vertices, c.surfaces)));
        EXPECT_NE(errors_.find(c.error), std::string::npos) << c.what << ":\n" << errors_;
        EXPECT_NE(errors_.find("type " + model), std::string::npos) << c.what << ":\n" << errors_;
        // A refused definition leaves no type behind, not even one with the values read before the
        // bad count.
        EXPECT_EQ(PhysicsObjType_Find(model.c_str()), nullptr) << c.what;
    }
    // Sixteen entries and ten vertices fit.
    std::string vertices10 = "10";
    for (int i = 0; i < 10; i++) vertices10 += ", " + std::to_string(i);
    errors_.clear();
    const std::string model = Name("cbfit");
    Define(CarBlocksTest_Def(Car_Type, model, 1, CarBlocksTest_CarTail(std::vector<std::string>(16, wheel), vertices10)));
    EXPECT_EQ(errors_, "");
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->wheelCount, 16);
    // The last of the ten places, holding the last of the values 0 to 9.
    EXPECT_EQ(car->explosionVertices[9], 9);
    EXPECT_STREQ(car->wreckModel, "carwreck");
}

// An entry that names no contact of the body or has no suspension is read
// past and left out; the entries and values after it keep their places.
TEST_F(CarBlocksTest, WheelEntriesWithoutContactOrSuspensionAreSkipped) {
    // The body has four contacts, so indices 0 to 3 are valid. Entry 2 names contact 4, entry 3
    // names -1 and entry 4 has a suspension length of 0; entries 1 and 5 are kept.
    const std::string model = Name("cbskip");
    const std::vector<std::string> wheels = {
        CarBlocksTest_Wheel(1, 0, 30.0, 0, 0.3, 1.0),  CarBlocksTest_Wheel(1, 0, 30.0, 4, 0.3, 1.0),
        CarBlocksTest_Wheel(0, 1, 0.0, -1, 0.3, 1.0),  CarBlocksTest_Wheel(0, 1, 0.0, 2, 0.0, 1.0),
        CarBlocksTest_Wheel(0, 1, 0.0, 3, 0.35, 1.2)};
    Define(CarBlocksTest_Def(Car_Type, model, 4, CarBlocksTest_CarTail(wheels, "1, 5")));
    // A skipped wheel is a warning and not an error: the type is still defined.
    EXPECT_EQ(errors_, "");
    // The messages count the entries from 1 in the order of the text, including those already left
    // out.
    EXPECT_NE(warnings_.find("wheel entry 2: contact 4"), std::string::npos) << warnings_;
    EXPECT_NE(warnings_.find("wheel entry 3: contact -1"), std::string::npos) << warnings_;
    EXPECT_NE(warnings_.find("wheel entry 4: suspension length 0"), std::string::npos) << warnings_;
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    // The kept entries close up without gaps, so the fifth entry of the text, with contact 3,
    // becomes wheels[1]. Code using the block cannot take a wheel's place for its entry number.
    ASSERT_EQ(car->wheelCount, 2);
    EXPECT_EQ(car->wheels[0].contactIndex, 0);
    EXPECT_EQ(car->wheels[1].contactIndex, 3);
    EXPECT_FLOAT_EQ(car->wheels[1].suspensionLength, 0.35f * CARBLOCKS_TEST_METRE);
    EXPECT_EQ(car->explosionVertexCount, 1);
    EXPECT_EQ(car->explosionVertices[0], 5);
    EXPECT_STREQ(car->wreckModel, "carwreck");
}

// Surface records: the point in world units, the direction made unit length,
// a zero direction kept zero.
TEST_F(CarBlocksTest, SurfaceRecordsOfTheVehicleBlock) {
    const std::string model = Name("cbsurf");
    // The three directions cover the cases of scaling: {0, 0, 2} shrinks to {0, 0, 1}, {3, 4, 0}
    // has length 5 and becomes {0.6, 0.8, 0}, and the zero vector has no length to divide by.
    const std::string surfaces = "3, 0.8, 1.0, -2.0, 0.5, 0.0, 0.0, 2.0,  0.3, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,"
                                 "  1.2, 0.5, 0.5, 0.0, 3.0, 4.0, 0.0";
    Define(CarBlocksTest_Def(Car_Type, model, 0, CarBlocksTest_CarTail({}, "0", surfaces)));
    EXPECT_EQ(errors_, "");
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->vehicle.surfaceCount, 3);
    struct Expected {
        float coefficient;
        Vec3 point;  // metres
        Vec3 direction;
    } expected[3] = {{0.8f, {1.0f, -2.0f, 0.5f}, {0.0f, 0.0f, 1.0f}},
                     {0.3f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
                     {1.2f, {0.5f, 0.5f, 0.0f}, {0.6f, 0.8f, 0.0f}}};
    for (int i = 0; i < 3; i++) {
        const VehicleSurface& s = car->vehicle.surfaces[i];
        EXPECT_FLOAT_EQ(s.coefficient, expected[i].coefficient) << i;
        // Points are positions and get the factor of 4096, so -2.0 becomes -8192; directions carry
        // no unit and do not.
        EXPECT_FLOAT_EQ(s.point.x, expected[i].point.x * CARBLOCKS_TEST_METRE) << i;
        EXPECT_FLOAT_EQ(s.point.y, expected[i].point.y * CARBLOCKS_TEST_METRE) << i;
        EXPECT_FLOAT_EQ(s.point.z, expected[i].point.z * CARBLOCKS_TEST_METRE) << i;
        EXPECT_FLOAT_EQ(s.direction.x, expected[i].direction.x) << i;
        EXPECT_FLOAT_EQ(s.direction.y, expected[i].direction.y) << i;
        EXPECT_FLOAT_EQ(s.direction.z, expected[i].direction.z) << i;
        // Dividing the zero direction by its length would give NaN here, so that record needs its
        // own path.
        EXPECT_FALSE(std::isnan(s.direction.x)) << i;
    }
    // The values after the records follow the last one.
    EXPECT_FLOAT_EQ(car->vehicle.length, 2.5f * CARBLOCKS_TEST_METRE);
    EXPECT_FLOAT_EQ(car->rideOffset, 0.25f * CARBLOCKS_TEST_METRE);
}

// A definition that ends before its block does is refused, not read past its end.
TEST_F(CarBlocksTest, ATruncatedDefinitionIsRefused) {
    // A complete tail to cut from. The wreck name is its last value and contains no comma, so
    // cutting at the last comma removes just that name.
    const std::string full = CarBlocksTest_CarTail({CarBlocksTest_Wheel(0, 1, 0.0, 0, 0.3, 1.0)}, "2, 1, 2");
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"without its wreck name", full.substr(0, full.rfind(','))},
        {"ending in the vehicle block", "0.1, 0.2, 0.3"},
        {"ending in a wheel entry", CarBlocksTest_VehicleValues() + ", 1, 0, 1"},
    };
    // The cuts fall in three places: at the very last value, after three of the ten coefficients,
    // and after two of a wheel's six values. Each must report something missing, name the type and
    // leave no type registered.
    for (const Case& c : cases) {
        errors_.clear();
        const std::string model = Name("cbshort");
        Define(CarBlocksTest_Def(Car_Type, model, 1, c.tail));
        EXPECT_NE(errors_.find("type " + model), std::string::npos) << c.what << ":\n" << errors_;
        EXPECT_NE(errors_.find("missing"), std::string::npos) << c.what << ":\n" << errors_;
        EXPECT_EQ(PhysicsObjType_Find(model.c_str()), nullptr) << c.what;
    }
}

// A type derived from the car keeps its block handlers, and its types hold car blocks.
TEST_F(CarBlocksTest, ATypeDerivedFromTheCarReadsCarBlocks) {
    // The new type gives the car as its base and the car's instance size, and registers no block
    // handlers of its own. A definition under its number can be read as a car's only through what
    // it inherits.
    uint16_t derived = TaskType_Create(0, QTaskTypes[Car_Type].instanceSize, "CarBlocksTestCar", Car_Type);
    ASSERT_NE(derived, QTASK_TYPE_UNDEFINED);
    const std::string model = Name("cbderived");
    Define(CarBlocksTest_Def(derived, model, 1,
                             CarBlocksTest_CarTail({CarBlocksTest_Wheel(0, 1, 0.0, 0, 0.3, 1.0)}, "0")));
    EXPECT_EQ(errors_, "");
    const CarPhysicsBlock* car = Car(model);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->wheelCount, 1);
    EXPECT_STREQ(car->wreckModel, "carwreck");
    // The block getters tell the kinds apart: a type derived from the car is not taken for a
    // wheel.
    EXPECT_EQ(Wheel_GetPhysicsBlock(PhysicsObjType_Find(model.c_str())), nullptr);
    TaskType_DeleteAndClear(&derived);
}

TEST_F(CarBlocksTest, TheWheelBlock) {
    const std::string model = Name("cbwheel");
    // A wheel's block has just three values: a name and two lengths in metres. The body needs no
    // contacts for it.
    Define(CarBlocksTest_Def(Wheel_Type, model, 0, "\"frontwheel\", 0.33, 0.2"));
    EXPECT_EQ(errors_, "");
    const WheelPhysicsBlock* wheel = Wheel_GetPhysicsBlock(PhysicsObjType_Find(model.c_str()));
    ASSERT_NE(wheel, nullptr);
    EXPECT_STREQ(wheel->name, "frontwheel");
    EXPECT_FLOAT_EQ(wheel->radius, 0.33f * CARBLOCKS_TEST_METRE);
    EXPECT_FLOAT_EQ(wheel->suspensionTravel, 0.2f * CARBLOCKS_TEST_METRE);
    // Not a car's type: no car block.
    EXPECT_EQ(Car(model), nullptr);
    // A name longer than its field is cut to fit.
    const std::string longer = Name("cbwheel");
    Define(CarBlocksTest_Def(Wheel_Type, longer, 0, "\"abcdefghijklmnopqrstuvwxyz\", 0.33, 0.2"));
    const WheelPhysicsBlock* cut = Wheel_GetPhysicsBlock(PhysicsObjType_Find(longer.c_str()));
    ASSERT_NE(cut, nullptr);
    // Fifteen of the 26 letters remain, which with the terminator fill 16 bytes. The long name is
    // shortened and the type is still defined, unlike a count over the room.
    EXPECT_STREQ(cut->name, "abcdefghijklmno");
}

}  // namespace
