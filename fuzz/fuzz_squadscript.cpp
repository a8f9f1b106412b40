// Fuzz entry: squad scripts of random native calls. Each 8 bytes of the
// input (at most 32 records) make one call: which squad native (every
// AISquad_ name registered as a function), how many arguments (mostly the
// registered count, else any from 0 to 3) and each argument as an integer,
// a real or a state, voice or event name (some outside their ranges). The
// calls are the script of squad 40 (fuzz_squad.h), which loads it again;
// the last record's bytes pick up to three events (code, which members
// perceived it) that the squad's members hand it, and the squad then runs
// six steps, dispatching them to its script; its state as it started is
// restored afterwards. No input may end the program or leave an engine
// block, task or reference behind.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aievent.h"
#include "fuzz_live.h"
#include "fuzz_objects_support.h"
#include "fuzz_squad.h"
#include "script/script_symbols.h"

namespace {

constexpr int FUZZSQUADSCRIPT_RECORD = 8;
constexpr int FUZZSQUADSCRIPT_RECORDS = 32;
constexpr int FUZZSQUADSCRIPT_NATIVES = 19;  // the squad natives a script can call
constexpr const char* FUZZSQUADSCRIPT_FILE = "MISSION:AI/Squad_40.qsc";  // on RAM:

std::vector<std::string> fuzzsquadscript_names;
std::vector<int32_t> fuzzsquadscript_counts;

void FuzzSquadScript_CollectName(const char* name, ScriptSymbol* symbol, void*) {
    if (std::string(name).rfind("AISquad_", 0) != 0 || symbol->fn == nullptr || symbol->kind != SCRIPT_SYMBOL_FUNCTION) {
        return;
    }
    fuzzsquadscript_names.push_back(name);
}

void FuzzSquadScript_Start() {
    fuzzsquad::Start("tv_fuzz_squadscript");
    fuzzsquad::MakeShared();
    Script_ForEachSymbol(nullptr, FuzzSquadScript_CollectName);
    std::sort(fuzzsquadscript_names.begin(), fuzzsquadscript_names.end());
    for (const std::string& n : fuzzsquadscript_names) {
        ScriptSymbol* symbol = nullptr;
        fuzzsquadscript_counts.push_back(Script_FindSymbol(n.c_str(), &symbol) ? symbol->size : 0);
    }
    if (fuzzsquadscript_names.size() < size_t(FUZZSQUADSCRIPT_NATIVES)) {
        fuzzsquad::Fail("fuzz_squadscript", "squad natives missing");
    }
}

// One argument from two bytes (kind 3: graph nodes and then some).
std::string FuzzSquadScript_Argument(uint8_t kind, uint8_t value) {
    static const char* const words[] = {"AISquadState_Inquire", "AISquadState_Leapfrog", "AISquadState_Patrol",
                                        "AIVoice_ManDown",      "AIVoice_HurryUp",       "AIEVENT_DISTRESSCALL",
                                        "42",                   "-3",                    "25",
                                        "19",                   "AISquadState_Danger",   "AIVoice_LostTarget"};
    return fuzzai::Argument(kind, value, words, 33);
}

std::string FuzzSquadScript_Text(const uint8_t* data, size_t records) {
    std::string text;
    for (size_t r = 0; r < records; r++) {
        const uint8_t* p = data + r * FUZZSQUADSCRIPT_RECORD;
        const size_t which = p[0] % fuzzsquadscript_names.size();
        const int32_t registered = fuzzsquadscript_counts[which];
        const int count = (p[1] & 0xE0) != 0 && registered >= 0 ? registered : (p[1] & 0x07) % 4;
        std::string call = fuzzsquadscript_names[which] + "(";
        for (int a = 0; a < count; a++) {
            if (a > 0) call += ", ";
            call += FuzzSquadScript_Argument(uint8_t(p[2 + (a % 3) * 2] ^ uint8_t(a)), p[3 + (a % 3) * 2]);
        }
        // A call may sit behind the current event's test, as squad scripts write them.
        if (p[1] & 0x10) {
            text += "if (AISquad_GetEvent() == " + std::to_string(p[7] % AIEVENT_CODES) + ") { " + call + "); }\n";
        } else {
            text += call + ");\n";
        }
    }
    return text;
}

// An event a member perceived, handed to the squad as a member's script does.
void FuzzSquadScript_Queue(fuzzsquad::Tree* tree, int32_t code, int member, int32_t priority) {
    HumanAI* ai = AISquad_GetMember(tree->squad, 0, member % fuzzsquad::MEMBERS);
    SquadEvent e{};
    e.code = code;
    e.priority = priority;
    QTaskRef* receiver = ai != nullptr ? Task_NewRef(&ai->task) : nullptr;
    QTaskRef* source = Task_NewRef(reinterpret_cast<QTask*>(tree->enemy));
    e.receiverCount = receiver != nullptr ? 1 : 0;
    e.receivers[0] = receiver;
    e.source = source;
    e.position = Vec3d{147456.0, 98304.0, 0.0};
    AISquad_QueueEvent(tree->squadTask, &e);
    Task_ReleaseRef(receiver);
    Task_ReleaseRef(source);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzSquadScript_Start();
        started = true;
    }
    try {
        const size_t whole = size / FUZZSQUADSCRIPT_RECORD;
        const size_t records = std::min(whole, size_t(FUZZSQUADSCRIPT_RECORDS));
        const std::string script = FuzzSquadScript_Text(data, records);
        fuzzobj::WriteRamFile(FUZZSQUADSCRIPT_FILE, reinterpret_cast<const uint8_t*>(script.data()), script.size());
        fuzzsquad::Tree& tree = fuzzsquad::Shared();
        Task_SendEvent(tree.squadTask, Param_GetUpdateInternalDataEvent(), nullptr);  // loads the new script
        const uint8_t* last = records > 0 ? data + (records - 1) * FUZZSQUADSCRIPT_RECORD : nullptr;
        const int events = last != nullptr ? 1 + last[0] % 3 : 1;
        for (int e = 0; e < events; e++) {
            const int32_t code = last != nullptr ? last[1 + e] % AIEVENT_CODES : AIEVENT_GUNSHOT;
            FuzzSquadScript_Queue(&tree, code, last != nullptr ? last[4 + e] : e, int32_t(e % 3) - 1);
        }
        fuzzsquad::Steps(&tree, 6);
        fuzzobj::DeleteRamFiles({FUZZSQUADSCRIPT_FILE});
        Task_SendEvent(tree.squadTask, Param_GetUpdateInternalDataEvent(), nullptr);  // no script again
        fuzzsquad::Reset(&tree);
    } catch (const tv::FatalCaught&) {
        fuzzsquad::Fail("fuzz_squadscript", "fatal error");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
