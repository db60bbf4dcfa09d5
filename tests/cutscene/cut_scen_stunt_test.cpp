// The Stunt fly-over: 4 s of real time from the top camera, then the controls; the timer stays
// off and its bar and the minimap hidden.
#include "cutscene/cut_scene_fixture.h"
#include "platform/animation.h"

using namespace cutscenetest;
using ql::Engine;

namespace {

// Runs the shipped stunt cut scene frame by frame, 60 to the second, and checks what is shown on
// either side of its four-second mark. Build wires the objects the cut scene switches and only
// then closes the objective dialog, which shows the cut scene and runs its first frame. Times in
// the tests therefore start one frame in.
class CutScenStuntTest : public CutSceneTest {
 protected:
  void Build() {
    root = BuildLevel(GameMode::Stunt, "stunt_cut_scene");
    cut = root->GetComponent<cutScen_Stunt>();
    ASSERT_TRUE(cut);
    cut->controls = controls;
    cut->map = map;
    cut->timebar = timebar;
    flyOver = cut->topcam->GetComponent<ql::Animation>();
    ASSERT_TRUE(flyOver);
    ASSERT_FALSE(flyOver->enabled()) << "the fly-over waits disabled";
    CloseObjective();
  }
  Ref<GameObject> root;
  Ref<cutScen_Stunt> cut;
  Ref<ql::Animation> flyOver;
};

TEST_F(CutScenStuntTest, FliesOverForFourRealSecondsWhateverTheTimeScaleThenShowsTheControls) {
  for (float scale : {1.0f, 0.001f}) {
    SCOPED_TRACE(scale);
    TearDown();
    SetUp();
    Build();
    ql::Time::SetTimeScale(scale);
    EXPECT_TRUE(flyOver->enabled());
    EXPECT_TRUE(flyOver->isPlaying());
    // 234 frames and the one in Build make about 3.92 s; the next 9 pass four seconds. Counted in
    // scaled time, 0.001 would stretch the wait to 4000 s.
    Seconds(3.9);
    EXPECT_TRUE(root->activeSelf());
    EXPECT_FALSE(controls->activeSelf());
    Seconds(0.15);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_FALSE(map->activeSelf());
    EXPECT_FALSE(timebar->activeSelf());
    EXPECT_EQ(TimeStarts(), 0) << "the stunt opening leaves the level timer off";
  }
}

TEST_F(CutScenStuntTest, DelayRunsTheFlyOverAgain) {
  Build();
  Seconds(2.0);
  cut->delay();
  // 4.1 s after the first run began but only 2.1 s after the second, so it is the first that ends
  // here.
  Seconds(2.1);
  EXPECT_FALSE(root->activeSelf()) << "the first run still ends on time";
  // Hidden again, so that only the new run can bring the controls back.
  controls->SetActive(false);
  root->SetActive(true);
  cut->delay();
  Seconds(4.1);
  EXPECT_TRUE(controls->activeSelf());
  EXPECT_FALSE(root->activeSelf());
}

}  // namespace
