// The id registry: a growable array of {value, in-use} records handing out
// small indices for values. Record 0 is reserved, so an index is never 0.
#pragma once

#include <cstdint>

constexpr int32_t IDREGISTRY_INITIAL_RECORDS = 1024;
constexpr int32_t IDREGISTRY_GROW_STEP = 256;

void IdRegistry_Init(int32_t growStep, int32_t records);
void IdRegistry_Free();
// Appends {value, in use}; returns its index.
int32_t IdRegistry_Add(uintptr_t value);
// The value at an index (0 outside the records).
uintptr_t IdRegistry_Get(int32_t index);
// The index of the first record from 1 on that holds the value, or -1.
int32_t IdRegistry_Find(uintptr_t value);
// Clears the in-use flag of the record that holds the value.
void IdRegistry_Release(uintptr_t value);
int32_t IdRegistry_GetCount();
int IdRegistry_IsInUse(int32_t index);
