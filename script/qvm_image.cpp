// QVM images: recognising and checking an image ("QIMG"), and making the
// context that runs it (and freeing it again).
#include "script/qvm.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "script/script_symbols.h"

// Turns the bytes of a QVM image into a context ready to run, and tears it down again. Loading
// finds the resource by name, recognises the header, checks the tables and code, then lays out one
// block holding the context, its stacks, its lookup arrays and a copy of the code. Names and
// strings are not copied: the context points into the image, so the image has to stay loaded as
// long as the context lives. The layout step reads offsets without testing them again and
// therefore depends on validation having succeeded first. The reason for a refused image is left
// in a static buffer shared by all contexts.
static char qvm_lastImageError[256];

// The text is written only when QVM_CreateContext refuses an image. A later success does not clear
// it, so read it only after a null result.
const char* QVM_GetLastImageError() { return qvm_lastImageError; }

// The size is tested before any header field is read. A version above QVM_IMAGE_VERSION is
// accepted too, only lower ones are refused.
int QVM_IsImage(const void* data, size_t size) {
    if (data == nullptr || size < QVM_HEADER_SIZE) {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::memcmp(bytes, "QIMG", 4) == 0 && QVM_ReadU32(bytes + 4) == QVM_IMAGE_KIND &&
           QVM_ReadU32(bytes + 8) >= QVM_IMAGE_VERSION;
}

// Length in bytes of the instruction at pc, opcode included. 0 means that pc is outside the code,
// a count is negative, a text has no terminator, or the operand would pass the end, so a caller
// stepping by the result must stop on 0.
int32_t QVM_InstructionSize(const uint8_t* code, int32_t size, int32_t pc) {
    if (pc < 0 || pc >= size) {
        return 0;
    }
    // 64-bit arithmetic keeps a huge operand count from wrapping into a small length that would
    // pass the final test.
    int64_t room = static_cast<int64_t>(size) - pc;
    int64_t length;
    switch (QVM_OperandLayout(code[pc])) {
        case QVM_OPERAND_NONE: length = 1; break;
        case QVM_OPERAND_INT8: case QVM_OPERAND_STRING8: case QVM_OPERAND_IDENT8: length = 2; break;
        case QVM_OPERAND_INT16: case QVM_OPERAND_STRING16: case QVM_OPERAND_IDENT16: length = 3; break;
        case QVM_OPERAND_INT32: case QVM_OPERAND_REAL32: case QVM_OPERAND_ADDRESS32: case QVM_OPERAND_BRANCH32:
        case QVM_OPERAND_STRING32: case QVM_OPERAND_IDENT32:
            length = 5;
            break;
        case QVM_OPERAND_ARGS:
        case QVM_OPERAND_BLOCK: {
            // The count itself takes four bytes after the opcode and must be present before it is
            // read.
            if (room < 5) {
                return 0;
            }
            int32_t n = QVM_ReadI32(code + pc + 1);
            if (n < 0) {
                return 0;
            }
            // Argument lists hold four bytes per entry and blocks one byte per unit: a count of 3
            // gives 5 + 12 = 17 bytes for arguments, but 5 + 3 = 8 for a block.
            length = QVM_OperandLayout(code[pc]) == QVM_OPERAND_ARGS ? 5 + 4 * int64_t{n} : 5 + int64_t{n};
            break;
        }
        case QVM_OPERAND_TEXT: {
            // The search covers only the bytes after the opcode. For the text "ab" the terminator
            // is at distance 3, giving a length of 4.
            const void* end = std::memchr(code + pc + 1, 0, static_cast<size_t>(room - 1));
            if (end == nullptr) {
                return 0;
            }
            length = static_cast<const uint8_t*>(end) - (code + pc) + 1;
            break;
        }
        default: length = 1; break;
    }
    return length <= room ? static_cast<int32_t>(length) : 0;
}

// Reads one of the two name tables; false when an entry or the text lies outside the file.
static bool QVM_CheckTable(const uint8_t* bytes, size_t size, uint32_t tableOffset, uint32_t textOffset,
                           uint32_t tableSize, uint32_t textSize, const char* what, char* why, size_t whySize) {
    // Sums are made in 64 bits because a 32-bit one could wrap: 0xFFFFFFF0 + 0x20 would become
    // 0x10 and seem to fit.
    if (tableSize % 4 != 0 || uint64_t{tableOffset} + tableSize > size || uint64_t{textOffset} + textSize > size) {
        std::snprintf(why, whySize, "the %s table lies outside the file", what);
        return false;
    }
    for (uint32_t i = 0; i < tableSize / 4; i++) {
        uint32_t offset = QVM_ReadU32(bytes + tableOffset + 4 * i);
        // The offset is compared first so that textSize - offset cannot go below zero. Requiring a
        // terminator inside the text lets each entry be used later as a plain C string.
        if (offset >= textSize || std::memchr(bytes + textOffset + offset, 0, textSize - offset) == nullptr) {
            std::snprintf(why, whySize, "%s %u lies outside its text", what, i);
            return false;
        }
    }
    return true;
}

// Returns 1 for a usable image, or 0 with the reason in why, which may be null. The order matters:
// each check relies on the bounds proved by the ones before it.
int QVM_ValidateImage(const void* data, size_t size, char* why, size_t whySize) {
    char scratch[8];
    if (why == nullptr) {
        why = scratch;
        whySize = sizeof(scratch);
    }
    if (!QVM_IsImage(data, size)) {
        std::snprintf(why, whySize, "not a script image");
        return 0;
    }
    // Below this limit, offsets and sizes that lie inside the file also fit in int32_t, which the
    // casts here and in QVM_CreateContext need.
    if (size > 0x7FFFFFFFu) {
        std::snprintf(why, whySize, "the image is too large");
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t h[16];
    for (int i = 0; i < 16; i++) {
        h[i] = QVM_ReadU32(bytes + 4 * i);
    }
    if (!QVM_CheckTable(bytes, size, h[3], h[4], h[5], h[6], "identifier", why, whySize) ||
        !QVM_CheckTable(bytes, size, h[7], h[8], h[9], h[10], "string", why, whySize)) {
        return 0;
    }
    uint32_t codeOffset = h[11], codeSize = h[12];
    if (uint64_t{codeOffset} + codeSize > size) {
        std::snprintf(why, whySize, "the code lies outside the file");
        return 0;
    }
    if (h[13] > QVM_MAX_VALUE_STACK || h[14] > QVM_MAX_TYPE_STACK) {
        std::snprintf(why, whySize, "the stack sizes are too large");
        return 0;
    }
    // Offset 0 means that the image has no program name; other offsets must lead to a terminated
    // text inside the file.
    if (h[15] != 0 && (h[15] >= size || std::memchr(bytes + h[15], 0, size - h[15]) == nullptr)) {
        std::snprintf(why, whySize, "the program name lies outside the file");
        return 0;
    }
    // Walk the code: every instruction complete, and every branch target and
    // argument offset the start of an instruction (or the end of the code).
    const uint8_t* code = bytes + codeOffset;
    int32_t n = static_cast<int32_t>(codeSize);
    // One flag per code offset, plus one for the end of the code, which counts as a valid target.
    std::vector<uint8_t> starts(static_cast<size_t>(n) + 1, 0);
    starts[static_cast<size_t>(n)] = 1;
    // The first pass only marks instruction starts, since a forward branch cannot be judged until
    // the code after it has been walked. Stopping on length 0 also guarantees that the loop
    // advances.
    for (int32_t pc = 0; pc < n;) {
        int32_t length = QVM_InstructionSize(code, n, pc);
        if (length == 0) {
            std::snprintf(why, whySize, "the instruction at %08X runs past the code", static_cast<unsigned>(pc));
            return 0;
        }
        starts[static_cast<size_t>(pc)] = 1;
        pc += length;
    }
    uint32_t identCount = h[5] / 4, stringCount = h[9] / 4;
    auto bad = [&](const char* text, int32_t pc) {
        std::snprintf(why, whySize, "%s at %08X", text, static_cast<unsigned>(pc));
        return 0;
    };
    // The range test must precede the lookup, as targets come straight from the image.
    auto isStart = [&](int64_t target) { return target >= 0 && target <= n && starts[static_cast<size_t>(target)]; };
    // The second pass needs no test for length 0, because the first has already measured the same
    // instructions.
    for (int32_t pc = 0; pc < n;) {
        int32_t length = QVM_InstructionSize(code, n, pc);
        QVMOperandLayout layout = QVM_OperandLayout(code[pc]);
        switch (layout) {
            case QVM_OPERAND_BRANCH32:
                // Branches are relative to the following instruction: at pc 10 an operand of -15
                // leads to 10 + 5 - 15 = 0.
                if (!isStart(int64_t{pc} + 5 + QVM_ReadI32(code + pc + 1))) return bad("a branch leaves the code", pc);
                break;
            case QVM_OPERAND_ARGS:
                for (int32_t i = 0; i < QVM_ReadI32(code + pc + 1); i++) {
                    // Argument entries are absolute code offsets, unlike branch operands.
                    if (!isStart(QVM_ReadI32(code + pc + 5 + 4 * i))) return bad("an argument lies outside the code", pc);
                }
                break;
            case QVM_OPERAND_STRING8: case QVM_OPERAND_STRING16: case QVM_OPERAND_STRING32:
                if (QVM_ReadOperand(code + pc, layout) >= stringCount) return bad("a string index is out of range", pc);
                break;
            case QVM_OPERAND_IDENT8: case QVM_OPERAND_IDENT16: case QVM_OPERAND_IDENT32:
                if (QVM_ReadOperand(code + pc, layout) >= identCount) {
                    return bad("an identifier index is out of range", pc);
                }
                break;
            default: break;
        }
        pc += length;
    }
    return 1;
}

// Stores pointers into the image's own text. The offsets are not tested here; QVM_CheckTable must
// have accepted the table.
static void QVM_DecodeTable(const uint8_t* bytes, uint32_t tableOffset, uint32_t textOffset, int32_t count,
                            const char** out) {
    for (int32_t i = 0; i < count; i++) {
        out[i] = reinterpret_cast<const char*>(bytes + textOffset + QVM_ReadU32(bytes + tableOffset + 4 * i));
    }
}

// Rounds up to a multiple of 16: 17 becomes 32, and 32 stays 32.
static size_t QVM_Align(size_t n) { return (n + 15) & ~size_t{15}; }

// Returns null when validation fails. On success the context keeps the image pointer, and QVM_Free
// later releases that image along with the context.
QVMContext* QVM_CreateContext(const void* image, size_t size, int32_t valueStackSize, int32_t typeStackSize) {
    if (!QVM_ValidateImage(image, size, qvm_lastImageError, sizeof(qvm_lastImageError))) {
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    // A positive argument wins, then the size in the header, then the default. The type stack
    // follows the same order.
    if (valueStackSize <= 0) {
        valueStackSize = static_cast<int32_t>(QVM_ReadU32(bytes + 52));
    }
    if (valueStackSize <= 0) {
        valueStackSize = QVM_DEFAULT_VALUE_STACK;
    }
    if (typeStackSize <= 0) {
        typeStackSize = static_cast<int32_t>(QVM_ReadU32(bytes + 56));
    }
    if (typeStackSize <= 0) {
        typeStackSize = QVM_DEFAULT_TYPE_STACK;
    }
    // The value stack size is given in bytes and rounded up to whole 32-bit words, so 10 bytes
    // give 3 words. The type stack takes one byte per unit of its size.
    int32_t words = (valueStackSize + 3) / 4;
    int32_t identCount = static_cast<int32_t>(QVM_ReadU32(bytes + 20) / 4);
    int32_t stringCount = static_cast<int32_t>(QVM_ReadU32(bytes + 36) / 4);
    int32_t codeSize = static_cast<int32_t>(QVM_ReadU32(bytes + 48));

    size_t offHeader = 0;
    size_t offValues = QVM_Align(offHeader + sizeof(QVMContext));
    size_t offTypes = QVM_Align(offValues + sizeof(uint32_t) * static_cast<size_t>(words));
    size_t offResolved = QVM_Align(offTypes + static_cast<size_t>(typeStackSize));
    size_t offRefs = QVM_Align(offResolved + sizeof(ScriptSymbol*) * static_cast<size_t>(identCount));
    size_t offAddresses = QVM_Align(offRefs + sizeof(ScriptSymbolRef*) * static_cast<size_t>(identCount));
    size_t offIdents = QVM_Align(offAddresses + sizeof(int32_t*) * static_cast<size_t>(identCount));
    size_t offStrings = QVM_Align(offIdents + sizeof(const char*) * static_cast<size_t>(identCount));
    size_t offCode = QVM_Align(offStrings + sizeof(const char*) * static_cast<size_t>(stringCount));
    // The extra byte holds the illegal opcode placed after the code; codeSize does not count it.
    size_t total = offCode + static_cast<size_t>(codeSize) + 1;
    uint8_t* block = static_cast<uint8_t*>(Mem_Alloc(16, total));
    std::memset(block, 0, total);

    QVMContext* ctx = reinterpret_cast<QVMContext*>(block + offHeader);
    ctx->valueStack = reinterpret_cast<uint32_t*>(block + offValues);
    ctx->typeStack = block + offTypes;
    ctx->resolved = reinterpret_cast<ScriptSymbol**>(block + offResolved);
    ctx->refs = reinterpret_cast<ScriptSymbolRef**>(block + offRefs);
    ctx->intAddress = reinterpret_cast<int32_t**>(block + offAddresses);
    ctx->identifiers = reinterpret_cast<const char**>(block + offIdents);
    ctx->strings = reinterpret_cast<const char**>(block + offStrings);
    uint8_t* code = block + offCode;
    std::memcpy(code, bytes + QVM_ReadU32(bytes + 44), static_cast<size_t>(codeSize));
    code[codeSize] = QVM_OP_ILLEGAL;  // running off the end is an illegal instruction
    ctx->code = code;
    ctx->codeSize = codeSize;
    ctx->valueCapacity = words;
    ctx->typeCapacity = typeStackSize;
    // An empty stack has its position and its floor at the capacity, one past the last slot, not
    // at 0.
    ctx->vsp = words;
    ctx->tsp = typeStackSize;
    ctx->valueFloor = words;
    ctx->typeFloor = typeStackSize;
    ctx->identCount = identCount;
    ctx->identTextSize = static_cast<int32_t>(QVM_ReadU32(bytes + 24));
    ctx->stringCount = stringCount;
    ctx->stringTextSize = static_cast<int32_t>(QVM_ReadU32(bytes + 40));
    QVM_DecodeTable(bytes, QVM_ReadU32(bytes + 12), QVM_ReadU32(bytes + 16), identCount, ctx->identifiers);
    QVM_DecodeTable(bytes, QVM_ReadU32(bytes + 28), QVM_ReadU32(bytes + 32), stringCount, ctx->strings);
    ctx->image = image;
    ctx->imageSize = size;
    uint32_t nameOffset = QVM_ReadU32(bytes + 60);
    ctx->programName = nameOffset != 0 ? reinterpret_cast<const char*>(bytes + nameOffset) : nullptr;
    return ctx;
}

QVMContext* QVM_Load(const char* name, int32_t valueStackSize, int32_t typeStackSize) {
    ResourceNode* node = nullptr;
    // A name that is neither a resource nor a file gives a quiet null, whereas data that exists
    // but is no valid image is fatal below.
    if (name == nullptr || (!Resource_Find(name, &node) && !File_Exists(name))) {
        return nullptr;
    }
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    if (data == nullptr) {
        return nullptr;
    }
    QVMContext* ctx = QVM_IsImage(data, size) ? QVM_CreateContext(data, size, valueStackSize, typeStackSize) : nullptr;
    if (ctx == nullptr) {
        const char* path = File_GetLastPath();
        std::string shown = path != nullptr && path[0] != '\0' ? path : name;
        // No context took over the data, so it has to be released here.
        Resource_FreeByData(data);
        PC_Fatal("Invalid QVM format in file: \"%s\"", shown.c_str());
    }
    return ctx;
}

void QVM_Free(QVMContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    // The references must be released while the block still exists, because the refs array lies
    // inside it.
    for (int32_t i = 0; i < ctx->identCount; i++) {
        Script_ReleaseSymbolRef(ctx->refs[i]);
        ctx->refs[i] = nullptr;
    }
    Resource_FreeByData(ctx->image);
    // This one call frees the stacks, arrays and code copy too, as they share the context's block.
    // It comes last because ctx->image is read from that block.
    Mem_Free(ctx);
}

