// The windowed game rendered through SDL's offscreen driver: every scene draws and writes its
// screenshot, and a small scene of our own shows its world and HUD where they belong.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <stb_image.h>

#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_window.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/model.h"
#include "platform/render.h"
#include "platform/scene_manager.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // Pixel (x, y) from the top-left corner, as image viewers count.
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Per process: CTest runs the cases of this file side by side, each in its own process.
std::string TempPath(const std::string& name) {
  return (std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()))).string();
}
std::string TempPng(const std::string& name) { return TempPath(name) + ".png"; }

// Runs the game binary for a screenshot at the highest graphics step; returns its exit status.
int Screenshot(const std::string& png, const std::string& extra) {
  const std::string data = TempPath("render-data");
  const std::string prefs = std::string(QL_QUADLINE_EXE) + " prefs set SoundVolume 2 --data-dir " + data + " >/dev/null 2>&1";
  if (std::system(prefs.c_str()) != 0) return -1;
  const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") + QL_QUADLINE_EXE +
                              " --screenshot " + png + " --frames 3 --data-dir " + data + " " + extra + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Picture Load(const std::string& png) {
  Picture p;
  int n = 0;
  unsigned char* pixels = stbi_load(png.c_str(), &p.width, &p.height, &n, 4);
  if (pixels) {
    p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    stbi_image_free(pixels);
  }
  return p;
}

class GameScene : public testing::TestWithParam<const char*> {};

TEST_P(GameScene, RendersAScreenshot) {
  const std::string png = TempPng(std::string("scene-") + GetParam());
  std::filesystem::remove(png);
  ASSERT_EQ(Screenshot(png, std::string("--scene ") + GetParam()), 0);
  const Picture p = Load(png);
  EXPECT_EQ(p.width, 1280);
  EXPECT_EQ(p.height, 720);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, GameScene,
                         testing::Values("MainMenu", "GamePlay", "GamePlay_stunt", "taxi", "SuvivalMode", "TimeAttackMode",
                                         "LoopCountMode"));

TEST(RenderSmoke, UnknownSceneIsRefused) {
  EXPECT_EQ(Screenshot(TempPng("unknown"), "--scene NoSuchScene"), 2);
}

class TestScene : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string png = TempPng("render-test-scene");
    std::filesystem::remove(png);
    ASSERT_EQ(Screenshot(png, std::string("--assets ") + QL_TEST_DATA "/render"), 0);
    picture_ = Load(png);
    ASSERT_EQ(picture_.width, 1280);
    ASSERT_EQ(picture_.height, 720);
  }
  static int Brightness(const unsigned char* px) { return (px[0] + px[1] + px[2]) / 3; }
  // How many pixels of the box (top-left origin) pass the test.
  template <class Pred>
  static int Count(int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(picture_.At(x, y)) ? 1 : 0;
    return n;
  }
  static Picture picture_;
};
Picture TestScene::picture_;

TEST_F(TestScene, WorldIsDrawnUnderASky) {
  // Sky above the horizon: blue over red. Ground and road below: not the sky's colour, and
  // many different colours where the models stand.
  const unsigned char* sky = picture_.At(640, 150);
  EXPECT_GT(sky[2], sky[0] + 20);
  std::vector<int> seen;
  for (int y = 260; y < 600; y += 7)
    for (int x = 300; x < 980; x += 7) {
      const unsigned char* px = picture_.At(x, y);
      const int key = (px[0] / 32) * 64 + (px[1] / 32) * 8 + px[2] / 32;
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
    }
  EXPECT_GT(seen.size(), 12u) << "a flat picture: the models were not drawn";
}

TEST_F(TestScene, ScoreTextSitsInItsPanel) {
  // The panel: 300 x 80 at 20 px from the top-left corner, dark, with white digits in the
  // middle and none at its ends.
  auto white = [](const unsigned char* px) { return px[0] > 200 && px[1] > 200 && px[2] > 200; };
  auto dark = [](const unsigned char* px) { return Brightness(px) < 50; };
  EXPECT_GT(Count(60, 30, 280, 90, white), 800) << "no text in the panel";
  EXPECT_EQ(Count(22, 22, 50, 98, white), 0) << "text where the panel has margin";
  EXPECT_GT(Count(22, 22, 50, 98, dark), 28 * 76 * 9 / 10);
  EXPECT_EQ(Count(330, 20, 380, 100, white), 0) << "text outside its panel";
}

TEST_F(TestScene, FilledBarShowsItsFillFromTheLeft) {
  // 400 px wide, from x = 580, a quarter full.
  auto green = [](const unsigned char* px) { return px[1] > 200 && px[0] < 60 && px[2] < 60; };
  EXPECT_GT(Count(582, 32, 678, 58, green), 96 * 26 * 9 / 10);
  EXPECT_EQ(Count(685, 32, 975, 58, green), 0);
}

TEST_F(TestScene, DisabledButtonIsFaded) {
  const unsigned char* play = picture_.At(540, 660);    // interactable, full colour
  const unsigned char* locked = picture_.At(1070, 700);  // not interactable, half transparent
  EXPECT_GT(play[2], 200);
  EXPECT_LT(locked[2], play[2] - 40);
}

TEST_F(TestScene, MinimapFillsTheTopRightCorner) {
  // The map looks down on the green ground around the road; the same corner of the 3D view
  // behind it is sky.
  auto ground = [](const unsigned char* px) { return px[1] > px[0] + 20 && px[1] > px[2] + 30; };
  auto skyLike = [](const unsigned char* px) { return px[2] > px[1] + 15 && px[2] > px[0] + 30; };
  const int area = 210 * 210;
  EXPECT_GT(Count(1045, 25, 1255, 235, ground), area / 2);
  EXPECT_LT(Count(1045, 25, 1255, 235, skyLike), area / 50);
}

// The same scene with the light's shadow mode changed: hard and soft shadows darken the ground
// the models stand on, and soft ones are not drawn as hard ones.
TEST(RenderShadows, EachModeIsDrawnItsOwnWay) {
  std::ifstream in(QL_TEST_DATA "/render/scenes/MainMenu.json");
  std::stringstream original;
  original << in.rdbuf();
  auto render = [&](const std::string& mode) {
    const auto root = std::filesystem::path(testing::TempDir()) / ("shadows-" + mode);
    std::filesystem::create_directories(root / "scenes");
    std::string scene = original.str();
    const std::string soft = "\"shadows\": \"soft\"";
    scene.replace(scene.find(soft), soft.size(), "\"shadows\": \"" + mode + "\"");
    std::ofstream(root / "scenes" / "MainMenu.json") << scene;
    const std::string png = TempPng("shadows-" + mode);
    EXPECT_EQ(Screenshot(png, "--assets " + root.string()), 0);
    return Load(png);
  };
  const Picture none = render("none"), hard = render("hard"), soft = render("soft");
  ASSERT_FALSE(none.rgba.empty() || hard.rgba.empty() || soft.rgba.empty());
  // Shadows only ever darken: many pixels lose light, next to none gain any.
  auto darkened = [&](const Picture& shadowed, int sign) {
    int n = 0;
    for (size_t i = 0; i < none.rgba.size(); i += 4) {
      const int lit = none.rgba[i] + none.rgba[i + 1] + none.rgba[i + 2];
      const int shade = shadowed.rgba[i] + shadowed.rgba[i + 1] + shadowed.rgba[i + 2];
      n += sign * (lit - shade) > 60 ? 1 : 0;
    }
    return n;
  };
  for (const Picture* p : {&hard, &soft}) {
    EXPECT_GT(darkened(*p, 1), 1500);
    EXPECT_LT(darkened(*p, -1), 50);
  }
  int differing = 0;
  for (size_t i = 0; i < hard.rgba.size(); i += 4) differing += hard.rgba[i] != soft.rgba[i] ? 1 : 0;
  EXPECT_GT(differing, 500) << "soft shadows are drawn exactly as hard ones";
}

}  // namespace

namespace {

// tests/data/models/scenes/MainMenu.json: the test kart seen from its right side, a red body
// with a textured wheel, and a copy behind it tinted blue with the wheel hidden and its lamp
// glowing in the open; above them a cloud of glowing particles.
TEST(RenderModels, ModelsAreDrawnWithTheirMaterialsTexturesAndTint) {
  const std::string png = TempPng("models");
  std::filesystem::remove(png);
  ASSERT_EQ(Screenshot(png, std::string("--assets ") + QL_TEST_DATA "/models"), 0);
  const Picture p = Load(png);
  ASSERT_EQ(p.width, 1280);
  auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(p.At(x, y)) ? 1 : 0;
    return n;
  };
  const int body = 200 * 60;
  EXPECT_GT(count(850, 320, 1050, 380, [](const unsigned char* px) { return px[0] > 150 && px[1] < 60 && px[2] < 60; }),
            body * 9 / 10)
      << "the paint's base colour";
  EXPECT_GT(count(150, 320, 450, 380, [](const unsigned char* px) { return px[0] < 90 && px[2] > px[1] + 10; }),
            300 * 60 * 9 / 10)
      << "the tint multiplies the paint";
  EXPECT_GT(count(1100, 350, 1180, 440, [](const unsigned char* px) { return px[0] > 110; }), 100) << "the tread's light squares";
  EXPECT_GT(count(1100, 350, 1180, 440, [](const unsigned char* px) { return px[0] < 50; }), 100) << "the tread's dark squares";
  EXPECT_GT(count(543, 323, 557, 337, [](const unsigned char* px) { return px[0] > 200 && px[1] > 200; }), 150)
      << "the emissive lamp glows";
  EXPECT_EQ(count(440, 405, 510, 440, [](const unsigned char* px) { return px[0] > 120 || px[0] < 60; }), 0)
      << "the hidden wheel is not drawn";
  EXPECT_GT(count(560, 20, 720, 180, [](const unsigned char* px) { return px[0] > 200 && px[1] > 160 && px[2] < px[0] - 20; }),
            2000)
      << "the glowing particles";
  EXPECT_EQ(count(560, 200, 720, 260, [](const unsigned char* px) { return px[0] > 200; }), 0) << "nothing glows below them";
}

// A window and the renderer on it in this process, with the engine up on `assets`.
struct InProcessScreen {
  ql::sdl::Window window;
  ql::gl::Renderer renderer;
  bool Open(const char* title, int width, int height, const char* assets) {
    ql::sdl::Window::PreferOffscreenWithoutDisplay();
    if (!window.Open({title, width, height, false}) || !renderer.Init(window.gles())) return false;
    ql::EngineConfig config;
    config.assetsRoot = assets;
    config.bootPrefab = "";
    ql::Engine::Init(config);
    return true;
  }
};

// The minimap in this process: a map turned 30 degrees over white ground, a red block that
// holds still (and so goes into the map's cached picture) and a blue ball that never does.
class MinimapCacheTest : public testing::Test {
 protected:
  static constexpr int kWidth = 640, kHeight = 360;

  void SetUp() override {
    ASSERT_TRUE(screen_.Open("minimap test", kWidth, kHeight, QL_TEST_DATA "/render"));
    Shape("Ground", ql::MeshKind::Box, {0, -0.1f, 0}, {300, 0.2f, 300}, {1, 1, 1, 1});
    block_ = Shape("Block", ql::MeshKind::Box, {8, 1, 5}, {5, 2, 5}, {1, 0, 0, 1});
    ball_ = Shape("Ball", ql::MeshKind::Sphere, {-10, 1, 9}, {3, 3, 3}, {0, 0, 1, 1});
    ql::Ref<ql::GameObject> followed = ql::CreateGameObject("Followed");
    followed->transform().SetEulerAngles({0, 30, 0});
    ql::Ref<ql::GameObject> camera = ql::CreateGameObject("MapCamera");
    map_ = camera->AddComponent<ql::MiniMap>();
    map_->size = 20.0f;
    map_->SetTarget(followed.get());
  }
  void TearDown() override { ql::Engine::Shutdown(); }

  ql::Ref<ql::GameObject> Shape(const char* name, ql::MeshKind kind, glm::vec3 at, glm::vec3 size, glm::vec4 color) {
    ql::Ref<ql::GameObject> o = ql::CreateGameObject(name);
    o->transform().SetPosition(at);
    ql::Ref<ql::MeshRenderer> r = o->AddComponent<ql::MeshRenderer>();
    r->mesh = kind;
    r->size = size;
    o->AddComponent<ql::Material>()->color = color;
    return o;
  }
  void Frame() {
    ql::Engine::Frame(ql::Engine::kHeadlessFrame);
    renderer_.Render({kWidth, kHeight}, 2);
    pixels_ = renderer_.ReadPixels({kWidth, kHeight});
  }
  // The colour the map shows at a world point (on the ground), from the middle of its rect.
  glm::ivec3 MapColor(glm::vec3 world) const {
    const ql::UiRect rect = ql::gl::Renderer::MinimapRect({kWidth, kHeight});
    const glm::vec2 p = rect.center() + map_->WorldToMap(world) * (rect.size().y * 0.5f);
    const int x = static_cast<int>(p.x), y = kHeight - 1 - static_cast<int>(p.y);
    const uint8_t* px = &pixels_[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    return {px[0], px[1], px[2]};
  }
  static bool Red(glm::ivec3 c) { return c.r > 150 && c.g < 80 && c.b < 80; }
  static bool Blue(glm::ivec3 c) { return c.b > 150 && c.r < 80 && c.g < 80; }
  static bool Ground(glm::ivec3 c) { return c.r > 150 && c.g > 150 && c.b > 150; }

  InProcessScreen screen_;
  ql::gl::Renderer& renderer_ = screen_.renderer;
  ql::Ref<ql::GameObject> block_, ball_;
  ql::Ref<ql::MiniMap> map_;
  std::vector<uint8_t> pixels_;
};

TEST_F(MinimapCacheTest, ShowsASettledThingWhereItIsAfterItMovesAndAMovingOneEveryFrame) {
  for (int i = 0; i < 70; ++i) Frame();
  const int fills = renderer_.stats().minimapFills;
  EXPECT_GE(fills, 2) << "what settled never went into the cached picture";
  Frame();
  EXPECT_EQ(renderer_.stats().minimapFills, fills) << "a still map is drawn afresh every frame";
  const glm::vec3 a{8, 0, 5}, b{-8, 0, -6};
  EXPECT_TRUE(Red(MapColor(a))) << "the settled block, from the cached picture";
  EXPECT_TRUE(Ground(MapColor(b)));

  // Drawn live at once, then over a picture drawn afresh without it.
  block_->transform().SetPosition({b.x, 1, b.z});
  for (int i = 0; i < 25; ++i) {
    Frame();
    ASSERT_TRUE(Ground(MapColor(a))) << "frame " << i << ": the block's old place still shows it";
    ASSERT_TRUE(Red(MapColor(b))) << "frame " << i << ": the block is not drawn where it went";
  }
  EXPECT_GT(renderer_.stats().minimapFills, fills);

  for (int i = 0; i < 30; ++i) {
    ball_->transform().Translate({0.5f, 0, 0});
    Frame();
    const glm::vec3 at = ball_->transform().position();
    ASSERT_TRUE(Blue(MapColor({at.x, 0, at.z}))) << "frame " << i << ": the ball is not drawn where it is";
    ASSERT_FALSE(Blue(MapColor({at.x - 4, 0, at.z}))) << "frame " << i << ": the ball is drawn where it was";
  }
}

// Drawn in this process: a box floating over flat ground, lit from the side so that its shadow
// falls beside it, seen from straight above. What held still is kept in the shadow map's cache;
// a box that settled there and is then knocked, or that moves every frame, still casts its
// shadow where it is, and nowhere else.
TEST(RenderShadows, CachedShadowsFollowTheirCasters) {
  constexpr int kWidth = 320, kHeight = 240;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("shadow cache", kWidth, kHeight, QL_TEST_DATA "/models"));
  ql::gl::Renderer& renderer = screen.renderer;
  ql::Camera::SetScreenAspect(static_cast<float>(kWidth) / kHeight);
  ql::Ref<ql::Camera> camera = ql::CreateGameObject("Camera")->AddComponent<ql::Camera>();
  camera->transform().SetPosition({0, 30, 0});
  camera->transform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));  // looking down
  ql::Ref<ql::Light> sun = ql::CreateGameObject("Sun")->AddComponent<ql::Light>();
  sun->shadows = ql::LightShadows::Hard;
  // Travelling along (1, -1, 0): a point's shadow lies as far along +x as it is high.
  sun->transform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                               glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0)));
  ql::Ref<ql::MeshRenderer> ground = ql::CreateGameObject("Ground")->AddComponent<ql::MeshRenderer>();
  ground->size = {40, 0.1f, 40};
  ql::Ref<ql::MeshRenderer> box = ql::CreateGameObject("Box")->AddComponent<ql::MeshRenderer>();
  box->size = {2, 2, 2};
  auto place = [&](float z) { box->transform().SetPosition({0, 3, z}); };  // its shadow: x 1..5 about z

  std::vector<uint8_t> pixels;
  auto frame = [&] {
    ql::Engine::Frame(ql::Engine::kHeadlessFrame);
    renderer.Render({kWidth, kHeight}, 2);
    pixels = renderer.ReadPixels({kWidth, kHeight});
  };
  const glm::mat4 viewProj = [&] {
    const ql::gl::View v = ql::gl::CameraView(*camera, static_cast<float>(kWidth) / kHeight, 1000.0f);
    return v.projection * v.view;
  }();
  auto brightness = [&](float x, float z) {
    const glm::vec4 clip = viewProj * glm::vec4(x, 0.05f, z, 1.0f);
    const int px = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
    const int py = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * kHeight);
    const uint8_t* p = &pixels[(static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)) * 4];
    return (p[0] + p[1] + p[2]) / 3;
  };
  auto shadedAt = [&](float z) { return brightness(3, z) < brightness(-6, z) - 40; };
  auto litAt = [&](float z) { return std::abs(brightness(3, z) - brightness(-6, z)) < 10; };

  place(0);
  for (int i = 0; i < 70; ++i) frame();  // long enough to settle into the cache
  const int cacheDraws = renderer.scene().shadowCacheDraws();
  frame();
  EXPECT_EQ(renderer.scene().shadowCacheDraws(), cacheDraws) << "the settled shadow is drawn afresh every frame";
  EXPECT_TRUE(shadedAt(0));
  EXPECT_TRUE(litAt(6));

  place(6);  // knocked
  frame();
  EXPECT_TRUE(litAt(0)) << "the shadow of where the box stood is left behind";
  EXPECT_TRUE(shadedAt(6));

  const int afterKnock = renderer.scene().shadowCacheDraws();
  for (float z : {-4.0f, -2.0f, 0.0f, 2.0f}) {  // moving every frame: drawn every frame
    place(z);
    frame();
    EXPECT_TRUE(shadedAt(z)) << z;
    EXPECT_TRUE(litAt(z - 2.0f)) << z;
    EXPECT_TRUE(litAt(6)) << z;
  }
  EXPECT_EQ(renderer.scene().shadowCacheDraws(), afterKnock) << "the cache is drawn afresh for a caster it does not hold";
  ql::Engine::Shutdown();
}

void Place(const char* prefab, glm::vec3 at, float yaw) {
  const ql::GameObject* original = ql::LoadPrefab(prefab);
  ASSERT_NE(original, nullptr) << prefab;
  ql::Ref<ql::GameObject> o = ql::Instantiate(*original);
  o->transform().SetPosition(at);
  o->transform().SetEulerAngles({0, yaw, 0});
}

// Flat ground under a sun, as the worlds have it.
void GroundAndSun() {
  ql::Ref<ql::GameObject> ground = ql::CreateGameObject("Ground");
  ground->transform().SetPosition({0, -0.1f, 0});
  ql::Ref<ql::MeshRenderer> slab = ground->AddComponent<ql::MeshRenderer>();
  slab->mesh = ql::MeshKind::Box;
  slab->size = {400, 0.2f, 400};
  ql::Ref<ql::GameObject> sun = ql::CreateGameObject("Sun");
  sun->transform().SetEulerAngles({50, 30, 0});
  sun->AddComponent<ql::Light>()->type = ql::LightType::Directional;
}

// Pixels of two pictures of one size whose colours differ by more than `by` (summed over red,
// green and blue).
int PixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int by) {
  int differ = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    differ += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > by;
  return differ;
}

// A camera at `at`, turned by `angles` (degrees), with its field of view.
void Eye(glm::vec3 at, glm::vec3 angles, float fieldOfView) {
  ql::Ref<ql::GameObject> eye = ql::CreateGameObject("Camera");
  eye->transform().SetPosition(at);
  eye->transform().SetEulerAngles(angles);
  eye->AddComponent<ql::Camera>()->fieldOfView = fieldOfView;
}

// One engine frame drawn at the medium quality level, read back.
std::vector<uint8_t> DrawnAtMedium(ql::gl::Renderer& renderer, int width, int height) {
  ql::Engine::Frame(ql::Engine::kHeadlessFrame);
  renderer.Render({width, height}, 2);
  return renderer.ReadPixels({width, height});
}

// A frame at the medium quality level, read back, and what it counted as it was drawn.
struct Shot {
  std::vector<uint8_t> pixels;
  ql::gl::FrameStats stats;
};

// Frames with one of the scene renderer's ways of saving work turned on (`turn(true)`) until the
// models are uploaded, the sun's map drawn and the cards made, then one with it off and one with
// it on again: the two to compare.
std::pair<Shot, Shot> OffThenOn(ql::gl::Renderer& renderer, int width, int height, const std::function<void(bool)>& turn) {
  auto shot = [&](bool on) {
    turn(on);
    Shot s;
    s.pixels = DrawnAtMedium(renderer, width, height);
    s.stats = renderer.stats();
    return s;
  };
  for (int i = 0; i < 3; ++i) shot(true);
  Shot off = shot(false);
  return {std::move(off), shot(true)};
}

// A street of the shipped kit in this process: shops and flats along both sides, lamps in the
// gaps between the shops, trees, lamps and parked cars in the yards behind them and on the next
// street, seen from a rider's height. The buildings' occluders leave out what they hide, and
// the picture stays the same.
TEST(RenderOcclusion, ShippedBuildingsLeaveOutOnlyWhatTheyHide) {
  constexpr int kWidth = 640, kHeight = 360;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("occlusion test", kWidth, kHeight, QL_SOURCE_ASSETS));
  ql::gl::Renderer& renderer = screen.renderer;
  GroundAndSun();
  // Shops 20 m wide every 24 m: lamps stand in the gaps between them, just behind the fronts.
  for (int k = 0; k < 8; ++k) {
    const float z = 20.0f + 24.0f * static_cast<float>(k);
    Place("kit/shop", {-22, 0, z}, 90);
    Place(k % 2 ? "kit/shop" : "kit/flats", {22, 0, z}, -90);
    Place("kit/street_lamp", {-27, 0, z + 12}, 0);
    for (const float x : {-45.0f, 45.0f, -70.0f, 70.0f}) {
      Place("kit/tree", {x, 0, z}, 0);
      Place("kit/street_lamp", {x + 4, 0, z + 6}, 0);
      Place("kit/parked_car", {x - 4, 0, z + 10}, 0);
    }
  }
  // Across the street at the left row, up it a little: into a gap and along the fronts.
  Eye({8, 2.2f, 28}, {2, -70, 0}, 60);
  const auto [whole, culled] = OffThenOn(renderer, kWidth, kHeight, [&](bool on) { renderer.scene().SetOcclusion(on); });
  const int64_t all = whole.stats.sceneTriangles, left = culled.stats.sceneTriangles;
  EXPECT_LT(left * 10, all * 8) << "the blocks behind the frontages are still drawn: " << left << " of " << all << " triangles";
  ASSERT_EQ(whole.pixels.size(), culled.pixels.size());
  const int differ = PixelsDiffering(whole.pixels, culled.pixels, 24);
  EXPECT_LE(differ, kWidth * kHeight / 2000) << differ << " pixels changed when hidden things were left out";
  ql::Engine::Shutdown();
}

// Houses, trees and parked cars from 70 m out to 250 m down a road, seen through a long lens at
// the medium quality level: beyond its near reach they are lit at their corners, and look as
// they do lit pixel by pixel.
TEST(RenderVertexLighting, FarThingsLitAtTheirCornersLookAsBefore) {
  constexpr int kWidth = 640, kHeight = 360;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("vertex lighting test", kWidth, kHeight, QL_SOURCE_ASSETS));
  ql::gl::Renderer& renderer = screen.renderer;
  GroundAndSun();
  for (int k = 0; k < 10; ++k) {
    const float z = 70.0f + 20.0f * static_cast<float>(k);
    Place("kit/house", {-12, 0, z}, 90);
    Place("kit/tree", {7, 0, z}, 0);
    Place("kit/parked_car", {4, 0, z + 6}, 0);
  }
  Eye({0, 3, 0}, {1, 0, 0}, 15);
  const auto [perPixel, atCorners] = OffThenOn(renderer, kWidth, kHeight, [&](bool on) { renderer.scene().SetVertexLighting(on); });
  EXPECT_EQ(perPixel.stats.vertexLitItems, 0);
  EXPECT_GE(atCorners.stats.vertexLitItems, 10) << "nothing far was lit at its corners";
  ASSERT_EQ(perPixel.pixels.size(), atCorners.pixels.size());
  EXPECT_LE(PixelsDiffering(perPixel.pixels, atCorners.pixels, 48), kWidth * kHeight / 200) << "far things changed their look";
  EXPECT_GT(PixelsDiffering(perPixel.pixels, atCorners.pixels, 0), 0) << "both pictures came from the same lighting";
  ql::Engine::Shutdown();
}

// A rolling field of 4 m squares, 160 m across, with smooth normals: ground made in code.
std::shared_ptr<ql::Model> RollingField() {
  auto field = std::make_shared<ql::Model>();
  ql::ModelPrimitive prim;
  constexpr int kCells = 40;
  constexpr float kCell = 4.0f, kHalf = kCells * kCell * 0.5f;
  auto height = [](float x, float z) { return 0.8f * std::sin(x * 0.09f) * std::cos(z * 0.07f); };
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = static_cast<float>(i) * kCell - kHalf, z = static_cast<float>(j) * kCell - kHalf;
      ql::ModelVertex v;
      v.position = {x, height(x, z), z};
      v.normal = glm::normalize(glm::vec3(height(x - 0.5f, z) - height(x + 0.5f, z), 1.0f, height(x, z - 0.5f) - height(x, z + 0.5f)));
      prim.vertices.push_back(v);
      prim.bounds.Add(v.position);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const uint32_t a = static_cast<uint32_t>(j * (kCells + 1) + i), b = a + 1, c = a + kCells + 1, d = c + 1;
      prim.indices.insert(prim.indices.end(), {a, c, b, b, c, d});
    }
  ql::ModelMaterial grass;
  grass.baseColor = {0.35f, 0.6f, 0.25f, 1.0f};
  grass.metallic = 0.0f;
  field->materials.push_back(grass);
  prim.material = 0;
  field->meshes.push_back({"Field", {std::move(prim)}});
  ql::ModelNode node;
  node.name = "Field";
  node.mesh = 0;
  field->nodes.push_back(node);
  field->roots.push_back(0);
  return field;
}

// The ground is lit at its corners near as well as far, and looks as it does lit pixel by
// pixel: a rolling field of short triangles fogged from its corners, and a slab whose two long
// triangles reach from clear into the fog fogged pixel by pixel.
TEST(RenderVertexLighting, GroundLitAtItsCornersLooksAsBefore) {
  constexpr int kWidth = 640, kHeight = 360;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("ground lighting test", kWidth, kHeight, QL_SOURCE_ASSETS));
  ql::gl::Renderer& renderer = screen.renderer;
  GroundAndSun();  // the slab, 400 m square, a little below the field
  ql::Ref<ql::GameObject> field = ql::CreateGameObject("Field");
  field->AddComponent<ql::ModelRenderer>()->model = RollingField();
  Eye({0, 2.5f, -70}, {8, 0, 0}, 60);
  const auto [perPixel, atCorners] = OffThenOn(renderer, kWidth, kHeight, [&](bool on) { renderer.scene().SetVertexLighting(on); });
  EXPECT_EQ(perPixel.stats.vertexLitItems, 0);
  EXPECT_EQ(atCorners.stats.vertexLitItems, 2) << "the field and the slab are not both lit at their corners";
  ASSERT_EQ(perPixel.pixels.size(), atCorners.pixels.size());
  EXPECT_LE(PixelsDiffering(perPixel.pixels, atCorners.pixels, 24), kWidth * kHeight / 500) << "the ground changed its look";
  EXPECT_GT(PixelsDiffering(perPixel.pixels, atCorners.pixels, 0), 0) << "both pictures came from the same lighting";
  ql::Engine::Shutdown();
}

// The mean colour of each `block`-pixel square of a picture.
std::vector<glm::vec3> BlockMeans(const std::vector<uint8_t>& rgba, int width, int height, int block) {
  std::vector<glm::vec3> means;
  for (int by = 0; by + block <= height; by += block)
    for (int bx = 0; bx + block <= width; bx += block) {
      glm::vec3 sum(0.0f);
      for (int y = by; y < by + block; ++y)
        for (int x = bx; x < bx + block; ++x) {
          const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
          sum += glm::vec3(p[0], p[1], p[2]);
        }
      means.push_back(sum / static_cast<float>(block * block));
    }
  return means;
}

// The most any `block`-pixel square's mean colour moved between two pictures (summed over red,
// green and blue).
float WorstBlockChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int width, int height, int block) {
  const std::vector<glm::vec3> a = BlockMeans(before, width, height, block), b = BlockMeans(after, width, height, block);
  float worst = 0.0f;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const glm::vec3 d = glm::abs(a[i] - b[i]);
    worst = std::max(worst, d.x + d.y + d.z);
  }
  return worst;
}

// Rows of trees, birches, pines and bushes from 120 m out to 280 m, seen through a long lens at
// the medium quality level: past their finest level (the nearer rows would be drawn at their
// second), each is a card with its picture instead, and the rows look as they did, block by
// block.
TEST(RenderFarCards, FarTreesAreCardsThatLookLikeThem) {
  constexpr int kWidth = 640, kHeight = 360, kBlock = 16, kRows = 9, kPerRow = 12;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("far card test", kWidth, kHeight, QL_SOURCE_ASSETS));
  ql::gl::Renderer& renderer = screen.renderer;
  GroundAndSun();
  const char* kinds[] = {"kit/tree", "kit/birch", "kit/pine", "kit/bush"};
  for (int k = 0; k < kRows; ++k) {
    const float z = 120.0f + 20.0f * static_cast<float>(k);
    for (int j = 0; j < kPerRow; ++j) Place(kinds[j % 4], {-44.0f + 8.0f * static_cast<float>(j), 0, z}, 40.0f * static_cast<float>(k + j));
  }
  Eye({0, 4, 0}, {0, 0, 0}, 30);
  const auto [models, pictures] = OffThenOn(renderer, kWidth, kHeight, [&](bool on) { renderer.scene().SetFarCards(on); });
  const int64_t withCards = pictures.stats.sceneTriangles, without = models.stats.sceneTriangles;
  EXPECT_EQ(models.stats.farCards, 0);
  EXPECT_EQ(pictures.stats.farCards, kRows * kPerRow) << "some of the rows are still drawn as models";
  EXPECT_LT(withCards * 10, without * 8) << withCards << " triangles with cards, " << without << " without";
  EXPECT_LT(WorstBlockChange(models.pixels, pictures.pixels, kWidth, kHeight, kBlock), 75.0f) << "a block of the rows changed its colour that much with cards";
  ql::Engine::Shutdown();
}

// Rows of shops, terraces, houses, flats, offices and warehouses from 150 m out to 300 m, turned
// every way and seen from a little above through a long lens at the medium quality level: past
// their finest level each is a box with pictures of its sides and roof instead, and the rows
// look as they did, block by block.
TEST(RenderFarCards, FarBuildingsAreBoxesThatLookLikeThem) {
  constexpr int kWidth = 640, kHeight = 360, kBlock = 16, kRows = 4, kPerRow = 5;
  InProcessScreen screen;
  ASSERT_TRUE(screen.Open("far box test", kWidth, kHeight, QL_SOURCE_ASSETS));
  ql::gl::Renderer& renderer = screen.renderer;
  GroundAndSun();
  const char* kinds[] = {"kit/shop", "kit/terrace", "kit/house", "kit/flats", "kit/office_mid", "kit/warehouse"};
  int placed = 0;
  for (int k = 0; k < kRows; ++k) {
    const float z = 150.0f + 50.0f * static_cast<float>(k);
    for (int j = 0; j < kPerRow; ++j, ++placed)
      Place(kinds[placed % 6], {-70.0f + 35.0f * static_cast<float>(j), 0, z}, 70.0f * static_cast<float>(placed));
  }
  Eye({0, 25, 0}, {5, 0, 0}, 40);
  const auto [models, boxes] = OffThenOn(renderer, kWidth, kHeight, [&](bool on) { renderer.scene().SetFarCards(on); });
  const int64_t withBoxes = boxes.stats.sceneTriangles, without = models.stats.sceneTriangles;
  EXPECT_EQ(models.stats.farBoxes, 0);
  EXPECT_EQ(boxes.stats.farBoxes, kRows * kPerRow) << "some of the buildings are still drawn as models";
  EXPECT_LT(withBoxes * 2, without) << withBoxes << " triangles with boxes, " << without << " without";
  EXPECT_LT(WorstBlockChange(models.pixels, boxes.pixels, kWidth, kHeight, kBlock), 75.0f) << "a block of the rows changed its colour that much with boxes";
  ql::Engine::Shutdown();
}

}  // namespace
