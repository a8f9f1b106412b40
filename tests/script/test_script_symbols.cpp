// Script symbols: registration, lookup, references, accessors, writes,
// native arguments, warning levels and handlers.
#include <cstring>
#include <string>
#include <utility>

#include "script_test.h"

namespace {

int g_calls;

// Returns its context word as the integer result, so a test can tell from the script's value which
// word the symbol carried when it was called.
ScriptValue* CountingNative(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    g_calls++;
    return Script_SetIntValue(result, static_cast<int32_t>(value));
}

// Passed through the untyped user pointer of Script_ForEachSymbol; the names stand in the order of
// the visit, which is what the init test compares.
struct Visit {
    std::vector<std::string> names;
};

void CollectName(const char* name, ScriptSymbol* symbol, void* user) {
    static_cast<Visit*>(user)->names.emplace_back(name);
}

}  // namespace

// Only the head of the list is compared, so symbols registered after these nine do not disturb the
// test.
TEST_F(ScriptTest, InitRegistersConstantsAndNativesInOrder) {
    Visit visit;
    Script_ForEachSymbol(&visit, CollectName);
    const std::vector<std::string> first = {"TRUE", "ON", "FALSE", "OFF", "SCRIPT_WARNINGLEVEL_NO_WARNINGS",
                                            "SCRIPT_WARNINGLEVEL_NORMAL", "SCRIPT_WARNINGLEVEL_HIGH",
                                            "_Script_SetWarningLevel", "BreakScript"};
    // An ASSERT, because the next statement reads first.size() names from the front and would run
    // past the end of a shorter list.
    ASSERT_GE(visit.names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(visit.names.begin(), visit.names.begin() + first.size()), first);
    // With TRUE and ON at 1 and FALSE and OFF at 0, SCRIPT_WARNINGLEVEL_HIGH has to supply the
    // remaining 2.
    EXPECT_EQ(Script_EvalIntText("TRUE + ON + FALSE + OFF + SCRIPT_WARNINGLEVEL_HIGH"), 4);
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("BreakScript", &symbol));
    EXPECT_EQ(symbol->kind, SCRIPT_SYMBOL_FUNCTION);
    EXPECT_EQ(symbol->valueType, SCRIPT_TYPE_NONE);
    EXPECT_EQ(Script_GetWarningLevel(), SCRIPT_WARNINGLEVEL_NORMAL);
    EXPECT_EQ(Script_GetMaxArguments(), 8192);
    EXPECT_EQ(Script_GetLineBufferSize(), 2048);
}

// Each row registers one symbol through a shorthand and lists the columns it must have. The size
// column has two uses: bytes of storage for variables and constants, and for functions the
// argument count given at registration (2, -1, 0, 1).
TEST_F(ScriptTest, ShorthandsFillTheirColumns) {
    int32_t i = 0;
    int16_t s = 0;
    int8_t b = 0;
    double r = 0;
    char text[8] = "";
    struct Case {
        ScriptSymbol* symbol;
        ScriptNative fn;
        int32_t size, kind, type, perInstance;
    };
    // The symbol pointers are collected while later rows still register, so a registration must
    // not move the symbols that came before it.
    const Case cases[] = {
        {Script_RegisterIntVariable("vi", &i), Script_GetIntVariable, 4, 0, 1, 0},
        {Script_RegisterTaskIntVariable("vt", &i), Script_GetTaskIntVariable, 4, 0, 1, 1},
        {Script_RegisterShortVariable("vs", &s), Script_GetShortVariable, 2, 0, 1, 0},
        {Script_RegisterBoolVariable("vb", &b), Script_GetBoolVariable, 1, 0, 1, 0},
        {Script_RegisterIntConstant("ci", -5), Script_GetIntConstant, 4, 2, 1, 0},
        {Script_RegisterRealVariable("vr", &r), Script_GetRealVariable, 8, 0, 2, 0},
        {Script_RegisterStringVariable("vx", text, 8), Script_GetStringVariable, 8, 0, 3, 0},
        {Script_RegisterFunction("f0", CountingNative, 2), CountingNative, 2, 1, 0, 0},
        {Script_RegisterIntFunction("f1", CountingNative, -1), CountingNative, -1, 1, 1, 0},
        {Script_RegisterRealFunction("f2", CountingNative, 0), CountingNative, 0, 1, 2, 0},
        {Script_RegisterStringFunction("f3", CountingNative, 1), CountingNative, 1, 1, 3, 0},
    };
    for (const Case& c : cases) {
        // The rows share the same assertion lines; the symbol's name tells which one failed.
        SCOPED_TRACE(c.symbol->name);
        EXPECT_EQ(c.symbol->fn, c.fn);
        EXPECT_EQ(c.symbol->size, c.size);
        EXPECT_EQ(c.symbol->kind, c.kind);
        EXPECT_EQ(c.symbol->valueType, c.type);
        EXPECT_EQ(c.symbol->perInstance, c.perInstance);
    }
    // The constant has no storage behind it, and a negative number must come back with its sign.
    EXPECT_EQ(Script_EvalIntText("ci"), -5);
}

TEST_F(ScriptTest, DuplicateNameRemovedOnceStaysFindable) {
    int32_t a = 1, b = 2;
    Script_RegisterIntVariable("Dup", &a);
    Script_RegisterIntVariable("Dup", &b);
    EXPECT_EQ(Script_EvalIntText("Dup"), 1);  // the probe reaches the first entry first
    Script_RemoveSymbol("Dup");
    // Both entries have the same name and so the same probe path. Removing the first must not end
    // the search at its slot, or the second would still be registered but out of reach.
    ASSERT_TRUE(Script_FindSymbol("Dup", nullptr));
    EXPECT_EQ(Script_EvalIntText("Dup"), 2);
    Script_RemoveSymbol("Dup");
    EXPECT_FALSE(Script_FindSymbol("Dup", nullptr));
}

// Both calls need a name that is registered. Script_FindSymbol reports a missing name with false
// instead, so it is the one to ask when a name may be absent.
TEST_F(ScriptTest, RemovingOrContextingAnUnknownNameIsFatal) {
    EXPECT_FATAL(Script_RemoveSymbol("NeverRegistered"), "Undefined symbol: 'NeverRegistered'");
    EXPECT_FATAL(Script_SetSymbolContext("Nowhere", nullptr), "Script_SetSymbolContext(): Symbol not found: Nowhere");
}

TEST_F(ScriptTest, FindByFunctionAndValueAndContext) {
    int32_t storage = 7;
    Script_RegisterIntVariable("Stored", &storage);
    Script_RegisterIntFunction("Counter", CountingNative, 0);
    EXPECT_STREQ(Script_FindSymbolNameByFunction(CountingNative), "Counter");
    // A variable's value word is the address of its storage, not the number in it: the search is
    // for &storage, not for 7.
    EXPECT_STREQ(Script_FindSymbolNameByValue(reinterpret_cast<uintptr_t>(&storage)), "Stored");
    EXPECT_EQ(Script_FindSymbolNameByValue(0x12345), nullptr);
    Script_SetSymbolContext("Counter", reinterpret_cast<void*>(uintptr_t{42}));
    EXPECT_EQ(Script_EvalIntText("Counter()"), 42);  // the native receives its context word
}

// A parsed tree holds a counted reference by name, not the variable's address. It therefore
// outlives the symbol: it gives 1 * 10 = 10, then 0 with an error while the name is gone, then 2 *
// 10 = 20 once the name is registered again, without a new parse.
TEST_F(ScriptTest, PerInstanceVariableReboundAtNewAddressIsReadThroughOldTree) {
    int32_t first = 1, second = 2;
    char name[64];
    std::snprintf(name, sizeof(name), "%s.isRun", "Soldier_12");
    Script_RegisterTaskIntVariable(name, &first);
    ScriptExprNode* tree = Script_ParseExpressionText("Soldier_12.isRun * 10");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Script_EvalIntExpr(tree), 10);
    // One identifier in the expression, one reference; Script_FreeExpr gives it back below.
    EXPECT_EQ(Script_GetSymbolRefCount(), 1);
    Script_RemoveSymbol(name);
    EXPECT_EQ(Script_EvalIntExpr(tree), 0);
    EXPECT_TRUE(HasError("Unknown identifier 'Soldier_12.isRun' in expression, line 1")) << AllErrors();
    Script_RegisterTaskIntVariable(name, &second);
    // first still holds 1, so 20 can only come from the new address.
    EXPECT_EQ(Script_EvalIntExpr(tree), 20);
    Script_FreeExpr(tree);
    EXPECT_EQ(Script_GetSymbolRefCount(), 0);
}

// Reading a symbol sets the integer, real and string forms together, whatever its type, so a
// caller may take any of them without looking at the type first.
TEST_F(ScriptTest, AccessorsFillAllThreeForms) {
    double r = 2.75;
    Script_RegisterRealVariable("R", &r);
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("R", &symbol));
    ScriptValue v;
    Script_ReadSymbol(symbol, &v);
    EXPECT_EQ(v.i, 2);
    EXPECT_DOUBLE_EQ(v.r, 2.75);
    EXPECT_STREQ(v.s, "");
    r = -2.75;
    Script_ReadSymbol(symbol, &v);
    // The conversion cuts towards zero; rounding down would give -3.
    EXPECT_EQ(v.i, -2);
    // Out of the integer range: the nearest end of it, never an undefined conversion.
    for (auto [real, integer] : {std::pair<double, int32_t>{1e300, INT32_MAX}, {-1e300, INT32_MIN},
                                 {3000000000.0, INT32_MAX}, {2147483647.5, INT32_MAX}, {__builtin_nan(""), 0}}) {
        r = real;
        Script_ReadSymbol(symbol, &v);
        EXPECT_EQ(v.i, integer) << real;
    }
    char text[8] = "hey";
    Script_RegisterStringVariable("S", text, 8);
    ASSERT_TRUE(Script_FindSymbol("S", &symbol));
    Script_ReadSymbol(symbol, &v);
    EXPECT_EQ(v.i, 0);
    // v is reused from the NaN read above, so a zero here shows that a string read overwrites the
    // real form too.
    EXPECT_EQ(v.r, 0.0);
    EXPECT_STREQ(v.s, "hey");
}

TEST_F(ScriptTest, WritesKeepToTheStorageSize) {
    char text[8] = "";
    int32_t wide = 0;
    int8_t byte = 0;
    int16_t half = 0;
    Script_RegisterStringVariable("Text8", text, 8);
    // Registered by hand with size 1 over a four-byte integer: a write that ignored the size would
    // leave 300 in wide.
    Script_RegisterSymbol("Byte", Script_GetIntVariable, reinterpret_cast<uintptr_t>(&wide), 1, SCRIPT_SYMBOL_VARIABLE,
                          SCRIPT_TYPE_INT, 0);
    Script_RegisterBoolVariable("Bool", &byte);
    Script_RegisterShortVariable("Short", &half);
    Script_EvalIntText("Text8 = \"abcdefghij\"");
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(text, "abcdefg");
    Script_EvalIntText("Byte = 300");
    EXPECT_EQ(wide, 44);  // only the low byte is stored
    Script_EvalIntText("Bool = 300");
    // 300 is 256 + 44. The byte is kept as a number and not reduced to 0 or 1, as the read below
    // confirms.
    EXPECT_EQ(byte, 44);
    EXPECT_EQ(Script_EvalIntText("Bool"), 44);
    Script_EvalIntText("Short = 70000");
    // 70000 - 65536 = 4464, the low 16 bits.
    EXPECT_EQ(half, 4464);
}

TEST_F(ScriptTest, WarningLevelZeroSetsTheFlagButPrintsNothing) {
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_Error("quiet %d", 1);
    EXPECT_TRUE(Script_GetErrorFlag());
    EXPECT_TRUE(errors.empty());
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    // Cleared by hand, so that the flag checked next can only come from the second error.
    Script_SetErrorFlag(0);
    Script_Error("loud %d", 2);
    EXPECT_TRUE(Script_GetErrorFlag());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "loud 2");
    Script_Warning("w%s", "arn");
    Script_Message("m%s", "sg");
    // Warnings and messages are formatted like errors, but each kind arrives in a list of its own.
    EXPECT_EQ(warnings, std::vector<std::string>{"warn"});
    EXPECT_EQ(messages, std::vector<std::string>{"msg"});
    // A long message is cut to 1023 characters.
    Script_Error("%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(errors.back().size(), 1023u);
    // The native sets the level from a script.
    Script_EvalIntText("_Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_HIGH)");
    EXPECT_EQ(Script_GetWarningLevel(), SCRIPT_WARNINGLEVEL_HIGH);
}

TEST_F(ScriptTest, WarningLevelStackHolds256) {
    for (int i = 0; i < 256; i++) {
        // Runs through the levels 0, 1 and 2, so the level changes with each push.
        Script_PushWarningLevel(i % 3);
    }
    // The refused push must leave the stack as it was: exactly 256 pops still succeed, and the
    // next one underflows.
    EXPECT_FATAL(Script_PushWarningLevel(0), "Script: Stack overflow.");
    for (int i = 0; i < 256; i++) {
        Script_PopWarningLevel();
    }
    // The last pop brings back the level in force before the first push.
    EXPECT_EQ(Script_GetWarningLevel(), SCRIPT_WARNINGLEVEL_NORMAL);
    EXPECT_FATAL(Script_PopWarningLevel(), "Script: Stack underflow.");
}

TEST_F(ScriptTest, BreakScriptSetsTheRequest) {
    EXPECT_FALSE(Script_GetBreakRequest());
    Script_EvalIntText("BreakScript()");
    EXPECT_TRUE(Script_GetBreakRequest());
    // The request outlasts the evaluation that made it and stays until it is cleared.
    Script_SetBreakRequest(0);
}

TEST_F(ScriptTest, ManySymbolsGrowTheIndexAndChurnNeverHangsLookups) {
    // Sized once at the start: the symbols keep addresses into this vector, which a reallocation
    // would leave dangling.
    std::vector<int32_t> storage(20000);
    char name[32];
    for (int i = 0; i < 20000; i++) {
        std::snprintf(name, sizeof(name), "Sym%d", i);
        Script_RegisterIntVariable(name, &storage[i]);
        // Set after the registration on purpose or not, it makes no difference: the variable is
        // bound by address and read when evaluated.
        storage[i] = i;
    }
    EXPECT_GT(Script_GetSymbolIndexSize(), 20000);  // grown past the first 4999 slots
    for (int i = 0; i < 20000; i += 997) {
        std::snprintf(name, sizeof(name), "Sym%d", i);
        EXPECT_EQ(Script_EvalIntText(name), i) << name;
    }
    for (int i = 0; i < 20000; i++) {
        std::snprintf(name, sizeof(name), "Sym%d", i);
        Script_RemoveSymbol(name);
    }
    // Per-instance names come and go: deleted slots never fill the index.
    int32_t value = 5;
    // Only one of these names is live at a time, yet 30000 slots are used and given up in turn.
    for (int i = 0; i < 30000; i++) {
        std::snprintf(name, sizeof(name), "Task%d.isRun", i);
        Script_RegisterTaskIntVariable(name, &value);
        Script_RemoveSymbol(name);
    }
    // A name that is absent is the hard case, since its probe ends only at a slot that was never
    // used or has been freed for good.
    EXPECT_FALSE(Script_FindSymbol("Absent.name", nullptr));
    EXPECT_TRUE(Script_FindSymbol("TRUE", nullptr));
}

TEST_F(ScriptTest, ReferencesComeFromBlocksAndAreCounted) {
    std::vector<ScriptSymbolRef*> refs;
    for (int i = 0; i < 1500; i++) {
        refs.push_back(Script_AcquireSymbolRef("TRUE"));
    }
    // Each acquisition counts, even though all 1500 are for the same symbol.
    EXPECT_EQ(Script_GetSymbolRefCount(), 1500);
    // An unknown or empty name yields no reference and adds nothing to the count, which has to
    // return to 0 below.
    EXPECT_EQ(Script_AcquireSymbolRef("NoSuchName"), nullptr);
    EXPECT_EQ(Script_AcquireSymbolRef(""), nullptr);
    for (ScriptSymbolRef* ref : refs) {
        Script_ReleaseSymbolRef(ref);
    }
    EXPECT_EQ(Script_GetSymbolRefCount(), 0);
    // The maximum is a peak and does not fall when references are released.
    EXPECT_GE(Script_GetSymbolRefMax(), 1500);
}

// Removing a symbol clears only its own references and finds its place in
// the list without a search: removal scanned every live reference and the
// whole list, so removing many symbols with many references held took time
// proportional to their product (100,000 removals with 300,000 references
// held would not end within the test's time).
TEST_F(ScriptTest, RemovalTouchesOnlyItsOwnReferences) {
    const int symbols = 100000;
    // Init has registered symbols of its own, so the end of the test compares with this count and
    // not with 0.
    const int before = Script_GetSymbolCount();
    std::vector<int32_t> storage(symbols);
    std::vector<ScriptSymbolRef*> refs;
    char name[32];
    for (int i = 0; i < symbols; i++) {
        std::snprintf(name, sizeof(name), "Ref%d.isRun", i);
        Script_RegisterTaskIntVariable(name, &storage[i]);
        for (int k = 0; k < 3; k++) {
            // Three references in a row for each symbol: reference k of symbol i is at i * 3 + k.
            refs.push_back(Script_AcquireSymbolRef(name));
        }
    }
    // Every other symbol goes; the references of the others still hold theirs.
    for (int i = 0; i < symbols; i += 2) {
        std::snprintf(name, sizeof(name), "Ref%d.isRun", i);
        Script_RemoveSymbol(name);
    }
    for (int i = 0; i < symbols; i++) {
        for (int k = 0; k < 3; k++) {
            ScriptSymbolRef* ref = refs[static_cast<size_t>(i) * 3 + k];
            if (i % 2 == 0) {
                // The reference itself stays valid after the removal; only its symbol pointer is
                // cleared. ASSERT stops at the first mismatch instead of reporting up to 300,000.
                ASSERT_EQ(ref->symbol, nullptr) << i;
            } else {
                ASSERT_NE(ref->symbol, nullptr) << i;
                // Comparing the storage address shows that the reference still leads to its own
                // symbol and not to a neighbour.
                ASSERT_EQ(reinterpret_cast<int32_t*>(ref->symbol->value), &storage[i]);
            }
        }
    }
    // The list stays whole: every remaining symbol is listed once.
    int listed = 0;
    Script_ForEachSymbol(&listed, [](const char* n, ScriptSymbol*, void* user) {
        // The prefix leaves out the symbols registered by init; the count travels through the user
        // pointer because a callback without captures has no other state.
        if (std::strncmp(n, "Ref", 3) == 0) ++*static_cast<int*>(user);
    });
    EXPECT_EQ(listed, symbols / 2);
    for (int i = 1; i < symbols; i += 2) {
        std::snprintf(name, sizeof(name), "Ref%d.isRun", i);
        Script_RemoveSymbol(name);
    }
    // References of removed symbols are released afterwards, in any order.
    for (ScriptSymbolRef* ref : refs) {
        EXPECT_EQ(ref->symbol, nullptr);
        // A release must work with the symbol already gone, and still lower the count.
        Script_ReleaseSymbolRef(ref);
    }
    EXPECT_EQ(Script_GetSymbolRefCount(), 0);
    EXPECT_EQ(Script_GetSymbolCount(), before);
}

TEST_F(ScriptTest, RegisteringBeforeInitIsAClearFatalError) {
    Script_Quit();
    EXPECT_FATAL(Script_RegisterIntConstant("Early", 1), "symbol table not initialised");
    // Brings the symbol table back for whatever runs after the test body.
    Script_Init();
}
