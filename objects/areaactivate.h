// Trigger areas: AreaActivate, an oriented box that counts, every step, the
// things of chosen kinds inside it, and the registry of the area criteria
// that say what counts. Each criterion is a named test; its name becomes a
// script constant whose value is the criterion's bit, and an area's
// "Criteria" expression over those constants picks the tests it runs.
// Level scripts read the count as "%s.nActive" and test single objects
// with the native AreaActivate_IdInArea.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"

// The registry holds bits 0 to 30: a 32nd criterion is a fatal error.
constexpr int AREAACTIVATE_CRITERIA_SLOTS = 31;

// A placed trigger box. Its parent type is EditorRigidObj: no model, not
// filed in the cube world.
struct AreaActivate {
    EditorRigidObj base;
    Vec3d boundsMin;              // smallest x, y, z of the box's eight corners
    Vec3d boundsMax;              // largest x, y, z
    Vec3d position;               // "Position": the box's centre
    Matrix33 orientation;         // "Orientation": its columns are the box's axes
    Vec3 halfExtents;             // half of each dimension
    Vec3 dimensions;              // "Dimensions": edge lengths (world units)
    int32_t nActive;              // the total count of the last step
    uint32_t criteriaMask;        // the value of "Criteria"
    char* criteriaText;           // "Criteria": owned by the area
    uint8_t isSymbolsRegistered;  // "%s.nActive" and "%s.nClientID" are registered
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // under this name
    uint8_t isCountFrozen;        // the step leaves nActive alone (a network client)
    int32_t nClientID;            // the client reported by the last criterion that found something
};

// The record a criterion test gets: the asking area and the count the test
// adds to. A test may store the network client id of what it found, and a
// test on a network client sets serverDecides, which freezes the area's
// count. previousCount is the area's nActive (a server tells the clients
// when its count differs); criteriaMask is the area's mask (the team
// criteria read theirs). The box is the area's bounding box; without an
// area, AreaActivate_Contains tests a point against it.
struct AreaActivateCount {
    Vec3d boxMin;
    Vec3d boxMax;
    int32_t count;
    int32_t previousCount;
    int32_t clientId;
    uint8_t serverDecides;
    uint32_t criteriaMask;
    QTask* area;                  // the AreaActivate asking; NULL for a bare box
};

// A criterion test: adds to record->count (data is the AreaActivateCount)
// and answers that count.
using AreaCriteriaTest = int (*)(QTask* area, void* record);

extern uint16_t AreaActivate_Type;

// --- The criteria registry ------------------------------------------------------
// Takes the first free slot i, binds the script constant `name` to 1 << i and
// answers that bit. With every slot taken: the fatal error "Unable to register
// AreaActivate criteria" (0 answered when the fatal-error handler returns).
uint32_t AreaActivate_RegisterCriteria(const char* name, AreaCriteriaTest test);
// Frees the slot of the lowest set bit of `bit` and removes its constant.
void AreaActivate_UnregisterCriteria(uint32_t bit);
// The same, found by the criterion's name.
void AreaActivate_RemoveCriteria(const char* name);
// The test of a slot, NULL for a free slot or a bit outside the registry.
AreaCriteriaTest AreaActivate_GetCriteriaTest(int slot);

// --- Areas ----------------------------------------------------------------------
// The area a task is, NULL for any other task.
AreaActivate* AreaActivate_FromTask(QTask* task);
// 1 when the point lies in the area's box, bounds included: the point's
// offset from the centre along each of the three axes (in single precision)
// is within the half extent. An area whose orientation is all zero holds
// every point.
int AreaActivate_IsPointInside(const Vec3d* point, const AreaActivate* area);
// Whether a point lies in a criterion record's area (its oriented box), or,
// for a record without an area, in its bounding box.
bool AreaActivate_Contains(const AreaActivateCount* record, const Vec3d* point);
uint32_t AreaActivate_GetCriteriaMask(QTask* area);
int32_t AreaActivate_GetActive(QTask* area);
// Sets nActive and nClientID together (what a client receives from its server).
void AreaActivate_SetActive(QTask* area, int32_t count, int32_t clientId);
void AreaActivate_SetCountFrozen(QTask* area, int frozen);

// The type, its two parameter lists and the native AreaActivate_IdInArea.
void AreaActivate_Register();
void AreaActivate_Unregister();
