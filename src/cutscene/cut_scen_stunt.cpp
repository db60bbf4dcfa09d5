/*
 * Runs the fly-over as one coroutine, launched by Start or delay: it enables the top camera's
 * animation, waits, swaps the HUD pieces and switches its own object off.
 */
#include "cutscene/cut_scen_stunt.h"

#include "platform/animation.h"
#include "platform/log.h"

using namespace ql;

QL_REGISTER_COMPONENT(cutScen_Stunt) {
  t.Field("topcam", &cutScen_Stunt::topcam);
  t.Field("controls", &cutScen_Stunt::controls);
  t.Field("map", &cutScen_Stunt::map);
  t.Field("timebar", &cutScen_Stunt::timebar);
  t.Method("delay", &cutScen_Stunt::delay);
}

namespace {

void SetShown(const Ref<GameObject>& object, bool shown) {
  if (GameObject* o = object.get()) o->SetActive(shown);
}

}  // namespace

void cutScen_Stunt::Start() { StartCoroutine(Scene()); }

void cutScen_Stunt::delay() { StartCoroutine(Scene()); }

// Real time, so a slowed or frozen game cannot hold the player in the fly-over.
ql::Routine cutScen_Stunt::Scene() {
  Ref<Animation> flyOver = topcam ? topcam->GetComponent<Animation>() : Ref<Animation>();
  // A missing Animation is only logged; the wait and the hand-over still follow, so the player
  // gets the controls.
  if (flyOver)
    flyOver->SetEnabled(true);
  else
    Log::Error(Str("cutScen_Stunt on ", gameObject().path(), ": topcam has no Animation to fly over the course"));
  co_await WaitRealtime{kFlyOverSeconds};
  SetShown(controls, true);
  SetShown(map, false);
  SetShown(timebar, false);
  // Comes last, after the HUD has been handed over.
  gameObject().SetActive(false);
}
