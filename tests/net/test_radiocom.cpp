// Radio messages: the popup's categories and slot texts, the broadcast at
// the server with its limits, the HUD line, voice and sender report at the
// receivers, the automatic messages, and who may make a machine say what.
// The language texts are the sample data's English ones.
#include <filesystem>
#include <string>
#include <vector>

#include "game/radiocom.h"
#include "game/statusmessage.h"
#include "menus/language.h"
#include "menus/slotcategory.h"
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
#include "net/netshop.h"
#include "net/slotselector.h"
#include "netcommand_test.h"
#include "script/script_expr.h"
#include "team_test.h"

namespace {

// A network command as it was sent: its type and first text.
struct RadioSent {
    int32_t type;
    std::string text;
};

void RadioEval(const char* text) {
    double value = 0.0;
    Script_EvalRealText(text, &value);
}

std::string RadioText(int32_t message) {
    char key[32];
    std::snprintf(key, sizeof(key), "radio/TEXT_%d_%d", message / 10, message % 10);
    return Language_GetText(key);
}

class RadioComTest : public teamtest::TeamFixture {
protected:
    static void SetUpTestSuite() {
        TeamFixture::SetUpTestSuite();
        htest::ProvideHudArchive();
        std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data/language", htest::GameDir() / "language",
                              std::filesystem::copy_options::recursive);
        Language_SetAlias(LANGUAGE_ENGLISH);
        StatusMessage_LoadTexts();
    }
    static void TearDownTestSuite() {
        StatusMessage_UnloadTexts();
        TeamFixture::TearDownTestSuite();
    }
    void SetUp() override {
        TeamFixture::SetUp();
        Game_SetMode(1);
        hud_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        status_ = StatusScreen_GetRecord(StatusScreen_New(hud_));
        ASSERT_NE(status_, nullptr);
        ASSERT_NE(status_->chatScroller, nullptr);
        ASSERT_NE(RadioCom_GetTask(), nullptr);
    }
    void TearDown() override {
        Task_Delete(hud_);
        NetworkCommand_SetCaller(-1);
        Game_SetMode(0);
        TeamFixture::TearDown();
    }

    static std::vector<std::string> Lines(QTask* scroller) {
        const TextScroller* s = reinterpret_cast<const TextScroller*>(scroller);
        std::vector<std::string> lines;
        for (int n = 0; n < TEXTSCROLLER_LINES; n++) {
            const TextScrollerLine& line = s->lines[(s->ring + n) % TEXTSCROLLER_LINES];
            if (!line.active) continue;
            // The scroller keeps a blank after each word it wraps.
            std::string shown = line.shown;
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            lines.push_back(shown);
        }
        return lines;
    }
    std::vector<std::string> Chat() const { return Lines(status_->chatScroller); }
    std::vector<std::string> Status() const { return Lines(status_->statusScroller); }

    // The network commands sent since the last clear.
    static std::vector<RadioSent> Commands() {
        std::vector<RadioSent> out;
        for (int i = 0; i < NetManager_GetSentCount(); i++) {
            const uint8_t* bytes = nullptr;
            const int size = NetManager_GetSent(i, &bytes);
            NetworkCommand command;
            if (size < 48 || !NetworkCommand_Decode(bytes, size, &command)) continue;
            out.push_back({command.type, command.count > 0 ? command.entries[0].text : ""});
        }
        return out;
    }
    // The evaluation requests sent with this text.
    static int CountRequests(const std::string& text) {
        int n = 0;
        for (const RadioSent& s : Commands()) n += s.type == NETWORKCOMMAND_EVAL_REQUEST && s.text == text ? 1 : 0;
        return n;
    }
    static int CountRequests() {
        int n = 0;
        for (const RadioSent& s : Commands()) n += s.type == NETWORKCOMMAND_EVAL_REQUEST ? 1 : 0;
        return n;
    }
    // A remote machine's evaluation request, as its LIST arrives from `sender`.
    static void Receive(int32_t sender, const char* text) {
        tv::CommandBytes request;
        request.sender = sender;
        request.requester = sender;
        request.entries = {{0, text}};
        const std::vector<uint8_t> bytes = request.Bytes();
        NetworkCommand_Dispatch(bytes.data(), int(bytes.size()), sender);
    }
    // This machine as a client with that id.
    void BeClient(int32_t id) {
        NetManager_SetServer(0);
        NetManager_SetLocalClientID(id);
    }

    QTask* hud_ = nullptr;
    StatusScreen* status_ = nullptr;
};

// The popup: four categories by key with their names; slots 1 to 9 hold
// 10 x key + slot, slot 0 is empty, and no category is chosen.
TEST_F(RadioComTest, PopupHoldsFourCategoriesOfNineMessages) {
    RadioCom_SetActiveMenu();
    ASSERT_EQ(SlotSelector_GetCurrent(), RadioCom_GetTask()->selector);
    EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
    const char* names[] = {"radio/PLAYER_RADIO", "radio/GROUP_RADIO", "RADIO-CAT 3", "RADIO-CAT 4"};
    for (int32_t key = 1; key <= 4; key++) {
        SCOPED_TRACE(key);
        SlotCategory* category = SlotSelector_FindCategory(key);
        ASSERT_NE(category, nullptr);
        EXPECT_STREQ(category->name, names[key - 1]);
        EXPECT_EQ(SlotCategory_GetSlot(category, 0), nullptr);
        for (int slot = 1; slot <= 9; slot++) {
            ASSERT_NE(SlotCategory_GetSlot(category, slot), nullptr) << slot;
            EXPECT_EQ(*SlotCategory_GetSlot(category, slot), 10 * key + slot);
            EXPECT_EQ(SlotCategory_IsSlotEnabled(category, slot), 1);
        }
        char line[64];
        SlotCategory_FormatLine(category, 3, line, int(sizeof(line)));
        EXPECT_EQ(std::string(line), "3. " + RadioText(10 * key + 3));
    }
    EXPECT_EQ(SlotSelector_FindCategory(5), nullptr);
    EXPECT_EQ(RadioText(11), "Affirmative");
}

// Slot texts: the message's text for 11 to 49, "?Out of range" outside.
TEST_F(RadioComTest, SlotTextOutsideTheMenuIsOutOfRange) {
    const struct {
        int32_t message;
        bool inRange;
    } cases[] = {{10, false}, {11, true}, {25, true}, {49, true}, {50, false}, {55, false}, {-3, false}, {0, false}};
    for (const auto& c : cases) {
        char text[RADIOCOM_SLOT_TEXT_SIZE];
        RadioCom_FormatSlotText(c.message, text);
        EXPECT_EQ(std::string(text), c.inRange ? RadioText(c.message) : "?Out of range") << c.message;
    }
}

// Picking a slot asks the server to broadcast its number; the choice of category ends.
TEST_F(RadioComTest, PickedSlotAsksTheServer) {
    BeClient(3);
    Make(3, 0, 1);
    RadioCom_SetActiveMenu();
    SlotSelector_SelectCategory(2);
    NetManager_ClearSent();
    SlotSelector_ItemClicked(4);
    EXPECT_EQ(CountRequests("RadioCom_Broadcast(24)"), 1);
    EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
}

TEST_F(RadioComTest, BroadcastOnClientSendsNothing) {
    BeClient(3);
    Make(3, 0, 1);
    tv::ConsoleCapture capture;
    NetManager_ClearSent();
    RadioEval("RadioCom_Broadcast(11)");
    EXPECT_NE(capture.text.find("RadioCom_Broadcast: Not on server"), std::string::npos) << capture.text;
    EXPECT_EQ(NetManager_GetSentCount(), 0);
}

TEST_F(RadioComTest, WrongArgumentCountsAreReported) {
    tv::ConsoleCapture capture;
    NetManager_ClearSent();
    RadioEval("RadioCom_Broadcast(11,2)");
    RadioEval("RadioCom_Say(1,12)");
    EXPECT_NE(capture.text.find("RadioCom_Broadcast: Invalid parameters\n"), std::string::npos) << capture.text;
    EXPECT_NE(capture.text.find("RadioCom_Say: Invalid parameters\n"), std::string::npos) << capture.text;
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_TRUE(Chat().empty());
}

// A player's menu message reaches everybody on the player's team.
TEST_F(RadioComTest, ServerBroadcastsToTheSendersTeam) {
    MakeTeams(3, 2);  // 1, 2, 3 on team 0; 4, 5 on team 1
    NetManager_ClearSent();
    Receive(2, "RadioCom_Broadcast(23)");
    EXPECT_EQ(CountRequests("RadioCom_Say(2,23,0)"), 3);
    EXPECT_EQ(CountRequests(), 3);
    NetManager_ClearSent();
    Receive(5, "RadioCom_Broadcast(49)");
    EXPECT_EQ(CountRequests("RadioCom_Say(5,49,0)"), 2);
}

// The server takes only menu messages (11 to 49, items 1 to 9), each refusal logged.
TEST_F(RadioComTest, ServerRefusesNumbersOutsideTheMenu) {
    MakeTeams(2, 1);
    const struct {
        int32_t message;
        bool taken;
    } cases[] = {{11, true}, {19, true}, {41, true}, {10, false}, {20, false}, {50, false}, {51, false},
                 {55, false}, {65, false}, {0, false}, {-11, false}, {1000011, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        NetManager_SetNetTime(NetManager_GetNetTime() + 5000);
        NetManager_ClearSent();
        teamtest::Lines().clear();
        char text[40];
        std::snprintf(text, sizeof(text), "RadioCom_Broadcast(%d)", c.message);
        Receive(1, text);
        EXPECT_EQ(CountRequests(), c.taken ? 2 : 0);
        EXPECT_EQ(teamtest::CountLogged("RadioCom_Broadcast: Message"), c.taken ? 0 : 1);
    }
}

// At most three broadcasts a second from one sender; another sender has its own count.
TEST_F(RadioComTest, ServerLimitsBroadcastsPerSender) {
    MakeTeams(2, 1);
    NetManager_ClearSent();
    for (int i = 0; i < 5; i++) Receive(1, "RadioCom_Broadcast(12)");
    EXPECT_EQ(CountRequests("RadioCom_Say(1,12,0)"), 3 * 2);
    EXPECT_EQ(teamtest::CountLogged("RadioCom_Broadcast: Too many messages from [1]"), 2);
    NetManager_ClearSent();
    Receive(3, "RadioCom_Broadcast(12)");
    EXPECT_EQ(CountRequests("RadioCom_Say(3,12,0)"), 1);
    NetManager_SetNetTime(NetManager_GetNetTime() + 999);
    NetManager_ClearSent();
    Receive(1, "RadioCom_Broadcast(12)");
    EXPECT_EQ(CountRequests(), 0);
    NetManager_SetNetTime(NetManager_GetNetTime() + 1);
    Receive(1, "RadioCom_Broadcast(12)");
    EXPECT_EQ(CountRequests("RadioCom_Say(1,12,0)"), 2);
}

// Status messages (52 to 54, 62 to 65) go to the status lines, the others to the chat lines.
TEST_F(RadioComTest, StatusMessagesGoToTheStatusLines) {
    BeClient(3);
    Make(3, 0, 1);
    const std::string control = Language_GetText("mp/MISSION CONTROL");
    EXPECT_EQ(control, "Mission control");
    RadioCom_Say(-1, 55, 0);
    ASSERT_EQ(Chat().size(), 1u);
    EXPECT_EQ(Chat()[0], control + ": " + RadioText(55));
    EXPECT_TRUE(Status().empty());
    RadioCom_Say(-1, 65, 0);
    ASSERT_EQ(Status().size(), 1u);
    EXPECT_EQ(Status()[0], control + ": " + RadioText(65));
    EXPECT_EQ(Chat().size(), 1u);
    for (int32_t n = 11; n <= 69; n++) {
        const bool status = (n >= 52 && n <= 54) || (n >= 62 && n <= 65);
        EXPECT_EQ(RadioCom_IsStatusMessage(n), status) << n;
    }
}

// The objective won names its player (54, 64); other messages do not.
TEST_F(RadioComTest, MissionControlNamesTheObjectivesPlayer) {
    BeClient(3);
    Make(3, 0, 1);
    Make(6, 1);
    const std::string control = Language_GetText("mp/MISSION CONTROL");
    RadioCom_Say(-1, 54, 6);
    RadioCom_Say(-1, 64, 6);
    RadioCom_Say(-1, 65, 6);
    RadioCom_Say(-1, 54, 9);  // nobody has id 9
    const std::vector<std::string> expected = {control + ": " + RadioText(54) + " (p6)",
                                               control + ": " + RadioText(64) + " (p6)",
                                               control + ": " + RadioText(65), control + ": " + RadioText(54)};
    EXPECT_EQ(Status(), expected);
}

// Voices: a team voice of the sender's body for the menu messages and item 1
// of each group; the sample the text names for the other automatic ones;
// mission control has no body, and a message without a sound plays nothing.
TEST_F(RadioComTest, VoicesFollowTheSendersBody) {
    BeClient(3);
    Make(3, 0, 1);
    NetworkClient* speaker = Make(2, 0);
    speaker->body = 1;
    const struct {
        int32_t sender, message;
        const char* voice;
    } cases[] = {
        {2, 11, "mpr2_1_1"}, {2, 47, "mpr2_4_7"}, {2, 51, "mpr2_5_1"}, {2, 52, "mpr_5_2"},
        {-1, 11, ""},        {-1, 51, ""},        {-1, 21, ""},        {-1, 63, "mpr_6_3"},
        {-1, 55, "mpr_5_5"}, {2, 56, ""},         {9, 12, ""},
    };
    for (const auto& c : cases) {
        RadioCom_Say(c.sender, c.message, 0);
        EXPECT_STREQ(RadioCom_GetLastVoice(), c.voice) << c.sender << " " << c.message;
    }
    speaker->body = 3;  // no such body: no voice
    RadioCom_Say(2, 11, 0);
    EXPECT_STREQ(RadioCom_GetLastVoice(), "");
}

// The sender is named on the line and reported; a team-mate's radio label lights up.
TEST_F(RadioComTest, SenderIsReportedAndLabelled) {
    BeClient(3);
    Make(3, 0, 1);
    NetworkClient* mate = Make(2, 0);
    Attach(mate);
    tv::ConsoleCapture capture;
    RadioCom_Say(2, 13, 0);
    EXPECT_NE(capture.text.find("RadioCom: Transmitted messages from [2] p2\n"), std::string::npos) << capture.text;
    const HumanRemote* remote = HumanRemote_FromTask(NetManager_GetClientHuman(2));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->nRadioTicks, 100);
    EXPECT_EQ(remote->nRadioTicksTotal, 100);
    RadioCom_Say(3, 14, 0);
    EXPECT_NE(capture.text.find("RadioCom: Transmitted messages from self\n"), std::string::npos);
    RadioCom_Say(9, 15, 0);
    EXPECT_NE(capture.text.find("RadioCom: Transmitted messages from unknown player\n"), std::string::npos);
    const std::vector<std::string> expected = {"p2: " + RadioText(13), "p3: " + RadioText(14),
                                               "?UNKNOWN: " + RadioText(15)};
    EXPECT_EQ(Chat(), expected);
}

// The automatic messages: who hears which number, with the player who did it for kind 1.
TEST_F(RadioComTest, AutomaticMessagesByKind) {
    MakeTeams(2, 3);  // 1, 2 on team 0; 3, 4, 5 on team 1
    const struct {
        int32_t sender, team, kind, extra;
        std::vector<std::pair<std::string, int>> sent;
    } cases[] = {
        {4, 1, 0, 0, {{"RadioCom_Say(4,51,0)", 3}}},
        {1, 0, 0, 0, {{"RadioCom_Say(1,51,0)", 2}}},
        {-1, 0, 1, 2, {{"RadioCom_Say(-1,54,2)", 2}, {"RadioCom_Say(-1,65,2)", 3}}},
        {-1, 1, 1, 5, {{"RadioCom_Say(-1,64,5)", 3}, {"RadioCom_Say(-1,55,5)", 2}}},
        {-1, 0, 2, 0, {{"RadioCom_Say(-1,52,0)", 2}, {"RadioCom_Say(-1,63,0)", 3}}},
        {-1, 1, 2, 0, {{"RadioCom_Say(-1,62,0)", 3}, {"RadioCom_Say(-1,53,0)", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent[0].first);
        NetManager_ClearSent();
        RadioCom_SendAutomaticEvent(c.sender, c.team, c.kind, c.extra);
        int total = 0;
        for (const auto& [text, count] : c.sent) {
            EXPECT_EQ(CountRequests(text), count) << text;
            total += count;
        }
        EXPECT_EQ(CountRequests(), total);
    }
}

// With nobody on one side: the team's messages go nowhere, the others' to everybody.
TEST_F(RadioComTest, AutomaticMessagesWithAnEmptyTeam) {
    MakeTeams(0, 2);  // 1, 2 on team 1
    NetManager_ClearSent();
    RadioCom_SendAutomaticEvent(-1, 0, 1, 1);
    EXPECT_EQ(CountRequests("RadioCom_Say(-1,65,1)"), 2 + 1);  // both players and the server's own console
    EXPECT_EQ(CountRequests(), 3);
    NetManager_ClearSent();
    RadioCom_SendAutomaticEvent(-1, 1, 1, 1);
    EXPECT_EQ(CountRequests("RadioCom_Say(-1,64,1)"), 2);
    EXPECT_EQ(CountRequests(), 2);
    NetManager_ClearSent();
    RadioCom_SendAutomaticEvent(-1, 0, 0, 0);
    EXPECT_EQ(CountRequests(), 0);
}

TEST_F(RadioComTest, UnknownAutomaticKindIsFatal) {
    MakeTeams(1, 1);
    tv::FatalGuard_Install(nullptr);
    std::string text;
    try {
        RadioCom_SendAutomaticEvent(-1, 0, 3, 0);
    } catch (const tv::FatalCaught& fatal) {
        text = fatal.text;
    }
    EXPECT_NE(text.find("Automatic radio event unknown"), std::string::npos) << text;
}

// A client takes radio messages only from the server; the server takes none from a client.
TEST_F(RadioComTest, OnlyTheServerMakesAMachineSpeak) {
    BeClient(3);
    Make(3, 0, 1);
    Make(4, 0);
    Receive(0, "RadioCom_Say(-1,55,0)");
    EXPECT_EQ(Chat().size(), 1u);
    Receive(4, "RadioCom_Say(-1,52,0)");
    EXPECT_TRUE(Status().empty());
    EXPECT_EQ(teamtest::CountLogged("RadioCom_Say: Message from [4] refused"), 1);

    NetManager_SetServer(1);
    NetManager_SetLocalClientID(0);
    Receive(4, "RadioCom_Say(-1,62,0)");
    EXPECT_TRUE(Status().empty());
    // The server's own message to itself is taken.
    Receive(0, "RadioCom_Say(-1,62,0)");
    EXPECT_EQ(Status().size(), 1u);
}

// A number no message has is dropped with a log line; nothing is shown or looked up.
TEST_F(RadioComTest, UnknownNumbersAreDropped) {
    BeClient(3);
    Make(3, 0, 1);
    const int missing = Language_GetMissingCount();
    for (int32_t n : {0, 10, 20, 70, 99, -11, 1000011}) {
        teamtest::Lines().clear();
        RadioCom_Say(-1, n, 0);
        EXPECT_EQ(teamtest::CountLogged("RadioCom_Say: Unknown message"), 1) << n;
    }
    EXPECT_TRUE(Chat().empty());
    EXPECT_TRUE(Status().empty());
    EXPECT_EQ(Language_GetMissingCount(), missing);
}

// Said texts lose their control characters before the chat lines and the log.
TEST_F(RadioComTest, SaidTextsLoseControlCharacters) {
    RadioCom_SayText("go\r\n \x01team\x7f!");
    ASSERT_EQ(Chat().size(), 1u);
    EXPECT_EQ(Chat()[0], "go team!");
    EXPECT_EQ(teamtest::CountLogged("go team!\r\n"), 1);
    NetworkClient* odd = Make(7, 0);
    std::snprintf(odd->name, sizeof(odd->name), "Ev\til\x1b[2J");
    RadioCom_Say(7, 12, 0);
    ASSERT_EQ(Chat().size(), 2u);
    EXPECT_EQ(Chat()[1], "Evil[2J: " + RadioText(12));
    RadioEval("RadioCom_SayText(\"plain words\")");
    EXPECT_EQ(Chat().back(), "plain words");
}

// Activate makes the radio popup current again after the shop's, with its console line.
TEST_F(RadioComTest, ActivateMakesThePopupCurrent) {
    Netshop_SetActiveMenu(-1);
    ASSERT_NE(SlotSelector_GetCurrent(), RadioCom_GetTask()->selector);
    tv::ConsoleCapture capture;
    ASSERT_TRUE(DebugConsole_Push(NetworkCommand_GetConsoleID()));
    RadioEval("RadioCom_Activate()");
    DebugConsole_Pop();
    EXPECT_NE(capture.text.find("RadioCom_ActivateCB\n"), std::string::npos) << capture.text;
    EXPECT_EQ(SlotSelector_GetCurrent(), RadioCom_GetTask()->selector);
}

}  // namespace
