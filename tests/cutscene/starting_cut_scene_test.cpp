// The opening of a level: walk, ring, answer, the two spoken and typed lines, the walk to the
// vehicle and the hand-over to the level, or a skip at any point; the level time starts once.
#include <functional>

#include "cutscene/cut_scene_fixture.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/path_mover.h"
#include "platform/ui.h"

using namespace cutscenetest;
using ql::Engine;

namespace {

// Plays the opening cut scene through its whole timeline and through skips taken at different
// points. Build hands the cut scene its controls, minimap, level controller and two made-up voice
// clips while it is still inactive, then closes the dialog so that its first frame runs. The tests
// step the engine until something visible changes and count the frames, 60 to the second, so each
// count is measured from the previous event. Both ways out must leave the state that
// ExpectHandedOver describes and start the level time once.
class StartingCutSceneTest : public CutSceneTest {
 public:  // the skip cases reach the cut scene through the fixture
  void Build(float femaleSeconds = 4.0f, float driverSeconds = 2.0f) {
    root = BuildLevel(GameMode::City, "starting_cut_scene");
    cut = root->GetComponent<StartingCutScene>();
    ASSERT_TRUE(cut);
    cut->GameControls = controls;
    cut->MapCamera = map;
    cut->LevelControllerHandler = g.controller;
    // The waits after each line follow from the clip's length, so the lengths given here set the
    // timeline.
    cut->FemaleVoice = Clip("female", femaleSeconds);
    cut->DriverVoice = Clip("driver", driverSeconds);
    CloseObjective();
  }
  ql::PathMover& Walker() const { return *cut->Driver->GetComponent<ql::PathMover>(); }
  ql::Animation& Figure() const { return *cut->DriverAnimator; }
  ql::AudioSource& Ring() const { return *cut->CellPhoneModel->GetComponent<ql::AudioSource>(); }
  ql::AudioSource& Voice() const { return *root->GetComponent<ql::AudioSource>(); }
  bool Speaking(const std::shared_ptr<const ql::AudioClip>& clip) const {
    // Looks for the clip object itself among the one-shots, so the two voices cannot be confused
    // on their shared source.
    for (const auto& shot : Voice().oneShots())
      if (shot.clip == clip) return true;
    return false;
  }
  // Frames until `done` holds (at most `limit` seconds); -1 if it never did.
  static int FramesUntil(const std::function<bool()>& done, double limit = 30.0) {
    // Runs a frame before asking, so a hit is at least 1 even if the condition already held, and
    // callers can test for more than zero.
    for (int f = 1; f <= static_cast<int>(limit * 60.0); ++f) {
      Engine::RunFrames(1);
      if (done()) return f;
    }
    return -1;
  }
  void ExpectHandedOver() const {
    // Reads the objects' own flags. The level start is not part of this, so callers check
    // TimeStarts themselves.
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_TRUE(map->activeSelf());
    EXPECT_FALSE(cut->CutsceneCanvas->activeSelf());
    EXPECT_FALSE(root->activeSelf());
    EXPECT_TRUE(cut->BlurScreen->activeSelf());
  }

  Ref<GameObject> root;
  Ref<StartingCutScene> cut;
};

TEST_F(StartingCutSceneTest, TheWholeTimelineFromTheFirstStepsToTheLevelStart) {
  Build(4.0f, 2.0f);
  EXPECT_TRUE(root->activeSelf());
  EXPECT_FALSE(map->activeSelf()) << "the minimap hides at once";
  EXPECT_FALSE(controls->activeSelf());

  // Six seconds standing, then the walk.
  const int walks = FramesUntil([&] { return Walker().isMoving(); });
  // The six seconds are 360 frames and CloseObjective has already run the first, which leaves 359.
  EXPECT_NEAR(walks, 6 * 60 - 1, 1);
  EXPECT_TRUE(Figure().IsPlaying("Walk"));

  // The path's ring point: the walker waits, the phone rings, the call panel is up.
  ASSERT_GT(FramesUntil([&] { return cut->CellPhoneUI->activeInHierarchy(); }), 0);
  // Paused, not stopped: the walk later goes on along the same path from here.
  EXPECT_TRUE(Walker().isPaused());
  EXPECT_TRUE(Figure().IsPlaying("Idle"));
  EXPECT_TRUE(cut->CellPhoneModel->activeInHierarchy());
  EXPECT_TRUE(Ring().isPlaying());
  Seconds(20.0);
  EXPECT_TRUE(Ring().isPlaying()) << "the call waits for an answer with no time limit";
  EXPECT_TRUE(Walker().isPaused());

  // Answered through the panel's control.
  Ref<ql::Button> answer = cut->CellPhoneUI->FindChild("AnswerButton")->GetComponent<ql::Button>();
  ASSERT_TRUE(answer->Click());
  EXPECT_FALSE(cut->CellPhoneUI->activeSelf());
  EXPECT_FALSE(Ring().isPlaying());
  EXPECT_TRUE(Figure().IsPlaying("CellPhone"));
  EXPECT_FLOAT_EQ(Figure().GetClip("CellPhone")->speed, 1.4f);

  const int female = FramesUntil([&] { return Speaking(cut->FemaleVoice); });
  // 2.5 s at 60 frames a second.
  EXPECT_NEAR(female, 150, 1) << "the customer speaks 2.5 s after the answer";
  const int driver = FramesUntil([&] { return Speaking(cut->DriverVoice); });
  // Counted from the start of the customer's line: (4 + 1) x 60 = 300.
  EXPECT_NEAR(driver, 300, 1) << "the driver answers 4 s + 1 s after a 4 s line";
  EXPECT_EQ(cut->FemaleText->text, StartingCutScene::kFemaleLine);
  const int walksOn = FramesUntil([&] { return !Walker().isPaused(); });
  // Counted from the start of the driver's line: (2 + 1) x 60 = 180.
  EXPECT_NEAR(walksOn, 180, 1) << "2 s + 1 s after a 2 s line";
  EXPECT_FALSE(cut->CellPhoneModel->activeSelf());
  EXPECT_TRUE(Figure().IsPlaying("Walk"));
  EXPECT_EQ(cut->DriverText->text, StartingCutScene::kDriverLine);

  // The end of the path: the overlay at once, the level two seconds later.
  ASSERT_GT(FramesUntil([&] { return cut->BlurScreen->activeSelf(); }), 0);
  EXPECT_TRUE(Figure().IsPlaying("EnteringCar"));
  EXPECT_TRUE(root->activeSelf());
  // The overlay covers a two-second wait in which the cut scene must stay active and the level
  // must not have started.
  EXPECT_EQ(TimeStarts(), 0);
  const int starts = FramesUntil([&] { return TimeStarts() > 0; });
  EXPECT_NEAR(starts, 120, 1);
  ExpectHandedOver();
  // Long enough for a second start to show itself.
  Seconds(10.0);
  EXPECT_EQ(TimeStarts(), 1);
}

TEST_F(StartingCutSceneTest, TheCameraVisitsItsStationsOnTheWay) {
  Build();
  // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
  // above 0.9999 means the two differ by less than about 1.6 degrees.
  auto at = [&](size_t station) {
    return glm::distance(cut->CameraCutScene->transform().position(), cut->CameraPositions[station]->transform().position()) <
               1e-3f &&
           std::abs(glm::dot(cut->CameraCutScene->transform().rotation(),
                             cut->CameraPositions[station]->transform().rotation())) > 0.9999f;
  };
  Seconds(3.1);
  EXPECT_TRUE(at(0)) << "station 0 after 3 s";
  // Brings the total to 8.6 s: six standing, 2.5 for the move and 0.1 to spare.
  Seconds(6.0 - 3.1 + 2.6);
  EXPECT_TRUE(at(1)) << "station 1 2.5 s after the walk begins";
  ASSERT_GT(FramesUntil([&] { return cut->CellPhoneUI->activeInHierarchy(); }), 0);
  Seconds(2.6);
  EXPECT_TRUE(at(2)) << "station 2 2.5 s after the ring";
  // Called directly, since the button's wiring is covered by the timeline test.
  cut->OnCallPicked();
  ASSERT_GT(FramesUntil([&] { return !Walker().isPaused(); }), 0);
  // The move begins 3 s after walking on and takes 2.5 s, so it is over at 5.5 s and checked at
  // 5.6.
  Seconds(3.0 + 2.6);
  EXPECT_TRUE(at(3)) << "station 3 3 s after walking on, over 2.5 s";
}

TEST_F(StartingCutSceneTest, LinesTypeOutCharacterByCharacterAtAThirdOfTheTweenSpeed) {
  Build();
  ASSERT_GT(FramesUntil([&] { return cut->CellPhoneUI->activeInHierarchy(); }), 0);
  cut->OnCallPicked();
  ASSERT_GT(FramesUntil([&] { return Speaking(cut->FemaleVoice); }), 0);
  const std::string line = StartingCutScene::kFemaleLine;
  std::vector<size_t> lengths;
  for (int f = 0; f < 4 * 60; ++f) {
    Engine::RunFrames(1);
    const std::string& shown = cut->FemaleText->text;
    // Compares as many characters as are shown, so a wrong or misplaced character fails in the
    // very frame it appears.
    ASSERT_EQ(line.compare(0, shown.size(), shown), 0) << "only a first part of the line is ever shown";
    lengths.push_back(shown.size());
  }
  // Entry f is taken after f + 1 frames, so 60 is just past one second and 205 is 206 frames,
  // about 3.4 s.
  EXPECT_LT(lengths[60], line.size()) << "still typing after 1 s";
  EXPECT_GT(lengths[60], 0u);
  EXPECT_LT(lengths[120], line.size()) << "still typing after 2 s (at full speed it would be done in 1 s)";
  EXPECT_EQ(lengths[205], line.size()) << "the whole line after about 3.3 s";
  // The text may pause between characters but must not get shorter.
  EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
}

TEST_F(StartingCutSceneTest, SkipAtAnyPointHandsOverOnceAfterSevenTenthsOfASecond) {
  struct Case {
    const char* when;
    // Gets the fixture when called, after Build, so it reads the cut scene of the current pass and
    // not one from a closed engine.
    std::function<void(StartingCutSceneTest&)> reach;
  };
  const Case cases[] = {
      {"at once", [](StartingCutSceneTest&) {}},
      {"while walking", [](StartingCutSceneTest& t) { t.Seconds(7.0); }},
      {"while ringing",
       [](StartingCutSceneTest& t) { t.FramesUntil([&] { return t.cut->CellPhoneUI->activeInHierarchy(); }); }},
      {"in the conversation",
       [](StartingCutSceneTest& t) {
         t.FramesUntil([&] { return t.cut->CellPhoneUI->activeInHierarchy(); });
         t.cut->OnCallPicked();
         t.FramesUntil([&] { return t.Speaking(t.cut->FemaleVoice); });
       }},
      {"while getting on",
       [](StartingCutSceneTest& t) {
         // Jumps to the end of the path, which starts the two-second wait for the level.
         t.cut->OnCarReach();
         t.Seconds(0.5);
       }},
      {"so late in getting on that both waits end in the same frame",
       [](StartingCutSceneTest& t) {
         t.cut->OnCarReach();
         // 1.3 s of the two-second wait leaves 0.7 s, exactly the wait of a skip, so both
         // hand-overs fall due together and only one may start the level.
         t.Seconds(1.3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    TearDown();
    SetUp();
    Build();
    c.reach(*this);
    // Noted before the click, because the phone is already out in some cases; a skip must leave it
    // as it was.
    const bool rang = cut->CellPhoneModel->activeSelf();
    ASSERT_EQ(TimeStarts(), 0);
    Ref<ql::Button> skip = cut->CutsceneCanvas->FindChild("SkipButton")->GetComponent<ql::Button>();
    ASSERT_TRUE(skip->Click()) << "skip is on screen in every state";
    // 36 frames, short of the 42 that make up 0.7 s.
    Seconds(0.6);
    // Here the level's own wait is about to run out as well, so the state at 0.6 s is left
    // unchecked.
    const bool earlyEnd = std::string(c.when).find("same frame") != std::string::npos;
    if (!earlyEnd) {
      EXPECT_TRUE(root->activeSelf());
      EXPECT_EQ(TimeStarts(), 0);
    }
    // 45 frames since the click, three past the hand-over.
    Seconds(0.15);
    ExpectHandedOver();
    EXPECT_EQ(TimeStarts(), 1);
    // Runs past the timeline's other waits, such as the six seconds of standing after a skip at
    // once, so a step left pending would show.
    Seconds(15.0);
    EXPECT_EQ(TimeStarts(), 1) << "nothing of the timeline runs after the skip";
    EXPECT_EQ(cut->CellPhoneModel->activeSelf(), rang) << "the phone never rings after a skip";
    if (std::string(c.when) == "in the conversation") {
      // The skip came as the customer began to speak. The driver's line was due 4 + 1 seconds
      // later, well within the time run since.
      EXPECT_TRUE(cut->DriverText->text.empty()) << "the remaining line is not played";
      EXPECT_FALSE(Speaking(cut->DriverVoice));
    }
  }
}

}  // namespace
