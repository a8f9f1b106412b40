// The definition entries' shared runs. DefineAndCheck: the input, after a
// beginning of the entry's own, becomes the arguments of one
// DefinePhysicsObjType call run by the script interpreter; every type the
// table then holds is given to the entry's check, and the table is emptied.
// DefinePart: the input becomes the arguments after a part's task type in
// one DefineMagicObj call ("fuzzpart" of "fuzzmodel").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fatal_guard.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/physicsobjtype.h"

namespace fuzzphys {

template <typename Check>
void DefineAndCheck(const std::string& head, const uint8_t* data, size_t size, const char* fileName, Check check) {
    std::string text = "DefinePhysicsObjType(" + head;
    text.append(reinterpret_cast<const char*>(data), size);
    text += ");\n";
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), fileName);
    } catch (const tv::FatalCaught&) {
        // A definition inside the arguments may fill the table or repeat a model: fatal by design.
    }
    for (int i = 0; i < PhysicsObjType_GetCount(); i++) check(PhysicsObjType_Get(i));
    PhysicsObjType_DeleteAll();
    Script_SetBreakRequest(0);
}

inline void DefinePart(uint16_t type, const uint8_t* data, size_t size, const char* fileName) {
    std::string text = "DefineMagicObj(\"fuzzpart\", \"fuzzmodel\", " + std::to_string(type);
    if (size > 0) {
        text += ", ";
        text.append(reinterpret_cast<const char*>(data), size);
    }
    text += ");\n";
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), fileName);
    } catch (const tv::FatalCaught&) {
        // A definition inside the arguments may fill the table: fatal by design.
    }
}

}  // namespace fuzzphys
