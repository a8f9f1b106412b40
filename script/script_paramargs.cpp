// The parameter system's argument readers: how parameter types read task
// fields out of the arguments of a script call (object files, saved states,
// console commands).
#include "script/script_paramargs.h"

#include "core/param.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

namespace {

void ScriptParamArgs_GetString(int index, ScriptCallContext* args, char* buffer, int size) {
    Script_GetStringArg(index, args, buffer, size);
}

/*
ScriptParamArgs_Literal: the text of an argument written as a string
literal, whatever its length, straight from the expression tree. Bytecode
arguments and other expressions have none: they are evaluated instead.
*/
const char* ScriptParamArgs_Literal(int index, const ScriptCallContext* args) {
    if (args->fromVM || args->args == nullptr || index < 0 || index >= args->argCount) {
        return nullptr;
    }
    const ScriptExprNode* node = args->args[index];
    if (node == nullptr || node->kind != SCRIPT_NODE_STRING) {
        return nullptr;
    }
    return node->text;
}

struct ConstantWalk {
    ParamConstantVisitor visit;
    void* user;
};

void ScriptParamArgs_OfferSymbol(const char* name, ScriptSymbol* symbol, void* user) {
    if (symbol->kind != SCRIPT_SYMBOL_CONSTANT || symbol->valueType != SCRIPT_TYPE_INT) {
        return;
    }
    ScriptValue value;
    Script_ReadSymbol(symbol, &value);
    auto* walk = static_cast<ConstantWalk*>(user);
    walk->visit(name, value.i, walk->user);
}

void ScriptParamArgs_ForEachIntConstant(ParamConstantVisitor visit, void* user) {
    ConstantWalk walk = {visit, user};
    Script_ForEachSymbol(&walk, ScriptParamArgs_OfferSymbol);
}

const ParamArgReader script_paramArgs = {
    Script_GetArgCount, Script_GetIntArg, Script_GetRealArg, ScriptParamArgs_GetString, ScriptParamArgs_Literal,
    ScriptParamArgs_ForEachIntConstant,
};

}  // namespace

void Script_LendParamArgs() { Param_SetArgReader(&script_paramArgs); }
