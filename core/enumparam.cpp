// Enum parameter types: fields that read like their base types and print the
// name of the script constant whose value they hold, chosen among the names
// that the field's enumeration patterns accept.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/text.h"

namespace {

int enumparam_int32 = -1;
int enumparam_real32 = -1;
int enumparam_string16 = -1;
int enumparam_string32 = -1;
int enumparam_string256 = -1;

// Writes the text at the query's output, within its room.
void EnumParam_WriteName(ParamEnumQuery* query, const char* name) {
    if (query->output != nullptr && query->room > 0) {
        std::snprintf(query->output, static_cast<size_t>(query->room), "%s", name);
    }
}

/*
EnumParam_PrintValue: the name of the first accepted candidate with the
value, or the value itself. Reals fall back to "%.20G" as Real32 prints, so
that a value without a name keeps its precision in the file.
*/
void EnumParam_PrintNumber(ParamPrintContext* ctx, const ParamEnumeration* enumeration, int queryType,
                           int32_t integer, float real) {
    ParamEnumQuery query = {};
    query.enumeration = enumeration;
    query.type = queryType;
    query.output = ctx->output;
    query.room = ctx->room;
    query.integer = integer;
    query.real = real;
    query.text = "";
    if (enumeration != nullptr && enumeration->enumerator != nullptr) {
        Enumeration_Enumerate(enumeration, EnumParam_Match, &query);
        if (query.found) {
            return;
        }
    }
    if (queryType == ParamType_GetInt32()) {
        std::snprintf(ctx->output, static_cast<size_t>(ctx->room), "%d", integer);
    } else {
        char text[64];
        Param_FormatReal(text, sizeof(text), static_cast<double>(real));
        std::snprintf(ctx->output, static_cast<size_t>(ctx->room), "%s", text);
    }
}

/*
EnumParam_Print: the print handler of the five enum types. A text field
prints its own text whatever the enumeration holds (a text query answers
with the query text), and goes through the string writer so that quotes and
backslashes in it are escaped.
*/
void EnumParam_Print(void* value, void* context) {
    auto* ctx = static_cast<ParamPrintContext*>(context);
    if (ctx->output == nullptr || ctx->room <= 0) {
        return;
    }
    ctx->output[0] = '\0';
    const ParamListEntry* entry = ctx->entry;
    if (entry == nullptr) {
        return;
    }
    const auto* enumeration = static_cast<const ParamEnumeration*>(entry->extra);
    int type = entry->type;
    if (EnumParam_IsTextType(type)) {
        int fixed = ParamType_GetFixedStringSize(type);
        if (fixed > 0) {
            char text[256];
            std::memcpy(text, value, static_cast<size_t>(fixed));
            text[fixed - 1] = '\0';
            Text_QuoteString(ctx->output, ctx->quote, ctx->room, text, PARAM_STRING_SEGMENT);
        } else {
            const char* text;
            std::memcpy(&text, value, sizeof(text));
            Text_QuoteString(ctx->output, ctx->quote, ctx->room, text != nullptr ? text : "", PARAM_STRING_SEGMENT);
        }
    } else if (ParamType_DerivesFrom(type, ParamType_GetInt32())) {
        int32_t integer;
        std::memcpy(&integer, value, sizeof(integer));
        EnumParam_PrintNumber(ctx, enumeration, ParamType_GetInt32(), integer, 0.0f);
    } else if (ParamType_DerivesFrom(type, ParamType_GetReal32())) {
        float real;
        std::memcpy(&real, value, sizeof(real));
        EnumParam_PrintNumber(ctx, enumeration, ParamType_GetReal32(), 0, real);
    }
}

void EnumParam_OfferConstant(const char* name, int32_t value, void* user) {
    auto* visitor = static_cast<ParamEnumVisitor*>(user);
    if (visitor->query != nullptr && visitor->query->found) {
        return;
    }
    int32_t integer = value;
    ParamEnumCandidate candidate = {ParamType_GetInt32(), name, &integer};
    visitor->match(visitor, &candidate);
}

int EnumParam_Create(int parent, const char* name) {
    if (parent < 0) {
        PC_Fatal("Undefined parameter type '%s'.", name);
    }
    int type = ParamType_Create(parent, name);
    ParamType_SetHandler(type, Param_GetPrintEvent(), EnumParam_Print);
    return type;
}

}  // namespace

void EnumParam_RegisterTypes() {
    enumparam_int32 = EnumParam_Create(ParamType_GetInt32(), "EnumInt32");
    enumparam_real32 = EnumParam_Create(ParamType_GetReal32(), "EnumReal32");
    enumparam_string16 = EnumParam_Create(ParamType_GetString16(), "EnumString16");
    enumparam_string32 = EnumParam_Create(ParamType_GetString32(), "EnumString32");
    enumparam_string256 = EnumParam_Create(ParamType_GetString256(), "EnumString256");
}

void EnumParam_UnregisterTypes() {
    for (int* type : {&enumparam_int32, &enumparam_real32, &enumparam_string16, &enumparam_string32,
                      &enumparam_string256}) {
        if (*type >= 0) {
            ParamType_Delete(*type);
        }
        *type = -1;
    }
}

int EnumParam_GetInt32Type() { return enumparam_int32; }
int EnumParam_GetReal32Type() { return enumparam_real32; }
int EnumParam_GetString16Type() { return enumparam_string16; }
int EnumParam_GetString32Type() { return enumparam_string32; }
int EnumParam_GetString256Type() { return enumparam_string256; }

void Enumeration_Init(ParamEnumeration* enumeration, ParamEnumeratorFn enumerator) {
    List_Init(&enumeration->patterns);
    enumeration->enumerator = enumerator;
}

int Enumeration_AddPattern(ParamEnumeration* enumeration, const char* pattern) {
    auto* node = static_cast<ParamEnumPattern*>(Mem_Alloc(alignof(ParamEnumPattern), sizeof(ParamEnumPattern)));
    if (pattern == nullptr || !Pattern_Compile(pattern, &node->program)) {
        PC_Warning("Enumeration: bad pattern '%s'", pattern != nullptr ? pattern : "");
        Mem_Free(node);
        return 0;
    }
    node->text = pattern;
    List_AddTail(&node->node, &enumeration->patterns);
    return 1;
}

ParamEnumPattern* Enumeration_MatchName(const ParamEnumeration* enumeration, const char* name) {
    if (enumeration == nullptr || name == nullptr) {
        return nullptr;
    }
    auto* patterns = const_cast<ListHeader*>(&enumeration->patterns);
    LIST_FOREACH(n, patterns) {
        auto* node = reinterpret_cast<ParamEnumPattern*>(n);
        if (Pattern_Match(nullptr, nullptr, name, node->program.states, node->program.classes, 0)) {
            return node;
        }
    }
    return nullptr;
}

void Enumeration_Enumerate(const ParamEnumeration* enumeration, ParamEnumMatchFn match, ParamEnumQuery* query) {
    if (enumeration == nullptr || enumeration->enumerator == nullptr) {
        return;
    }
    ParamEnumVisitor visitor = {enumeration, match, query};
    enumeration->enumerator(&visitor);
}

void Enumeration_Free(ParamEnumeration* enumeration) { List_FreeNodes(&enumeration->patterns); }

void EnumParam_AllScriptConstants(ParamEnumVisitor* visitor) { ParamArgs_ForEachIntConstant(EnumParam_OfferConstant, visitor); }

bool EnumParam_IsTextType(int type) {
    return ParamType_DerivesFrom(type, ParamType_GetString16()) ||
           ParamType_DerivesFrom(type, ParamType_GetString32()) ||
           ParamType_DerivesFrom(type, ParamType_GetString256()) ||
           ParamType_DerivesFrom(type, ParamType_GetVarString());
}

/*
==================
EnumParam_Match

An integer query takes an integer candidate of equal value or a real one
that truncates to it; a real query takes a candidate equal to it as a 32-bit
real; a text query a candidate of the same name. Only names that one of the
enumeration's patterns accepts count.
==================
*/
int EnumParam_Match(ParamEnumVisitor* visitor, const ParamEnumCandidate* candidate) {
    ParamEnumQuery* query = visitor->query;
    if (query == nullptr || query->found || candidate == nullptr || candidate->name == nullptr) {
        return query != nullptr && query->found;
    }
    bool candidateInt = ParamType_DerivesFrom(candidate->type, ParamType_GetInt32());
    bool candidateReal = ParamType_DerivesFrom(candidate->type, ParamType_GetReal32());
    bool equal = false;
    if (query->type == ParamType_GetInt32()) {
        if (candidateInt) {
            int32_t v;
            std::memcpy(&v, candidate->value, sizeof(v));
            equal = v == query->integer;
        } else if (candidateReal) {
            float v;
            std::memcpy(&v, candidate->value, sizeof(v));
            equal = Param_RealToInt(static_cast<double>(v)) == query->integer;
        }
    } else if (query->type == ParamType_GetReal32()) {
        if (candidateInt) {
            int32_t v;
            std::memcpy(&v, candidate->value, sizeof(v));
            equal = static_cast<float>(v) == query->real;
        } else if (candidateReal) {
            float v;
            std::memcpy(&v, candidate->value, sizeof(v));
            equal = v == query->real;
        }
    } else {
        equal = query->text != nullptr && std::strcmp(candidate->name, query->text) == 0;
    }
    if (!equal || Enumeration_MatchName(visitor->enumeration, candidate->name) == nullptr) {
        return 0;
    }
    EnumParam_WriteName(query, query->type == ParamType_GetInt32() || query->type == ParamType_GetReal32()
                                   ? candidate->name
                                   : query->text);
    query->found = 1;
    return 1;
}

void List_FreeNodes(ListHeader* list) {
    while (!List_IsEmpty(list)) {
        Mem_Free(List_RemHead(list));
    }
}
