// The 28 built-in parameter types and their print, read, get, set, size and
// count handlers. Reals print with "%.20G", integers with "%d", several
// values joined by ", ", texts through the string writer.
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/text.h"
#include "core/unwind.h"

const double* Param_OriginPosition;
int32_t Param_OriginOffset[3];

namespace {

enum BuiltinType {
    PT_QUAT32,
    PT_REAL32,
    PT_REAL32X3,
    PT_REAL32X9,
    PT_REAL64,
    PT_REAL64X3,
    PT_INT32,
    PT_INT16,
    PT_VARSTRING,
    PT_FIXEDSTRING,
    PT_STRING16,
    PT_STRING32,
    PT_STRING256,
    PT_LEVELEXPRESSION,
    PT_QTASKNOTE,
    PT_BOOL8,
    PT_GRAPH,
    PT_GRAPHENVELOPE,
    PT_SCRIPTFILE,
    PT_BITFIELD,
    PT_PITCHGRAPH,
    PT_RGB,
    PT_ANGLE,
    PT_DEGREES,
    PT_OBJECTPOS,
    PT_PUSHBUTTON,
    PT_DROPDOWNCOMBO,
    PT_REAL32X9EXACT,
    PT_COUNT
};

int param_builtin[PT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

constexpr int GRAPH_ENVELOPE_VALUES = 11;
constexpr int QTASKNOTE_SIZE = 65;
// The first buffer for a string argument of unknown length; it doubles up
// to the cap while the argument fills it.
constexpr int PARAM_STRING_FIRST = 4096;
constexpr int PARAM_STRING_CAP = 1 << 24;

// --- Field access: fields may sit at any offset a list gives, so loads and
// stores go through memcpy.
template <typename T>
T Load(const void* p, int i = 0) {
    T v;
    std::memcpy(&v, static_cast<const char*>(p) + sizeof(T) * static_cast<size_t>(i), sizeof(T));
    return v;
}
template <typename T>
void Store(void* p, T v, int i = 0) {
    std::memcpy(static_cast<char*>(p) + sizeof(T) * static_cast<size_t>(i), &v, sizeof(T));
}

// --- Printing -------------------------------------------------------------------

// Every print handler writes its text at the output position: it starts
// with an empty, terminated output and appends to it.
void Begin(ParamPrintContext* ctx) {
    if (ctx->output != nullptr && ctx->room > 0) {
        ctx->output[0] = '\0';
    }
}

// Appends formatted text at the end of the print context's output, within its room.
__attribute__((format(printf, 2, 3))) void Print(ParamPrintContext* ctx, const char* format, ...) {
    if (ctx->output == nullptr || ctx->room <= 0) {
        return;
    }
    size_t used = std::strlen(ctx->output);
    if (used + 1 >= static_cast<size_t>(ctx->room)) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(ctx->output + used, static_cast<size_t>(ctx->room) - used, format, args);
    va_end(args);
}

void PrintText(ParamPrintContext* ctx, const char* text) {
    if (ctx->output == nullptr || ctx->room <= 0) {
        return;
    }
    ctx->output[0] = '\0';
    Text_QuoteString(ctx->output, ctx->quote, ctx->room, text != nullptr ? text : "", PARAM_STRING_SEGMENT);
}

void PrintReal(ParamPrintContext* ctx, bool first, double v) {
    char text[64];
    Param_FormatReal(text, sizeof(text), v);
    Print(ctx, first ? "%s" : ", %s", text);
}

void PrintFloats(ParamPrintContext* ctx, const void* value, int n) {
    for (int i = 0; i < n; i++) {
        PrintReal(ctx, i == 0, static_cast<double>(Load<float>(value, i)));
    }
}

void PrintDoubles(ParamPrintContext* ctx, const double* values, int n) {
    for (int i = 0; i < n; i++) {
        PrintReal(ctx, i == 0, values[i]);
    }
}

// --- Reading -------------------------------------------------------------------

/*
ReadReal: the next argument as a real. Every NaN is read as the one quiet
NaN, so that a value printed as NaN reads back to the same bits whatever
sign the reader's arithmetic gives it.
*/
double ReadReal(ParamCursor* c) {
    double v = ParamArgs_Real(c->index++, c->args);
    return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
}

/*
ReadFloat: the next argument as a 32-bit real. A finite value beyond the
32-bit range is kept at the largest finite value of its sign: converting it
would be undefined, and in practice would give an infinity that the field
never held. Infinities and NaN stay what they are.
*/
float ReadFloat(ParamCursor* c) {
    double v = ReadReal(c);
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) {
        return v > 0.0 ? FLT_MAX : -FLT_MAX;
    }
    return static_cast<float>(v);
}
int32_t ReadInt(ParamCursor* c) { return ParamArgs_Int(c->index++, c->args); }

/*
ReadWholeString: the argument's whole text in a new block. A literal (the
form object files use, however many segments it was written in) is copied
from its tree; any other expression is evaluated into a buffer that grows
while the text fills it.
*/
char* ReadWholeString(ParamCursor* c) {
    int i = c->index++;
    ScriptCallContext* args = c->args;
    const char* literal = ParamArgs_Literal(i, args);
    if (literal != nullptr) {
        size_t length = std::strlen(literal);
        char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
        std::memcpy(copy, literal, length + 1);
        return copy;
    }
    for (int size = PARAM_STRING_FIRST;; size *= 2) {
        char* buffer = static_cast<char*>(Mem_Alloc(1, static_cast<size_t>(size)));
        {
            // The expression may end in a fatal error (a Task_New where a value belongs): the buffer goes back.
            Unwind_Guard release([&] { Mem_Free(buffer); });
            ParamArgs_String(i, args, buffer, size);
        }
        if (std::strlen(buffer) + 1 < static_cast<size_t>(size) || size >= PARAM_STRING_CAP) {
            return buffer;
        }
        Mem_Free(buffer);
    }
}

// --- Quat32 ---------------------------------------------------------------------

void Quat32_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    auto* ctx = static_cast<ParamPrintContext*>(context);
    PrintFloats(ctx, value, 4);
    Print(ctx, ", %d", Load<int32_t>(value, 4));
}
void Quat32_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 5);
    for (int i = 0; i < 4; i++) {
        Store<float>(value, ReadFloat(c), i);
    }
    Store<int32_t>(value, Math_ClampFileCounter(ReadInt(c)), 4);
}

// --- Plain copies of a fixed size -------------------------------------------------

template <size_t N>
void Bytes_Get(void* value, void* context) {
    std::memcpy(*static_cast<void**>(context), value, N);
}
template <size_t N>
void Bytes_Set(void* value, void* context) {
    std::memcpy(value, *static_cast<const void**>(context), N);
}
template <int32_t N>
void Size_Const(void*, void* context) {
    *static_cast<int32_t*>(context) = N;
}
template <int32_t N>
void Count_Const(void*, void* context) {
    *static_cast<int32_t*>(context) = N;
}

// --- Real32, Real32x3, GraphEnvelope -------------------------------------------------

template <int N>
void Floats_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    PrintFloats(static_cast<ParamPrintContext*>(context), value, N);
}
template <int N>
void Floats_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, N);
    for (int i = 0; i < N; i++) {
        Store<float>(value, ReadFloat(c), i);
    }
}

// --- Real32x9 and Real32x9Exact ---------------------------------------------------------

/*
Real32x9_Angles: three angles that Matrix_FromAngles turns back into exactly
the stored nine reals. Matrix_ToAngles answers within a float step or two
of such angles, and a loaded orientation was built from angles in the first
place, so the neighbouring floats of each angle are tried, nearest first.
Without an exact answer (a matrix that no angles build) the closest one is
kept. So saving what was loaded writes the angles it was loaded from, and
repeated saves and loads change nothing.
*/
constexpr int REAL32X9_SEARCH_STEPS = 3;
constexpr float REAL32X9_SEARCH_NEAR = 1e-5f;  // a few float steps of a unit entry

float Real32x9_Step(float v, int steps) {
    float towards = steps < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    for (int i = steps < 0 ? -steps : steps; i > 0; i--) {
        v = std::nextafter(v, towards);
    }
    return v;
}

float Real32x9_Distance(const Matrix33& a, const Matrix33& b) {
    float worst = 0.0f;
    for (int i = 0; i < 9; i++) {
        float d = std::fabs(a.m[i] - b.m[i]);
        if (!(d <= worst)) {
            worst = d;
        }
    }
    return worst;
}

bool Real32x9_SameBits(const Matrix33& a, const Matrix33& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

void Real32x9_Angles(const Matrix33& m, float angles[3]) {
    // A matrix holding NaN has no angles: it is written as three NaN
    // angles, which read back as a matrix of NaN that is written the same
    // again (angles taken from its finite entries would rebuild others).
    for (float v : m.m) {
        if (std::isnan(v)) {
            angles[0] = angles[1] = angles[2] = std::numeric_limits<float>::quiet_NaN();
            return;
        }
    }
    Matrix_ToAngles(m, &angles[0], &angles[1], &angles[2]);
    // Adding 0 turns a negative zero into 0.
    for (int i = 0; i < 3; i++) {
        angles[i] += 0.0f;
    }
    Matrix33 rebuilt;
    Matrix_FromAngles(&rebuilt, angles[0], angles[1], angles[2]);
    if (Real32x9_SameBits(rebuilt, m)) {
        return;
    }
    // Offsets in the order 0, -1, 1, -2, 2, ...: nearest first.
    int offsets[2 * REAL32X9_SEARCH_STEPS + 1];
    offsets[0] = 0;
    for (int i = 1; i <= REAL32X9_SEARCH_STEPS; i++) {
        offsets[2 * i - 1] = -i;
        offsets[2 * i] = i;
    }
    float best[3] = {angles[0], angles[1], angles[2]};
    float bestDistance = Real32x9_Distance(rebuilt, m);
    // A matrix that is no rotation (an unset, all-zero one, or one holding
    // NaN) is not near any angles: a step or two cannot make it exact.
    if (!(bestDistance <= REAL32X9_SEARCH_NEAR)) {
        return;
    }
    for (int i : offsets) {
        float a = Real32x9_Step(angles[0], i);
        for (int j : offsets) {
            float b = Real32x9_Step(angles[1], j);
            for (int k : offsets) {
                float g = Real32x9_Step(angles[2], k);
                Matrix_FromAngles(&rebuilt, a, b, g);
                if (Real32x9_SameBits(rebuilt, m)) {
                    angles[0] = a;
                    angles[1] = b;
                    angles[2] = g;
                    return;
                }
                float distance = Real32x9_Distance(rebuilt, m);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best[0] = a;
                    best[1] = b;
                    best[2] = g;
                }
            }
        }
    }
    for (int i = 0; i < 3; i++) {
        angles[i] = best[i] + 0.0f;
    }
}

void Real32x9_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    Matrix33 m;
    std::memcpy(&m, value, sizeof(m));
    float angles[3];
    Real32x9_Angles(m, angles);
    PrintFloats(static_cast<ParamPrintContext*>(context), angles, 3);
}
void Real32x9_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 3);
    float a = ReadFloat(c);
    float b = ReadFloat(c);
    float g = ReadFloat(c);
    Matrix33 m;
    Matrix_FromAngles(&m, a, b, g);
    std::memcpy(value, &m, sizeof(m));
}
void Real32x9Exact_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    auto* ctx = static_cast<ParamPrintContext*>(context);
    PrintFloats(ctx, value, 9);
    Print(ctx, ", %d", Load<int32_t>(value, 9));
}
void Real32x9Exact_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 10);
    for (int i = 0; i < 9; i++) {
        Store<float>(value, ReadFloat(c), i);
    }
    Store<int32_t>(value, Math_ClampFileCounter(ReadInt(c)), 9);
}

// --- Real64, Real64x3, ObjectPos ------------------------------------------------------

template <int N>
void Doubles_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    double v[N];
    std::memcpy(v, value, sizeof(v));
    PrintDoubles(static_cast<ParamPrintContext*>(context), v, N);
}
template <int N>
void Doubles_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, N);
    for (int i = 0; i < N; i++) {
        Store<double>(value, ReadReal(c), i);
    }
}
void ObjectPos_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    double v[3];
    std::memcpy(v, value, sizeof(v));
    // The origin's own position prints as stored; every other position
    // carries the world-origin offset.
    if (value != static_cast<const void*>(Param_OriginPosition)) {
        for (int i = 0; i < 3; i++) {
            v[i] += static_cast<double>(Param_OriginOffset[i]);
        }
    }
    PrintDoubles(static_cast<ParamPrintContext*>(context), v, 3);
}

// --- Int32, Int16, bool8 -----------------------------------------------------------------

void Int32_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    Print(static_cast<ParamPrintContext*>(context), "%d", Load<int32_t>(value));
}
void Int32_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    Store<int32_t>(value, ReadInt(c));
}
void Int16_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    Print(static_cast<ParamPrintContext*>(context), "%d", static_cast<int>(Load<int16_t>(value)));
}
void Int16_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    Store<int16_t>(value, static_cast<int16_t>(ReadInt(c)));  // the low 16 bits
}
void Bool8_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    Print(static_cast<ParamPrintContext*>(context), "%s", Load<uint8_t>(value) != 0 ? "TRUE" : "FALSE");
}
void Bool8_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    Store<uint8_t>(value, static_cast<uint8_t>(ReadInt(c)));  // the low 8 bits
}

// --- VarString -------------------------------------------------------------------------

void VarString_Print(void* value, void* context) {
    PrintText(static_cast<ParamPrintContext*>(context), Load<char*>(value));
}
void VarString_Store(void* value, const char* text) {
    char* old = Load<char*>(value);
    if (old != nullptr) {
        Mem_Free(old);
    }
    char* copy = nullptr;
    if (text != nullptr && text[0] != '\0') {
        size_t length = std::strlen(text);
        copy = static_cast<char*>(Mem_Alloc(1, length + 1));
        std::memcpy(copy, text, length + 1);
    }
    Store<char*>(value, copy);
}
void VarString_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    // The whole argument: a long text written in several segments comes back whole.
    char* text = ReadWholeString(c);
    char* old = Load<char*>(value);
    if (old != nullptr) {
        Mem_Free(old);
    }
    if (text[0] == '\0') {
        Mem_Free(text);
        text = nullptr;
    }
    Store<char*>(value, text);
}
void VarString_Get(void* value, void* context) {
    const char* text = Load<char*>(value);
    if (text == nullptr) {
        text = "";
    }
    std::memcpy(*static_cast<char**>(context), text, std::strlen(text) + 1);
}
void VarString_Set(void* value, void* context) { VarString_Store(value, *static_cast<const char**>(context)); }
void VarString_Size(void* value, void* context) {
    const char* text = Load<char*>(value);
    *static_cast<int32_t*>(context) = text != nullptr ? static_cast<int32_t>(std::strlen(text) + 1) : 1;
}

// --- Fixed-length texts ---------------------------------------------------------------

// The length of a text field of n bytes that may lack its terminator.
size_t FixedLength(const void* value, size_t n) {
    const void* end = std::memchr(value, '\0', n);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - static_cast<const char*>(value)) : n - 1;
}

template <size_t N>
void FixedString_Print(void* value, void* context) {
    char text[N];
    size_t length = FixedLength(value, N);
    std::memcpy(text, value, length);
    text[length] = '\0';
    PrintText(static_cast<ParamPrintContext*>(context), text);
}
template <size_t N>
void FixedString_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    // A value declared in a longer text type than the field's own is cut to
    // the field: the entry being read names the field's type.
    size_t size = N;
    if (c->entry != nullptr) {
        int fieldSize = ParamType_GetFixedStringSize(c->entry->type);
        if (fieldSize > 0 && static_cast<size_t>(fieldSize) < size) {
            size = static_cast<size_t>(fieldSize);
        }
    }
    char text[N];
    ParamArgs_String(c->index++, c->args, text, static_cast<int>(size));
    std::memcpy(value, text, std::strlen(text) + 1);
}
template <size_t N>
void FixedString_Get(void* value, void* context) {
    size_t length = FixedLength(value, N);
    char* destination = *static_cast<char**>(context);
    std::memcpy(destination, value, length);
    destination[length] = '\0';
}
template <size_t N>
void FixedString_Set(void* value, void* context) {
    const char* source = *static_cast<const char**>(context);
    size_t length = source != nullptr ? std::strlen(source) : 0;
    if (length > N - 1) {
        length = N - 1;
    }
    if (length > 0) {
        std::memcpy(value, source, length);
    }
    static_cast<char*>(value)[length] = '\0';
}
template <size_t N>
void FixedString_Size(void* value, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(FixedLength(value, N) + 1);
}

// --- LevelExpression: a pointer to a text buffer ---------------------------------------------

void LevelExpressionText_Print(void* value, void* context) {
    Begin(static_cast<ParamPrintContext*>(context));
    auto* ctx = static_cast<ParamPrintContext*>(context);
    const char* text = Load<char*>(value);
    Print(ctx, "%s", text != nullptr ? text : "");
}
void LevelExpressionText_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    ParamCursor_Require(c, 1);
    char* buffer = Load<char*>(value);
    if (buffer == nullptr) {
        c->index++;
        return;
    }
    // The buffer holds at least its old text and terminator: no more is written.
    int size = static_cast<int>(std::strlen(buffer) + 1);
    ParamArgs_String(c->index++, c->args, buffer, size);
}
void LevelExpressionText_Get(void* value, void* context) {
    const char* text = Load<char*>(value);
    if (text == nullptr) {
        text = "";
    }
    std::memcpy(*static_cast<char**>(context), text, std::strlen(text) + 1);
}
void LevelExpressionText_Set(void* value, void* context) {
    char* buffer = Load<char*>(value);
    const char* source = *static_cast<const char**>(context);
    if (buffer == nullptr || source == nullptr) {
        return;
    }
    size_t room = std::strlen(buffer);
    size_t length = std::strlen(source);
    if (length > room) {
        length = room;
    }
    std::memmove(buffer, source, length);
    buffer[length] = '\0';
}
void LevelExpressionText_Size(void* value, void* context) {
    const char* text = Load<char*>(value);
    *static_cast<int32_t*>(context) = text != nullptr ? static_cast<int32_t>(std::strlen(text) + 1) : 1;
}

// --- QTaskNote: the field is the task itself ---------------------------------------------

void QTaskNote_PrintHandler(void* value, void* context) {
    PrintText(static_cast<ParamPrintContext*>(context), QTaskNote_GetText(static_cast<QTask*>(value)));
}
void QTaskNote_GetHandler(void* value, void* context) {
    const char* text = QTaskNote_GetText(static_cast<QTask*>(value));
    size_t length = std::strlen(text);
    if (length > QTASKNOTE_SIZE - 1) {
        length = QTASKNOTE_SIZE - 1;
    }
    char* destination = *static_cast<char**>(context);
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}
void Nothing(void*, void*) {}

int Create(BuiltinType which, int parent, const char* name) {
    param_builtin[which] = ParamType_Create(parent, name);
    return param_builtin[which];
}

void SetHandlers(int type, ParamHandler print, ParamHandler read, ParamHandler get, ParamHandler set,
                 ParamHandler size, ParamHandler count) {
    ParamType_SetHandler(type, Param_GetPrintEvent(), print);
    ParamType_SetHandler(type, Param_GetReadEvent(), read);
    ParamType_SetHandler(type, Param_GetGetEvent(), get);
    ParamType_SetHandler(type, Param_GetSetEvent(), set);
    ParamType_SetHandler(type, Param_GetSizeEvent(), size);
    ParamType_SetHandler(type, Param_GetCountEvent(), count);
}

}  // namespace

/*
==================
Param_FormatReal

"%.20G", except that a whole number beyond the 32-bit integers, which
"%.20G" writes as bare digits, gets ".0": the script reads bare digits as a
32-bit integer and would wrap it. Infinities, NaN and a negative zero are
written in forms that the script reads back to the same value.
==================
*/
int Param_FormatReal(char* output, size_t size, double v) {
    // "%.20G" writes "INF" and "NAN", which no script reads: an infinity is
    // written as a number too large for a real, which the reader turns
    // into the infinity, and NaN as a sum that gives it. A negative zero
    // keeps its sign as "-0.0" (the integer "-0" would read as 0).
    const char* special = nullptr;
    if (std::isnan(v)) {
        special = "(1E999-1E999)";
    } else if (std::isinf(v)) {
        special = v > 0.0 ? "1E999" : "-1E999";
    } else if (v == 0.0 && std::signbit(v)) {
        special = "-0.0";
    }
    if (special != nullptr) {
        return std::snprintf(output, size, "%s", special);
    }
    int n = std::snprintf(output, size, "%.20G", v);
    if (n < 0 || static_cast<size_t>(n) + 3 > size || std::fabs(v) < 2147483648.0) {
        return n;
    }
    for (int i = 0; i < n; i++) {
        if (!((output[i] >= '0' && output[i] <= '9') || (i == 0 && output[i] == '-'))) {
            return n;
        }
    }
    std::memcpy(output + n, ".0", 3);
    return n + 2;
}

/*
==================
Param_RegisterBuiltinTypes

The 28 built-in types in their fixed order; a derived type takes its
parent's handlers when it is created, and sets its own afterwards.
==================
*/
void Param_RegisterBuiltinTypes() {
    SetHandlers(Create(PT_QUAT32, -1, "Quat32"), Quat32_Print, Quat32_Read, Bytes_Get<sizeof(Quat)>,
                Bytes_Set<sizeof(Quat)>, Size_Const<sizeof(Quat)>, Count_Const<5>);
    SetHandlers(Create(PT_REAL32, -1, "Real32"), Floats_Print<1>, Floats_Read<1>, Bytes_Get<sizeof(float)>,
                Bytes_Set<sizeof(float)>, Size_Const<sizeof(float)>, Count_Const<1>);
    SetHandlers(Create(PT_REAL32X3, -1, "Real32x3"), Floats_Print<3>, Floats_Read<3>, Bytes_Get<3 * sizeof(float)>,
                Bytes_Set<3 * sizeof(float)>, Size_Const<3 * sizeof(float)>, Count_Const<3>);
    SetHandlers(Create(PT_REAL32X9, -1, "Real32x9"), Real32x9_Print, Real32x9_Read, Bytes_Get<sizeof(Matrix33)>,
                Bytes_Set<sizeof(Matrix33)>, Size_Const<sizeof(Matrix33)>, Count_Const<3>);
    SetHandlers(Create(PT_REAL64, -1, "Real64"), Doubles_Print<1>, Doubles_Read<1>, Bytes_Get<sizeof(double)>,
                Bytes_Set<sizeof(double)>, Size_Const<sizeof(double)>, Count_Const<1>);
    SetHandlers(Create(PT_REAL64X3, -1, "Real64x3"), Doubles_Print<3>, Doubles_Read<3>, Bytes_Get<3 * sizeof(double)>,
                Bytes_Set<3 * sizeof(double)>, Size_Const<3 * sizeof(double)>, Count_Const<3>);
    SetHandlers(Create(PT_INT32, -1, "Int32"), Int32_Print, Int32_Read, Bytes_Get<sizeof(int32_t)>,
                Bytes_Set<sizeof(int32_t)>, Size_Const<sizeof(int32_t)>, Count_Const<1>);
    SetHandlers(Create(PT_INT16, -1, "Int16"), Int16_Print, Int16_Read, Bytes_Get<sizeof(int16_t)>,
                Bytes_Set<sizeof(int16_t)>, Size_Const<sizeof(int16_t)>, Count_Const<1>);
    SetHandlers(Create(PT_VARSTRING, -1, "VarString"), VarString_Print, VarString_Read, VarString_Get, VarString_Set,
                VarString_Size, Count_Const<1>);
    int fixed = Create(PT_FIXEDSTRING, -1, "FixedString");
    SetHandlers(Create(PT_STRING16, fixed, "String16"), FixedString_Print<16>, FixedString_Read<16>,
                FixedString_Get<16>, FixedString_Set<16>, FixedString_Size<16>, Count_Const<1>);
    SetHandlers(Create(PT_STRING32, fixed, "String32"), FixedString_Print<32>, FixedString_Read<32>,
                FixedString_Get<32>, FixedString_Set<32>, FixedString_Size<32>, Count_Const<1>);
    SetHandlers(Create(PT_STRING256, fixed, "String256"), FixedString_Print<256>, FixedString_Read<256>,
                FixedString_Get<256>, FixedString_Set<256>, FixedString_Size<256>, Count_Const<1>);
    SetHandlers(Create(PT_LEVELEXPRESSION, -1, "LevelExpression"), LevelExpressionText_Print,
                LevelExpressionText_Read, LevelExpressionText_Get, LevelExpressionText_Set, LevelExpressionText_Size,
                Count_Const<1>);
    SetHandlers(Create(PT_QTASKNOTE, -1, "QTaskNote"), QTaskNote_PrintHandler, nullptr, QTaskNote_GetHandler, Nothing,
                Size_Const<QTASKNOTE_SIZE>, Count_Const<1>);
    SetHandlers(Create(PT_BOOL8, -1, "bool8"), Bool8_Print, Bool8_Read, Bytes_Get<1>, Bytes_Set<1>, Size_Const<1>,
                Count_Const<1>);
    SetHandlers(Create(PT_GRAPH, -1, "Graph"), nullptr, nullptr, Nothing, Nothing, Size_Const<0>, nullptr);
    SetHandlers(Create(PT_GRAPHENVELOPE, -1, "GraphEnvelope"), Floats_Print<GRAPH_ENVELOPE_VALUES>,
                Floats_Read<GRAPH_ENVELOPE_VALUES>, Bytes_Get<GRAPH_ENVELOPE_VALUES * sizeof(float)>,
                Bytes_Set<GRAPH_ENVELOPE_VALUES * sizeof(float)>, Size_Const<GRAPH_ENVELOPE_VALUES * sizeof(float)>,
                Count_Const<GRAPH_ENVELOPE_VALUES>);
    Create(PT_SCRIPTFILE, param_builtin[PT_STRING256], "ScriptFile");
    Create(PT_BITFIELD, param_builtin[PT_INT32], "Bitfield");
    Create(PT_PITCHGRAPH, param_builtin[PT_GRAPHENVELOPE], "PitchGraph");
    Create(PT_RGB, param_builtin[PT_REAL32X3], "RGB");
    Create(PT_ANGLE, param_builtin[PT_REAL32], "Angle");
    Create(PT_DEGREES, param_builtin[PT_REAL32], "Degrees");
    ParamType_SetHandler(Create(PT_OBJECTPOS, param_builtin[PT_REAL64X3], "ObjectPos"), Param_GetPrintEvent(),
                         ObjectPos_Print);
    Create(PT_PUSHBUTTON, param_builtin[PT_BOOL8], "PushButton");
    Create(PT_DROPDOWNCOMBO, param_builtin[PT_VARSTRING], "DropDownCombo");
    int exact = Create(PT_REAL32X9EXACT, param_builtin[PT_REAL32X9], "Real32x9Exact");
    ParamType_SetHandler(exact, Param_GetPrintEvent(), Real32x9Exact_Print);
    ParamType_SetHandler(exact, Param_GetReadEvent(), Real32x9Exact_Read);
    ParamType_SetHandler(exact, Param_GetCountEvent(), Count_Const<10>);
}

void Param_UnregisterBuiltinTypes() {
    for (int& type : param_builtin) {
        if (type >= 0) {
            ParamType_Delete(type);
        }
        type = -1;
    }
}

int ParamType_GetFixedStringSize(int type) {
    if (ParamType_DerivesFrom(type, param_builtin[PT_STRING16])) return 16;
    if (ParamType_DerivesFrom(type, param_builtin[PT_STRING32])) return 32;
    if (ParamType_DerivesFrom(type, param_builtin[PT_STRING256])) return 256;
    return 0;
}

int ParamType_GetQuat32() { return param_builtin[PT_QUAT32]; }
int ParamType_GetReal32() { return param_builtin[PT_REAL32]; }
int ParamType_GetReal32x3() { return param_builtin[PT_REAL32X3]; }
int ParamType_GetReal32x9() { return param_builtin[PT_REAL32X9]; }
int ParamType_GetReal64() { return param_builtin[PT_REAL64]; }
int ParamType_GetReal64x3() { return param_builtin[PT_REAL64X3]; }
int ParamType_GetInt32() { return param_builtin[PT_INT32]; }
int ParamType_GetInt16() { return param_builtin[PT_INT16]; }
int ParamType_GetVarString() { return param_builtin[PT_VARSTRING]; }
int ParamType_GetFixedString() { return param_builtin[PT_FIXEDSTRING]; }
int ParamType_GetString16() { return param_builtin[PT_STRING16]; }
int ParamType_GetString32() { return param_builtin[PT_STRING32]; }
int ParamType_GetString256() { return param_builtin[PT_STRING256]; }
int ParamType_GetLevelExpression() { return param_builtin[PT_LEVELEXPRESSION]; }
int ParamType_GetQTaskNote() { return param_builtin[PT_QTASKNOTE]; }
int ParamType_GetBool8() { return param_builtin[PT_BOOL8]; }
int ParamType_GetGraph() { return param_builtin[PT_GRAPH]; }
int ParamType_GetGraphEnvelope() { return param_builtin[PT_GRAPHENVELOPE]; }
int ParamType_GetScriptFile() { return param_builtin[PT_SCRIPTFILE]; }
int ParamType_GetBitfield() { return param_builtin[PT_BITFIELD]; }
int ParamType_GetPitchGraph() { return param_builtin[PT_PITCHGRAPH]; }
int ParamType_GetRGB() { return param_builtin[PT_RGB]; }
int ParamType_GetAngle() { return param_builtin[PT_ANGLE]; }
int ParamType_GetDegrees() { return param_builtin[PT_DEGREES]; }
int ParamType_GetObjectPos() { return param_builtin[PT_OBJECTPOS]; }
int ParamType_GetPushButton() { return param_builtin[PT_PUSHBUTTON]; }
int ParamType_GetDropDownCombo() { return param_builtin[PT_DROPDOWNCOMBO]; }
int ParamType_GetReal32x9Exact() { return param_builtin[PT_REAL32X9EXACT]; }
