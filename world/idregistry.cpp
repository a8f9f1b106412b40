// The id registry.
#include "world/idregistry.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

namespace {
struct IdRecord {
    uintptr_t value;
    int32_t inUse;
};
}  // namespace

static IdRecord* idregistry_records;
static int32_t idregistry_capacity;
static int32_t idregistry_count;
static int32_t idregistry_growStep;

void IdRegistry_Init(int32_t growStep, int32_t records) {
    IdRegistry_Free();
    idregistry_growStep = growStep > 0 ? growStep : IDREGISTRY_GROW_STEP;
    idregistry_capacity = records > 0 ? records : 1;
    idregistry_records = static_cast<IdRecord*>(Mem_Alloc(1, sizeof(IdRecord) * idregistry_capacity));
    std::memset(idregistry_records, 0, sizeof(IdRecord) * idregistry_capacity);
    idregistry_count = 1;  // record 0 stays {0, 0}
}

void IdRegistry_Free() {
    if (idregistry_records != nullptr) {
        Mem_Free(idregistry_records);
    }
    idregistry_records = nullptr;
    idregistry_capacity = idregistry_count = 0;
}

/*
IdRegistry_Add: a full array grows by the step; the indices stay 32-bit,
so the array stops growing before they would wrap.
*/
int32_t IdRegistry_Add(uintptr_t value) {
    if (idregistry_records == nullptr) {
        IdRegistry_Init(IDREGISTRY_GROW_STEP, IDREGISTRY_INITIAL_RECORDS);
    }
    if (idregistry_count == idregistry_capacity) {
        if (idregistry_capacity > INT32_MAX - idregistry_growStep) {
            PC_Fatal("IdRegistry is full");
        }
        int32_t capacity = idregistry_capacity + idregistry_growStep;
        IdRecord* records = static_cast<IdRecord*>(Mem_Alloc(1, sizeof(IdRecord) * capacity));
        std::memset(records, 0, sizeof(IdRecord) * capacity);
        std::memcpy(records, idregistry_records, sizeof(IdRecord) * idregistry_count);
        Mem_Free(idregistry_records);
        idregistry_records = records;
        idregistry_capacity = capacity;
    }
    idregistry_records[idregistry_count] = {value, 1};
    return idregistry_count++;
}

uintptr_t IdRegistry_Get(int32_t index) {
    return (index >= 0 && index < idregistry_count) ? idregistry_records[index].value : 0;
}

int32_t IdRegistry_Find(uintptr_t value) {
    for (int32_t i = 1; i < idregistry_count; i++) {
        if (idregistry_records[i].value == value) {
            return i;
        }
    }
    return -1;
}

void IdRegistry_Release(uintptr_t value) {
    int32_t index = IdRegistry_Find(value);
    if (index > 0) {
        idregistry_records[index].inUse = 0;
    }
}

int32_t IdRegistry_GetCount() { return idregistry_count; }
int IdRegistry_IsInUse(int32_t index) {
    return (index > 0 && index < idregistry_count) ? idregistry_records[index].inUse : 0;
}
