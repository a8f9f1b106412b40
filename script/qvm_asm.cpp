// Assembler and instruction listing.
#include "script/qvm_asm.h"

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "script/qvm.h"
#include "script/script_lexer.h"

// Turns assembler text into a binary image for the script machine, and prints machine code back as
// a readable listing. QVMAsm reads the text token by token, hands each mnemonic to the encoder in
// its opcode row, and gathers code, names, strings and labels in one QVMAsmState. A named jump or
// call target may be defined later in the text, so its field is written as zero and filled in
// after the last token. The image is built only when that has gone without error. The output
// handlers and the error count are process-wide, so handlers are set before an assembly starts.
constexpr int QVMASM_MESSAGE_SIZE = 1024;
// Assembler lines hold a whole string constant with its escapes, so the
// reader's line buffer is widened while assembling.
constexpr int QVMASM_LINE_SIZE = 16384;

struct QVMAsmOutput {
    ScriptOutputHandler handler;
    void* user;
};

static QVMAsmOutput qvmasm_errorOut;
static QVMAsmOutput qvmasm_warningOut;
static QVMAsmOutput qvmasm_messageOut;
// QVMAsm sets this to zero at its start and returns it at its end. A count above zero when
// patching is done also keeps the image from being written.
static int qvmasm_errorCount;

// One place in the code that waits for a label's offset. The value stored there is the label's
// offset minus base, so the same patch loop serves relative branches and absolute call targets.
struct QVMAsmReference {
    int32_t position;  // of the 4-byte field to patch
    int32_t base;      // end of the instruction for branches, 0 for absolute offsets
};

// Created at the first mention of the name, whether that is a use or the definition. The offset
// means something only once defined is 1; a label that has references but is still 0 after the
// last token is an error.
struct QVMAsmLabel {
    std::vector<QVMAsmReference> references;
    int32_t defined;
    int32_t offset;
    char name[QVMASM_NAME_MAX + 1];
};

// A call's target count comes before its targets in the code but is known only at the closing
// parenthesis, so the position of the count is kept here until the end.
struct QVMAsmPatch {
    int32_t position;
    int32_t value;
};

// Everything one assembly holds. QVMAsm creates it with make_unique, which zeroes the members that
// have no initializer; pc and failed depend on that.
struct QVMAsmState {
    ScriptReader reader;
    int32_t kind;
    std::string token;
    bool failed;            // an error was flagged: token reading stops
    // Offset of the instruction being assembled. It moves on only after the encoder has returned,
    // so while an instruction is being written it lags behind code.size() by the bytes already
    // emitted; between instructions the two are equal.
    int32_t pc;
    std::vector<uint8_t> code;  // the instructions written so far (also written to the temporary file)
    FileHandle* temp;
    // The pointers lead into labels below, where each label is its own allocation, so they stay
    // valid when that vector grows.
    std::unordered_map<std::string, QVMAsmLabel*> labelTable;  // grows with the text: no label count is too many
    std::vector<std::unique_ptr<QVMAsmLabel>> labels;  // in creation order
    std::vector<QVMAsmPatch> countPatches;
    // The position in this vector is the operand that the code carries, so entries may only be
    // appended. The map beside it finds the position of a name already present. Strings have a
    // vector and a map of the same kind, with their own numbering.
    std::vector<std::string> identifiers;
    std::unordered_map<std::string, uint32_t> identifierIndex;
    std::vector<std::string> strings;
    std::unordered_map<std::string, uint32_t> stringIndex;
    uint64_t stringPushBytes = 0;  // stack room of every string push, for the header's stack size
};

void QVMAsm_SetErrorHandler(ScriptOutputHandler handler, void* user) { qvmasm_errorOut = {handler, user}; }
void QVMAsm_SetWarningHandler(ScriptOutputHandler handler, void* user) { qvmasm_warningOut = {handler, user}; }
void QVMAsm_SetMessageHandler(ScriptOutputHandler handler, void* user) { qvmasm_messageOut = {handler, user}; }

// Counts and reports an error but does not end the assembly when a handler is set: the caller must
// also set state->failed where token reading has to stop. Without a handler the error is fatal at
// once.
void QVMAsm_Error(const char* format, ...) {
    char text[QVMASM_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut. That can happen when a message quotes a whole source
    // line, since lines may be much longer than this buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    qvmasm_errorCount++;
    if (qvmasm_errorOut.handler == nullptr) {
        PC_Fatal("%s", text);
    }
    qvmasm_errorOut.handler(text, qvmasm_errorOut.user);
}

// Progress text is optional: without a handler it is dropped before any formatting, and it never
// touches the error count.
void QVMAsm_Message(const char* format, ...) {
    if (qvmasm_messageOut.handler == nullptr) {
        return;
    }
    char text[QVMASM_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    qvmasm_messageOut.handler(text, qvmasm_messageOut.user);
}

// ---------------------------------------------------------------------------
// Tokens

static bool QVMAsm_IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool QVMAsm_IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool QVMAsm_IsAlnum(char c) { return QVMAsm_IsAlpha(c) || QVMAsm_IsDigit(c); }
static bool QVMAsm_IsHex(char c) { return QVMAsm_IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Words and labels may begin with '_' as well, so that compiled code can
// name the core's own natives (such as "_Script_SetWarningLevel").
static bool QVMAsm_IsWordStart(char c) { return QVMAsm_IsAlpha(c) || c == '_'; }

// The matchers return the length matched at t, or 0 for no match, and rely on the line's
// terminating zero to stop. Line ends count as blanks, so an operand may stand on a later line
// than its mnemonic.
static int QVMAsm_MatchBlanks(const char* t) {
    int n = 0;
    while (t[n] == ' ' || t[n] == '\t' || t[n] == '\n' || t[n] == '\r') n++;
    return n;
}

// The length includes both quotes. A backslash takes the next character with it, so an escaped
// quote does not end the string: "a\"b" matches with length 6. A string with no closing quote
// before the terminating zero is no match, and QVMAsm_NextToken then reports its opening quote as
// unexpected.
static int QVMAsm_MatchString(const char* t) {
    if (t[0] != '"') return 0;
    int n = 1;
    for (;;) {
        char c = t[n];
        if (c == '\0') return 0;
        if (c == '"') return n + 1;
        if (c == '\\') {
            if (t[n + 1] == '\0') return 0;
            n += 2;
        } else {
            n++;
        }
    }
}

// The colon is part of the token and is what separates a label from a word: "loop:" gives 5, while
// "loop" gives 0 and is left for QVMAsm_MatchWord.
static int QVMAsm_MatchLabel(const char* t) {
    if (!QVMAsm_IsWordStart(t[0])) return 0;
    int n = 1;
    while (QVMAsm_IsAlnum(t[n]) || t[n] == '_') n++;
    return t[n] == ':' ? n + 1 : 0;
}

// Starts at index n and returns the index after the last digit, not a count of digits. 0 can stand
// for "no digit" because a successful match ends at 1 or later.
static int QVMAsm_MatchDigits(const char* t, int n) {
    int start = n;
    while (QVMAsm_IsDigit(t[n])) n++;
    return n > start ? n : 0;
}

// Digits, a point, digits, and an optional exponent: the generator writes a
// real that six decimals would not keep (0.0000001, 1e30) with one.
static int QVMAsm_MatchReal(const char* t) {
    // Digits are required on both sides of the point, so "1." and ".5" are not reals. An exponent
    // without digits is left out of the match rather than spoiling it: "1.5e-3" gives 6, but
    // "1.5e" gives 3 and the 'e' starts the next token.
    int n = t[0] == '-' ? 1 : 0;
    n = QVMAsm_MatchDigits(t, n);
    if (n == 0 || t[n] != '.') return 0;
    n = QVMAsm_MatchDigits(t, n + 1);
    if (n == 0 || (t[n] != 'e' && t[n] != 'E')) return n;
    int e = n + 1;
    if (t[e] == '+' || t[e] == '-') e++;
    int end = QVMAsm_MatchDigits(t, e);
    return end > 0 ? end : n;
}

static int QVMAsm_MatchHex(const char* t) {
    if (t[0] != '0' || t[1] != 'x' || !QVMAsm_IsHex(t[2])) return 0;
    int n = 3;
    while (QVMAsm_IsHex(t[n])) n++;
    return n;
}

// Takes labels that begin with a digit, which QVMAsm_MatchLabel refuses. The offset column of a
// listing has this shape: "0000001E:" matches with length 9.
static int QVMAsm_MatchDigitLabel(const char* t) {
    int n = 0;
    while (QVMAsm_IsAlnum(t[n])) n++;
    return n > 0 && t[n] == ':' ? n + 1 : 0;
}

// A lone '@' is no match. Letters beyond 'F' are accepted here, because the text is turned into a
// number only in QVMAsm_Target.
static int QVMAsm_MatchAddress(const char* t) {
    if (t[0] != '@') return 0;
    int n = 1;
    while (QVMAsm_IsAlnum(t[n])) n++;
    return n > 1 ? n : 0;
}

// Unlike a label, a word may hold points after its first character, so a name such as "a.b" stays
// one token.
static int QVMAsm_MatchWord(const char* t) {
    if (!QVMAsm_IsWordStart(t[0])) return 0;
    int n = 1;
    while (QVMAsm_IsAlnum(t[n]) || t[n] == '_' || t[n] == '.') n++;
    return n;
}

static int QVMAsm_MatchInteger(const char* t) { return QVMAsm_MatchDigits(t, t[0] == '-' ? 1 : 0); }

int QVMAsm_MatchToken(const char* text, int32_t* outKind) {
    struct Pattern {
        int32_t kind;
        int (*match)(const char*);
    };
    // The first pattern that matches wins, so the order matters. Labels, reals and digit labels
    // must come before the words and integers tried below; otherwise "loop:" would be read as the
    // word "loop", "1.5" as the integer 1 and "12:" as the integer 12, each leaving a rest that
    // has no meaning.
    static constexpr Pattern firstMatch[] = {
        {QVMASM_TOKEN_BLANKS, QVMAsm_MatchBlanks},
        {QVMASM_TOKEN_STRING, QVMAsm_MatchString},
        {QVMASM_TOKEN_LABEL, QVMAsm_MatchLabel},
        {QVMASM_TOKEN_REAL, QVMAsm_MatchReal},
        {QVMASM_TOKEN_COMMA, [](const char* t) { return t[0] == ',' ? 1 : 0; }},
        {QVMASM_TOKEN_LPAREN, [](const char* t) { return t[0] == '(' ? 1 : 0; }},
        {QVMASM_TOKEN_RPAREN, [](const char* t) { return t[0] == ')' ? 1 : 0; }},
        {QVMASM_TOKEN_HEX, QVMAsm_MatchHex},
        {QVMASM_TOKEN_DIGIT_LABEL, QVMAsm_MatchDigitLabel},
        {QVMASM_TOKEN_ADDRESS, QVMAsm_MatchAddress},
    };
    for (const Pattern& p : firstMatch) {
        int n = p.match(text);
        if (n > 0) {
            *outKind = p.kind;
            return n;
        }
    }
    // The longest of the rest; the later pattern wins a tie.
    int word = QVMAsm_MatchWord(text);
    // A word starts with a letter or '_' and an integer with a digit or '-', so at most one of the
    // two lengths is above zero.
    int integer = QVMAsm_MatchInteger(text);
    if (word == 0 && integer == 0) {
        *outKind = QVMASM_TOKEN_NONE;
        return 0;
    }
    *outKind = integer >= word ? QVMASM_TOKEN_INTEGER : QVMASM_TOKEN_WORD;
    return integer >= word ? integer : word;
}

// Reads the next token into state->token; false at the end of the input or
// after an error. An unreadable character is reported (it would otherwise
// end the input silently and leave a truncated program).
static bool QVMAsm_NextToken(QVMAsmState* state) {
    // Once set, failed makes every later read return false, so the encoders and the main loop
    // unwind without reporting the same error again.
    if (state->failed) {
        return false;
    }
    ScriptReader* reader = &state->reader;
    // A zero at the read position means the current line is used up. The loop, rather than a
    // single refill, also gets past lines that turn out to be empty.
    while (*reader->position == '\0') {
        if (!reader->refill(reader)) {
            state->kind = QVMASM_TOKEN_NONE;
            if (reader->failed) {
                // A line the reader could not take: the rest of the text is
                // missing, and an image of the part before it would run cut.
                QVMAsm_Error("Assembler text unreadable from line %d on.\n", reader->lineNumber + 1);
                state->failed = true;
            }
            return false;
        }
    }
    int32_t kind;
    int n = QVMAsm_MatchToken(reader->position, &kind);
    // The position is not advanced here. Without the failed flag the next call would meet the same
    // character again.
    if (n == 0) {
        char c = *reader->position;
        QVMAsm_Error("Unexpected character 0x%02X in line %d: '%s'\n", static_cast<unsigned char>(c),
                     reader->lineNumber + 1, reader->line);
        state->failed = true;
        return false;
    }
    state->kind = kind;
    // The token is copied out of the line because a later refill may replace the buffer it was
    // found in.
    state->token.assign(reader->position, static_cast<size_t>(n));
    reader->position += n;
    return true;
}

// The next token that is not blanks.
static bool QVMAsm_NextOperand(QVMAsmState* state) {
    // False means either the end of the text or an error already reported. Callers look at
    // state->failed to tell them apart and add their own message only for the first case.
    while (QVMAsm_NextToken(state)) {
        if (state->kind != QVMASM_TOKEN_BLANKS) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Encoding

static void QVMAsm_Emit8(QVMAsmState* state, uint8_t b) { state->code.push_back(b); }
static void QVMAsm_Emit16(QVMAsmState* state, uint16_t v) {
    // The write goes through data() after the resize, because the resize may move the buffer.
    size_t at = state->code.size();
    state->code.resize(at + 2);
    Byte_WriteU16LE(state->code.data() + at, v);
}
static void QVMAsm_Emit32(QVMAsmState* state, uint32_t v) {
    size_t at = state->code.size();
    state->code.resize(at + 4);
    Byte_WriteU32LE(state->code.data() + at, v);
}

// A flagged operand error: token reading stops and no image is written.
static int QVMAsm_OperandError(QVMAsmState* state, int opcode) {
    // The token quoted is the last one read. The returned -1 is the failure value of the encoders,
    // so they can pass it straight on to QVMAsm.
    QVMAsm_Error("Illegal operand for %s in line %d: '%s'\n", QVM_OPCODE_INFO[opcode].mnemonic,
                 state->reader.lineNumber + 1, state->token.c_str());
    state->failed = true;
    return -1;
}

// Finds a label or creates it undefined, so a use may come before the definition and both end up
// at the same object. Callers check the name against QVMASM_NAME_MAX first; a longer one would be
// cut in label->name while the table kept it whole.
static QVMAsmLabel* QVMAsm_GetLabel(QVMAsmState* state, const std::string& name) {
    auto found = state->labelTable.find(name);
    if (found != state->labelTable.end()) {
        return found->second;
    }
    state->labels.push_back(std::make_unique<QVMAsmLabel>());
    QVMAsmLabel* label = state->labels.back().get();
    std::snprintf(label->name, sizeof(label->name), "%s", name.c_str());
    state->labelTable.emplace(name, label);
    return label;
}

// Values wrap in 32 bits, as the script language's numbers do.
static int32_t QVMAsm_ParseInteger(const std::string& text) {
    // Expects a token from QVMAsm_MatchInteger, so there are only digits after the optional '-'.
    // The sum is unsigned because signed overflow is undefined: "4294967295" becomes -1, and
    // "2147483648" becomes -2147483648.
    bool negative = !text.empty() && text[0] == '-';
    uint32_t value = 0;
    for (size_t i = negative ? 1 : 0; i < text.size(); i++) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Picks the shortest form that holds the value and returns its length in bytes, which QVMAsm adds
// to pc. For example, 1 takes one byte, 100 takes two, 128 takes three because a signed byte ends
// at 127, and 40000 takes five because a signed word ends at 32767.
static int QVMAsm_EncodeInt(QVMAsmState* state, int32_t v) {
    if (v == 0) { QVMAsm_Emit8(state, QVM_OP_PUSH0); return 1; }
    if (v == 1) { QVMAsm_Emit8(state, QVM_OP_PUSH1); return 1; }
    if (v == -1) { QVMAsm_Emit8(state, QVM_OP_PUSHM); return 1; }
    if (v >= -128 && v <= 127) {
        QVMAsm_Emit8(state, QVM_OP_PUSHB);
        QVMAsm_Emit8(state, static_cast<uint8_t>(static_cast<int8_t>(v)));
        return 2;
    }
    if (v >= -32768 && v <= 32767) {
        QVMAsm_Emit8(state, QVM_OP_PUSHW);
        QVMAsm_Emit16(state, static_cast<uint16_t>(static_cast<int16_t>(v)));
        return 3;
    }
    QVMAsm_Emit8(state, QVM_OP_PUSH);
    QVMAsm_Emit32(state, static_cast<uint32_t>(v));
    return 5;
}

// Indexes are unsigned, so the limits differ from those in QVMAsm_EncodeInt: 255 still fits the
// two-byte form, 256 needs three bytes and 65536 needs five. The caller gives the three opcodes,
// which lets strings and identifiers share this.
static int QVMAsm_EncodeIndex(QVMAsmState* state, uint32_t index, uint8_t op8, uint8_t op16, uint8_t op32) {
    if (index <= 255) {
        QVMAsm_Emit8(state, op8);
        QVMAsm_Emit8(state, static_cast<uint8_t>(index));
        return 2;
    }
    if (index <= 65535) {
        QVMAsm_Emit8(state, op16);
        QVMAsm_Emit16(state, static_cast<uint16_t>(index));
        return 3;
    }
    QVMAsm_Emit8(state, op32);
    QVMAsm_Emit32(state, index);
    return 5;
}

// Removes the quotes and the escapes of a string literal token.
static std::string QVMAsm_Unescape(const std::string& token) {
    std::string out;
    for (size_t i = 1; i + 1 < token.size(); i++) {
        char c = token[i];
        if (c == '\\' && i + 1 < token.size() - 1) {
            char e = token[++i];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                default: out.push_back(e); break;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// PUSH and its relatives: the operand decides the encoding, whatever push
// mnemonic was written.
static int QVMAsm_AssemblePush(QVMAsmState* state, int opcode) {
    // No opcode byte is written before the operand is known, unlike in the branch and call
    // encoders. The opcode passed in serves only the error messages.
    if (!QVMAsm_NextOperand(state)) {
        if (!state->failed) {
            QVMAsm_Error("Missing operand for %s at the end of the text.\n", QVM_OPCODE_INFO[opcode].mnemonic);
            state->failed = true;
        }
        return -1;
    }
    switch (state->kind) {
        case QVMASM_TOKEN_INTEGER: return QVMAsm_EncodeInt(state, QVMAsm_ParseInteger(state->token));
        case QVMASM_TOKEN_REAL: {
            // Always a real: 1.0 written as the integer 1 turned '1.0 / 2' into an integer division.
            float f = QVM_RealToFloat(std::strtod(state->token.c_str(), nullptr));
            uint32_t word;
            // Copies the bits of the float unchanged, so the code carries its exact pattern
            // instead of a converted number. QVMAsm_ListReal does the reverse.
            std::memcpy(&word, &f, sizeof(word));
            QVMAsm_Emit8(state, QVM_OP_PUSHF);
            QVMAsm_Emit32(state, word);
            return 5;
        }
        case QVMASM_TOKEN_STRING: {
            std::string text = QVMAsm_Unescape(state->token);
            // Strings are stored in the image with a zero at the end, so one with a zero inside
            // would appear to end there.
            if (text.size() > QVMASM_STRING_MAX || text.find('\0') != std::string::npos) {
                return QVMAsm_OperandError(state, opcode);
            }
            // Counted for each push, even when the text is already in the table, because every
            // push needs its own room. The length with its terminator is rounded up to a multiple
            // of 4, and 4 more are added: "abc" counts 8 and "abcd" counts 12.
            state->stringPushBytes += (text.size() + 1 + 3) / 4 * 4 + 4;
            auto found = state->stringIndex.find(text);
            uint32_t index;
            // Equal texts share one table entry, which keeps the image small and more indexes
            // within the one-byte form.
            if (found != state->stringIndex.end()) {
                index = found->second;
            } else {
                index = static_cast<uint32_t>(state->strings.size());
                state->strings.push_back(text);
                state->stringIndex.emplace(text, index);
            }
            return QVMAsm_EncodeIndex(state, index, QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHSI);
        }
        case QVMASM_TOKEN_WORD: {
            if (state->token.size() > QVMASM_NAME_MAX) {
                return QVMAsm_OperandError(state, opcode);
            }
            auto found = state->identifierIndex.find(state->token);
            uint32_t index;
            if (found != state->identifierIndex.end()) {
                index = found->second;
            } else {
                index = static_cast<uint32_t>(state->identifiers.size());
                state->identifiers.push_back(state->token);
                state->identifierIndex.emplace(state->token, index);
            }
            return QVMAsm_EncodeIndex(state, index, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW, QVM_OP_PUSHII);
        }
        default: return QVMAsm_OperandError(state, opcode);
    }
}

// A label reference or an "@" address; writes the 4-byte field.
static bool QVMAsm_Target(QVMAsmState* state, int opcode, int32_t base) {
    // Taken before the field is emitted, so it is the field's own offset. For a word the field
    // holds zero until QVMAsm patches it, and a label not yet seen is created here.
    int32_t position = static_cast<int32_t>(state->code.size());
    if (state->kind == QVMASM_TOKEN_WORD) {
        if (state->token.size() > QVMASM_NAME_MAX) {
            QVMAsm_OperandError(state, opcode);
            return false;
        }
        QVMAsmLabel* label = QVMAsm_GetLabel(state, state->token);
        label->references.push_back({position, base});
        QVMAsm_Emit32(state, 0);
        return true;
    }
    if (state->kind == QVMASM_TOKEN_ADDRESS) {
        uint32_t address = static_cast<uint32_t>(std::strtoul(state->token.c_str() + 1, nullptr, 16));
        // An address is known at once and needs no patch. With base 15, "@0000001E" (30) is stored
        // as 15; with base 0, as in calls, it is stored unchanged.
        QVMAsm_Emit32(state, address - static_cast<uint32_t>(base));
        return true;
    }
    QVMAsm_OperandError(state, opcode);
    return false;
}

// A branch is its opcode and a 4-byte distance counted from the end of the instruction, hence the
// base of pc + 5. A branch at 10 to a label at 30 stores 30 - 15 = 15.
static int QVMAsm_AssembleBranch(QVMAsmState* state, int opcode) {
    QVMAsm_Emit8(state, static_cast<uint8_t>(opcode));
    if (!QVMAsm_NextOperand(state)) {
        if (!state->failed) {
            QVMAsm_Error("Missing operand for %s at the end of the text.\n", QVM_OPCODE_INFO[opcode].mnemonic);
            state->failed = true;
        }
        return -1;
    }
    return QVMAsm_Target(state, opcode, state->pc + 5) ? 5 : -1;
}

// Layout: opcode, 4-byte target count, then one 4-byte absolute offset per target. Two targets
// give 5 + 8 = 13 bytes, and an empty list "()" is allowed and gives 5.
static int QVMAsm_AssembleCall(QVMAsmState* state, int opcode) {
    QVMAsm_Emit8(state, static_cast<uint8_t>(opcode));
    int32_t countPosition = static_cast<int32_t>(state->code.size());
    QVMAsm_Emit32(state, 0);
    // The operand is read first and its kind tested second, so on failure the flag tells whether
    // the token reader has already reported the error.
    if (!QVMAsm_NextOperand(state) || state->kind != QVMASM_TOKEN_LPAREN) {
        if (!state->failed) QVMAsm_OperandError(state, opcode);
        return -1;
    }
    int32_t count = 0;
    if (!QVMAsm_NextOperand(state)) {
        if (!state->failed) QVMAsm_OperandError(state, opcode);
        return -1;
    }
    if (state->kind != QVMASM_TOKEN_RPAREN) {
        for (;;) {
            if (!QVMAsm_Target(state, opcode, 0)) {
                return -1;
            }
            count++;
            if (!QVMAsm_NextOperand(state)) {
                if (!state->failed) QVMAsm_OperandError(state, opcode);
                return -1;
            }
            if (state->kind == QVMASM_TOKEN_RPAREN) {
                break;
            }
            // A comma must be followed by another target: after "(a," a closing parenthesis
            // reaches QVMAsm_Target, which refuses it.
            if (state->kind != QVMASM_TOKEN_COMMA || !QVMAsm_NextOperand(state)) {
                if (!state->failed) QVMAsm_OperandError(state, opcode);
                return -1;
            }
        }
    }
    state->countPatches.push_back({countPosition, count});
    return 5 + 4 * count;
}

static int QVMAsm_AssembleSimple(QVMAsmState* state, int opcode) {
    QVMAsm_Emit8(state, static_cast<uint8_t>(opcode));
    return 1;
}

// ---------------------------------------------------------------------------
// Listing

static void QVMAsm_ListNothing(FileHandle* out, QVMContext* ctx, int32_t pc) {}

// The opcode decides the operand's width, so one lister serves the integer pushes of every size.
static void QVMAsm_ListInt(FileHandle* out, QVMContext* ctx, int32_t pc) {
    const uint8_t* c = ctx->code + pc;
    File_Printf(out, "%d", static_cast<int32_t>(QVM_ReadOperand(c, QVM_OperandLayout(c[0]))));
}

static void QVMAsm_ListReal(FileHandle* out, QVMContext* ctx, int32_t pc) {
    float f;
    uint32_t word = QVM_ReadU32(ctx->code + pc + 1);
    std::memcpy(&f, &word, sizeof(f));
    File_Printf(out, "%f", static_cast<double>(f));
}

static void QVMAsm_ListBranch(FileHandle* out, QVMContext* ctx, int32_t pc) {
    // Undoes the relative form: a branch at 10 with a stored distance of 15 is shown as 10 + 5 +
    // 15 = 30, printed as "@0000001E". The assembler reads that form back as an address.
    File_Printf(out, "@%08X", static_cast<unsigned>(pc + 5 + QVM_ReadI32(ctx->code + pc + 1)));
}

static void QVMAsm_ListCall(FileHandle* out, QVMContext* ctx, int32_t pc) {
    int32_t n = QVM_ReadI32(ctx->code + pc + 1);
    File_Printf(out, "(");
    for (int32_t i = 0; i < n; i++) {
        if (i > 0) {
            // Starts a new line before targets 4, 8 and so on, counted from 0, so a line holds
            // four at most. The assembler treats line ends as blanks, so the broken list still
            // reads as one.
            File_Printf(out, i % 4 == 0 ? ",\r\n                   " : ", ");
        }
        File_Printf(out, "@%08X", static_cast<unsigned>(QVM_ReadI32(ctx->code + pc + 5 + 4 * i)));
    }
    File_Printf(out, ")");
}

static uint32_t QVMAsm_ListIndex(const QVMContext* ctx, int32_t pc) {
    const uint8_t* c = ctx->code + pc;
    return QVM_ReadOperand(c, QVM_OperandLayout(c[0]));
}

static void QVMAsm_ListString(FileHandle* out, QVMContext* ctx, int32_t pc) {
    uint32_t index = QVMAsm_ListIndex(ctx, pc);
    // The index comes from the code and may lie outside the table, for example when the listing
    // started in the middle of an instruction; then only the quotes are printed.
    File_Printf(out, "\"%s\"", index < static_cast<uint32_t>(ctx->stringCount) ? ctx->strings[index] : "");
}

static void QVMAsm_ListIdentifier(FileHandle* out, QVMContext* ctx, int32_t pc) {
    uint32_t index = QVMAsm_ListIndex(ctx, pc);
    File_Printf(out, "%s", index < static_cast<uint32_t>(ctx->identCount) ? ctx->identifiers[index] : "");
}

[[noreturn]] static void QVMAsm_ListPushString(FileHandle* out, QVMContext* ctx, int32_t pc) {
    PC_Fatal("Opcode not implemented for PUSHSTRING");
}

using QVMAsmListFn = void (*)(FileHandle* out, QVMContext* ctx, int32_t pc);
// The opcode rows expand to one function per opcode. The table is indexed by the opcode byte, so
// the rows must stay in opcode order.
#define QVMASM_LIST_ROW(name, layout, pops, pushes, execute, assemble, list) list,
static const QVMAsmListFn qvmasm_list[QVM_OPCODE_ROWS] = {QVM_OPCODES(QVMASM_LIST_ROW)};
#undef QVMASM_LIST_ROW

int QVM_WriteListing(const char* path, QVMContext* ctx, int32_t first, int32_t end) {
    FileHandle* out = File_OpenReplacement(path);
    if (out == nullptr) {
        return 0;
    }
    // The range is clamped to the code. If end is not above first after that, the loop does not
    // run and the listing is empty.
    if (first < 0) first = 0;
    if (first > ctx->codeSize) first = ctx->codeSize;
    if (end > ctx->codeSize) end = ctx->codeSize;
    for (int32_t pc = first; pc < end;) {
        char offset[16];
        std::snprintf(offset, sizeof(offset), "%08X:", static_cast<unsigned>(pc));
        File_Printf(out, "%-11s", offset);
        uint8_t op = ctx->code[pc];
        // This test must come before the mnemonic and the lister are looked up, since both tables
        // have only QVM_OPCODE_ROWS entries. The length of an unknown instruction is not known
        // either, so the listing cannot go on past it.
        if (op >= QVM_OPCODE_ROWS) {
            File_Printf(out, "ILLEGAL\r\n");
            break;
        }
        File_Printf(out, "%-8s", QVM_OPCODE_INFO[op].mnemonic);
        // A listing may start inside an instruction's operand, where the
        // bytes read as an instruction that runs past the code: its operand
        // is not read, and the listing ends there.
        int32_t length = QVM_InstructionSize(ctx->code, ctx->codeSize, pc);
        if (length == 0) {
            File_Printf(out, "\r\n");
            break;
        }
        qvmasm_list[op](out, ctx, pc);
        File_Printf(out, "\r\n");
        pc += length;
    }
    // A listing cut short by a full disk never replaces the previous one.
    return File_CloseReplacement(out, path, 1);
}

// Each opcode's assembler and lister, from the opcode rows.
using QVMAsmEncodeFn = int (*)(QVMAsmState* state, int opcode);
// A second expansion of the same rows, this time keeping the encoder. An encoder appends its bytes
// to state->code and returns how many they were, or -1 after reporting an error.
#define QVMASM_ASSEMBLE_ROW(name, layout, pops, pushes, execute, assemble, list) assemble,
static const QVMAsmEncodeFn qvmasm_assemble[QVM_OPCODE_ROWS] = {QVM_OPCODES(QVMASM_ASSEMBLE_ROW)};
#undef QVMASM_ASSEMBLE_ROW

// Returns to the state without handlers, in which an error is fatal and messages are dropped.
void QVMAsm_InitSlots() {
    qvmasm_errorOut = {};
    qvmasm_warningOut = {};
    qvmasm_messageOut = {};
}

// ---------------------------------------------------------------------------
// The assembler

// The folder part of a path (device prefix and directories), "" for none.
static std::string QVMAsm_Directory(const char* path) {
    // The last slash of either kind wins, and a colon counts only when there is no slash:
    // "a/b/out" gives "a/b/", "dev:out" gives "dev:". The separator is kept so that a file name
    // can be appended directly.
    const char* cut = nullptr;
    for (const char* c = path; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') cut = c;
    }
    if (cut == nullptr) cut = std::strchr(path, ':');
    return cut != nullptr ? std::string(path, static_cast<size_t>(cut - path + 1)) : std::string();
}

static void QVMAsm_Put32(std::vector<uint8_t>& out, uint32_t v) {
    size_t at = out.size();
    out.resize(at + 4);
    Byte_WriteU32LE(out.data() + at, v);
}

// The image bytes: header, identifier table and text, string table and text, code, program name.
static std::vector<uint8_t> QVMAsm_BuildImage(const QVMAsmState* state, const char* programName) {
    // Each table entry is the offset of a name within its own text block, not within the image.
    // The names "a" and "bc" give the entries 0 and 2 and five bytes of text, terminators
    // included. Entry order is index order, which the operands in the code rely on.
    auto tableOf = [](const std::vector<std::string>& names, std::vector<uint8_t>& table, std::vector<uint8_t>& text) {
        for (const std::string& name : names) {
            QVMAsm_Put32(table, static_cast<uint32_t>(text.size()));
            text.insert(text.end(), name.begin(), name.end());
            text.push_back(0);
        }
    };
    std::vector<uint8_t> identTable, identText, stringTable, stringText;
    tableOf(state->identifiers, identTable, identText);
    tableOf(state->strings, stringTable, stringText);
    // The blocks follow each other without padding, in the order in which they are appended below.
    // With the one identifier "main" and no strings, the identifier text starts 4 bytes after the
    // header and the code 9 bytes after it.
    uint32_t identTableOffset = QVM_HEADER_SIZE;
    uint32_t identTextOffset = identTableOffset + static_cast<uint32_t>(identTable.size());
    uint32_t stringTableOffset = identTextOffset + static_cast<uint32_t>(identText.size());
    uint32_t stringTextOffset = stringTableOffset + static_cast<uint32_t>(stringTable.size());
    uint32_t codeOffset = stringTextOffset + static_cast<uint32_t>(stringText.size());
    uint32_t nameOffset = codeOffset + static_cast<uint32_t>(state->code.size());
    uint64_t valueStack = QVM_ASM_VALUE_STACK_BASE + state->stringPushBytes;
    // The sum is kept in 64 bits so that a long run of string pushes reaches this limit instead of
    // wrapping to a small stack.
    if (valueStack > QVM_MAX_VALUE_STACK) {
        valueStack = QVM_MAX_VALUE_STACK;
    }
    std::vector<uint8_t> image;
    image.insert(image.end(), {'Q', 'I', 'M', 'G'});
    // The header is four marker bytes and these fifteen 4-byte values, 64 bytes in all.
    // QVM_HEADER_SIZE must equal that, because the first block's offset is taken from it. The
    // casts give every element the same type, which a braced list in a range-for requires.
    for (uint32_t v : {QVM_IMAGE_KIND, QVM_IMAGE_VERSION, identTableOffset, identTextOffset,
                       static_cast<uint32_t>(identTable.size()), static_cast<uint32_t>(identText.size()),
                       stringTableOffset, stringTextOffset, static_cast<uint32_t>(stringTable.size()),
                       static_cast<uint32_t>(stringText.size()), codeOffset, static_cast<uint32_t>(state->code.size()),
                       static_cast<uint32_t>(valueStack), QVM_ASM_TYPE_STACK,
                       programName != nullptr ? nameOffset : 0u}) {
        QVMAsm_Put32(image, v);
    }
    const std::vector<uint8_t>* parts[] = {&identTable, &identText, &stringTable, &stringText, &state->code};
    for (const std::vector<uint8_t>* part : parts) {
        image.insert(image.end(), part->begin(), part->end());
    }
    // The length includes the terminating zero. Without a name the header holds 0 as its offset,
    // which cannot be a real position because the header itself starts there.
    if (programName != nullptr) {
        image.insert(image.end(), programName, programName + std::strlen(programName) + 1);
    }
    return image;
}

/*
QVMAsm_TempName: a name for a scratch file in a folder that no other
assembly uses, in this process or another: several compiles may run in one
folder at once, and a fixed name made them write into each other's files.
The token is random per process, the count per call.
*/
static std::string QVMAsm_TempName(const std::string& directory, const char* stem) {
    // A function-local static is initialised once even when several threads arrive together, so
    // the whole process uses one token.
    static const uint64_t processToken = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<uint32_t> counter{0};
    char name[96];
    std::snprintf(name, sizeof(name), "%s.%016" PRIx64 ".%u.tmp", stem, processToken,
                  static_cast<unsigned>(counter.fetch_add(1)));
    return directory + name;
}

// Writes the image beside the output under a temporary name and renames it,
// so that a failed or interrupted write never leaves an image that the
// compile cache would take.
static bool QVMAsm_WriteImage(const char* outputPath, const std::vector<uint8_t>& image) {
    // The temporary file goes into the output's own folder, so the rename does not have to cross
    // from one device to another.
    std::string temp = QVMAsm_TempName(QVMAsm_Directory(outputPath), "qvmimage");
    FileHandle* out = File_Open("w", temp.c_str());
    if (out == nullptr) {
        QVMAsm_Error("Failed to open file '%s' for writing.", temp.c_str());
        return false;
    }
    bool written = image.empty() || File_Write(out, image.data(), image.size()) != 0;
    // The close comes first in the expression so that it runs even after a failed write. Its
    // result counts too, because buffered bytes may reach the disk only then.
    written = File_Close(out) != 0 && written;
    if (written && File_Rename(temp.c_str(), outputPath)) {
        return true;
    }
    if (written) {
        // A device without rename: write the image in place.
        File_Delete(temp.c_str());
        out = File_Open("w", outputPath);
        if (out != nullptr) {
            written = image.empty() || File_Write(out, image.data(), image.size()) != 0;
            written = File_Close(out) != 0 && written;
            if (written) {
                return true;
            }
        }
    }
    // Reached when the temporary file could not be written in full, or when the write in place
    // failed too. Both files are removed, so no partial image is left under the output name.
    File_Delete(temp.c_str());
    File_Delete(outputPath);
    QVMAsm_Error("Failed to open file '%s' for writing.", outputPath);
    return false;
}

// Assembles one source into one image and returns the number of errors, 0 meaning that the image
// was written. A null programName leaves the name out of the image.
int QVMAsm(const char* sourcePath, const char* outputPath, const char* programName) {
    std::string tempPath = QVMAsm_TempName(QVMAsm_Directory(outputPath), "qvmbin");
    qvmasm_errorCount = 0;
    // An older image must not survive a failed assembly.
    File_Delete(outputPath);
    if (!File_Exists(sourcePath) && !Resource_Exists(sourcePath)) {
        QVMAsm_Error("Failed to load assembler source file: '%s'", sourcePath);
        return qvmasm_errorCount;
    }
    size_t size = 0;
    char* text = static_cast<char*>(Resource_Load(sourcePath, &size));
    if (text == nullptr) {
        QVMAsm_Error("Failed to load assembler source file: '%s'", sourcePath);
        return qvmasm_errorCount;
    }
    QVMAsm_Message("Initialising parser.\n");
    // Owned here, so that a fatal error raised as an exception (by a host
    // that catches them) releases it.
    std::unique_ptr<QVMAsmState> owner = std::make_unique<QVMAsmState>();
    QVMAsmState* state = owner.get();
    int savedLineSize = Script_GetLineBufferSize();
    // The wider size is set only around the reader's creation and put back at once, so readers
    // created later get the usual one.
    Script_SetLineBufferSize(QVMASM_LINE_SIZE);
    Script_InitReader(&state->reader, text, static_cast<int>(size), Script_ReadLine);
    Script_SetLineBufferSize(savedLineSize);

    state->temp = File_Open("w", tempPath.c_str());
    if (state->temp == nullptr) {
        QVMAsm_Error("Failed to create temporary file '%s'.", tempPath.c_str());
    } else {
        QVMAsm_Message("Assembling\n");
        // Handles one instruction or label per round, since the encoders read their own operands.
        // Tokens of other kinds at this level, blanks among them, are passed over.
        while (QVMAsm_NextToken(state)) {
            if (state->kind == QVMASM_TOKEN_WORD) {
                // Mnemonics match in upper or lower case. The comparison uses a copy so that the
                // error message can show the word as it was written.
                std::string upper = state->token;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                int opcode = -1;
                for (int op = 0; op < QVM_OPCODE_ROWS; op++) {
                    if (upper == QVM_OPCODE_INFO[op].mnemonic) {
                        opcode = op;
                        break;
                    }
                }
                if (opcode < 0) {
                    QVMAsm_Error("Unknown opcode: %s\n", state->token.c_str());
                    state->failed = true;
                    break;
                }
                // Only the bytes added by this instruction go to the temporary file, so the file
                // grows in step with the code.
                size_t before = state->code.size();
                int length = qvmasm_assemble[opcode](state, opcode);
                if (length < 0) {
                    state->failed = true;
                    break;
                }
                if (!File_Write(state->temp, state->code.data() + before, state->code.size() - before)) {
                    QVMAsm_Error("Failed to create temporary file '%s'.", tempPath.c_str());
                    state->failed = true;
                    break;
                }
                // The length comes from the encoder, not from the bytes emitted. If an encoder
                // returns a wrong one, later labels get wrong offsets and the size check after the
                // loop stops the program.
                state->pc += length;
            } else if (state->kind == QVMASM_TOKEN_LABEL || state->kind == QVMASM_TOKEN_DIGIT_LABEL) {
                // Drops the colon, so that the definition "loop:" and the operand "loop" share one
                // table key.
                std::string name = state->token.substr(0, state->token.size() - 1);
                if (name.size() > QVMASM_NAME_MAX) {
                    QVMAsm_Error("Label too long: '%s'", name.c_str());
                    state->failed = true;
                    break;
                }
                QVMAsmLabel* label = QVMAsm_GetLabel(state, name);
                // The label may already exist because of an earlier use, so being in the table
                // does not make it a duplicate; only a second definition does.
                if (label->defined) {
                    QVMAsm_Error("Duplicate label: '%s'", name.c_str());
                    state->failed = true;
                    break;
                }
                label->defined = 1;
                label->offset = state->pc;
            }
        }
        // A close that could not write out the last bytes cut the code.
        if (File_Close(state->temp) == 0 && !state->failed) {
            QVMAsm_Error("Failed to create temporary file '%s'.", tempPath.c_str());
            state->failed = true;
        }
        if (!state->failed && qvmasm_errorCount == 0) {
            // The comparison has to come before the patching: the file holds zeros in the label
            // and count fields, and so does state->code up to this point.
            size_t tempSize = 0;
            void* written = File_Load(tempPath.c_str(), &tempSize);
            // An empty program has no code to compare (and no buffer to
            // hand to memcmp).
            if (written == nullptr || tempSize != static_cast<size_t>(state->pc) ||
                (tempSize > 0 && std::memcmp(written, state->code.data(), tempSize) != 0)) {
                // Released before the fatal error because PC_Fatal does not return here.
                if (written != nullptr) File_Free(written);
                PC_Fatal("INTERNAL ERROR: QVMAsm bin file size does not match computed program size!!!");
            }
            File_Free(written);
            QVMAsm_Message("Patching code\n");
            for (const std::unique_ptr<QVMAsmLabel>& label : state->labels) {
                for (const QVMAsmReference& ref : label->references) {
                    // The loop goes on after an unknown label, so one run reports every unresolved
                    // reference. The value patched in then has no meaning, but the raised error
                    // count keeps the image from being written.
                    if (!label->defined) {
                        QVMAsm_Error("Unknown label '%s' at PC:%08x\n", label->name, static_cast<unsigned>(ref.position));
                    }
                    // Computed unsigned so that a backward branch wraps to the right pattern: a
                    // label at 0 with base 15 gives 0xFFFFFFF1, which is -15. The bytes are stored
                    // lowest first, as QVMAsm_Emit32 does.
                    uint32_t value = static_cast<uint32_t>(label->offset) - static_cast<uint32_t>(ref.base);
                    for (int i = 0; i < 4; i++) state->code[ref.position + i] = static_cast<uint8_t>(value >> (8 * i));
                }
            }
            for (const QVMAsmPatch& patch : state->countPatches) {
                for (int i = 0; i < 4; i++) {
                    state->code[patch.position + i] = static_cast<uint8_t>(static_cast<uint32_t>(patch.value) >> (8 * i));
                }
            }
            // An image with unresolved labels would run into wrong code: it is not written.
            if (qvmasm_errorCount == 0) {
                // The result can be ignored because a failed write goes through QVMAsm_Error and
                // so shows in the returned count.
                QVMAsm_WriteImage(outputPath, QVMAsm_BuildImage(state, programName));
            }
        }
    }
    QVMAsm_Message("Cleaning up\n");
    // Failed assemblies pass through here as well. The reader goes first because it was set up
    // over text, which is released after it.
    Script_FreeReader(&state->reader);
    Resource_FreeByData(text);
    File_Delete(tempPath.c_str());
    return qvmasm_errorCount;
}
