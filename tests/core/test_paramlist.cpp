// Parameter lists and the enum parameter types.
#include <cstring>
#include <string>

#include "core/mem.h"
#include "param_test.h"

namespace {

// Shared between a test and AnswerList, which is a plain function and has no other way to reach
// the test's list. It must point at a live list whenever the event can arrive.
ParamList* g_typeList = nullptr;
// The event's data is the address of the asker's ParamList pointer, so the answer is written
// through it. It hands out the list itself, not a copy; the test still owns and frees it.
void AnswerList(QTask*, void* data) { *static_cast<ParamList**>(data) = g_typeList; }

}  // namespace

// --- Lists ---------------------------------------------------------------------------

TEST_F(ParamTest, NumberedEntries) {
    ParamList* list = ParamList_Create(4);
    // The last two arguments are the step between offsets and the number of entries: 712 + 4 * 2 =
    // 720 for the third. The first entry keeps the bare name, and numbering starts at 1 with the
    // second.
    ParamList_AddNumbered(list, 712, ParamType_GetReal32(), "Speed", 7, nullptr, 4, 3);
    // Asserted, because the loop below indexes three entries.
    ASSERT_EQ(list->count, 3);
    const struct {
        int offset;
        const char* name;
    } expected[] = {{712, "Speed"}, {716, "Speed1"}, {720, "Speed2"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(list->entries[i].offset, expected[i].offset);
        EXPECT_STREQ(list->entries[i].name, expected[i].name);
        EXPECT_EQ(list->entries[i].type, ParamType_GetReal32());
        EXPECT_EQ(list->entries[i].flags, 7);
    }
    ParamList_Free(list);
}

TEST_F(ParamTest, CopyExtendFindAndCapacity) {
    ParamList* list = ParamList_Create(5);
    const char* names[] = {"Position", "Name", "Flags", "Color", "Scale"};
    for (int i = 0; i < 5; i++) {
        ParamList_Add(list, names[i], ParamType_GetInt32(), 8 * i, 7, nullptr);
    }
    // An extension of 0 leaves the copy exactly full at 5 of 5, so the next add has to be fatal.
    ParamList* copy = ParamList_CopyExtend(list, 0);
    EXPECT_EQ(copy->count, 5);
    EXPECT_EQ(copy->capacity, 5);
    EXPECT_STREQ(copy->entries[4].name, "Scale");
    EXPECT_FATAL(ParamList_Add(copy, "More", ParamType_GetInt32(), 64, 7, nullptr), "Too many parameters");
    EXPECT_EQ(list->count, 5);

    // Lookup ignores case but compares whole names, so "Pos" does not find "Position". The result
    // points into the list's own entries and is of no use once the list is freed.
    EXPECT_EQ(ParamList_FindEntry(list, "position"), &list->entries[0]);
    EXPECT_EQ(ParamList_FindEntry(list, "SCALE"), &list->entries[4]);
    EXPECT_EQ(ParamList_FindEntry(list, "Pos"), nullptr);

    ParamList* none = ParamList_Create(0);
    // A capacity of 0 is a valid list that simply refuses its first entry.
    EXPECT_FATAL(ParamList_Add(none, "x", ParamType_GetInt32(), 0, 7, nullptr), "Too many parameters");
    ParamList* open = ParamList_Create(1);
    // The list has room for one entry, so the unknown type is what stops this add. The message
    // names the parameter, not the type that was looked up.
    EXPECT_FATAL(ParamList_Add(open, "Ghost", ParamType_Find("NoSuchType"), 0, 7, nullptr),
                 "Undefined parameter type 'Ghost'.");
    ParamList_Free(list);
    ParamList_Free(copy);
    ParamList_Free(none);
    ParamList_Free(open);
}

TEST_F(ParamTest, ListsFromTypesAndRanges) {
    uint16_t type = TaskType_Create(0, sizeof(QTask) + 16, "Listed", QTask_GetTypeID());
    // The list must exist before the event is first sent, since the handler reads the pointer at
    // that moment.
    g_typeList = ParamList_Create(2);
    ParamList_AddRanged(g_typeList, 16, ParamType_GetReal32(), "Alpha", 7, -1.5, 2.5);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), AnswerList);
    EXPECT_EQ(ParamList_GetForType(type), g_typeList);
    // Room is counted from the entries in use, not from the source's capacity: 1 used + 2 extra =
    // 3, although the source was created for 2.
    ParamList* derived = ParamList_CreateFromType(type, 2);
    EXPECT_EQ(derived->capacity, 3);
    EXPECT_EQ(derived->count, 1);
    // The range has to come along with the copied entry. Both bounds are exact in binary, so they
    // can be compared for equality.
    const ParamRange* range = ParamListEntry_GetRange(&derived->entries[0]);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->minimum, -1.5);
    EXPECT_EQ(range->maximum, 2.5);
    // The handler was set on the derived type only; its parent still has no list to give.
    EXPECT_FATAL(ParamList_CreateFromType(QTask_GetTypeID(), 1), "has no parameter list");

    EXPECT_EQ(ParamRange_Positive()->maximum, 1073741824.0);
    EXPECT_EQ(ParamRange_Unit()->maximum, 1.0);
    EXPECT_EQ(ParamRange_Two()->maximum, 2.0);
    EXPECT_EQ(ParamRange_Percent()->maximum, 100.0);
    EXPECT_EQ(ParamRange_Percent()->minimum, 0.0);
    ParamList_Free(derived);
    ParamList_Free(g_typeList);
    // Cleared so that the handler, which stays set on the type here, cannot hand out the freed
    // list.
    g_typeList = nullptr;
}

// --- Enum types ----------------------------------------------------------------------

class EnumParamTest : public ParamTest {
protected:
    // Entries in the tests hold its address, so it lives as long as the fixture.
    ParamEnumeration ammo;
    void SetUp() override {
        ParamTest::SetUp();
        // Shares the value 3 with two AMMO_ID_ constants and is registered first. A lookup that
        // ignored the pattern would print this name for 3.
        Script_RegisterIntConstant("WEAPON_ID_KNIFE", 3);
        Script_RegisterIntConstant("AMMO_ID_SHELL", 3);
        // Same value as AMMO_ID_SHELL but registered later, so 3 prints as SHELL.
        Script_RegisterIntConstant("AMMO_ID_SLUG", 3);
        Script_RegisterIntConstant("AMMO_ID_HALF", 2);
        Enumeration_Init(&ammo, EnumParam_AllScriptConstants);
        ASSERT_EQ(Enumeration_AddPattern(&ammo, "AMMO_ID_.*"), 1);
    }
    void TearDown() override {
        // Freed before the base fixture is torn down, the reverse of the order in SetUp.
        Enumeration_Free(&ammo);
        ParamTest::TearDown();
    }
};

TEST_F(EnumParamTest, TypesDeriveFromTheirBases) {
    EXPECT_EQ(ParamType_GetParent(EnumParam_GetInt32Type()), ParamType_GetInt32());
    EXPECT_EQ(ParamType_GetParent(EnumParam_GetReal32Type()), ParamType_GetReal32());
    EXPECT_EQ(ParamType_GetParent(EnumParam_GetString16Type()), ParamType_GetString16());
    EXPECT_EQ(ParamType_GetParent(EnumParam_GetString32Type()), ParamType_GetString32());
    EXPECT_EQ(ParamType_GetParent(EnumParam_GetString256Type()), ParamType_GetString256());
    EXPECT_TRUE(EnumParam_IsTextType(EnumParam_GetString32Type()));
    EXPECT_TRUE(EnumParam_IsTextType(ParamType_GetDropDownCombo()));
    EXPECT_FALSE(EnumParam_IsTextType(EnumParam_GetInt32Type()));
    // Reading is the base type's: a constant's name in the file gives its value.
    int32_t v = 0;
    ParamListEntry entry = {0, EnumParam_GetInt32Type(), &ammo, 7, "Ammo"};
    Read(EnumParam_GetInt32Type(), &v, "AMMO_ID_HALF", &entry);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Param_GetCount(EnumParam_GetInt32Type()), 1);
}

TEST_F(EnumParamTest, PrintForms) {
    // The two halves of a lookup are each left out once: this one has an enumerator but no
    // pattern, the next a pattern but no enumerator. Either way the plain number is printed.
    ParamEnumeration none;
    Enumeration_Init(&none, EnumParam_AllScriptConstants);
    ParamEnumeration noEnumerator;
    Enumeration_Init(&noEnumerator, nullptr);
    Enumeration_AddPattern(&noEnumerator, "AMMO_ID_.*");
    struct Case {
        const char* label;
        int type;
        ParamEnumeration* enumeration;
        int32_t integer;
        float real;
        const char* text;
        int quote;
        const char* printed;
    } cases[] = {
        {"first match in table order", EnumParam_GetInt32Type(), &ammo, 3, 0, nullptr, 1, "AMMO_ID_SHELL"},
        {"no constant with the value", EnumParam_GetInt32Type(), &ammo, 4, 0, nullptr, 1, "4"},
        {"no patterns", EnumParam_GetInt32Type(), &none, 3, 0, nullptr, 1, "3"},
        {"no enumerator", EnumParam_GetInt32Type(), &noEnumerator, 3, 0, nullptr, 1, "3"},
        {"no enumeration", EnumParam_GetInt32Type(), nullptr, -7, 0, nullptr, 1, "-7"},
        {"real equal to an integer constant", EnumParam_GetReal32Type(), &ammo, 0, 2.0f, nullptr, 1, "AMMO_ID_HALF"},
        {"real without a name keeps its digits", EnumParam_GetReal32Type(), &ammo, 0, 1e-7f, nullptr, 1,
         "1.0000000116860974231E-07"},
        {"real 2.5 is not 2", EnumParam_GetReal32Type(), &ammo, 0, 2.5f, nullptr, 1, "2.5"},
        {"text quoted without a match", EnumParam_GetString32Type(), &ammo, 0, 0, "plain", 1, "\"plain\""},
        {"text quoted with a match", EnumParam_GetString32Type(), &ammo, 0, 0, "AMMO_ID_SLUG", 1, "\"AMMO_ID_SLUG\""},
        {"text escaped", EnumParam_GetString32Type(), &ammo, 0, 0, "a\"b\\c", 1, "\"a\\\"b\\\\c\""},
        {"text unquoted", EnumParam_GetString16Type(), &ammo, 0, 0, "a\"b", 0, "a\"b"},
        {"long text", EnumParam_GetString256Type(), &ammo, 0, 0, "x y", 1, "\"x y\""},
    };
    for (const Case& c : cases) {
        // Aligned so the bytes can be printed in place as an integer or a float, and zeroed afresh
        // for each case.
        alignas(8) char field[256] = {};
        if (c.text != nullptr) {
            std::strcpy(field, c.text);
        } else if (c.type == EnumParam_GetReal32Type()) {
            // Copies the float's bytes unchanged. 1e-7f is really about 1.0000000117e-07, which is
            // why its expected text has so many digits.
            std::memcpy(field, &c.real, sizeof(c.real));
        } else {
            std::memcpy(field, &c.integer, sizeof(c.integer));
        }
        // Rebuilt for each case because the enumeration travels in the entry, and one case passes
        // none.
        ParamListEntry entry = {0, c.type, c.enumeration, 7, "Field"};
        EXPECT_EQ(Print(c.type, field, c.quote, &entry), c.printed) << c.label;
    }
    Enumeration_Free(&none);
    Enumeration_Free(&noEnumerator);
}

TEST_F(EnumParamTest, PatternsMatchFromTheStartAndBadOnesAreRefused) {
    EXPECT_NE(Enumeration_MatchName(&ammo, "AMMO_ID_X"), nullptr);
    EXPECT_EQ(Enumeration_MatchName(&ammo, "XAMMO_ID_X"), nullptr);
    EXPECT_EQ(Enumeration_MatchName(&ammo, "ammo_id_x"), nullptr);
    ParamEnumeration bad;
    Enumeration_Init(&bad, EnumParam_AllScriptConstants);
    // An unclosed group does not compile: the call returns 0, adds nothing to the list and leaves
    // a warning.
    EXPECT_EQ(Enumeration_AddPattern(&bad, "(unclosed"), 0);
    EXPECT_TRUE(List_IsEmpty(&bad.patterns));
    EXPECT_FALSE(reports().warnings.empty());
    // The print room bounds the name.
    int32_t three = 3;
    ParamListEntry entry = {0, EnumParam_GetInt32Type(), &ammo, 7, "Ammo"};
    // Room for 5 bytes includes the terminator, so AMMO_ID_SHELL is cut to four characters rather
    // than replaced by its number.
    EXPECT_EQ(Print(EnumParam_GetInt32Type(), &three, 1, &entry, 5), "AMMO");
}

namespace {

// Offers real candidates: HALF_AND_BIT = 2.75, TWO = 2.0.
void RealCandidates(ParamEnumVisitor* visitor) {
    static const float values[2] = {2.75f, 2.0f};
    const char* names[2] = {"AMMO_ID_HALF_AND_BIT", "AMMO_ID_TWO"};
    // The match callback sets found, and stopping there makes the order of the candidates count:
    // 2.75 is offered before 2.0.
    for (int i = 0; i < 2 && !visitor->query->found; i++) {
        // The candidate carries only a pointer to its value, which must stay valid during the
        // match call.
        ParamEnumCandidate candidate = {ParamType_GetReal32(), names[i], &values[i]};
        visitor->match(visitor, &candidate);
    }
}

}  // namespace

TEST_F(EnumParamTest, RealCandidatesMatchByTruncationOrExactly) {
    ParamEnumeration reals;
    Enumeration_Init(&reals, RealCandidates);
    Enumeration_AddPattern(&reals, "AMMO_ID_.*");
    int32_t two = 2;
    float exact = 2.0f;
    // Truncates to 2 just as 2.75 does, yet equals neither candidate.
    float near = 2.5f;
    ParamListEntry intEntry = {0, EnumParam_GetInt32Type(), &reals, 7, "I"};
    ParamListEntry realEntry = {0, EnumParam_GetReal32Type(), &reals, 7, "R"};
    // An integer takes the first real that truncates to it.
    EXPECT_EQ(Print(EnumParam_GetInt32Type(), &two, 1, &intEntry), "AMMO_ID_HALF_AND_BIT");
    // A real takes only an equal one.
    EXPECT_EQ(Print(EnumParam_GetReal32Type(), &exact, 1, &realEntry), "AMMO_ID_TWO");
    // No candidate equals 2.5, so the digits are printed; truncation applies only when the field
    // is an integer.
    EXPECT_EQ(Print(EnumParam_GetReal32Type(), &near, 1, &realEntry), "2.5");
    Enumeration_Free(&reals);
}
