// Human queries: the Human type's answers to the camera, the world, the AI,
// the map computer and the area triggers, and the per-step activation search.
#include "humans/humanquery.h"

#include "humans/human.h"
#include "humans/humanview.h"
#include "world/boneobj.h"

namespace {

HumanView* HumanQuery_ViewOf(Human* human) { return reinterpret_cast<HumanView*>(human->pHumanView); }

}  // namespace

/*
Human_GetHumanCameraInfoHandler: the camera asks every frame where to be.
The answer is the view's eye, orientation and fields of view with the body's
orientation and camera mode; the orbit modes look at the body's centre, third
person asks for the chase camera, a scripted override for its own place.
*/
void Human_GetHumanCameraInfoHandler(QTask* task, void* data) {
    HumanCameraInfo* info = static_cast<HumanCameraInfo*>(data);
    if (info == nullptr) {
        return;
    }
    Human* h = reinterpret_cast<Human*>(task);
    HumanView* view = HumanQuery_ViewOf(h);
    info->bodyOrientation = h->bone.model.orientation;
    info->mode = h->eHumanCameraMode;
    if (view != nullptr) {
        info->position = view->tPos;
        info->orientation = view->tOrientation;
        info->vFOV = view->vFOV;
        info->vObjectFOV = view->vObjectFOV;
    } else {
        // A human without a view answers from its body.
        info->position = h->bone.model.base.obj.position;
        info->orientation = h->bone.model.orientation;
    }
    if (info->mode == HUMANCAMERA_MODE_ORBIT || info->mode == HUMANCAMERA_MODE_ORBIT_MOUSE) {
        BoneObj_GetCentreWorld(&h->bone, &info->position);
    }
    if (h->isThirdPerson) {
        info->mode = HUMANCAMERA_MODE_CHASE;
    } else if (view != nullptr && view->isOverride) {
        info->position = view->tOverridePos;
        info->orientation = view->overrideOrientation;
        info->mode = HUMANCAMERA_MODE_SCRIPTED;
    }
}
