// Status messages and the message screen: the bounded "Text" and "Morph
// QTask IDs" parsers, the screen's 24 slots and its typing, the share of the
// duration each line is shown for, the hold after typing, lip-sync, "Is
// send once", the map computer's log and multiplayer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/computerobjectives.h"
#include "game/gamestate.h"
#include "game/levelflow.h"
#include "game/statusmessage.h"
#include "logic_test.h"
#include "script/debugconsole.h"
#include "sound/soundres.h"
#include "world/boneobj.h"

namespace {

std::vector<std::string> Lines(const char* text, int keys = 1) {
    std::vector<std::string> lines;
    int32_t pos = 0;
    char out[STATUSMESSAGE_TEXT_SIZE];
    for (int guard = 0; guard < 1000 && StatusMessage_ParseLine(text, &pos, keys, out, sizeof(out)); guard++) {
        lines.emplace_back(out);
    }
    EXPECT_EQ(pos, -1) << text;
    return lines;
}

std::vector<int> Ids(const char* text) {
    int16_t ids[STATUSMESSAGE_MORPH_IDS];
    const int32_t count = StatusMessage_ParseMorphIds(text, ids, STATUSMESSAGE_MORPH_IDS);
    return std::vector<int>(ids, ids + count);
}

using Strings = std::vector<std::string>;

TEST(StatusMessageText, KeysAreSplitAndCommentsSkipped) {
    const std::string longKey(300, 'k');
    struct Case {
        const char* text;
        Strings lines;
    } cases[] = {
        {"A,B", {"A", "B"}},
        {"A\tB\nC\r\nD", {"A", "B", "C", "D"}},
        {"// only a comment\nA", {"A"}},
        {"A // what A says\n// a line of comment\n\tB,", {"A", "B"}},
        {"// one\n// two\n", {}},
        {"", {}},
        {"  spaced key , B", {"spaced key", "B"}},
        {",,,A,,,", {"A"}},
        {"A//B", {"A"}},
        {"/", {"/"}},
        {longKey.c_str(), {std::string(STATUSMESSAGE_KEY_CHARS, 'k')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.text), c.lines) << '"' << c.text << '"';
    }
    // Without keys the whole text is the one line, comments and all.
    EXPECT_EQ(Lines("Saved, // really", 0), Strings{"Saved, // really"});
    EXPECT_EQ(Lines("", 0), Strings{});
    int32_t pos = 0;
    char small[8];
    ASSERT_EQ(StatusMessage_ParseLine("a much longer key", &pos, 1, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "a much");  // cut, then trimmed as any key
}

TEST(StatusMessageText, MorphIdsStayWithinTheLevelTaskIds) {
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"1, 2\t3\n4", {1, 2, 3, 4}},
        {"0 4095 4096 -1 abc 12 99999", {0, 4095, 12}},
        {"", {}},
        {" ,\t\n", {}},
        {"007", {7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ids(c.text), c.ids) << '"' << c.text << '"';
    }
    std::string many;
    for (int i = 0; i < 70; i++) many += std::to_string(i) + ",";
    EXPECT_EQ(Ids(many.c_str()).size(), size_t(STATUSMESSAGE_MORPH_IDS));
}

class StatusMessageTest : public tv::LogicTest {
protected:
    void SetUp() override {
        tv::LogicTest::SetUp();
        Game_SetMode(0);
        flow = New<LevelFlow>(LevelFlow_Type);
        screen = StatusMessageScreen_New(root);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(StatusMessageScreen_GetCurrent(), screen);
    }
    void TearDown() override {
        Game_SetMode(0);
        tv::LogicTest::TearDown();
        ComputerLog_Clear();
    }

    // A placed message with a "Text" list (keys), a send condition and a duration.
    StatusMessage* Message(const char* text, const char* send = "1", float duration = 1.0f, int id = -1) {
        auto* m = New<StatusMessage>(StatusMessage_Type, id);
        SetText(&m->text, text);
        SetText(&m->send.source, send);
        m->duration = duration;
        Update(&m->task);
        return m;
    }
    // One level step: the level tick, then the messages and the screen in the level's order.
    void Step(const std::vector<StatusMessage*>& messages) {
        flow->tick++;
        for (StatusMessage* m : messages) Run(&m->task);
        Run(screen);
    }
    const StatusMessageSlot* Slot(int32_t slot) { return StatusMessageScreen_GetSlot(screen, slot); }
    std::string Shown(const StatusMessage* m) {
        const StatusMessageSlot* slot = Slot(m->slot);
        return slot != nullptr && slot->used ? std::string(slot->text) : std::string();
    }

    LevelFlow* flow = nullptr;
    QTask* screen = nullptr;
};

// A 25th message at once gets no slot; it is not shown, is not logged and still runs its time.
TEST_F(StatusMessageTest, TwentyFifthMessageGetsNoSlot) {
    std::vector<StatusMessage*> messages;
    for (int i = 0; i < STATUSMESSAGE_SLOTS + 1; i++) {
        messages.push_back(Message(("line " + std::to_string(i)).c_str(), "1", 0.5f));
    }
    Step(messages);
    for (int i = 0; i < STATUSMESSAGE_SLOTS; i++) {
        EXPECT_EQ(messages[i]->slot, i);
        EXPECT_EQ(StatusMessageScreen_GetMessage(i, screen), &messages[i]->task);
    }
    StatusMessage* last = messages.back();
    EXPECT_EQ(last->slot, -1);
    EXPECT_EQ(last->isDisplay, 1);
    EXPECT_EQ(ComputerLog_GetCount(), STATUSMESSAGE_SLOTS);
    EXPECT_EQ(StatusMessageScreen_AddMessage(screen, &last->task), -1);
    for (int i = 0; i < 30 && !last->isFinishedDisplay; i++) Step({last});
    EXPECT_EQ(last->isFinishedDisplay, 1);
    // Removing one frees its slot for the next.
    StatusMessageScreen_RemoveMessage(3, screen);
    EXPECT_EQ(StatusMessageScreen_AddMessage(screen, &last->task), 3);
}

// The box opens in two steps and widens in seven; from step 9 a character is typed every second step.
TEST_F(StatusMessageTest, TypingStartsAtStepNineOneCharacterEverySecondStep) {
    StatusMessage* m = Message("Hello", "1", 10.0f);
    Step({m});
    ASSERT_EQ(m->slot, 0);
    ASSERT_EQ(Shown(m), "Hello");
    // Runs of the screen so far (the step above was the first) and the characters typed after them.
    struct Row {
        int runs;
        int typed;
        float height;
        float width;
    } rows[] = {
        {1, 0, 0.5f, 0.0f},  {2, 0, 1.0f, 0.0f},  {3, 0, 1.0f, 1.0f / 7}, {9, 0, 1.0f, 1.0f},
        {10, 1, 1.0f, 1.0f}, {11, 1, 1.0f, 1.0f}, {12, 2, 1.0f, 1.0f},     {16, 4, 1.0f, 1.0f},
        {18, 5, 1.0f, 1.0f}, {30, 5, 1.0f, 1.0f},
    };
    int runs = 1;
    for (const Row& row : rows) {
        while (runs < row.runs) {
            Run(screen);
            runs++;
        }
        const StatusMessageSlot* slot = Slot(0);
        EXPECT_EQ(slot->typed, row.typed) << "after " << row.runs << " steps";
        EXPECT_NEAR(slot->heightFactor, row.height, 1e-4) << "after " << row.runs << " steps";
        EXPECT_NEAR(slot->widthFactor, row.width, 1e-4) << "after " << row.runs << " steps";
    }
}

// A fully typed box holds 30 steps before its message counts as printed.
TEST_F(StatusMessageTest, TypedBoxHoldsThirtyStepsBeforeItCountsAsPrinted) {
    StatusMessage* m = Message("Hello", "1", 10.0f);
    Step({m});
    // The fifth character is typed at step 17; the hold counter passes 30 at step 47.
    for (int runs = 1; runs < 47; runs++) Run(screen);
    EXPECT_EQ(Slot(0)->typed, 5);
    EXPECT_EQ(m->isFinishedPrinting, 0);
    Run(screen);
    EXPECT_EQ(m->isFinishedPrinting, 1);
}

/*
Lines "AAAA" and "BBBBBBBBBBBB" (4 and 12 characters) over 2 s = 60 steps:
the first keeps 15 steps, so it is shown from tick 1 through tick 16 and the
second replaces it at tick 17, then stays its 45 steps and until its box is
typed and held.
*/
TEST_F(StatusMessageTest, LinesKeepTheirShareOfTheDuration) {
    StatusMessage* m = Message("AAAA,\nBBBBBBBBBBBB", "1", 2.0f);
    EXPECT_EQ(m->lineCount, 2);
    EXPECT_EQ(m->totalLength, 16);
    std::vector<std::string> shown;
    int firstTick = -1;
    int secondTick = -1;
    int finishedTick = -1;
    for (int i = 0; i < 200 && finishedTick < 0; i++) {
        Step({m});
        const std::string text = Shown(m);
        if (text == "AAAA" && firstTick < 0) firstTick = flow->tick;
        if (text == "BBBBBBBBBBBB" && secondTick < 0) secondTick = flow->tick;
        if (m->isFinishedDisplay) finishedTick = flow->tick;
    }
    EXPECT_EQ(firstTick, 1);
    EXPECT_EQ(secondTick, 1 + 16);
    // The second line's 45 steps are over at tick 62, but its 12 characters
    // are typed at step 9 + 2 x 11 = 31 and held 30 more: printed after its
    // 61st step (tick 78); the check comes every 46 steps from tick 63, at tick 109.
    EXPECT_GT(finishedTick, secondTick + 61);
    EXPECT_EQ(finishedTick, 109);
    EXPECT_EQ(m->slot, -1);
    EXPECT_EQ(m->finishedDisplay, 0);
    EXPECT_EQ(ComputerLog_GetCount(), 2);
    EXPECT_STREQ(ComputerLog_GetLine(0), "AAAA");
    EXPECT_STREQ(ComputerLog_GetLine(1), "BBBBBBBBBBBB");
}

// A message whose text is only comments shows nothing and takes its whole duration.
TEST_F(StatusMessageTest, CommentOnlyTextShowsNothingForTheWholeDuration) {
    StatusMessage* m = Message("// nothing to say\n// at all", "1", 1.0f);
    EXPECT_EQ(m->lineCount, 0);
    int finishedTick = -1;
    for (int i = 0; i < 100 && finishedTick < 0; i++) {
        Step({m});
        EXPECT_EQ(m->slot, -1);
        if (m->isFinishedDisplay) finishedTick = flow->tick;
    }
    // Started at tick 1, finished once 30 steps have passed.
    EXPECT_EQ(finishedTick, 1 + 31);
    EXPECT_EQ(ComputerLog_GetCount(), 0);
}

// "Is send once": a condition that keeps holding never shows the message again; without it, it does.
TEST_F(StatusMessageTest, SendOnceNeverShowsTwice) {
    StatusMessage* once = Message("ONCE", "1", 0.2f);
    once->isSendOnce = 1;
    StatusMessage* again = Message("AGAIN", "1", 0.2f);
    int onceShown = 0;
    int againShown = 0;
    bool onceWasShown = false;
    bool againWasShown = false;
    for (int i = 0; i < 400; i++) {
        Step({once, again});
        const bool o = once->slot >= 0;
        const bool a = again->slot >= 0;
        onceShown += o && !onceWasShown;
        againShown += a && !againWasShown;
        onceWasShown = o;
        againWasShown = a;
    }
    EXPECT_EQ(onceShown, 1);
    EXPECT_EQ(once->finishedDisplay, 0);
    EXPECT_GE(once->ticksSinceFinishedDisplay, 1);
    EXPECT_GT(againShown, 1);
    EXPECT_GE(again->finishedDisplay, 1);
    int onceLogged = 0;
    for (int32_t i = 0; i < ComputerLog_GetCount(); i++) onceLogged += std::string(ComputerLog_GetLine(i)) == "ONCE";
    EXPECT_EQ(onceLogged, 1);
}

// A cut-scene message is typed at once, drawn as a subtitle and never logged.
TEST_F(StatusMessageTest, CutsceneMessagesNeverReachTheLog) {
    StatusMessage* subtitle = Message("Over here", "1", 1.0f);
    subtitle->isCutscene = 1;
    StatusMessage* normal = Message("Go on", "1", 1.0f);
    for (int i = 0; i < 60; i++) Step({subtitle, normal});
    ASSERT_EQ(ComputerLog_GetCount(), 1);
    EXPECT_STREQ(ComputerLog_GetLine(0), "Go on");
}

TEST_F(StatusMessageTest, CutsceneMessageStartsFullyTyped) {
    StatusMessage* subtitle = Message("Over here", "1", 1.0f);
    subtitle->isCutscene = 1;
    Step({subtitle});
    ASSERT_GE(subtitle->slot, 0);
    EXPECT_EQ(Slot(subtitle->slot)->typed, 9);
    EXPECT_EQ(ComputerLog_GetCount(), 0);
}

// The faces named in "Morph QTask IDs" follow the voice's lip-sync values, then read 0 past their end.
TEST_F(StatusMessageTest, LipSyncReadsZeroPastItsData) {
    const int32_t values[] = {3, 7, 11};
    FILE* f = std::fopen("voice.syn", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(values, sizeof(values), 1, f);
    std::fclose(f);
    SoundSyn_Load("LOCAL:voice.syn", sizeof(values));
    EXPECT_EQ(StatusMessage_LipSyncValue("voice", 0), 3);
    EXPECT_EQ(StatusMessage_LipSyncValue("voice", 2), 11);
    EXPECT_EQ(StatusMessage_LipSyncValue("voice", 3), 0);
    EXPECT_EQ(StatusMessage_LipSyncValue("voice", -1), 0);
    EXPECT_EQ(StatusMessage_LipSyncValue("silence", 0), 0);

    auto* face = New<BoneDynCubeObj>(BoneDynCubeObj_Type, 12);
    StatusMessage* m = Message("Hello", "1", 2.0f);
    std::snprintf(m->sound, sizeof(m->sound), "%s", "voice");
    SetText(&m->morphIdText, "12, 4000");
    Update(&m->task);
    std::vector<int32_t> morph;
    for (int i = 0; i < 5; i++) {
        face->words[0] = -1;
        Step({m});
        morph.push_back(face->words[0]);
    }
    EXPECT_EQ(morph, (std::vector<int32_t>{3, 7, 11, 0, 0}));
    SoundSyn_Free("LOCAL:voice.syn");
}

// A message from code shows at once, once, and deletes itself; in multiplayer none is made.
TEST_F(StatusMessageTest, CodeMessageShowsOnceAndDeletesItself) {
    const int32_t before = StatusMessage_GetCount();
    QTask* task = StatusMessage_New(root, "Saving complete", nullptr, nullptr, 1);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(StatusMessage_GetCount(), before + 1);
    auto* m = reinterpret_cast<StatusMessage*>(task);
    Step({m});
    EXPECT_EQ(Shown(m), "Saving complete");
    bool gone = false;
    for (int i = 0; i < 400 && !gone; i++) {
        flow->tick++;
        Run(task);
        gone = StatusMessage_GetCount() == before;
        Run(screen);
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(StatusMessageScreen_GetMessage(0, screen), nullptr);
    EXPECT_EQ(ComputerLog_GetCount(), 1);

    Game_SetMode(1);
    EXPECT_EQ(StatusMessage_New(root, "PICKEDUPAMMO", "STATUSSCREEN:ammo.spr", nullptr, 1), nullptr);
    EXPECT_EQ(StatusMessage_GetCount(), before);
    EXPECT_EQ(StatusMessage_New(nullptr, "no parent", nullptr, nullptr, 0), nullptr);
    Game_SetMode(0);
    EXPECT_EQ(StatusMessage_New(nullptr, "no parent", nullptr, nullptr, 0), nullptr);
}

// Clearing the screen (the script function's work) frees every slot; the messages forget their slots.
TEST_F(StatusMessageTest, RemoveAllEmptiesEverySlot) {
    StatusMessage* a = Message("A", "1", 5.0f);
    StatusMessage* b = Message("B", "1", 5.0f);
    Step({a, b});
    ASSERT_EQ(a->slot, 0);
    ASSERT_EQ(b->slot, 1);
    StatusMessage_RemoveAll();
    EXPECT_EQ(a->slot, -1);
    EXPECT_EQ(b->slot, -1);
    EXPECT_EQ(StatusMessageScreen_GetMessage(0, screen), nullptr);
    EXPECT_EQ(Eval("StatusMessageScreen_ClearMessages()"), 1.0);
    // Deleting a shown message frees its slot too.
    StatusMessage* c = Message("C", "1", 5.0f);
    Step({c});
    ASSERT_GE(c->slot, 0);
    const int32_t slot = c->slot;
    Task_Delete(&c->task);
    EXPECT_EQ(StatusMessageScreen_GetMessage(slot, screen), nullptr);
    EXPECT_FALSE(Slot(slot)->used);
}

// A bad face id is reported with the message that lists it; the good ones are kept.
TEST_F(StatusMessageTest, BadMorphIdIsReportedWithItsMessage) {
    std::string console;
    DebugConsole_SetOutputCallback([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                                   &console);
    auto* m = New<StatusMessage>(StatusMessage_Type, 16);
    SetText(&m->morphIdText, "3 4096");
    Update(&m->task);
    DebugConsole_ClearOutputCallback();
    EXPECT_EQ(m->morphIdCount, 1);
    EXPECT_EQ(m->morphIds[0], 3);
    EXPECT_NE(console.find("StatusMessage_16: \"Morph QTask IDs\": '4096' is not a level task id (0 to 4095)"),
              std::string::npos)
        << console;
}

/*
A message saved while it shows its first line comes back without a box and
with its text rewound; it then shows its lines again from the first and
finishes, keeping the showings it had counted.
*/
TEST_F(StatusMessageTest, RestoredMessageShowsItsLinesAgainAndFinishes) {
    StatusMessage* m = Message("AAAA,BBBB", "1", 1.0f, 40);
    m->isSendOnce = 1;
    for (int i = 0; i < 3; i++) Step({m});
    ASSERT_EQ(Shown(m), "AAAA");
    SaveAndRestore([&] { Step({m}); });
    EXPECT_EQ(m->slot, -1);
    EXPECT_EQ(m->isDisplay, 1);
    EXPECT_EQ(m->parsePos, 0);
    std::vector<std::string> shown;
    for (int i = 0; i < 300 && !m->isFinishedDisplay; i++) {
        Step({m});
        const std::string text = Shown(m);
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"AAAA", "BBBB"}));
    EXPECT_EQ(m->isFinishedDisplay, 1);
    EXPECT_EQ(m->finishedDisplay, 0);
}

// The published variables follow the message.
TEST_F(StatusMessageTest, ScriptVariablesFollowTheMessage) {
    StatusMessage* m = New<StatusMessage>(StatusMessage_Type, 77);
    SetText(&m->text, "X");
    SetText(&m->send.source, "1");
    m->duration = 0.1f;
    Update(&m->task);
    for (int i = 0; i < 60 && !m->isFinishedDisplay; i++) Step({m});
    EXPECT_EQ(Eval("StatusMessage_77.isSendt"), 1.0);
    EXPECT_EQ(Eval("StatusMessage_77.isFinishedDisplay"), 1.0);
    EXPECT_EQ(Eval("StatusMessage_77.nFinishedDisplay"), 0.0);
}

}  // namespace
