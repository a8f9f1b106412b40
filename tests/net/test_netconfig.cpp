// The multiplayer settings: defaults, setters through script evaluation with
// their result lines and rights, the menu choices, and "networkconfig.cfg"
// written in its fixed layout and read back. The engine starts through the
// tool profile in a private folder, once for the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "game_folder.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "script/script_expr.h"
#include "temp_dir.h"
#include "tool_profile_folder.h"

namespace {

// Shared by every test of the suite. Files one test writes are still there for the next, so the
// tests use different file names, and "none.cfg" has to stay unwritten for the missing-file check.
tv::ToolProfileFolder netcfg_engine;

// The settings record, the caller id and the captured reports outlive a single test. SetUp puts
// all three back, which lets the tests run in any order or alone.
class NetConfigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { netcfg_engine.Start("tv_netconfig"); }
    static void TearDownTestSuite() { netcfg_engine.Stop(); }
    void SetUp() override {
        NetworkConfig_SetDefaults();
        // Caller -1 means local evaluation. With 5 or 0 left over, setters would go through the
        // remote rights rule and could answer "Not authorized" or "Local only".
        NetworkCommand_SetCaller(-1);
        // Emptied after the defaults are set, so that nothing reported by the reset itself counts
        // among a test's warnings.
        tv::CapturedReports() = tv::Reports{};
    }
    // Runs even when an ASSERT ends a test early, so a remote caller id cannot leak out of this
    // fixture.
    void TearDown() override { NetworkCommand_SetCaller(-1); }
    // Evaluates an expression as the console does; the result line.
    static std::string Eval(const std::string& expression, double* value = nullptr) {
        // Not every expression writes a result line. Without this reset, "ServerConfig_GetPort()"
        // would seem to answer with the line of the call before it instead of "".
        NetworkCommand_SetResultText("");
        // Starts at 0.0, so the caller gets a defined number even if the evaluation stores none.
        double v = 0.0;
        Script_EvalRealText(expression.c_str(), &v);
        if (value != nullptr) {
            *value = v;
        }
        // Returned as a std::string copy, so a later evaluation cannot change a result already
        // taken.
        return NetworkCommand_GetResultText();
    }
    // Reads the stored value by its key without evaluating an expression, which gives the tests a
    // second source to hold against the result line.
    static int32_t Int(const char* key) { return NetworkConfig_GetInt(NetworkConfig_FindSetting(key)); }
    static std::string Text(const char* key) { return NetworkConfig_GetText(NetworkConfig_FindSetting(key)); }
};

// The defaults of every setting, from the settings' table (passwords have none).
TEST_F(NetConfigTest, DefaultsOfEverySetting) {
    struct Case {
        const char* key;
        int32_t value;
    };
    // Switches such as "teamdamage" and "public" are held as 0 or 1 and read through the same
    // integer getter as ports and amounts. A changed default has to be changed here and in the
    // expected file text of SaveWritesTheLayoutOwnerOnly.
    const Case cases[] = {
        {"svport", 26001},       {"svinterface", 0},       {"clport", 26015},         {"maxplayers", 16},
        {"specmode", 1},         {"moneystart", 1000},     {"moneycap", 15000},       {"moneykill", 800},
        {"moneyteamkill", -4000}, {"moneyplayerobjwin", 1000}, {"moneyteamobjwin", 2250}, {"moneyteamobjlost", 1250},
        {"moneymissionwin", 1250}, {"moneymissionlost", 750}, {"maprounds", 0},        {"maptime", 0},
        {"mapteamscore", 3},     {"objtime", 15},          {"bombtime", 90},          {"spawncost", 1000},
        {"spawntimer", 20},      {"spawnsafetimer", 10},   {"timeout", 90},           {"autokick", 300},
        {"smooth", 100},         {"teamdamage", 0},        {"public", 1},             {"autobalance", 0},
        {"warmup", 0},           {"wasiq", 0},             {"allowsniperrifles", 1},  {"forcefirstspec", 0},
        {"bombrepostime", 0},    {"plossmax", 150},        {"pingmax", 400},          {"goutmax", 45},
        {"idlemax", 3000},       {"fillpercent", 60},      {"choke", 12},             {"bandwidth", 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Int(c.key), c.value) << c.key;
    }
    EXPECT_EQ(Text("svname"), "VARNEX2 Server");
    EXPECT_EQ(Text("playername"), "Velko");
    EXPECT_EQ(Text("svoggyjack"), "");
    EXPECT_EQ(Text("rconpass"), "");
    // Both start at 0, so a distance that is not written fails its comparison. 20 and 100 are
    // exact as floats, which makes plain equality enough.
    float nearMetres = 0.0f;
    float farMetres = 0.0f;
    NetworkConfig_GetRelevanceDistances(&nearMetres, &farMetres);
    EXPECT_EQ(nearMetres, 20.0f);
    EXPECT_EQ(farMetres, 100.0f);
}

// Setter calls and their result lines, local evaluation.
TEST_F(NetConfigTest, SetterResultLines) {
    // One call is checked three ways: the result line, the number the expression yields, and what
    // the record holds under the key afterwards.
    struct Case {
        const char* expression;
        const char* result;
        double value;
        const char* key;
        int32_t stored;
    };
    // The rows run in order on one record, with no reset between them. The port set to 27001 in
    // the third row is what the "port" row leaves unchanged and what the last row still reads.
    // "teamdamage" is 1 before the 256 row, so 256 (0x100, low byte 0) has to store a real 0. The
    // last row's getter yields its number only and leaves the result line empty.
    const Case cases[] = {
        {"svport()", "Value = 26001", 26001, "svport", 26001},         // asking changes nothing
        {"svport(27000)", "Value = 27000", 27000, "svport", 27000},
        {"ServerConfig_SetPort(\"27001\")", "Value = 27001", 27001, "svport", 27001},
        {"ServerConfig_SetPort(\"port\")", "Value = 27001", 27001, "svport", 27001},  // no number: unchanged
        {"maxplayers(40)", "Value = 32", 32, "maxplayers", 32},          // the value in force, not the one passed
        {"maxplayers(20)", "Value = 20", 20, "maxplayers", 20},
        {"teamdamage(1)", "Value is true", 1, "teamdamage", 1},
        {"teamdamage(256)", "Value is false", 0, "teamdamage", 0},       // the low byte
        {"ServerConfig_SetPublic(\"0\")", "Value is false", 0, "public", 0},
        {"bandwidth(5000)", "Value = 1000", 1000, "bandwidth", 1000},
        {"bandwidth(-3)", "Value = 0", 0, "bandwidth", 0},
        {"ClientConfig_SetBandwidth(\"fast\")", "Value = 0", 0, "bandwidth", 0},  // no number counts as 0
        {"ClientConfig_SetBandwidth(\"300\")", "Value = 300", 300, "bandwidth", 300},
        {"warmup(30)", "Value = 30", 30, "warmup", 30},
        {"ServerCongig_SetMapMaxTeamScore(\"5\")", "Value = 5", 5, "mapteamscore", 5},
        {"ServerConfig_GetPort()", "", 27001, "svport", 27001},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a value that was never filled in cannot pass.
        double value = -1.0;
        EXPECT_EQ(Eval(c.expression, &value), c.result) << c.expression;
        EXPECT_EQ(value, c.value) << c.expression;
        EXPECT_EQ(Int(c.key), c.stored) << c.expression;
    }
}

/*
Values outside a setting's range are brought to the nearer end where they
are set, by console key, long setter or file line alike, with a warning
naming the setting and its range; the result line and the record hold the
value in force. A port is 1..65535, a player count 1..32, a percentage
0..100, the round and score limits 0..127 (a byte on the wire).
*/
TEST_F(NetConfigTest, ValuesOutsideTheirRangeAreBroughtIn) {
    // The result line is not listed, because it is built from the stored value: "maxplayers(-5)"
    // has to answer "Value = 1".
    struct Case {
        const char* expression;
        const char* key;
        int32_t stored;
        const char* range;  // in the warning; NULL: none expected
    };
    // The lower end is not always 0: -3 for "timeout" becomes 5, and 0 for a port becomes 1. The
    // last two rows sit exactly on an end of their range and must pass without a warning, which
    // catches a comparison that is off by one.
    const Case cases[] = {
        {"maxplayers(-5)", "maxplayers", 1, "1..32"},
        {"svport(70000)", "svport", 65535, "1..65535"},
        {"ServerConfig_SetPort(\"0\")", "svport", 1, "1..65535"},
        {"timeout(-3)", "timeout", 5, "5..86400"},
        {"fillpercent(1000)", "fillpercent", 100, "0..100"},
        {"moneycap(-10)", "moneycap", 0, "0..1000000"},
        {"maprounds(200)", "maprounds", 127, "0..127"},
        {"mapteamscore(500)", "mapteamscore", 127, "0..127"},
        {"mapteamscore(-1)", "mapteamscore", 0, "0..127"},
        {"specmode(3)", "specmode", 2, "0..2"},
        {"moneyteamkill(-4000)", "moneyteamkill", -4000, nullptr},  // a negative reward is in range
        {"maprounds(127)", "maprounds", 127, nullptr},
        {"svport(1)", "svport", 1, nullptr},
    };
    for (const Case& c : cases) {
        // Warnings pile up across calls, so they are emptied for each row; otherwise the count of
        // exactly one would fail from the second row on.
        tv::CapturedReports() = tv::Reports{};
        EXPECT_EQ(Eval(c.expression), "Value = " + std::to_string(c.stored)) << c.expression;
        EXPECT_EQ(Int(c.key), c.stored) << c.expression;
        const std::vector<std::string>& warnings = tv::CapturedReports().warnings;
        if (c.range == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.expression;
            continue;
        }
        // An ASSERT, because the next lines read warnings[0], which does not exist in an empty
        // list.
        ASSERT_EQ(warnings.size(), 1u) << c.expression;
        EXPECT_NE(warnings[0].find(std::string("Setting ") + c.key), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.range), std::string::npos) << warnings[0];
    }
    // A file line goes through the same setter, and the file written back keeps the value in force.
    tv::WriteWholeFile("range.cfg", "lo maxplayers -5\r\nlo svport 70000\r\nlo maprounds 200\r\n");
    // The count is of lines run, and a line whose value had to be brought into range still counts.
    EXPECT_EQ(NetworkConfig_Load("range.cfg"), 3);
    EXPECT_EQ(Int("maxplayers"), 1);
    // Saved under another name, so the text read next can only come from the save and not from the
    // input file.
    ASSERT_EQ(NetworkConfig_Save("range_out.cfg"), 1);
    const std::string written = tv::ReadWholeFile("range_out.cfg");
    // The line end is part of the search. Without it "lo maxplayers 1" would also match "lo
    // maxplayers 16".
    EXPECT_NE(written.find("lo maxplayers 1\r\n"), std::string::npos);
    EXPECT_NE(written.find("lo svport 65535\r\n"), std::string::npos);
    EXPECT_NE(written.find("lo maprounds 127\r\n"), std::string::npos);
}

TEST_F(NetConfigTest, StringSettingsAndSecrets) {
    // 63 characters is the longest name kept whole; the 70-character name below is cut to its
    // first 63.
    const std::string name63(63, 'n');
    Eval("svname(\"" + name63 + "\")");
    EXPECT_EQ(Text("svname"), name63);
    Eval("svname(\"" + std::string(70, 'x') + "\")");
    EXPECT_EQ(Text("svname"), std::string(63, 'x'));  // cut to the field
    // A text setting answers with the bare text, without the "Value = " that number settings put
    // in front.
    EXPECT_EQ(Eval("svname(\"Harbour\")"), "Harbour");
    // Unlike the port's long getter, this one does fill the result line.
    EXPECT_EQ(Eval("ServerConfig_GetName()"), "Harbour");
    EXPECT_EQ(Eval("playername(\"Agent\")"), "Agent");
    EXPECT_EQ(Text("playername"), "Agent");
    // Passwords: set, never shown.
    double value = 0.0;
    // The result line stays empty so that the password is not echoed, and success shows only in
    // the value 1. The text itself is then checked through the C++ getter.
    EXPECT_EQ(Eval("rconpass(\"s3cret\")", &value), "");
    EXPECT_EQ(value, 1.0);
    EXPECT_STREQ(NetworkConfig_GetAdminPassword(), "s3cret");
    EXPECT_EQ(Eval("svoggyjack(\"joinpw\")"), "");
    EXPECT_STREQ(NetworkConfig_GetJoinPassword(), "joinpw");
    EXPECT_EQ(Eval("ClientConfig_SetPlayerPassword(\"mine\")"), "");
    EXPECT_STREQ(NetworkConfig_GetPlayerPassword(), "mine");
}

// Texts that could end their quotes in the file, or carry control characters, are refused.
TEST_F(NetConfigTest, UnsafeTextsAreRefused) {
    // Each refused sample breaks one rule: a quote, a backslash, a control character below the
    // space, and 0x7f, the control character above the printable ones. The accepted one shows that
    // spaces, digits and common punctuation pass.
    EXPECT_FALSE(NetworkConfig_IsSafeText("a\"b"));
    EXPECT_FALSE(NetworkConfig_IsSafeText("a\\b"));
    EXPECT_FALSE(NetworkConfig_IsSafeText("a\tb"));
    EXPECT_FALSE(NetworkConfig_IsSafeText("a\x7f"));
    EXPECT_TRUE(NetworkConfig_IsSafeText("Plain name 1-2_3!"));
    ScriptValue result{};
    // Written to the file as it stands, the first text would close the quotes of "svname" and
    // begin a second call that sets "rconpass". A line end could start a new line there in the
    // same way.
    for (const char* text : {"x\");rconpass(\"", "back\\slash", "tab\there", "line\nend"}) {
        // The setter is called directly, so the raw characters reach it without passing through
        // the script parser. 0 means refused.
        EXPECT_EQ(NetworkConfig_Call(NetworkConfig_FindSetting("svname"), NETWORKCONFIG_CALL_LONG, text, &result), 0)
            << text;
        // SetUp restored the default name, so finding it again proves that nothing was stored, not
        // even a shortened text.
        EXPECT_EQ(Text("svname"), "VARNEX2 Server") << text;
    }
    // This setter drops the bad characters instead of refusing the text: the quote and the final
    // backslash go, and "Agent" remains.
    NetworkConfig_SetPlayerName("Ag\"ent\\");
    EXPECT_STREQ(NetworkConfig_GetPlayerName(), "Agent");
}

// The rights rule: remote callers without rights, and local-only settings.
TEST_F(NetConfigTest, RemoteRights) {
    // Caller 5 is a client without rights; caller 0 is the server itself.
    struct Case {
        int32_t caller;
        const char* expression;
        const char* result;
    };
    // The local-only rule wins over the rights rule: caller 5 gets "Local only" for
    // "allowsniperrifles", not "Not authorized". It covers reading too, as the player password row
    // shows.
    const Case cases[] = {
        {5, "svport(1)", "Not authorized"},
        {5, "svport()", "Not authorized"},          // asking is refused too
        {5, "ServerConfig_GetPort()", "Not authorized"},
        {5, "allowsniperrifles(0)", "Local only"},
        {0, "allowsniperrifles(0)", "Local only"},  // even with rights
        {0, "svport(1)", "Value = 1"},              // the server's own request has rights
        {5, "ServerConfig_SetSpectateModeFromList(2)", "Not authorized"},
        {5, "ClientConfig_SetBandwidthFromList(1)", "Not authorized"},
        {0, "ClientConfig_GetPlayerPassword()", "Local only"},
    };
    for (const Case& c : cases) {
        // Reset for each row, because the one row that succeeds stores port 1 and the rows after
        // it expect 26001 again.
        NetworkConfig_SetDefaults();
        NetworkCommand_SetCaller(c.caller);
        // rfind with position 0 matches only at the start, so this asks whether the expected line
        // begins with "Value". That holds for one row, "svport(1)" from caller 0.
        const bool stores = std::string(c.result).rfind("Value", 0) == 0;
        EXPECT_EQ(Eval(c.expression), c.result) << c.caller << " " << c.expression;
        // Put back to local before the checks, so they and the next row's reset do not run as a
        // remote caller.
        NetworkCommand_SetCaller(-1);
        EXPECT_EQ(Int("allowsniperrifles"), 1) << c.expression;
        EXPECT_EQ(Int("specmode"), 1) << c.expression;
        EXPECT_EQ(Int("bandwidth"), 400) << c.expression;
        EXPECT_EQ(Int("svport"), stores ? 1 : 26001) << c.expression;
    }
    EXPECT_EQ(Eval("allowsniperrifles(0)"), "Value is false");  // local evaluation may set it
    EXPECT_EQ(Int("allowsniperrifles"), 0);
}

TEST_F(NetConfigTest, MenuChoices) {
    // One menu index stands for a pair of settings, bandwidth and choke, which are stored
    // together.
    struct Case {
        int32_t index;
        int32_t bandwidth;
        int32_t choke;
    };
    for (const Case& c : {Case{0, 100, 7}, Case{1, 200, 8}, Case{2, 500, 16}, Case{3, 700, 125}}) {
        Eval("ClientConfig_SetBandwidthFromList(" + std::to_string(c.index) + ")");
        EXPECT_EQ(Int("bandwidth"), c.bandwidth);
        EXPECT_EQ(Int("choke"), c.choke);
        // The index has to be recovered from what is stored: after choice 2 has set 500 and 16,
        // the getter answers 2.
        EXPECT_EQ(ClientConfig_GetBandwidthFromList(), c.index);
    }
    // The valid choices are 0 to 3, so the 700 stored by choice 3 stays.
    ClientConfig_SetBandwidthFromList(4);  // ignored
    EXPECT_EQ(Int("bandwidth"), 700);
    Eval("bandwidth(333)");
    // 333 is none of the four preset bandwidths, and the getter then answers 0, the same as for
    // the first preset.
    EXPECT_EQ(ClientConfig_GetBandwidthFromList(), 0);
    double value = 0.0;
    // The default mode is 1, so reading back 2 shows that the choice took effect.
    Eval("ServerConfig_SetSpectateModeFromList(2)");
    Eval("ServerConfig_GetSpecateModeFromList()", &value);
    EXPECT_EQ(value, 2.0);
}

// The file a fresh run writes: the fixed layout with CR LF, owner-only.
TEST_F(NetConfigTest, SaveWritesTheLayoutOwnerOnly) {
    ASSERT_EQ(NetworkConfig_Save("fresh.cfg"), 1);
    std::string text = tv::ReadWholeFile("fresh.cfg");
    // The adjacent literals join into one string, compared byte for byte, so order, spacing and
    // line ends all count. Numbers are written as "lo key value" and texts as "lo key("text");",
    // forms that NetworkConfig_Load can run again.
    const std::string expected =
        "//  VARNEX2 NETWORK CONFIG FILE\r\n//\r\n//\r\n"
        "// Some settings are commented in this file.\r\n"
        "// Please see supplied text files in the main game directory for a more complete description\r\n//\r\n"
        "// If you have messed up this config file, delete it, and \r\n"
        "// a new config file with default settings will be created.\r\n//\r\n"
        "// Any line in this file starting with a '/' is a comment and won't affect the configuration.\r\n"
        "// The server name (if you run any)\r\nlo svname(\"VARNEX2 Server\");\r\n//\r\n"
        "// Password needed to connect to your server (if any). Set to \"\" to disable\r\nlo svoggyjack(\"\");\r\n//\r\n"
        "// Password needed to get super user rights. CHANGE THE DEFAULT!\r\nlo rconpass(\"\");\r\n//\r\n"
        "// Your server will try to use this local port.\r\n// Configure any firewalls et.c. accordingly.\r\n"
        "lo svport 26001\r\n//\r\n"
        "// Only effective on servers with several IP addresses. See mp-commands.txt for help.\r\n"
        "lo svinterface 0\r\n//\r\n"
        "// Your client will use this local port. Configure any firewalls et.c. accordingly.\r\nlo clport 26015\r\n//\r\n"
        "lo maxplayers 16\r\nlo specmode 1\r\nlo teamdamage 0\r\nlo autobalance 0\r\nlo warmup 0\r\nlo public 1\r\n//\r\n"
        "// Below are the maps currently in your active map cycle.\r\n"
        "// Enable a map with the command 'lo activatemap <mapID>'\r\n"
        "// where <mapID> is the identifaction number for the map.\r\n// Some maps and their IDs:\r\n//\r\n"
        "// 01 - Zudezoro\r\n// 02 - Forestraid\r\n// 03 - Sandstorm\r\n// 04 - Timberland\r\n"
        "// 05 - Chinese Temple\r\n//\r\n//\r\n"
        "lo moneystart 1000\r\nlo moneycap 15000\r\nlo moneykill 800\r\nlo moneyteamkill -4000\r\n"
        "lo moneyplayerobjwin 1000\r\nlo moneyteamobjwin 2250\r\nlo moneyteamobjlost 1250\r\n"
        "lo moneymissionwin 1250\r\nlo moneymissionlost 750\r\n//\r\n"
        "// Number of map rounds to be played before map change.\r\n// Set to 0 to disable the round limit.\r\n"
        "lo maprounds 0\r\n//\r\n"
        "// Time to play map before map change.\r\n// Set to 0 to disable the timer.\r\nlo maptime 0\r\n//\r\n"
        "// Change map when a team has this many points.\r\n// Set to 0 to disable the score limit.\r\n"
        "lo mapteamscore 3\r\n//\r\n"
        "lo objtime 15\r\nlo bombtime 90\r\nlo spawncost 1000\r\nlo spawntimer 20\r\nlo spawnsafetimer 10\r\n"
        "lo allowsniperrifles 1\r\nlo smooth 100\r\nlo bandwidth 400\r\nlo choke 12\r\nlo fillpercent 60\r\n"
        "lo timeout 90\r\nlo autokick 300\r\nlo wasiq 0\r\n"
        "lo playername(\"Velko\");\r\n"
        "lo bombrepostime 0\r\nlo forcefirstspec 0\r\nlo pingmax 400\r\nlo plossmax 150\r\nlo idlemax 3000\r\n"
        "lo goutmax 45\r\n";
    EXPECT_EQ(text, expected);
    struct stat info{};
    // An ASSERT, because without a successful stat the mode below would be the zero it started
    // with.
    ASSERT_EQ(stat("fresh.cfg", &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 is read and write for the
    // owner alone, which matters because the file holds the passwords as plain text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Reading back: settings by file lines, comments skipped, later lines win,
// and what is written reads back to the same record.
TEST_F(NetConfigTest, LoadRunsLinesAndRoundTrips) {
    // 60 + 3 = 63 characters, the full length of the field. The different ending makes a lost last
    // character visible.
    const std::string name63 = std::string(60, 'S') + "end";
    // The input mixes CR LF with a bare LF, and its last line has no line end at all.
    tv::WriteWholeFile("in.cfg",
                       "// comment\r\n"
                       "/lo svport 1\r\n"
                       "\r\n"
                       "lo maxplayers 40\r\n"
                       "lo svport\r\n"
                       "lo svname(\"" + name63 + "\");\r\n"
                       "lo choke 20\r\n"
                       "lo choke 21\n"
                       "lo teamdamage 1");
    // Six lines run: "maxplayers", "svport", "svname", "choke" twice and "teamdamage". The two
    // lines starting with "/" and the blank one are not counted.
    EXPECT_EQ(NetworkConfig_Load("in.cfg"), 6);
    EXPECT_EQ(Int("maxplayers"), 32);
    // The "/lo svport 1" line is skipped, and "lo svport" without a number only asks, so the
    // default remains.
    EXPECT_EQ(Int("svport"), 26001);
    EXPECT_EQ(Text("svname"), name63);
    EXPECT_EQ(Int("choke"), 21);
    EXPECT_EQ(Int("teamdamage"), 1);
    ASSERT_EQ(NetworkConfig_Save("out.cfg"), 1);
    // A copy, not a pointer, because the next load writes into the very record that
    // NetworkConfig_Get returns.
    NetworkConfig config = *NetworkConfig_Get();
    EXPECT_GT(NetworkConfig_Load("out.cfg"), 0);
    // memcmp compares whole text fields, including the bytes behind each terminator. Remains of a
    // longer earlier text would fail here even though both names read the same.
    EXPECT_EQ(std::memcmp(&config, NetworkConfig_Get(), sizeof(config)), 0);
    ASSERT_EQ(NetworkConfig_Save("out2.cfg"), 1);
    EXPECT_EQ(tv::ReadWholeFile("out.cfg"), tv::ReadWholeFile("out2.cfg"));
    // A missing file leaves the defaults.
    EXPECT_EQ(NetworkConfig_Load("none.cfg"), -1);
    EXPECT_EQ(Int("svport"), 26001);
}

// A file that cannot be made is a warning, and the game goes on.
TEST_F(NetConfigTest, UnwritableFileIsAWarning) {
    std::filesystem::create_directories("ro");
    // 0500 lets the owner list and enter the folder but not create anything in it.
    chmod("ro", 0500);
    // Root is not held back by permission bits, so the read-only folder would not make the save
    // fail.
    if (access("ro/x", F_OK) == 0 || geteuid() == 0) {
        // A privileged user writes anywhere: use a path whose parent is a file instead.
        tv::WriteWholeFile("plainfile", "x");
        // A path that goes through a regular file cannot be opened by anyone, root included.
        EXPECT_EQ(NetworkConfig_Save("plainfile/networkconfig.cfg"), 0);
    } else {
        EXPECT_EQ(NetworkConfig_Save("ro/networkconfig.cfg"), 0);
    }
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(tv::CapturedReports().warnings.empty());
    EXPECT_NE(tv::CapturedReports().warnings.back().find("Could not create config file"), std::string::npos);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    // Gives the owner write access again, so entries in the folder can be created and deleted
    // afterwards.
    chmod("ro", 0700);
}

}  // namespace
