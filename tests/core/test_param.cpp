// Parameter types: the registry and its type tree, the string writer, the
// print and read forms of every built-in type, and the read cursor's checks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "core/mem.h"
#include "core/text.h"
#include "param_test.h"
#include "world/worldorigin.h"

namespace {

// A field large enough for any built-in type, zeroed.
struct Field {
    alignas(16) unsigned char bytes[512] = {};
    void* p() { return bytes; }
};

void SetFloats(Field& f, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) {
        std::memcpy(f.bytes + 4 * i++, &v, 4);
    }
}
void SetDoubles(Field& f, std::initializer_list<double> values) {
    int i = 0;
    for (double v : values) {
        std::memcpy(f.bytes + 8 * i++, &v, 8);
    }
}
void SetInt(Field& f, int offset, int32_t v) { std::memcpy(f.bytes + offset, &v, 4); }
void SetText(Field& f, const char* text) { std::strcpy(reinterpret_cast<char*>(f.bytes), text); }

struct PrintCase {
    const char* label;
    int (*type)();
    std::function<void(Field&)> fill;
    const char* printed;
    int size;
    int count;
};

}  // namespace

// --- The string writer -------------------------------------------------------------

// A level's seconds as steps of the 30-a-second simulation: toward zero (or
// to the nearest step), saturating at the 32-bit limits, NaN none.
TEST(SecondsToSteps, TruncateRoundAndSaturate) {
    const struct {
        double seconds;
        int32_t steps, rounded;
    } reals[] = {
        {0.0, 0, 0},   {1.0, 30, 30},     {0.25, 7, 8},  {-0.25, -7, -8},        {71582788.0, 2147483640, 2147483640},
        {1e30, INT32_MAX, INT32_MAX},     {-1e30, INT32_MIN, INT32_MIN},         {NAN, 0, 0},
        {INFINITY, INT32_MAX, INT32_MAX}, {-INFINITY, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : reals) {
        EXPECT_EQ(Param_SecondsToSteps(c.seconds), c.steps) << c.seconds;
        EXPECT_EQ(Param_SecondsToStepsRounded(c.seconds), c.rounded) << c.seconds;
    }
    // A level's 32-bit real is multiplied in 32 bits: 0.7 s is 21 steps, as a level always counted it.
    EXPECT_EQ(Param_SecondsToSteps(0.7f), 21);
    EXPECT_EQ(Param_SecondsToSteps(3.0e38f), INT32_MAX);
    const struct {
        int64_t seconds;
        int32_t steps;
    } wholes[] = {{0, 0},
                  {15, 450},
                  {-2, -60},
                  {71582788, 2147483640},
                  {71582789, INT32_MAX},
                  {INT32_MAX, INT32_MAX},
                  {-71582789, INT32_MIN},
                  {INT64_MIN, INT32_MIN}};
    for (const auto& c : wholes) EXPECT_EQ(Param_WholeSecondsToSteps(c.seconds), c.steps) << c.seconds;
}

TEST(QuoteString, Forms) {
    struct Case {
        const char* text;
        int quote;
        int room;
        int limit;
        const char* expected;
    } cases[] = {
        {"plain", 0, 100, 2044, "plain"},
        {"plain", 0, 4, 2044, "pla"},
        {"", 1, 3, 2044, "\"\""},
        {"", 1, 2, 2044, ""},
        {"a\tb\nc\rd\"e\\f", 1, 100, 2044, "\"a\\tb\\nc\\rd\\\"e\\\\f\""},
        {"abcdef", 1, 100, 4, "\"abc\" \"def\""},
        {"a\"bc", 1, 100, 4, "\"a\\\"\" \"bc\""},
        // Out of room in the middle of an escape: the escape is left out and
        // the segment closed, never a lone backslash.
        {"ab\"cd", 1, 6, 2044, "\"ab\""},
        {"ab\"cd", 1, 7, 2044, "\"ab\\\"\""},
        {"abc", 1, 3, 2044, ""},
        {"abc", 1, 4, 2044, "\"a\""},
    };
    for (const Case& c : cases) {
        std::vector<char> out(static_cast<size_t>(c.room) + 8, '\x7f');
        int n = Text_QuoteString(out.data(), c.quote, c.room, c.text, c.limit);
        EXPECT_STREQ(out.data(), c.expected) << c.text << " room " << c.room;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
        EXPECT_EQ(out[static_cast<size_t>(c.room)], '\x7f') << "wrote past the room";
    }
}

// --- Registry ---------------------------------------------------------------------

TEST_F(ParamTest, BuiltinTypesInOrderWithTheirParents) {
    const char* names[] = {"Quat32",        "Real32",  "Real32x3",      "Real32x9",  "Real64",        "Real64x3",
                           "Int32",         "Int16",   "VarString",     "FixedString", "String16",    "String32",
                           "String256",     "LevelExpression", "QTaskNote", "bool8",   "Graph",         "GraphEnvelope",
                           "ScriptFile",    "Bitfield", "PitchGraph",   "RGB",       "Angle",         "Degrees",
                           "ObjectPos",     "PushButton", "DropDownCombo", "Real32x9Exact"};
    for (int i = 0; i < 28; i++) {
        EXPECT_EQ(ParamType_Find(names[i]), i) << names[i];
    }
    EXPECT_EQ(ParamType_Find("real32"), -1);
    // The enum types come later in the start-up, after the built-in ones.
    EXPECT_EQ(ParamType_Find("EnumInt32"), EnumParam_GetInt32Type());
    EXPECT_GE(EnumParam_GetInt32Type(), 28);
    EXPECT_EQ(ParamType_GetParent(ParamType_GetString16()), ParamType_GetFixedString());
    EXPECT_EQ(ParamType_GetParent(ParamType_GetObjectPos()), ParamType_GetReal64x3());
    EXPECT_EQ(ParamType_GetParent(ParamType_GetReal32()), -1);
    EXPECT_TRUE(ParamType_ShareAncestor(ParamType_GetScriptFile(), ParamType_GetString16()));
    EXPECT_FALSE(ParamType_ShareAncestor(ParamType_GetReal32(), ParamType_GetReal64()));
    EXPECT_TRUE(ParamType_DerivesFrom(ParamType_GetDegrees(), ParamType_GetReal32()));
    EXPECT_FALSE(ParamType_DerivesFrom(ParamType_GetReal32(), ParamType_GetDegrees()));
    EXPECT_EQ(Param_GetPrintEvent(), 0);
    EXPECT_EQ(Param_GetCountEvent(), 5);
    EXPECT_NE(Param_GetParameterListEvent(), QTASK_EVENT_UNDEFINED);
}

TEST_F(ParamTest, HandlerSetOnABaseReachesEveryDerivedType) {
    ParamHandler custom = [](void*, void* context) {
        auto* ctx = static_cast<ParamPrintContext*>(context);
        std::strcpy(ctx->output, "custom");
    };
    int late = ParamType_Create(ParamType_GetDegrees(), "Late");
    ParamType_SetHandler(ParamType_GetReal32(), Param_GetPrintEvent(), custom);
    float v = 1.0f;
    for (int type : {ParamType_GetReal32(), ParamType_GetAngle(), ParamType_GetDegrees(), late}) {
        EXPECT_EQ(Print(type, &v), "custom") << ParamType_GetName(type);
    }
    double d[3] = {};
    EXPECT_NE(Print(ParamType_GetReal64x3(), d), "custom");
    // A derived type that sets its own handler afterwards keeps it.
    ParamType_SetHandler(late, Param_GetPrintEvent(), nullptr);
    EXPECT_EQ(Print(late, &v), "");
    EXPECT_EQ(Print(ParamType_GetAngle(), &v), "custom");
}

TEST_F(ParamTest, TableLimits) {
    // The table holds 64 types; whatever the start-up took, the rest can be made.
    int used = 0;
    for (int i = 0; i < PARAM_MAX_TYPES; i++) {
        used += ParamType_GetRecord(i)->inUse != 0 ? 1 : 0;
    }
    ASSERT_GE(used, 28);
    int created = 0;
    int firstFiller = -1;
    EXPECT_FATAL(
        for (;;) {
            int filler = ParamType_Create(-1, "Filler");
            if (firstFiller < 0) firstFiller = filler;
            created++;
        },
        "Unable to allocate parameter type");
    EXPECT_EQ(created, 64 - used);
    // Sixteen events: those left are handed out, each once, and none is one
    // the start-up took.
    std::vector<int> events;
    EXPECT_FATAL(
        for (;;) { events.push_back(ParamEvent_Alloc()); },
        "Unable to allocate parameter event");
    EXPECT_FALSE(events.empty());
    EXPECT_LE(events.size(), 16u);
    for (int event : events) {
        EXPECT_GE(event, 0);
        EXPECT_LT(event, 16);
        EXPECT_EQ(std::count(events.begin(), events.end(), event), 1);
        EXPECT_NE(event, Param_GetPrintEvent());
        EXPECT_NE(event, Param_GetCountEvent());
        EXPECT_NE(event, Param_GetParameterListEvent());
    }
    // A freed event is handed out again.
    ParamEvent_Free(events.back());
    EXPECT_EQ(ParamEvent_Alloc(), events.back());
    // A deleted type's place is taken by the next type made, which inherits
    // its new parent's handlers.
    ASSERT_GE(firstFiller, 0);
    ParamType_Delete(firstFiller);
    EXPECT_EQ(ParamType_Create(ParamType_GetInt32(), "Reused"), firstFiller);
    EXPECT_EQ(ParamType_GetHandler(firstFiller, Param_GetPrintEvent()),
              ParamType_GetHandler(ParamType_GetInt32(), 0));
}

// --- Print forms, sizes and counts of every built-in type -------------------------------

TEST_F(ParamTest, PrintFormsSizesAndCounts) {
    QTask* task = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTaskNote_Set(task, "a \"note\"");
    static char exprBuffer[] = "a+b";
    const std::vector<PrintCase> cases = {
        {"Quat32", ParamType_GetQuat32, [](Field& f) { SetFloats(f, {0.5f, 0.25f, -1.0f, 2.0f}); SetInt(f, 16, 7); },
         "0.5, 0.25, -1, 2, 7", 20, 5},
        {"Real32", ParamType_GetReal32, [](Field& f) { SetFloats(f, {0.1f}); }, "0.10000000149011611938", 4, 1},
        {"Real32x3", ParamType_GetReal32x3, [](Field& f) { SetFloats(f, {1.0f, 2.5f, -3.0f}); }, "1, 2.5, -3", 12, 3},
        {"Real32x9", ParamType_GetReal32x9, [](Field& f) { Matrix_SetIdentity(reinterpret_cast<Matrix33*>(f.bytes)); },
         "0, 0, 0", 40, 3},
        {"Real32x9 zero", ParamType_GetReal32x9, [](Field&) {}, "0, 0, 0", 40, 3},
        {"Real64", ParamType_GetReal64, [](Field& f) { SetDoubles(f, {0.1}); }, "0.10000000000000000555", 8, 1},
        // Whole numbers beyond the 32-bit integers carry a point, so that
        // they read back as reals and not as wrapped integers.
        {"Real64 large", ParamType_GetReal64, [](Field& f) { SetDoubles(f, {-3000000000.0}); }, "-3000000000.0", 8, 1},
        {"Real64 int32", ParamType_GetReal64, [](Field& f) { SetDoubles(f, {2147483647.0}); }, "2147483647", 8, 1},
        {"Real64x3", ParamType_GetReal64x3, [](Field& f) { SetDoubles(f, {4096000.25, -2.0, 1e300}); },
         "4096000.25, -2, 1.0000000000000000525E+300", 24, 3},
        {"Int32", ParamType_GetInt32, [](Field& f) { SetInt(f, 0, -2147483647 - 1); }, "-2147483648", 4, 1},
        {"Int16", ParamType_GetInt16, [](Field& f) { int16_t v = -5; std::memcpy(f.bytes, &v, 2); }, "-5", 2, 1},
        {"VarString NULL", ParamType_GetVarString, [](Field&) {}, "\"\"", 1, 1},
        {"String16", ParamType_GetString16, [](Field& f) { SetText(f, "hello"); }, "\"hello\"", 6, 1},
        {"String32", ParamType_GetString32, [](Field& f) { SetText(f, "back\\slash"); }, "\"back\\\\slash\"", 11, 1},
        {"String256", ParamType_GetString256, [](Field& f) { SetText(f, "tab\there"); }, "\"tab\\there\"", 9, 1},
        {"LevelExpression", ParamType_GetLevelExpression,
         [](Field& f) { char* p = exprBuffer; std::memcpy(f.bytes, &p, sizeof(p)); }, "a+b", 4, 1},
        {"bool8 0", ParamType_GetBool8, [](Field&) {}, "FALSE", 1, 1},
        {"bool8 200", ParamType_GetBool8, [](Field& f) { f.bytes[0] = 200; }, "TRUE", 1, 1},
        {"Graph", ParamType_GetGraph, [](Field&) {}, "", 0, 0},
        {"GraphEnvelope", ParamType_GetGraphEnvelope,
         [](Field& f) { SetFloats(f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", 44, 11},
        {"ScriptFile", ParamType_GetScriptFile, [](Field& f) { SetText(f, "a.qsc"); }, "\"a.qsc\"", 6, 1},
        {"Bitfield", ParamType_GetBitfield, [](Field& f) { SetInt(f, 0, 12); }, "12", 4, 1},
        {"PitchGraph", ParamType_GetPitchGraph, [](Field& f) { SetFloats(f, {0.5f}); },
         "0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0", 44, 11},
        {"RGB", ParamType_GetRGB, [](Field& f) { SetFloats(f, {1.0f, 0.5f, 0.25f}); }, "1, 0.5, 0.25", 12, 3},
        {"Angle", ParamType_GetAngle, [](Field& f) { SetFloats(f, {3.0f}); }, "3", 4, 1},
        {"Degrees", ParamType_GetDegrees, [](Field& f) { SetFloats(f, {90.0f}); }, "90", 4, 1},
        {"PushButton", ParamType_GetPushButton, [](Field& f) { f.bytes[0] = 1; }, "TRUE", 1, 1},
        {"DropDownCombo NULL", ParamType_GetDropDownCombo, [](Field&) {}, "\"\"", 1, 1},
        {"Real32x9Exact", ParamType_GetReal32x9Exact,
         [](Field& f) { SetFloats(f, {1, 2, 3, 4, 5, 6, 7, 8, 9}); SetInt(f, 36, 3); },
         "1, 2, 3, 4, 5, 6, 7, 8, 9, 3", 40, 10},
    };
    for (const PrintCase& c : cases) {
        Field f;
        c.fill(f);
        EXPECT_EQ(Print(c.type(), f.p()), c.printed) << c.label;
        EXPECT_EQ(Param_GetSize(c.type(), f.p()), c.size) << c.label;
        EXPECT_EQ(Param_GetCount(c.type()), c.count) << c.label;
    }
    // The note type's field is the task itself.
    EXPECT_EQ(Print(ParamType_GetQTaskNote(), task), "\"a \\\"note\\\"\"");
    EXPECT_EQ(Param_GetSize(ParamType_GetQTaskNote(), task), 65);
    // Without the quote flag texts print as they are.
    Field text;
    SetText(text, "a\"b");
    EXPECT_EQ(Print(ParamType_GetString16(), text.p(), 0), "a\"b");
    Task_Delete(task);
}

TEST_F(ParamTest, PrintStaysWithinTheRoom) {
    Field f;
    SetDoubles(f, {1.0 / 3.0, 2.0 / 3.0, 1e-300});
    for (int room : {1, 2, 5, 17, 30}) {
        std::string out = Print(ParamType_GetReal64x3(), f.p(), 1, nullptr, room);
        EXPECT_LT(out.size(), static_cast<size_t>(room));
    }
}

TEST_F(ParamTest, ObjectPosPrintsWithTheWorldOriginOffset) {
    double own[3] = {1.5, 2.0, -3.0};
    double other[3] = {1.5, 2.0, -3.0};
    Origo_PositionAddress = own;
    Origo_WorldOffset[0] = 1000;
    Origo_WorldOffset[1] = -2000;
    Origo_WorldOffset[2] = 5;
    EXPECT_EQ(Print(ParamType_GetObjectPos(), own), "1.5, 2, -3");
    EXPECT_EQ(Print(ParamType_GetObjectPos(), other), "1001.5, -1998, 2");
    // Reading applies no offset.
    double read[3] = {};
    Read(ParamType_GetObjectPos(), read, "1001.5, -1998, 2");
    EXPECT_EQ(read[0], 1001.5);
    Origo_PositionAddress = nullptr;
    Origo_WorldOffset[0] = Origo_WorldOffset[1] = Origo_WorldOffset[2] = 0;
}

// --- Read forms ------------------------------------------------------------------------

TEST_F(ParamTest, ReadFormsOfEveryReadableType) {
    struct Case {
        int (*type)();
        const char* args;
        const char* printedAfter;
        int consumed;
    } cases[] = {
        {ParamType_GetQuat32, "0.5, 0.25, -1, 2, 7", "0.5, 0.25, -1, 2, 7", 5},
        {ParamType_GetReal32, "0.1", "0.10000000149011611938", 1},
        {ParamType_GetReal32x3, "1, 2.5, -3", "1, 2.5, -3", 3},
        {ParamType_GetReal32x9, "0, 0, 0", "0, 0, 0", 3},
        {ParamType_GetReal64, "0.1", "0.10000000000000000555", 1},
        {ParamType_GetReal64, "-3000000000.0", "-3000000000.0", 1},
        {ParamType_GetReal32, "99999997952.0", "99999997952.0", 1},
        {ParamType_GetReal64x3, "4096000.25, -2, 1.0000000000000000525E+300", "4096000.25, -2, 1.0000000000000000525E+300", 3},
        {ParamType_GetInt32, "-2147483648", "-2147483648", 1},
        {ParamType_GetInt32, "AMMO_ID_SHELL", "3", 1},
        {ParamType_GetInt16, "70000", "4464", 1},
        {ParamType_GetInt16, "-1", "-1", 1},
        {ParamType_GetBool8, "TRUE", "TRUE", 1},
        {ParamType_GetBool8, "FALSE", "FALSE", 1},
        {ParamType_GetBool8, "257", "TRUE", 1},
        {ParamType_GetBool8, "256", "FALSE", 1},
        {ParamType_GetString16, "\"0123456789abcdefXYZ\"", "\"0123456789abcde\"", 1},
        {ParamType_GetString32, "\"two\" \"parts\"", "\"twoparts\"", 1},
        {ParamType_GetString256, "\"q\\\"q\"", "\"q\\\"q\"", 1},
        {ParamType_GetVarString, "\"x\\ty\"", "\"x\\ty\"", 1},
        {ParamType_GetGraphEnvelope, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", 11},
        {ParamType_GetScriptFile, "\"s.qsc\"", "\"s.qsc\"", 1},
        {ParamType_GetBitfield, "0x10 | 1", "17", 1},
        {ParamType_GetPitchGraph, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", 11},
        {ParamType_GetRGB, "0.5, 0.25, 1", "0.5, 0.25, 1", 3},
        {ParamType_GetAngle, "-1.5", "-1.5", 1},
        {ParamType_GetDegrees, "360", "360", 1},
        {ParamType_GetObjectPos, "1, 2, 3", "1, 2, 3", 3},
        {ParamType_GetPushButton, "5", "TRUE", 1},
        {ParamType_GetDropDownCombo, "\"choice\"", "\"choice\"", 1},
        {ParamType_GetReal32x9Exact, "1, 2, 3, 4, 5, 6, 7, 8, 9, 3", "1, 2, 3, 4, 5, 6, 7, 8, 9, 3", 10},
    };
    Script_RegisterIntConstant("AMMO_ID_SHELL", 3);
    for (const Case& c : cases) {
        Field f;
        EXPECT_EQ(Read(c.type(), f.p(), std::string(c.args) + ", 99"), c.consumed) << c.args;
        EXPECT_EQ(Print(c.type(), f.p()), c.printedAfter) << c.args;
        if (c.type() == ParamType_GetVarString() || c.type() == ParamType_GetDropDownCombo()) {
            char* text;
            std::memcpy(&text, f.bytes, sizeof(text));
            Mem_Free(text);
        }
    }
}

TEST_F(ParamTest, VarStringNullEmptyEscapesAndLongTexts) {
    char* text = nullptr;
    EXPECT_EQ(Print(ParamType_GetVarString(), &text), "\"\"");
    Read(ParamType_GetVarString(), &text, "\"\"");
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(Param_GetSize(ParamType_GetVarString(), &text), 1);

    const std::string special = "tab\tline\nquote\"back\\slash\rend";
    char* source = const_cast<char*>(special.c_str());
    std::string printed = Print(ParamType_GetVarString(), &source);
    EXPECT_EQ(printed, "\"tab\\tline\\nquote\\\"back\\\\slash\\rend\"");
    Read(ParamType_GetVarString(), &text, printed);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), special);

    // A 5000-character text prints as three segments of at most 2044
    // characters with their opening quote, and reads back whole.
    std::string longText;
    for (int i = 0; i < 5000; i++) {
        longText += static_cast<char>('a' + i % 26);
    }
    char* longSource = longText.data();
    printed = Print(ParamType_GetVarString(), &longSource);
    std::vector<std::string> segments;
    size_t pos = 0;
    while (pos < printed.size()) {
        ASSERT_EQ(printed[pos], '"');
        size_t close = printed.find('"', pos + 1);
        ASSERT_NE(close, std::string::npos);
        segments.push_back(printed.substr(pos, close - pos));
        pos = close + 1;
        if (pos < printed.size()) {
            ASSERT_EQ(printed[pos], ' ');
            pos++;
        }
    }
    ASSERT_EQ(segments.size(), 3u);
    for (const std::string& s : segments) {
        EXPECT_LE(s.size(), 2044u);
    }
    // Each segment on a line of its own, as the script reader's lines are
    // bounded by its 2048-byte line buffer.
    std::string lines = printed;
    for (size_t at = lines.find("\" \""); at != std::string::npos; at = lines.find("\" \"", at)) {
        lines[at + 1] = '\n';
    }
    Read(ParamType_GetVarString(), &text, lines, nullptr, true);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::string(text) == longText) << std::strlen(text);
    EXPECT_EQ(Param_GetSize(ParamType_GetVarString(), &text), 5001);

    // Get and set copy the text; set with an empty text leaves NULL.
    std::vector<char> copy(6000);
    char* destination = copy.data();
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetGetEvent(), &text, &destination);
    EXPECT_TRUE(std::string(copy.data()) == longText);
    const char* empty = "";
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &text, &empty);
    EXPECT_EQ(text, nullptr);
}

TEST_F(ParamTest, MatricesRoundTrip) {
    // Real32x9: a rotation prints as three angles and reads back as the same rotation.
    Matrix33 rotation;
    Matrix_FromAngles(&rotation, 0.3f, 0.2f, 0.1f);
    std::string angles = Print(ParamType_GetReal32x9(), &rotation);
    Matrix33 back{};
    Read(ParamType_GetReal32x9(), &back, angles);
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(back.m[i], rotation.m[i], 1e-6) << angles;
    }
    // Real32x9Exact: nine reals and the counter, bit for bit.
    Matrix33 odd;
    const float values[9] = {0.1f, -1e-30f, 3.4e38f, 1.0f / 3.0f, 1e-45f, 2.7182817f, -0.0f + 1e-7f, 123456.79f, -5.5f};
    std::memcpy(odd.m, values, sizeof(values));
    odd.counter = 999;
    Matrix33 exact{};
    Read(ParamType_GetReal32x9Exact(), &exact, Print(ParamType_GetReal32x9Exact(), &odd));
    EXPECT_EQ(std::memcmp(&exact, &odd, sizeof(odd)), 0);
}

// Change counters come from files as plain integers; one near the 32-bit
// limits would overflow the sums the math library forms from it.
TEST_F(ParamTest, ChangeCountersFromFilesAreClamped) {
    struct Case {
        const char* counter;
        int32_t expected;
    };
    const Case cases[] = {
        {"2147483647", MATH_COUNTER_MAX}, {"16777217", MATH_COUNTER_MAX},
        {"16777216", MATH_COUNTER_MAX},   {"999", 999},
        {"0", 0},                              {"-1", 0},
        {"-2147483648", 0},
    };
    for (const Case& c : cases) {
        Quat q{};
        Read(ParamType_GetQuat32(), &q, std::string("0, 0, 0, 1, ") + c.counter);
        EXPECT_EQ(q.counter, c.expected) << c.counter;
        Matrix33 m{};
        Read(ParamType_GetReal32x9Exact(), &m, std::string("1, 0, 0, 0, 1, 0, 0, 0, 1, ") + c.counter);
        EXPECT_EQ(m.counter, c.expected) << c.counter;
        // What the math library derives from them stays in range.
        Matrix33 product;
        Matrix_Multiply(m, m, &product);
        EXPECT_EQ(product.counter, std::min(2 * c.expected + 1, MATH_COUNTER_MAX)) << c.counter;
        Quat turned;
        Quat_RotateZ(q, &turned, 0.5f);
        EXPECT_EQ(turned.counter, c.expected + 1 > MATH_QUAT_RENORMALIZE_COUNT ? 0 : c.expected + 1) << c.counter;
    }
}

TEST_F(ParamTest, RealsFromSourceTextKeepDoublePrecision) {
    // Object files run on the source interpreter, where a real argument
    // passes as a double: a position 1 km out keeps its quarter units.
    double v = 0.0;
    Read(ParamType_GetReal64(), &v, "4096000.123456789");
    EXPECT_EQ(v, 4096000.123456789);
    double source = 1.0 / 3.0;
    Read(ParamType_GetReal64(), &v, Print(ParamType_GetReal64(), &source));
    EXPECT_EQ(v, source);
}

TEST_F(ParamTest, LongerTextTypeIsCutToTheField) {
    // A String256 value read into a String16 field: the entry names the
    // field's type, and the read stops at the field's 16 bytes.
    std::vector<char> field(16, 'x');
    ParamListEntry entry = {0, ParamType_GetString16(), nullptr, 7, "Name"};
    std::string longValue(300, 'q');
    Read(ParamType_GetString256(), field.data(), "\"" + longValue + "\"", &entry);
    EXPECT_EQ(std::string(field.data()), std::string(15, 'q'));
    // ScriptFile into String16 alike.
    Read(ParamType_GetScriptFile(), field.data(), "\"" + longValue + "\"", &entry);
    EXPECT_EQ(std::strlen(field.data()), 15u);
    // Set copies are bounded by the field as well.
    const char* source = longValue.c_str();
    ParamType_CallHandler(ParamType_GetString16(), Param_GetSetEvent(), field.data(), &source);
    EXPECT_EQ(std::strlen(field.data()), 15u);
}

TEST_F(ParamTest, TooFewArgumentsIsFatalWithLineAndFile) {
    float v[3] = {};
    EXPECT_FATAL(Read(ParamType_GetReal32x3(), v, "1, 2"), "Too few parameters in line 1 of file 'test.qsc'");
    int32_t i = 0;
    EXPECT_FATAL(Read(ParamType_GetInt32(), &i, ""), "Too few parameters in line");
    Field f;
    EXPECT_FATAL(Read(ParamType_GetReal32x9Exact(), f.p(), "1, 2, 3, 4, 5, 6, 7, 8, 9"), "Too few parameters");
}

TEST_F(ParamTest, LevelExpressionTextStaysInItsBuffer) {
    char buffer[8] = "abc";
    char* p = buffer;
    Read(ParamType_GetLevelExpression(), &p, "\"longer text\"");
    EXPECT_STREQ(buffer, "lon");
    char* none = nullptr;
    EXPECT_EQ(Read(ParamType_GetLevelExpression(), &none, "\"x\""), 1);
}

// --- Round trips ---------------------------------------------------------------------

namespace {

// The bytes a field's get handler copies out (for texts: the text), so that
// two fields compare by value whatever pointers they hold.
std::string ValueBytes(int type, void* value) {
    int32_t size = Param_GetSize(type, value);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    void* destination = out.data();
    ParamType_CallHandler(type, Param_GetGetEvent(), value, &destination);
    return out;
}

void FreeText(int type, Field& f) {
    if (ParamType_DerivesFrom(type, ParamType_GetVarString())) {
        char* text;
        std::memcpy(&text, f.bytes, sizeof(text));
        Mem_Free(text);
        std::memset(f.bytes, 0, sizeof(text));
    }
}

void SetVarString(Field& f, const std::string& text) {
    char* copy = static_cast<char*>(Mem_Alloc(1, text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::memcpy(f.bytes, &copy, sizeof(copy));
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kInfD = std::numeric_limits<double>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kNaND = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Every type that prints and reads: a value saved and loaded comes back with
// the same bits (texts: the same text), and saving what was loaded writes
// the same text again, however many times.
TEST_F(ParamTest, EveryTypeRoundTripsBitForBit) {
    std::string allEscapes;
    for (int i = 0; i < 300; i++) {
        allEscapes += "a\t\"\\\n\r b";
    }
    Matrix33 drifting;  // the angle that once moved by a float step per save
    Matrix_FromAngles(&drifting, 0.0499999970f, 0.0f, 0.0f);
    const std::vector<PrintCase> cases = {
        {"Real32 awkward", ParamType_GetReal32, [](Field& f) { SetFloats(f, {-0.0f}); }, nullptr, 0, 0},
        {"Real32 max", ParamType_GetReal32, [](Field& f) { SetFloats(f, {-FLT_MAX}); }, nullptr, 0, 0},
        {"Real32 denormal", ParamType_GetReal32, [](Field& f) { SetFloats(f, {1e-45f}); }, nullptr, 0, 0},
        {"Real32 inf", ParamType_GetReal32, [](Field& f) { SetFloats(f, {kInf}); }, nullptr, 0, 0},
        {"Real32 -inf", ParamType_GetReal32, [](Field& f) { SetFloats(f, {-kInf}); }, nullptr, 0, 0},
        {"Real32 nan", ParamType_GetReal32, [](Field& f) { SetFloats(f, {kNaN}); }, nullptr, 0, 0},
        {"Real32 large whole", ParamType_GetReal32, [](Field& f) { SetFloats(f, {-3e9f}); }, nullptr, 0, 0},
        {"Real32x3", ParamType_GetReal32x3, [](Field& f) { SetFloats(f, {kNaN, -kInf, 0.1f}); }, nullptr, 0, 0},
        {"Quat32", ParamType_GetQuat32,
         [](Field& f) { SetFloats(f, {kInf, -0.0f, FLT_MIN, 1.0f / 3.0f}); SetInt(f, 16, MATH_COUNTER_MAX); }, nullptr, 0, 0},
        {"GraphEnvelope", ParamType_GetGraphEnvelope,
         [](Field& f) { SetFloats(f, {0.1f, kNaN, kInf, -kInf, -0.0f, FLT_MAX, 1e-45f, 7, 8, 9, 10}); }, nullptr, 0, 0},
        {"Real32x9Exact", ParamType_GetReal32x9Exact,
         [](Field& f) { SetFloats(f, {kNaN, kInf, -kInf, -0.0f, FLT_MAX, 1e-45f, 0.1f, 2, 3}); SetInt(f, 36, MATH_COUNTER_MAX); },
         nullptr, 0, 0},
        {"Real32x9 drifting", ParamType_GetReal32x9,
         [&](Field& f) { std::memcpy(f.bytes, &drifting, sizeof(drifting)); }, nullptr, 0, 0},
        {"Real64", ParamType_GetReal64, [](Field& f) { SetDoubles(f, {-0.0}); }, nullptr, 0, 0},
        {"Real64 nan", ParamType_GetReal64, [](Field& f) { SetDoubles(f, {kNaND}); }, nullptr, 0, 0},
        {"Real64x3", ParamType_GetReal64x3, [](Field& f) { SetDoubles(f, {kInfD, -kInfD, 5e-324}); }, nullptr, 0, 0},
        {"ObjectPos", ParamType_GetObjectPos, [](Field& f) { SetDoubles(f, {DBL_MAX, -1e300, 9007199254740993.0}); },
         nullptr, 0, 0},
        {"Int32", ParamType_GetInt32, [](Field& f) { SetInt(f, 0, INT32_MIN); }, nullptr, 0, 0},
        {"Bitfield", ParamType_GetBitfield, [](Field& f) { SetInt(f, 0, -1); }, nullptr, 0, 0},
        {"Int16", ParamType_GetInt16, [](Field& f) { int16_t v = -32768; std::memcpy(f.bytes, &v, 2); }, nullptr, 0,
         0},
        {"bool8", ParamType_GetBool8, [](Field& f) { f.bytes[0] = 1; }, nullptr, 0, 0},
        {"PushButton", ParamType_GetPushButton, [](Field& f) { f.bytes[0] = 1; }, nullptr, 0, 0},
        {"VarString", ParamType_GetVarString, [&](Field& f) { SetVarString(f, allEscapes); }, nullptr, 0, 0},
        {"DropDownCombo", ParamType_GetDropDownCombo, [](Field& f) { SetVarString(f, "x\"y"); }, nullptr, 0, 0},
        {"String16", ParamType_GetString16, [](Field& f) { SetText(f, "\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\"); }, nullptr, 0, 0},
        {"String32", ParamType_GetString32, [](Field& f) { SetText(f, "\t\n\r\"\\ 0123456789012345678901234"); },
         nullptr, 0, 0},
        {"String256", ParamType_GetString256, [](Field& f) { SetText(f, std::string(255, '"').c_str()); }, nullptr,
         0, 0},
        {"ScriptFile", ParamType_GetScriptFile, [](Field& f) { SetText(f, "dir\\file.qsc"); }, nullptr, 0, 0},
        {"EnumInt32", EnumParam_GetInt32Type, [](Field& f) { SetInt(f, 0, -7); }, nullptr, 0, 0},
        {"EnumReal32", EnumParam_GetReal32Type, [](Field& f) { SetFloats(f, {0.1f}); }, nullptr, 0, 0},
        {"EnumReal32 inf", EnumParam_GetReal32Type, [](Field& f) { SetFloats(f, {-kInf}); }, nullptr, 0, 0},
        {"EnumString32", EnumParam_GetString32Type, [](Field& f) { SetText(f, "a b"); }, nullptr, 0, 0},
    };
    for (const PrintCase& c : cases) {
        const int type = c.type();
        const ParamListEntry entry = {0, type, nullptr, 7, "Field"};
        Field original;
        c.fill(original);
        const std::string want = ValueBytes(type, original.p());
        std::string printed = Print(type, original.p(), 1, &entry);
        for (int cycle = 0; cycle < 3; cycle++) {
            Field loaded;
            Read(type, loaded.p(), printed, &entry, true);
            EXPECT_EQ(ValueBytes(type, loaded.p()), want) << c.label << " cycle " << cycle << ": " << printed;
            std::string again = Print(type, loaded.p(), 1, &entry);
            EXPECT_EQ(again, printed) << c.label << " cycle " << cycle;
            printed = again;
            FreeText(type, loaded);
        }
        FreeText(type, original);
    }
}

// Orientations built from angles all over the circle save and load back to
// the same nine reals: the angles written are ones that rebuild them. One
// that no angles in [0, 2 pi) rebuild exactly (built from negative angles,
// or at a pole where two angles share one axis) is written as the closest
// such angles, and from then on saving and loading changes no real.
TEST_F(ParamTest, OrientationsAreAFixedPointOfSaveAndLoad) {
    int inexact = 0;
    for (int i = 0; i < 24; i++) {
        for (int j = -7; j <= 7; j++) {
            for (int k = 0; k < 6; k++) {
                const float a = 0.05f + 0.2618f * static_cast<float>(i);
                const float b = 0.2243995f * static_cast<float>(j);  // -pi/2 and pi/2 at the ends
                const float g = 0.3f + 1.0472f * static_cast<float>(k);
                Matrix33 m;
                Matrix_FromAngles(&m, a, b, g);
                std::string printed = Print(ParamType_GetReal32x9(), &m);
                Matrix33 once{};
                Read(ParamType_GetReal32x9(), &once, printed);
                if (b > 0.0f && b < 1.5f && std::memcmp(once.m, m.m, sizeof(m.m)) != 0) {
                    inexact++;
                }
                std::string again = Print(ParamType_GetReal32x9(), &once);
                Matrix33 twice{};
                Read(ParamType_GetReal32x9(), &twice, again);
                EXPECT_EQ(std::memcmp(twice.m, once.m, sizeof(m.m)), 0) << a << " " << b << " " << g;
                // At a pole several angles rebuild the same reals, so the
                // text settles one save later than the reals do.
                EXPECT_EQ(Print(ParamType_GetReal32x9(), &twice), again) << a << " " << b << " " << g;
            }
        }
    }
    EXPECT_EQ(inexact, 0);
    // A matrix holding NaN (from an infinite angle, beside a huge one)
    // settles too.
    Matrix33 broken;
    Matrix_FromAngles(&broken, std::numeric_limits<float>::infinity(), -1e9f, 0.3f);
    Matrix33 once{};
    Read(ParamType_GetReal32x9(), &once, Print(ParamType_GetReal32x9(), &broken));
    std::string again = Print(ParamType_GetReal32x9(), &once);
    Matrix33 twice{};
    Read(ParamType_GetReal32x9(), &twice, again);
    EXPECT_EQ(std::memcmp(twice.m, once.m, sizeof(once.m)), 0) << again;
    EXPECT_EQ(Print(ParamType_GetReal32x9(), &twice), again);
}

// A value beyond the 32-bit reals (which a hand-written file may hold) is
// read as the largest one of its sign, not as an infinity.
TEST_F(ParamTest, Real32BeyondItsRangeIsKeptAtTheLargestValue) {
    float v[3] = {};
    Read(ParamType_GetReal32x3(), v, "1e39, -1e39, 3.4028235677973366e38");
    EXPECT_EQ(v[0], FLT_MAX);
    EXPECT_EQ(v[1], -FLT_MAX);
    EXPECT_EQ(v[2], FLT_MAX);
    float one = 0.0f;
    Read(ParamType_GetReal32(), &one, "1E999");
    EXPECT_EQ(one, kInf);
}
