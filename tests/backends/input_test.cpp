// The windowed input back end: presses reach buttons through the UI's hit-testing at any window
// size, and keys, fingers and a gamepad reach the driving controls.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "backends/sdl/sdl_input.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

using namespace ql;

namespace {

// Feeds pointer, key, wheel and gamepad input to the input back end and checks what reaches
// buttons, scroll views, the device state and a car. Panel builds rectangles in canvas units, and
// OnScreen turns canvas points into the screen pixels that the pointer calls expect. Button clicks
// can be checked straight after the call, whereas touches, the back key and driving need
// BeginFrame first. DrivingTest adds a car with its on-screen controls on top of the same fixture.
class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/render";
    config.bootPrefab = "";
    Engine::Init(config);
    canvas = CreateGameObject("Canvas")->AddComponent<Canvas>();
  }
  void TearDown() override {
    // The screen size is static and outlives the engine, so a test that changed it must not pass
    // it on to the next.
    Canvas::SetScreenSize({1280, 720});
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // A rectangle under the canvas, anchored at `anchor` with its pivot there too.
  Ref<GameObject> Panel(const std::string& name, glm::vec2 anchor, glm::vec2 position, glm::vec2 size, GameObject* parent = nullptr) {
    Ref<GameObject> o = CreateGameObject(name, parent ? parent : &canvas->gameObject());
    auto rt = o->AddComponent<RectTransform>();
    // With anchor and pivot equal, position is the distance from that corner or edge. On a 1280 x
    // 720 canvas, anchor {1, 0}, position {-30, 30} and size {200, 70} cover x 1050 to 1250 and y
    // 30 to 100, y counting upwards.
    rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    // The Image makes the panel something a pointer can hit, which is how a panel without a Button
    // can still cover one.
    o->AddComponent<Image>();
    return o;
  }
  // Where a canvas point lands on a screen of the current size.
  glm::vec2 OnScreen(glm::vec2 canvasPoint) const { return canvasPoint * canvas->scaleFactor(); }
  // Press and release at one point with no frame between them; a click is expected to have fired
  // by the time this returns.
  void Tap(glm::vec2 screen) {
    input.PointerDown(0, screen);
    input.PointerUp(0, screen);
  }
  // BeginFrame has to come before the engine's frame, so that the frame already sees the input.
  // Tests of keys and fingers run many frames because those controls are checked only after they
  // had time to build up.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      input.BeginFrame();
      Engine::RunFrames(1);
    }
  }

  Ref<Canvas> canvas;
  sdl::Input input;
};

TEST_F(InputTest, TapsReachTheButtonUnderThemAtEveryWindowSize) {
  struct Case {
    glm::vec2 screen;
  } cases[] = {{{1280, 720}}, {{1920, 1080}}, {{640, 360}}, {{1000, 1000}}, {{2560, 1080}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
    // Set before the panel is made and measured, because OnScreen uses the scale factor that
    // belongs to the current size.
    Canvas::SetScreenSize(c.screen);
    Ref<GameObject> o = Panel("Play", {1, 0}, {-30, 30}, {200, 70});
    int clicks = 0;
    o->AddComponent<Button>()->AddListener([&] { ++clicks; });
    const UiRect r = ui::CanvasRectOf(*o);
    Tap(OnScreen(r.center()));
    EXPECT_EQ(clicks, 1);
    Tap(OnScreen(r.min) - glm::vec2(3.0f));  // just outside its lower-left corner
    EXPECT_EQ(clicks, 1);
    Tap(OnScreen(r.max) - glm::vec2(3.0f));  // just inside its upper-right corner
    EXPECT_EQ(clicks, 2);
    // The next case puts its panel in the same corner, so this one has to be gone by then or it
    // would take part in the hit-testing.
    Destroy(o.get());
    Engine::RunFrames(1);
  }
}

TEST_F(InputTest, APressCountsOnlyWhenReleasedOverTheSameButton) {
  Ref<GameObject> a = Panel("A", {0, 0}, {100, 100}, {200, 100});
  Ref<GameObject> b = Panel("B", {0, 0}, {400, 100}, {200, 100});
  int clicksA = 0, clicksB = 0;
  a->AddComponent<Button>()->AddListener([&] { ++clicksA; });
  b->AddComponent<Button>()->AddListener([&] { ++clicksB; });
  const glm::vec2 onA = OnScreen(ui::CanvasRectOf(*a).center()), onB = OnScreen(ui::CanvasRectOf(*b).center());

  input.PointerDown(0, onA);
  EXPECT_EQ(input.pressedButton(), a->GetComponent<Button>()) << "held down: drawn pressed";
  // Sliding onto B neither presses B nor keeps A pressed, so the release over B clicks nothing at
  // all.
  input.PointerMove(0, onB);
  EXPECT_FALSE(input.pressedButton()) << "slid off: no longer pressed";
  input.PointerUp(0, onB);
  EXPECT_EQ(clicksA + clicksB, 0);

  // Two fingers at once, each on its own button.
  input.PointerDown(1, onA);
  input.PointerDown(2, onB);
  // The fingers lift in the opposite order to their presses; each release must be matched to its
  // press by finger id and not by order.
  input.PointerUp(2, onB);
  input.PointerUp(1, onA);
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 1);
}

TEST_F(InputTest, DisabledButtonsAndOnesUnderADialogTakeNoPress) {
  Ref<GameObject> locked = Panel("Locked", {0, 0}, {100, 100}, {200, 100});
  int clicks = 0;
  auto button = locked->AddComponent<Button>();
  button->AddListener([&] { ++clicks; });
  button->interactable = false;
  const glm::vec2 at = OnScreen(ui::CanvasRectOf(*locked).center());
  Tap(at);
  EXPECT_EQ(clicks, 0);
  button->interactable = true;
  // Covers the whole canvas and has no Button. It must still swallow the tap, and hiding it gives
  // the button underneath its clicks back.
  Ref<GameObject> dialog = Panel("Dialog", {0, 0}, {0, 0}, {1280, 720});  // drawn later, on top
  Tap(at);
  EXPECT_EQ(clicks, 0);
  dialog->SetActive(false);
  Tap(at);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, TouchesAreHandedToTheDeviceWithTheirPhases) {
  // Each BeginFrame publishes what has happened since the one before: a new finger is Began, one
  // without events is Stationary, a moved one is Moved. A lifted finger is still listed for one
  // frame as Ended and then disappears.
  input.PointerDown(3, {10, 20});
  input.BeginFrame();
  ASSERT_EQ(Device::touches().size(), 1u);
  EXPECT_EQ(Device::touches()[0].fingerId, 3);
  EXPECT_EQ(Device::touches()[0].phase, TouchPhase::Began);
  input.BeginFrame();
  EXPECT_EQ(Device::touches()[0].phase, TouchPhase::Stationary);
  input.PointerMove(3, {30, 20});
  input.BeginFrame();
  EXPECT_EQ(Device::touches()[0].phase, TouchPhase::Moved);
  EXPECT_EQ(Device::touches()[0].position, glm::vec2(30, 20));
  input.PointerUp(3, {30, 20});
  input.BeginFrame();
  EXPECT_EQ(Device::touches()[0].phase, TouchPhase::Ended);
  input.BeginFrame();
  EXPECT_TRUE(Device::touches().empty());
}

TEST_F(InputTest, EscapeIsTheBackKeyForOneFrame) {
  input.Key(SDLK_ESCAPE, true, false);
  // Pressed and released before any frame begins: a tap this short must still be seen in the next
  // frame, and only in that one.
  input.Key(SDLK_ESCAPE, false, false);
  input.BeginFrame();
  EXPECT_TRUE(Device::backKeyDown());
  Engine::RunFrames(1);
  input.BeginFrame();
  EXPECT_FALSE(Device::backKeyDown());
}

TEST_F(InputTest, PKeyPressesThePauseButton) {
  Ref<GameObject> pause = Panel("PauseButton", {1, 1}, {-20, -20}, {80, 80});
  auto button = pause->AddComponent<Button>();
  MethodBinding binding;
  binding.method = "ShowPauseDialog";
  // The binding has only a method name and no target object, so the listener below is what counts
  // the press.
  button->onClick.push_back(binding);
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  input.Key(SDLK_p, true, false);
  input.BeginFrame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, DraggingAScrollViewScrollsItInsteadOfPressing) {
  Canvas::SetScreenSize({1920, 1080});  // 1.5 screen pixels per canvas unit
  Ref<GameObject> view = Panel("Levels", {0, 0}, {100, 100}, {300, 400});
  Ref<GameObject> content = Panel("Content", {0, 1}, {0, 0}, {300, 1400}, view.get());  // 1000 units taller
  auto scroll = view->AddComponent<ScrollRect>();
  // The content is 1400 tall in a view of 400, which leaves 1000 units to scroll. The normalized
  // position is 1 at the top and 0 at the bottom.
  scroll->content = content->GetComponent<RectTransform>();
  scroll->horizontal = false;
  Ref<GameObject> card = Panel("Card", {0.5f, 1}, {0, -100}, {200, 150}, content.get());
  int clicks = 0;
  card->AddComponent<Button>()->AddListener([&] { ++clicks; });
  const glm::vec2 onCard = OnScreen(ui::CanvasRectOf(*card).center());
  ASSERT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);

  input.PointerDown(0, onCard);
  input.PointerMove(0, onCard + glm::vec2(0, 150));  // 100 canvas units up
  // The release is still over the card, which moved along with the finger, yet there is no click
  // because the press has become a drag. The 100 units are a tenth of the 1000 available, so the
  // position goes from 1.0 to 0.9.
  input.PointerUp(0, onCard + glm::vec2(0, 150));
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.9f, 1e-3f);

  Tap(OnScreen(ui::CanvasRectOf(*card).center()));  // where the card is now
  EXPECT_EQ(clicks, 1);

  // A turn beyond the end must stop at exactly 1.
  input.Wheel(OnScreen(ui::CanvasRectOf(*view).center()), 10.0f);  // far past the top
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
}

// Adds a car and a dashboard with a throttle and a left arrow to the input fixture, so that a test
// can follow input all the way to the car's gas, steer and brake values.
class DrivingTest : public InputTest {
 protected:
  void SetUp() override {
    // Has to come first: Panel needs the canvas, and the objects below need a running engine.
    InputTest::SetUp();
    Ref<GameObject> bike = CreateGameObject("Bike");
    // Kinematic, so that forces and gravity do not move the body while a test runs its frames.
    bike->AddComponent<Rigidbody>()->isKinematic = true;
    car = bike->AddComponent<CarController>();
    Ref<GameObject> controls = Panel("GameControls", {0, 0}, {0, 0}, {1280, 720});
    // This panel spans the whole canvas; it is taken out of hit-testing so that only the controls
    // inside it answer to fingers.
    controls->GetComponent<Image>()->raycastTarget = false;
    dash = controls->AddComponent<DashboardInputs>();
    dash->carController = car;
    throttle = Panel("Throttle", {1, 0}, {-40, 40}, {150, 150}, controls.get());
    left = Panel("Left", {0, 0}, {40, 40}, {150, 150}, controls.get());
  }
  void TearDown() override {
    // The keyboard state is static, so keys left held by one test would still be driving in the
    // next.
    DashboardInputs::SetKeyboard(false, false, false, false);
    InputTest::TearDown();
  }
  glm::vec2 Centre(const Ref<GameObject>& o) const { return OnScreen(ui::CanvasRectOf(*o).center()); }

  Ref<CarController> car;
  Ref<DashboardInputs> dash;
  Ref<GameObject> throttle, left;
};

TEST_F(DrivingTest, KeysSteerAccelerateAndBrake) {
  input.Key(SDLK_LEFT, true, false);
  input.Key(SDLK_w, true, false);
  // Steering left is negative. The values are compared with 0.9 and not with 1 because they only
  // have to come close to full within these frames.
  Frames(30);
  EXPECT_LT(car->steerInput, -0.9f);
  EXPECT_GT(car->gasInput, 0.9f);
  input.Key(SDLK_LEFT, false, false);
  input.Key(SDLK_w, false, false);
  input.Key(SDLK_DOWN, true, false);
  input.Key(SDLK_SPACE, true, false);
  // The same frames must bring steering and gas back to zero after the release while the brake
  // builds up.
  Frames(30);
  EXPECT_NEAR(car->steerInput, 0.0f, 1e-3f);
  EXPECT_NEAR(car->gasInput, 0.0f, 1e-3f);
  EXPECT_GT(car->brakeInput, 0.9f);
  EXPECT_EQ(car->handbrakeInput, 1.0f);
}

TEST_F(DrivingTest, FingersOnTheOnScreenControlsDrive) {
  input.PointerDown(1, Centre(throttle));
  input.PointerDown(2, Centre(left));
  Frames(30);
  EXPECT_GT(car->gasInput, 0.9f);
  EXPECT_LT(car->steerInput, -0.9f);
  // The left finger slides off its arrow; the throttle finger lifts.
  input.PointerMove(2, Centre(left) + glm::vec2(0, 400));
  input.PointerUp(1, Centre(throttle));
  // The second finger is still down here, but it no longer counts: the arrow's square runs from 40
  // to 190, and 400 above its centre at (115, 115) is (115, 515).
  Frames(30);
  EXPECT_NEAR(car->gasInput, 0.0f, 1e-3f);
  EXPECT_NEAR(car->steerInput, 0.0f, 1e-3f);
}

TEST_F(DrivingTest, GamepadSticksAndTriggersDriveAndLetGo) {
  // Builds the event as SDL would deliver it and sends it through Handle, so the translation of
  // events is tested too.
  auto axis = [&](SDL_GameControllerAxis which, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(which);
    e.caxis.value = value;
    input.Handle(e);
  };
  axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // One frame is enough here: a stick or trigger at full scale, 32767, gives exactly 1 without
  // building up.
  Frames(1);
  EXPECT_FLOAT_EQ(car->steerInput, 1.0f);
  EXPECT_FLOAT_EQ(car->gasInput, 1.0f);
  // About 3 percent of full travel. A stick rarely rests at exactly 0, so a value this small has
  // to count as let go.
  axis(SDL_CONTROLLER_AXIS_LEFTX, 1000);  // inside the dead zone
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  Frames(1);
  // With stick and trigger both released the dashboard must report nothing held, and the car's
  // inputs must be exactly 0.
  EXPECT_FALSE(dash->holding());
  EXPECT_EQ(car->steerInput, 0.0f);
  EXPECT_EQ(car->gasInput, 0.0f);
}

TEST_F(InputTest, GamepadFocusWalksToTheNearestButtonAndPressesIt) {
  // B lies to the right of A and C lies below A, so each step of the pad has one clear neighbour.
  Ref<GameObject> a = Panel("A", {0, 0}, {100, 300}, {150, 80});
  Ref<GameObject> b = Panel("B", {0, 0}, {400, 300}, {150, 80});
  Ref<GameObject> c = Panel("C", {0, 0}, {100, 100}, {150, 80});
  std::string pressed;
  a->AddComponent<Button>()->AddListener([&] { pressed += "A"; });
  b->AddComponent<Button>()->AddListener([&] { pressed += "B"; });
  c->AddComponent<Button>()->AddListener([&] { pressed += "C"; });
  auto button = [&](SDL_GameControllerButton which) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(which);
    input.Handle(e);
  };
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // nothing focused yet: the first button
  button(SDL_CONTROLLER_BUTTON_A);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  button(SDL_CONTROLLER_BUTTON_A);
  button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  button(SDL_CONTROLLER_BUTTON_A);
  button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // nothing below: focus stays
  button(SDL_CONTROLLER_BUTTON_A);
  // The focus goes to A (pressed), right to B (pressed), left to A without a press, down to C
  // (pressed), then stays on C, which is pressed again.
  EXPECT_EQ(pressed, "ABCC");
}

}  // namespace
