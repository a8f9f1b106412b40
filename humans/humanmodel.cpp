// Human model names: the soldier model variants.
#include "humans/humannatives.h"

#include <cstdio>
#include <cstring>

// Grows by one on every call, shared by all humans.
static int32_t humanmodel_variantCounter;

// The generic soldier names and the variant pattern each becomes, tried in this order.
struct HumanModelVariantRow {
    const char* name;
    const char* pattern;
};
static constexpr HumanModelVariantRow humanmodel_variants[] = {
    {"ch_rsg_1", "rsg%d_1"},  {"rsg_1", "rsg%d_1"},     {"resg_1", "resg%d_1"}, {"ch_resg_1", "resg%d_1"},
    {"libgu_1", "libgu%d_1"}, {"les_1", "les%d_1"},     {"chn_1", "chn%d_1"},   {"csf_1", "csf%d_1"},
};

/*
=============
Human_PickModelVariant

Variant = (counter mod 3) + 1, the counter growing on every call, so three
soldiers placed with "rsg_1" load "rsg1_1", "rsg2_1" and "rsg3_1", and a
human of another model between them still moves the counter on. The result
is never longer than HUMAN_MODEL_NAME_SIZE - 1 characters.
=============
*/
void Human_PickModelVariant(char* modelName) {
    const int32_t variant = humanmodel_variantCounter % 3 + 1;
    humanmodel_variantCounter++;
    if (modelName == nullptr) {
        return;
    }
    for (const HumanModelVariantRow& row : humanmodel_variants) {
        if (std::strcmp(modelName, row.name) == 0) {
            std::snprintf(modelName, HUMAN_MODEL_NAME_SIZE, row.pattern, variant);
            return;
        }
    }
}

int32_t Human_GetModelVariantCounter() { return humanmodel_variantCounter; }
void Human_SetModelVariantCounter(int32_t counter) { humanmodel_variantCounter = counter; }
