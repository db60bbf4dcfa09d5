// The HUD's creation and start-up, the objective dialog, the level start with its countdown, the
// controls reset, the loading screen, the music button and the time scale.
#include "core/game_delegates.h"
#include "core/sound_delegate.h"
#include "hud_fixture.h"
#include "platform/minimap.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "platform/vehicle.h"

using namespace ql;
using hudtest::HudTest;

// Answers the vehicle's engine-sound events as the player's vehicle does.
class HudTestEngineSounds : public Component {
  QL_COMPONENT(HudTestEngineSounds)
 public:
  // Stops and starts are counted apart, so a test can see that the engine was both quieted and
  // brought back.
  int stops = 0;
  int starts = 0;
  // Subscribing happens here and not on creation, so a test has to run a frame after adding the
  // component before it hears an event.
  void Start() override {
    SoundDelegate::Instance()->StopBikeSounds.Subscribe(this, &HudTestEngineSounds::TurnOff);
    SoundDelegate::Instance()->StartBikeSounds.Subscribe(this, &HudTestEngineSounds::TurnOn);
  }
  void TurnOff() { ++stops; }
  void TurnOn() { ++starts; }
};
QL_REGISTER_COMPONENT(HudTestEngineSounds) {}

namespace {

// A kinematic body is not moved by forces, which is how the countdown holds the bike. The bike is
// looked up on each call because Play may have put a new one in the scene.
bool BikeKinematic() { return FindWithTag("Bike")->GetComponent<Rigidbody>()->isKinematic; }
bool MapFollowsBike(const GPUIController& hud) { return hud.miniMap->target == FindWithTag("Bike"); }

// City has its own times for levels 1 to 10, such as 240 for the first and 60 for the last. Levels
// outside a mode's table, like City 0 and 11 or TimeAttack 6, fall back to 200 seconds, which Taxi
// and Stunt get here too.
TEST_F(HudTest, TimeTableSetsTheCountdownAndTheReferenceTimeAtCreation) {
  struct Case {
    GameMode mode;
    int level;
    float seconds;
  } cases[] = {
      {GameMode::City, 1, 240},       {GameMode::City, 9, 70},         {GameMode::City, 10, 60},
      {GameMode::City, 11, 200},      {GameMode::City, 0, 200},        {GameMode::TimeAttack, 3, 150},
      {GameMode::TimeAttack, 5, 210}, {GameMode::TimeAttack, 6, 200},  {GameMode::LoopCount, 1, 120},
      {GameMode::LoopCount, 5, 300},  {GameMode::Taxi, 3, 200},        {GameMode::Stunt, 2, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ModeInfo(c.mode).name << " level " << c.level);
    PlayerPrefs::DeleteAll();
    Play(c.mode, c.level);
    EXPECT_FLOAT_EQ(hud->numOfSecs, c.seconds);
    EXPECT_FLOAT_EQ(hud->targetTime, c.seconds);
  }
}

// Level 3 of TimeAttack starts with 150 for both values. ShowTimer replaces the countdown with 45,
// and one second later it reads 44, while the reference time stays at 150.
TEST_F(HudTest, ReferenceTimeStaysWhenThePointSecondsRestartTheCountdown) {
  Play(GameMode::TimeAttack, 3);
  GameDelegates::Instance()->ShowTimer.Raise(45.0f);
  GameDelegates::Instance()->InitTimer.Raise();
  RunSeconds(1.0);
  EXPECT_FLOAT_EQ(hud->targetTime, 150.0f);
  EXPECT_NEAR(hud->numOfSecs, 44.0f, 0.05f);
}

TEST_F(HudTest, StartUpHidesTheControlsAndShowsTheBalance) {
  // Stored before Play, because the HUD shows the balance it finds as it starts.
  PlayerPrefs::SetInt(PrefKeys::kMyCoins, 730);
  Play(GameMode::City, 1);
  EXPECT_FALSE(Shown("GameControls"));
  EXPECT_TRUE(Shown("CoinBar"));
  EXPECT_EQ(TextOf("CoinBar/Balance"), "730");
}

TEST_F(HudTest, ObjectiveDialogShowsTheTextAndQuietsTheEngineOnlyWhenSomeoneListens) {
  Play(GameMode::Taxi, 1, "taxi");
  GameDelegates::Instance()->ShowObjectiveDialog.Raise("Pick up the fare");
  EXPECT_TRUE(Shown("ObjectiveDialog"));
  EXPECT_EQ(TextOf("ObjectiveDialog/Body/ObjectiveText"), "Pick up the fare");
  EXPECT_EQ(TimesRaised("SoundDelegate.StopBikeSounds"), 0) << "nobody answers it in this scene";

  Ref<GameObject> vehicle = CreateGameObject("Vehicle");
  Ref<HudTestEngineSounds> sounds = vehicle->AddComponent<HudTestEngineSounds>();
  // One frame lets the new component start and subscribe. The second raise would otherwise go
  // unanswered like the first.
  Engine::RunFrames(1);
  GameDelegates::Instance()->ShowObjectiveDialog.Raise("again");
  hud->HideObjectiveDialog();
  // The first dialog was raised before the listener existed, so it hears one stop from the second
  // dialog and one start from closing it.
  EXPECT_EQ(sounds->stops, 1);
  EXPECT_EQ(sounds->starts, 1);
}

// The count goes from 5 to 4 as soon as the dialog closes, then drops by one each second: 3, 2, 1,
// and 0 after four seconds. The bike stays held while 0 is on screen, and the fifth second
// releases it.
TEST_F(HudTest, TaxiCountdownHoldsTheBikeForFiveSecondsThenStartsTheLevelTime) {
  Play(GameMode::Taxi, 1, "taxi");
  hud->HideObjectiveDialog();
  EXPECT_FALSE(Shown("ObjectiveDialog"));
  EXPECT_TRUE(Shown("CounterText"));
  EXPECT_EQ(TextOf("CounterText"), "4");
  EXPECT_TRUE(BikeKinematic());
  EXPECT_FALSE(Shown("GameControls"));

  RunSeconds(4.0);
  EXPECT_EQ(TextOf("CounterText"), "0");
  EXPECT_EQ(TimesRaised("SoundDelegate.CountDownSound(false)"), 4) << "a beep on 4, 3, 2 and 1";
  EXPECT_EQ(TimesRaised("SoundDelegate.CountDownSound(true)"), 1) << "the go beep on 0";
  EXPECT_TRUE(BikeKinematic());
  EXPECT_FALSE(MapFollowsBike(*hud));
  // The level time must not be set while the bike is still held, or the player would lose seconds
  // to the countdown.
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimer(90)"), 0);

  // The extra 0.05 seconds carries the run safely past the fifth tick, so the check does not
  // depend on the exact frame.
  RunSeconds(1.05);
  EXPECT_FALSE(Shown("CounterText"));
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_FALSE(BikeKinematic());
  EXPECT_TRUE(MapFollowsBike(*hud));
  EXPECT_EQ(hud->Count, 0);
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimer(90)"), 1) << "the level controller's TimeStart";
  EXPECT_EQ(TimesRaised("GameDelegates.InitTimer"), 1);
  EXPECT_TRUE(hud->timerStart);
  EXPECT_TRUE(Shown("Timer"));
  // The repeating call has to be cancelled at the end, or the count would go on below zero.
  EXPECT_FALSE(hud->IsInvoking("Timer"));
}

TEST_F(HudTest, CountdownStretchesWithTheTimeScale) {
  Play(GameMode::LoopCount, 1, "taxi");
  hud->HideObjectiveDialog();
  hud->manageTimeScale(0.5f);
  // At half speed, 1.05 seconds are 0.525 of game time, too little for a tick. The next second
  // brings the total to 1.025 and the number drops to 3.
  RunSeconds(1.05);
  EXPECT_EQ(TextOf("CounterText"), "4") << "half a second of game time has passed";
  RunSeconds(1.0);
  EXPECT_EQ(TextOf("CounterText"), "3");
}

TEST_F(HudTest, SurvivalReleasesAtOnceAndEndsWithTheTimerHidden) {
  Play(GameMode::Survival, 1, "taxi");
  hud->HideObjectiveDialog();
  EXPECT_FALSE(Shown("CounterText"));
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_FALSE(BikeKinematic());
  EXPECT_TRUE(MapFollowsBike(*hud));
  EXPECT_EQ(TimesRaised("GameDelegates.ShowTimer(90)"), 1);
  // The level time is set as in other modes, but its display stays hidden in Survival.
  EXPECT_FALSE(Shown("Timer"));
  // Count still has its starting value, which shows that the countdown was skipped and not merely
  // hidden.
  EXPECT_EQ(hud->Count, 5) << "no number was counted down";
}

TEST_F(HudTest, CityAndStuntStartTheLevelTimeDirectly) {
  Play(GameMode::City, 1, "taxi");
  hud->HideObjectiveDialog();
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_TRUE(Shown("MapCanvas"));
  EXPECT_TRUE(MapFollowsBike(*hud));
  EXPECT_EQ(TimesRaised("GameDelegates.InitTimer"), 1);
  EXPECT_FALSE(Shown("CounterText"));

  // Stunt shares the direct start with City but takes the map away, so the target check turns
  // round: the bike must not become the map's target.
  Play(GameMode::Stunt, 1, "taxi");
  hud->HideObjectiveDialog();
  EXPECT_TRUE(Shown("GameControls"));
  EXPECT_TRUE(Shown("Timer"));
  EXPECT_FALSE(Shown("MapCanvas"));
  EXPECT_FALSE(MiniMap::main()) << "the map goes with its overlay";
  EXPECT_FALSE(MapFollowsBike(*hud)) << "the map's target is left alone";
  EXPECT_EQ(TimesRaised("GameDelegates.InitTimer"), 1);
}

TEST_F(HudTest, LevelWithACutSceneHandsTheStartToTheCutScene) {
  Play(GameMode::Taxi, 2, "taxi");
  hud->HideObjectiveDialog();
  // Six seconds is longer than the five-second countdown, so a countdown running unseen would have
  // started the level by now.
  RunSeconds(6.0);
  EXPECT_TRUE(Find("CutScene"));
  EXPECT_FALSE(Shown("GameControls"));
  EXPECT_FALSE(Shown("CounterText"));
  EXPECT_EQ(TimesRaised("GameDelegates.InitTimer"), 0);
}

TEST_F(HudTest, ControlsResetHidesTheControlsForThreeSecondsExceptInTaxi) {
  Play(GameMode::City, 1);
  hud->gameControls->SetActive(true);
  GameDelegates::Instance()->ResetBikeControls.Raise();
  EXPECT_FALSE(Shown("GameControls"));
  // The checks at 2.9 and 3.1 seconds bracket the three-second wait without relying on the exact
  // frame.
  RunSeconds(2.9);
  EXPECT_FALSE(Shown("GameControls"));
  RunSeconds(0.2);
  EXPECT_TRUE(Shown("GameControls"));

  Play(GameMode::Taxi, 1);
  hud->gameControls->SetActive(true);
  GameDelegates::Instance()->ResetBikeControls.Raise();
  // Half a second lies well inside the three-second wait, so controls that had been hidden would
  // still be missing here.
  RunSeconds(0.5);
  EXPECT_TRUE(Shown("GameControls"));
}

TEST_F(HudTest, LoadingScreenShownAnnouncesLoadingCompleteTwoSecondsLater) {
  Play(GameMode::City, 1);
  // Raising the event with false hides the screen and must not announce anything by itself.
  GameDelegates::Instance()->ShowLoadingScreen.Raise(false);
  EXPECT_FALSE(Shown("LoadingScreen"));
  GameDelegates::Instance()->ShowLoadingScreen.Raise(true);
  EXPECT_TRUE(Shown("LoadingScreen"));
  // Just short of two seconds nothing may be announced; 0.2 seconds later the announcement must
  // have come exactly once.
  RunSeconds(1.9);
  EXPECT_EQ(TimesRaised("GameDelegates.LoadingComplete"), 0);
  RunSeconds(0.2);
  EXPECT_EQ(TimesRaised("GameDelegates.LoadingComplete"), 1);
}

TEST_F(HudTest, MusicButtonTogglesTheMusicAndItsFace) {
  Play(GameMode::City, 1);
  std::string error;
  auto clip = assets::Load<AudioClip>("clips/loop.wav", error);
  ASSERT_TRUE(clip) << error;
  // The source needs a clip before it can play, and the toggle below depends on whether it is
  // playing.
  hud->bgSound->clip = clip;
  auto face = [&] { return hud->soundbtn->sprite; };
  // The sprite names read the other way round from the state: soundOn is shown while the music is
  // silent and soundOff while it plays.
  EXPECT_EQ(face(), hud->soundOn) << "silent music shows the muted face";
  hud->bgSound->Play();
  // The button is not told about music started elsewhere. It takes the new face during a frame, so
  // one has to run before the check.
  Engine::RunFrames(1);
  EXPECT_EQ(face(), hud->soundOff) << "music started elsewhere (the level's loading) shows the sounding face";
  const auto first = face();

  // SoundOn switches in both directions despite its name: this call stops the music and the next
  // one starts it again. The face changes within the call, with no frame needed.
  hud->SoundOn();
  EXPECT_FALSE(hud->bgSound->isPlaying());
  EXPECT_EQ(face(), hud->soundOn);
  hud->SoundOn();
  EXPECT_TRUE(hud->bgSound->isPlaying());
  EXPECT_EQ(face(), hud->soundOff);
  EXPECT_EQ(face(), first);
  hud->bgSound->Stop();  // as the level-end dialogs stop it
  Engine::RunFrames(1);
  EXPECT_EQ(face(), hud->soundOn);
}

TEST_F(HudTest, CameraButtonMovesTheChaseCameraToItsNextView) {
  Play(GameMode::Taxi, 1, "taxi");
  Ref<ChaseCamera> camera = FindObjectOfType<ChaseCamera>();
  ASSERT_TRUE(camera);
  const int first = camera->cameraMode;
  ASSERT_TRUE(Part("TopBar/CameraButton").GetComponent<Button>()->Click());
  // The remainder wraps the last view back to view 0.
  EXPECT_EQ(camera->cameraMode, (first + 1) % ChaseCamera::kModeCount);
}

// The fixed step is always 0.02 times the scale, so slowed play keeps the same number of physics
// steps per real second. Going back to 1 must restore 0.02 exactly, with nothing left over from
// the slow setting.
TEST_F(HudTest, TimeScaleCarriesTheFixedStepWithIt) {
  Play(GameMode::City, 1);
  hud->manageTimeScale(0.001f);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
  EXPECT_NEAR(Time::fixedDeltaTime(), 0.02f * 0.001f, 1e-7f);
  hud->manageTimeScale(1.0f);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
}

}  // namespace
