// Fuzz entry: mutated "ActionStack" records through a squad's restore. The
// squad of mission 6's kind (three riflemen, see fuzz_squad.h) is written to
// a state file after its first step; the input then replaces the saved stack's
// 1120 bytes (four entries of state data and state id; the input's bytes,
// padded with zeros) and, from its 1121st byte, the saved depth, and the
// file is restored into the squad. The squad then runs a few steps; it is
// written, restored from that and written again (once for each distinct
// written file), and the two squad records must agree. No input may end the program or leave an engine block, task or
// reference behind.
#include <cstdio>
#include <string>

#include "core/serialize.h"
#include "fuzz_live.h"
#include "fuzz_objects_support.h"
#include "fuzz_seen.h"
#include "fuzz_squad.h"
#include "script/serialize_load.h"

namespace {

constexpr size_t FUZZSQUADSTATE_BYTES = size_t(AISQUAD_SAVED_STACK_SIZE);
constexpr const char* FUZZSQUADSTATE_MARK = ", 280, 0, ";  // the stack's words and loose bytes

// The squad's saved record: the line that holds the stack array ("" none).
std::string FuzzSquadState_Record(const std::string& text) {
    const size_t at = text.find(FUZZSQUADSTATE_MARK);
    if (at == std::string::npos) return std::string();
    const size_t from = text.rfind('\n', at);
    const size_t to = text.find('\n', at);
    return text.substr(from == std::string::npos ? 0 : from + 1, to == std::string::npos ? std::string::npos : to - from);
}

// Where the start text takes the input: the depth before the mark, the
// stack's words after it, up to the call's closing parenthesis. The start
// text is the same for the whole run, so these are found once.
struct FuzzSquadStateSplice {
    size_t depthAt = std::string::npos;  // the ", " before the saved depth
    size_t wordsAt = 0;                  // the first word
    size_t end = 0;                      // the call's ")"
};

FuzzSquadStateSplice FuzzSquadState_Find(const std::string& text) {
    FuzzSquadStateSplice splice;
    const size_t mark = text.find(FUZZSQUADSTATE_MARK);
    if (mark == std::string::npos) return splice;
    const size_t depthAt = text.rfind(", ", mark - 1);
    if (depthAt == std::string::npos) return splice;
    // The words after the mark run up to the call's closing parenthesis.
    const size_t wordsAt = mark + std::string(FUZZSQUADSTATE_MARK).size();
    const size_t end = text.find(')', wordsAt);
    if (end == std::string::npos) return splice;
    splice.depthAt = depthAt;
    splice.wordsAt = wordsAt;
    splice.end = end;
    return splice;
}

// The file's text with the stack's words and the depth before them taken
// from the input, built in `out` (kept from input to input, so that its
// storage is allocated once).
void FuzzSquadState_Mutate(const std::string& text, const FuzzSquadStateSplice& splice, const uint8_t* data,
                           size_t size, std::string* out) {
    if (splice.depthAt == std::string::npos) {
        out->assign(text);
        return;
    }
    uint8_t bytes[FUZZSQUADSTATE_BYTES] = {};
    for (size_t i = 0; i < FUZZSQUADSTATE_BYTES && i < size; i++) bytes[i] = data[i];
    const int depth = size > FUZZSQUADSTATE_BYTES ? int(data[FUZZSQUADSTATE_BYTES] % 8) - 1 : 1;  // -1 .. 6
    out->assign(text, 0, splice.depthAt);
    *out += ", ";
    *out += std::to_string(depth);
    *out += FUZZSQUADSTATE_MARK;
    // "0x" and eight hex digits a word, ", " between them, written in place
    // without a formatter or an append per character.
    static const char digits[] = "0123456789abcdef";
    constexpr size_t WORDS = FUZZSQUADSTATE_BYTES / 4;
    const size_t at = out->size();
    out->resize(at + WORDS * 12 - 2);
    char* w = &(*out)[at];
    for (size_t word = 0; word < WORDS; word++) {
        if (word > 0) {
            *w++ = ',';
            *w++ = ' ';
        }
        *w++ = '0';
        *w++ = 'x';
        for (size_t i = word * 4; i < word * 4 + 4; i++) {
            *w++ = digits[bytes[i] >> 4];
            *w++ = digits[bytes[i] & 15];
        }
    }
    out->append(text, splice.end, std::string::npos);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzsquad::Start("tv_fuzz_squadstate");
        fuzzsquad::MakeShared();
        started = true;
    }
    const auto files = {"RAM:squad_in.qsc", "RAM:squad_out.qsc", "RAM:squad_again.qsc"};
    try {
        fuzzsquad::Tree& tree = fuzzsquad::Shared();
        static const FuzzSquadStateSplice splice = FuzzSquadState_Find(fuzzsquad::StartText());
        static std::string mutated;
        FuzzSquadState_Mutate(fuzzsquad::StartText(), splice, data, size, &mutated);
        fuzzobj::WriteRamFile("RAM:squad_in.qsc", reinterpret_cast<const uint8_t*>(mutated.data()), mutated.size());
        Serialize_DeSerialize("RAM:squad_in.qsc", tree.squadTask);
        if (tree.squad->NumActions < 0 || tree.squad->NumActions > AISQUAD_MAX_STATES) {
            fuzzsquad::Fail("fuzz_squadstate", "restored depth out of range");
        }
        fuzzsquad::Steps(&tree, 3);
        Serialize_Serialize("RAM:squad_out.qsc", tree.squadTask);
        const std::string written = fuzzobj::ReadRamFile("RAM:squad_out.qsc");
        // A written file restored and written again once needs no second
        // round: most mutations change stack words past the saved depth,
        // and the squad then writes the same file as before.
        if (!fuzzseen::SeenBefore(written)) {
            const std::string first = FuzzSquadState_Record(written);
            Serialize_DeSerialize("RAM:squad_out.qsc", tree.squadTask);
            Serialize_Serialize("RAM:squad_again.qsc", tree.squadTask);
            const std::string second = FuzzSquadState_Record(fuzzobj::ReadRamFile("RAM:squad_again.qsc"));
            if (first != second) {
                std::fprintf(stderr, "written:\n%s\nrestored and written again:\n%s\n", first.c_str(),
                             second.c_str());
                fuzzsquad::Fail("fuzz_squadstate", "a written squad does not restore to itself");
            }
        }
        fuzzsquad::Reset(&tree);
        fuzzobj::DeleteRamFiles(files);
    } catch (const tv::FatalCaught&) {
        fuzzsquad::Fail("fuzz_squadstate", "fatal error");
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
