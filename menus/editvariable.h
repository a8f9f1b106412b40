// Edit variables: integer variables that level designers place as editor
// objects. Scripts and the expressions of other objects read and write one
// as "%s.nValue" under its unique name; each step it adds the value of its
// Add expression and subtracts that of its Sub expression.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "world/editorobj.h"

struct EditVariable {
    EditorRigidObj base;
    Vec3d position;        // "Position": where the editor shows it
    int32_t value;         // "Initial value": the start value, then the variable itself ("%s.nValue")
    LevelExpression add;   // "Add"
    LevelExpression sub;   // "Sub"
    uint8_t symbolsRegistered;
    char symbolName[QTASK_UNIQUE_NAME_SIZE];  // the unique name "%s.nValue" was published under
};

extern uint16_t EditVariable_Type;
void EditVariable_Register();
void EditVariable_Unregister();
