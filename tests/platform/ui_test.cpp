// UI state: fills kept in range, click bindings from scene files, layout, scrolling, touches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"
#include "platform/world.h"

using namespace ql;

namespace qltest {

// What the bound operations received, in order.
class ClickLog : public Component {
  QL_COMPONENT(ClickLog)
 public:
  // Tests compare this whole list, so a missing, extra or misplaced call fails them alike.
  std::vector<std::string> calls;
  void Ping() { calls.push_back("Ping"); }
  void Say(std::string s) { calls.push_back("Say " + s); }
  // std::to_string writes a float with six decimals, which is why a bound 2 is expected as "Scale
  // 2.000000".
  void Scale(float f) { calls.push_back("Scale " + std::to_string(f)); }
  void Toggle(bool b) { calls.push_back(b ? "Toggle on" : "Toggle off"); }
};
// Bindings refer to operations by these strings, in scene files and in code, so renaming one here
// breaks the bindings that use it. The four operations cover the argument kinds: none, text,
// number and on/off.
QL_REGISTER_COMPONENT(ClickLog) {
  t.Method("Ping", &ClickLog::Ping);
  t.Method("Say", &ClickLog::Say);
  t.Method("Scale", &ClickLog::Scale);
  t.Method("Toggle", &ClickLog::Toggle);
}

}  // namespace qltest

namespace {

using qltest::ClickLog;

// Starts the engine on the media test data and offers helpers to build rectangles in code or load
// the menu scene. The expected coordinates in the tests rest on a canvas of 1280 by 720 with its
// origin at the bottom left and y growing upwards.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/media";
    config.bootPrefab = "";
    Engine::Init(config);
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  static Ref<RectTransform> Rect(GameObject* parent, const std::string& name, glm::vec2 size,
                                 glm::vec2 anchoredPosition = {0, 0}, glm::vec2 anchor = {0.5f, 0.5f}) {
    auto o = CreateGameObject(name, parent);
    auto rt = o->AddComponent<RectTransform>();
    // Both anchors sit on one point, so sizeDelta is the plain size. With the defaults a child of
    // the canvas is centred on (640, 360). Tests that need stretching set the anchors apart
    // afterwards.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->anchoredPosition = anchoredPosition;
    return rt;
  }
  static Ref<Canvas> MakeCanvas() {
    auto o = CreateGameObject("Canvas");
    return o->AddComponent<Canvas>();
  }
  static void LoadMenu() {
    SceneManager::LoadScene("MainMenu");
    Engine::RunFrames(1);
    // A failed ASSERT returns only from this helper. The failure is recorded, but the calling test
    // goes on.
    ASSERT_EQ(SceneManager::activeSceneName(), "MainMenu");
  }
};

TEST_F(UiTest, FillAmountStaysWithinZeroAndOne) {
  auto image = CreateGameObject("Bar")->AddComponent<Image>();
  struct Case {
    // NaN has a row of its own because each comparison with it is false, so a clamp made of simple
    // comparisons could let it through. It has to read as 0.
    float written, read;
  } cases[] = {{0.3f, 0.3f}, {-0.5f, 0.0f}, {1.045f, 1.0f}, {1.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const Case& c : cases) {
    image->SetFillAmount(c.written);
    EXPECT_FLOAT_EQ(image->fillAmount(), c.read) << "written " << c.written;
  }
  // Five hits of 0.2 from full leave a float remainder, not 0; a sixth gives exactly 0.
  image->SetFillAmount(1.0f);
  for (int i = 0; i < 5; ++i) image->SetFillAmount(image->fillAmount() - 0.2f);
  EXPECT_GT(image->fillAmount(), 0.0f);
  // This subtraction goes well below zero, and the clamp turns the result into exactly 0, so the
  // comparison needs no tolerance.
  image->SetFillAmount(image->fillAmount() - 0.2f);
  EXPECT_EQ(image->fillAmount(), 0.0f);
}

TEST_F(UiTest, SceneFileValuesAndBindingsLoadAndAFillAboveOneReadsAsOne) {
  LoadMenu();
  auto play = Find("Play");
  ASSERT_TRUE(play);
  auto image = play->GetComponent<Image>();
  EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
  EXPECT_EQ(image->type, ImageType::Filled);
  EXPECT_EQ(image->fillMethod, FillMethod::Radial360);
  EXPECT_EQ(Find("Title")->GetComponent<Text>()->alignment, TextAnchor::MiddleCenter);
  // Four of these go to Receiver and one to Title, as the click test below shows.
  EXPECT_EQ(play->GetComponent<Button>()->onClick.size(), 5u);
}

TEST_F(UiTest, ClickCallsEveryBindingInOrderWithItsArgument) {
  LoadMenu();
  auto button = Find("Play")->GetComponent<Button>();
  ASSERT_TRUE(button->Click());
  // The order is checked within one receiver. Title keeps a log of its own, so its call does not
  // appear in this list.
  EXPECT_EQ(Find("Receiver")->GetComponent<ClickLog>()->calls,
            (std::vector<std::string>{"Ping", "Say go", "Scale 2.000000", "Toggle on"}));
  EXPECT_EQ(Find("Title")->GetComponent<ClickLog>()->calls, (std::vector<std::string>{"Ping"})) << "relative target";
}

TEST_F(UiTest, HiddenDisabledOrNonInteractableButtonsRefuseTheClick) {
  LoadMenu();
  auto play = Find("Play");
  auto button = play->GetComponent<Button>();
  auto log = Find("Receiver")->GetComponent<ClickLog>();
  struct Case {
    const char* what;
    // Applies the obstacle when broken is true and takes it away when false. The lambdas capture
    // nothing, so they convert to plain function pointers.
    void (*set)(GameObject&, Button&, bool broken);
  } cases[] = {
      {"parent inactive", [](GameObject& o, Button&, bool b) { o.parent()->SetActive(!b); }},
      {"object inactive", [](GameObject& o, Button&, bool b) { o.SetActive(!b); }},
      {"button disabled", [](GameObject&, Button& bt, bool b) { bt.SetEnabled(!b); }},
      {"not interactable", [](GameObject&, Button& bt, bool b) { bt.interactable = !b; }},
  };
  // Each row undoes its obstacle before the next begins, so a refusal is due to that row alone.
  // The inactive parent leaves the button's own flags untouched, which means IsClickable must also
  // look at what is above the object.
  for (const Case& c : cases) {
    c.set(*play, *button, true);
    EXPECT_FALSE(button->IsClickable()) << c.what;
    EXPECT_FALSE(button->Click()) << c.what;
    EXPECT_TRUE(log->calls.empty()) << c.what;
    c.set(*play, *button, false);
    // Only asks and does not click: a real click would fill the log that the following rows expect
    // to be empty.
    EXPECT_TRUE(button->IsClickable()) << c.what;
  }
}

TEST_F(UiTest, BadBindingsAreLoadErrorsThatNameTheValue) {
  // Loads the file directly, because the result carries the list of errors along with the roots.
  LoadResult r = LoadSceneFile("taxi");
  EXPECT_TRUE(r.roots.empty());
  // Both fragments must occur in the same message, so a right description at a wrong path does not
  // pass.
  auto has = [&](const std::string& where, const std::string& what) {
    for (const std::string& e : r.errors)
      if (e.find(where) != std::string::npos && e.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("/objects/1/children/0/components/0/fields/onClick/0", "no component with an operation 'Pong'"));
  EXPECT_TRUE(has("/objects/1/children/1/components/0/fields/onClick/0", "ClickLog.Say takes a text, the binding gives 4"));
  EXPECT_TRUE(has("/objects/1/children/2/components/0/fields/onClick/0/target", "'/Nobody' resolves to nothing"));
  EXPECT_TRUE(has("/objects/1/children/3/components/0/fields/onClick/0/methd", "did you mean 'method'"));
  EXPECT_TRUE(has("/objects/2/components/0/fields/shadows", "did you mean 'soft'"));
  // The exact count also catches follow-on errors, which the searches above would not notice.
  EXPECT_EQ(r.errors.size(), 5u) << "a value whose path failed is not reported twice";
}

TEST_F(UiTest, APrefabOverrideReplacesTheBindingsOfThePrefab) {
  // The override's longer list replaces the prefab's: nothing of the first one may linger.
  SceneManager::LoadScene("LoopCountMode");
  Engine::RunFrames(1);
  ASSERT_EQ(SceneManager::activeSceneName(), "LoopCountMode");
  auto plain = Find("Plain");
  auto overridden = Find("Overridden");
  // The two buttons are clicked before either log is read, so a call that reached the wrong
  // instance would show up in the other's list.
  ASSERT_TRUE(plain->GetComponent<Button>()->Click());
  ASSERT_TRUE(overridden->GetComponent<Button>()->Click());
  EXPECT_EQ(plain->childPtr(0)->GetComponent<ClickLog>()->calls, (std::vector<std::string>{"Ping"}));
  // Eight equal entries and nothing else: a binding left over from the prefab would add a call or
  // change one of them.
  EXPECT_EQ(overridden->childPtr(0)->GetComponent<ClickLog>()->calls, std::vector<std::string>(8, "Say again"));
}

TEST_F(UiTest, ClickWithAGoneTargetLogsAndCallsTheRest) {
  LoadMenu();
  auto button = Find("Play")->GetComponent<Button>();
  // No frame runs between this and the click, so the binding must see its target as missing right
  // after Destroy.
  Destroy(Find("Title").get());
  // True means that the button accepted the click, not that each binding could be called.
  EXPECT_TRUE(button->Click());
  // The index in the message counts from zero, so 4 is the fifth binding.
  EXPECT_TRUE(Log::Contains("Button on /Canvas/Play, onClick 4: cannot call 'Ping': the target object is missing"));
  EXPECT_EQ(Find("Receiver")->GetComponent<ClickLog>()->calls.size(), 4u);
}

TEST_F(UiTest, CopiedButtonCallsTheCopyOfItsTargetAndCodeListenersRunAfterBindings) {
  auto root = CreateGameObject("Dialog");
  // Created before the button, which makes it child 0 and the button child 1. The lookups in the
  // copy below rely on that order.
  auto receiver = CreateGameObject("Receiver", root.get())->AddComponent<ClickLog>();
  auto button = CreateGameObject("Ok", root.get())->AddComponent<Button>();
  MethodBinding b;
  // A binding points at the object, not at the component. The method name then selects the
  // operation among that object's components.
  b.target = Ref<GameObject>(&receiver->gameObject());
  b.method = "Say";
  b.arg = std::string("ok");
  button->onClick.push_back(b);

  // The target lies inside the copied tree, so the copy's binding must be redirected to the copied
  // Receiver. The original's empty log proves that it was.
  auto copy = Instantiate(*root);
  auto copyLog = copy->childPtr(0)->GetComponent<ClickLog>();
  auto copyButton = copy->childPtr(1)->GetComponent<Button>();
  std::vector<std::string> order;
  copyButton->AddListener([&] { order.push_back("listener"); });
  ASSERT_TRUE(copyButton->Click());
  EXPECT_TRUE(receiver->calls.empty());
  EXPECT_EQ(copyLog->calls, (std::vector<std::string>{"Say ok"}));
  EXPECT_EQ(order, (std::vector<std::string>{"listener"}));

  // A listener whose owner is gone is skipped.
  auto owner = CreateGameObject("Owner")->AddComponent<ClickLog>();
  int ownedCalls = 0;
  // The second argument ties the listener to its owner's life. Once the owner is destroyed the
  // click still succeeds, but this call is left out.
  button->AddListener([&] { ++ownedCalls; }, owner.get());
  Destroy(owner.get());
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(ownedCalls, 0);
}

TEST_F(UiTest, RectanglesFollowAnchorsPivotSizeAndLocalPosition) {
  auto canvas = MakeCanvas();
  // With the anchors on opposite corners the size is added to the span between them: 1280 - 40 by
  // 720 - 20, centred, gives x 20 to 1260 and y 10 to 710.
  auto panel = Rect(&canvas->gameObject(), "Panel", {-40, -20}, {0, 0});
  panel->anchorMin = {0, 0};
  panel->anchorMax = {1, 1};  // stretched, 20 in from each side, 10 from top and bottom
  // Hangs from the panel's top right corner (1260, 710). As the pivot is also the top right, the
  // offset of -10 puts that corner at (1250, 700), and the size extends left and down from there.
  auto badge = Rect(&panel->gameObject(), "Badge", {100, 50}, {-10, -10}, {1, 1});
  badge->pivot = {1, 1};
  UiRect p = panel->canvasRect();
  EXPECT_EQ(p.min, glm::vec2(20, 10));
  EXPECT_EQ(p.max, glm::vec2(1260, 710));
  UiRect b = badge->canvasRect();
  EXPECT_EQ(b.max, glm::vec2(1250, 700));
  EXPECT_EQ(b.min, glm::vec2(1150, 650));
  // Moving by local position (a scrolling grid does) moves the rectangle; scale shrinks it about the pivot.
  badge->transform().SetLocalPosition({-900, 0, 0});
  badge->transform().SetLocalScale({0.5f, 0.5f, 1});
  b = badge->canvasRect();
  EXPECT_EQ(b.max, glm::vec2(350, 700));
  EXPECT_EQ(b.min, glm::vec2(300, 675));
}

TEST_F(UiTest, SetNativeSizeGivesTheSpritesPixelSize) {
  auto canvas = MakeCanvas();
  // Starts at 10 by 10, a size the sprite does not have, so the call must really change it.
  auto overlay = Rect(&canvas->gameObject(), "Overlay", {10, 10});
  auto image = overlay->gameObject().AddComponent<Image>();
  std::string error;
  image->sprite = assets::Load<Sprite>("sprites/lock.png", error);
  ASSERT_TRUE(image->sprite) << error;
  image->SetNativeSize();
  EXPECT_EQ(overlay->canvasRect().size(), glm::vec2(48, 32));
}

TEST_F(UiTest, VerticalLayoutStacksActiveChildrenTopToBottom) {
  auto canvas = MakeCanvas();
  auto list = Rect(&canvas->gameObject(), "List", {300, 400}, {0, 0});
  auto group = list->gameObject().AddComponent<VerticalLayoutGroup>();
  group->padding = {10, 20, 5, 0};  // left, right, top, bottom
  group->spacing = 4;
  auto a = Rect(&list->gameObject(), "A", {100, 50});
  // Sits between A and B in child order, so reserving room for it by mistake would push B down.
  auto hidden = Rect(&list->gameObject(), "Hidden", {100, 70});
  hidden->gameObject().SetActive(false);
  auto b = Rect(&list->gameObject(), "B", {80, 30});
  // A corner pivot and a stray offset would both shift B's rectangle if the layout did not allow
  // for them when placing it.
  b->pivot = {0, 0};
  b->transform().SetLocalPosition({33, 44, 0});  // the layout owns the place

  // The inner area is x 500 to 770, below y 555. Centred, A starts at 500 + (270 - 100) / 2 = 585
  // and B at 595; right-aligned, at 770 - 100 = 670 and 690. For the lower alignment the stack is
  // 50 + 4 + 30 = 84 high and stands on the list's bottom edge at 160.
  struct Case {
    TextAnchor align;
    float aLeft, bLeft, top;
  } cases[] = {
      // List spans x 490..790, y 160..560; inner width 270 from x 500.
      {TextAnchor::UpperLeft, 500, 500, 555},
      {TextAnchor::UpperCenter, 585, 595, 555},
      {TextAnchor::UpperRight, 670, 690, 555},
      {TextAnchor::LowerLeft, 500, 500, 160 + 84},
  };
  for (const Case& c : cases) {
    group->childAlignment = c.align;
    // Applies the layout at once, so the rectangles can be read without running a frame.
    group->ForceUpdateLayout();
    UiRect ra = a->canvasRect(), rb = b->canvasRect();
    EXPECT_FLOAT_EQ(ra.min.x, c.aLeft) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(ra.max.y, c.top) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(rb.min.x, c.bLeft) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(rb.max.y, c.top - 54) << "after A and the spacing, the hidden one skipped";
    EXPECT_EQ(rb.size(), glm::vec2(80, 30));
  }

  // Without a forced update the next frame's layout pass picks up a newly shown child.
  group->childAlignment = TextAnchor::UpperLeft;
  hidden->gameObject().SetActive(true);
  Engine::RunFrames(1);
  EXPECT_FLOAT_EQ(hidden->canvasRect().max.y, 555 - 54);
  // The newly shown child takes its height of 70 plus the spacing of 4, so B moves down by another
  // 74.
  EXPECT_FLOAT_EQ(b->canvasRect().max.y, 555 - 54 - 74);
}

TEST_F(UiTest, ScrollPositionIsClampedAndMovesTheContent) {
  auto canvas = MakeCanvas();
  auto view = Rect(&canvas->gameObject(), "View", {200, 200});
  auto scroll = view->gameObject().AddComponent<ScrollRect>();
  auto content = Rect(&view->gameObject(), "Content", {200, 1000});
  // Anchored and pivoted at the top centre, so an anchored position of zero lines the content's
  // top up with the view's top.
  content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1.0f};
  scroll->content = content;
  // The view spans y 260..460; the content hangs from its top, so it shows its top: position 1.
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);

  struct Case {
    // The content is 800 taller than the view, so its lower edge is at 260 - 800 * position: 260
    // at 0, where the bottom shows, and -540 at 1, where the top shows.
    float set, read, contentMinY;
  } cases[] = {{0.0f, 0.0f, 260.0f}, {0.5f, 0.5f, -140.0f}, {1.5f, 1.0f, -540.0f}, {-2.0f, 0.0f, 260.0f}};
  for (const Case& c : cases) {
    scroll->SetVerticalNormalizedPosition(c.set);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), c.read) << "set " << c.set;
    EXPECT_FLOAT_EQ(content->canvasRect().min.y, c.contentMinY) << "set " << c.set;
  }
  // Moving the content by hand is what the position reads.
  content->anchoredPosition.y -= 200;
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.25f);
  // Content smaller than the view keeps the value set.
  content->sizeDelta.y = 100;
  scroll->SetVerticalNormalizedPosition(0.6f);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.6f);
}

TEST_F(UiTest, TouchPressesTheTopmostTargetOnlyIfItIsAClickableButton) {
  auto canvas = MakeCanvas();
  GameObject* root = &canvas->gameObject();
  // Under covers x 540 to 740 and y 260 to 460. Over takes its upper right quarter and Blocker its
  // lower left corner. Both are later siblings and therefore lie on top.
  auto under = Rect(root, "Under", {200, 200}, {0, 0});
  under->gameObject().AddComponent<Image>();
  auto underButton = under->gameObject().AddComponent<Button>();
  auto over = Rect(root, "Over", {100, 100}, {50, 50});
  over->gameObject().AddComponent<Image>();
  auto overButton = over->gameObject().AddComponent<Button>();
  auto label = Rect(&over->gameObject(), "Label", {40, 40});
  auto text = label->gameObject().AddComponent<Text>();
  auto blocker = Rect(root, "Blocker", {50, 50}, {-75, -75});
  blocker->gameObject().AddComponent<Image>();

  struct Case {
    glm::vec2 point;
    const char* expect;
  } cases[] = {
      {{600, 350}, "Under"},      // only under
      {{730, 450}, "Over"},       // over's part
      {{690, 410}, "Over"},       // a text child (raycast target) bubbles up to its button
      {{565, 285}, ""},           // a plain image on top takes the touch
      {{100, 100}, ""},           // nothing there
  };
  for (const Case& c : cases) {
    // The result is empty when nothing clickable is hit. For the blocker this means that the
    // search stops at the topmost target and does not go on to the button beneath.
    Ref<Button> hit = ui::ButtonAt(*canvas, c.point);
    EXPECT_EQ(hit ? hit->gameObject().name : std::string(), c.expect) << c.point.x << "," << c.point.y;
  }
  overButton->interactable = false;
  // The point lies in Label, Over and Under alike, so an empty result shows that the touch did not
  // fall through to Under.
  EXPECT_FALSE(ui::ButtonAt(*canvas, {700, 420})) << "a non-interactable button still catches the touch";
  text->raycastTarget = false;
  // Takes Label out along with its parent, so the same point now reaches Under.
  over->gameObject().SetActive(false);
  EXPECT_EQ(ui::ButtonAt(*canvas, {700, 420}), underButton);

  // A screen twice the reference size maps to the same canvas point.
  Canvas::SetScreenSize({2560, 1440});
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
  // Screen (1280, 720) divided by the scale of 2 is canvas (640, 360), the centre of Under.
  EXPECT_EQ(ui::ButtonAtScreen({1280, 720}), underButton);
}

}  // namespace
