// Field values to and from JSON: every kind, both directions, for both JSON flavours in use.
#include "platform/field_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/world.h"
#include "support/probes.h"

using namespace ql;
using qltest::Probe;

namespace fieldjson {

// Reads JSON into one member of a struct, writes the member back and compares the two, for both
// nlohmann JSON types. AllKinds registers its members by name through Reflect(), and each case
// picks its member by that name. While reading, ReadField() turns to TestReader, which resolves
// references and collects problems. The fixture starts an engine first, because object, component
// and clip values need a world and an assets folder to resolve against.
enum class Gear { low, high };
QL_ENUM_NAMES(Gear, "low", "high")

struct Pair {
  int a = 0;
  std::string b;
  // Each Member() call ties a JSON key to a member pointer. Keys not listed here are refused, as
  // the case {"c": 1} expects.
  static void Reflect(StructBuilder<Pair>& s) { s.Member("a", &Pair::a).Member("b", &Pair::b); }
};

// One member of every kind.
struct AllKinds {
  bool flag = false;
  int count = 0;
  float speed = 0.0f;
  std::string title;
  glm::vec2 size{0.0f};
  glm::vec3 offset{0.0f};
  glm::vec4 tint{0.0f};
  // The constructor takes w first, so this is the identity rotation. In JSON w comes last: a turn
  // of 90 degrees about y is written as [0, 0.707, 0, 0.707].
  glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
  Ref<GameObject> target;
  Ref<Probe> probe;
  std::shared_ptr<const AudioClip> clip;
  std::vector<int> list;
  Pair pair;
  Arg arg;
  Gear gear = Gear::low;
  // The case table finds members by these names; MemberNamed() throws for one that is not
  // registered.
  static void Reflect(StructBuilder<AllKinds>& s) {
    s.Member("flag", &AllKinds::flag).Member("count", &AllKinds::count).Member("speed", &AllKinds::speed);
    s.Member("title", &AllKinds::title).Member("size", &AllKinds::size).Member("offset", &AllKinds::offset);
    s.Member("tint", &AllKinds::tint).Member("turn", &AllKinds::turn).Member("target", &AllKinds::target);
    s.Member("probe", &AllKinds::probe).Member("clip", &AllKinds::clip).Member("list", &AllKinds::list);
    s.Member("pair", &AllKinds::pair).Member("arg", &AllKinds::arg).Member("gear", &AllKinds::gear);
  }
};

}  // namespace fieldjson

namespace {
using fieldjson::AllKinds;

// Resolves absolute paths at once and keeps every problem, like a loader that goes on.
class TestReader final : public FieldReader {
 public:
  std::vector<std::string> errors;
  // An object reference takes the object's own handle, a component reference that of the first
  // component which is an instance of the wanted type. On failure the value is not touched, which
  // Check() relies on.
  void Reference(const ValueType& type, void* value, const std::string& text, const std::string& where) override {
    Ref<GameObject> g = Find(text);
    if (!g) return Fail(where, "no object " + text);
    if (type.kind == FieldKind::ObjectRef) return type.setHandle(value, g->handle());
    for (const auto& c : g->components())
      if (type.refType().isInstance(c.get())) return type.setHandle(value, c->handle());
    Fail(where, "no component");
  }
  void Fail(const std::string& where, const std::string& message) override { errors.push_back(where + ": " + message); }
};

bool Near(const nlohmann::json& a, const nlohmann::json& b) {
  // The members are 32-bit floats, so 0.1 comes back as about 0.1000000015 when widened to double;
  // the tolerance absorbs that. It applies to numbers and to arrays of them, while objects are
  // compared exactly.
  if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) < 1e-5;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!Near(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

const StructMember& MemberNamed(const std::string& name) {
  for (const StructMember& m : *ValueTypeOf<AllKinds>().members)
    if (m.name == name) return m;
  throw std::logic_error("no member " + name);
}

struct Case {
  const char* member;
  const char* input;
  const char* written;  // what writing the value read gives; null: the input must be refused
  const char* error = "";  // part of the message when refused
};

class FieldJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/media";
    config.bootPrefab = "";
    Engine::Init(config);
    // Builds the path /Rider/Hand that the reference cases name. The Probe sits on Hand, so that
    // path serves for both an object and a component.
    Ref<GameObject> rider = CreateGameObject("Rider");
    CreateGameObject("Hand", rider.get())->AddComponent<Probe>();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }

  template <class Json>
  void Check(const Case& c) {
    SCOPED_TRACE(std::string(c.member) + " <- " + c.input);
    const StructMember& m = MemberNamed(c.member);
    AllKinds value;
    // The member's JSON before reading serves as a snapshot, so one comparison fits whatever type
    // the member has.
    const Json before = WriteField<Json>(*m.type, m.Get(&value));
    TestReader reader;
    ReadField(*m.type, m.Get(&value), Json::parse(c.input), "/x", reader);
    if (!c.written) {
      ASSERT_EQ(reader.errors.size(), 1u);
      EXPECT_NE(reader.errors[0].find("/x"), std::string::npos) << reader.errors[0];
      EXPECT_NE(reader.errors[0].find(c.error), std::string::npos) << reader.errors[0];
      // A list may keep the elements read before the one refused; every other kind is untouched.
      if (std::string(c.member) != "list") {
        EXPECT_EQ(WriteField<Json>(*m.type, m.Get(&value)), before) << "a refused value leaves the field alone";
      }
      return;
    }
    ASSERT_TRUE(reader.errors.empty()) << reader.errors[0];
    const Json written = WriteField<Json>(*m.type, m.Get(&value));
    EXPECT_TRUE(Near(nlohmann::json(written), nlohmann::json::parse(c.written))) << written.dump();
    // What is written reads back as the same value.
    AllKinds again;
    ReadField(*m.type, m.Get(&again), written, "/x", reader);
    EXPECT_TRUE(reader.errors.empty());
    // This comparison is exact, unlike the one above. The input may be rounded or normalised on
    // its first way in, but a value the code wrote itself must survive another round unchanged.
    EXPECT_EQ(WriteField<Json>(*m.type, m.Get(&again)), written);
  }
};

TEST_F(FieldJsonTest, EveryKindReadsWritesAndRefusesWhatDoesNotFit) {
  // Integer cases sit on both sides of the 32-bit edges: 2147483647 is kept, 2147483648 is
  // refused. Colours have six or eight hex digits; without the last two, alpha is 1, and 80 in hex
  // is 128, which gives 128 / 255 = 0.50196. In the list [1, 3000000000] the first element is
  // fine, so the message must point at /x/1.
  const Case cases[] = {
      {"flag", "true", "true"},
      {"flag", "1", nullptr, "expected a boolean, got 1"},
      {"count", "5", "5"},  // kept as unsigned by the JSON library
      {"count", "-7", "-7"},
      {"count", "2147483647", "2147483647"},
      {"count", "-2147483648", "-2147483648"},
      {"count", "2147483648", nullptr, "integer 2147483648 does not fit in 32 bits"},
      {"count", "-2147483649", nullptr, "does not fit in 32 bits"},
      {"count", "1.5", nullptr, "expected an integer, got 1.5"},
      {"count", "\"5\"", nullptr, "expected an integer"},
      {"speed", "0.1", "0.1"},
      {"speed", "3", "3"},
      {"speed", "1e99", nullptr, "does not fit a 32-bit float"},
      {"speed", "true", nullptr, "expected a number"},
      {"title", "\"hi\"", "\"hi\""},
      {"title", "3", nullptr, "expected a text, got 3"},
      {"size", "[1, 2]", "[1, 2]"},
      {"size", "[1, 2, 3]", nullptr, "expected an array of 2 numbers"},
      {"offset", "[1, 2.5, -3]", "[1, 2.5, -3]"},
      {"offset", "[1, \"2\", 3]", nullptr, "expected an array of 3 numbers"},
      {"tint", "[0, 0.5, 1, 1]", "[0, 0.5, 1, 1]"},
      {"tint", "\"#ff0000\"", "[1, 0, 0, 1]"},
      {"tint", "\"#00ff0080\"", "[0, 1, 0, 0.50196081]"},
      {"tint", "\"#ff00\"", nullptr, "colour"},
      {"tint", "\"#gg0000\"", nullptr, "colour"},
      {"turn", "[0, 90, 0]", "[0, 0.70710677, 0, 0.70710677]"},  // Euler angles in degrees
      {"turn", "[0, 0, 2, 0]", "[0, 0, 1, 0]"},                   // quaternions are normalised
      {"turn", "[0, 0, 0, 0]", nullptr, "length 0"},
      {"turn", "[1, 2]", nullptr, "Euler angles"},
      {"target", "\"/Rider/Hand\"", "\"/Rider/Hand\""},
      {"target", "null", "null"},
      {"target", "\"\"", nullptr, "expected an object path"},
      {"target", "7", nullptr, "expected an object path"},
      {"probe", "\"/Rider/Hand\"", "\"/Rider/Hand\""},
      {"clip", "\"audio/half.wav\"", "\"audio/half.wav\""},
      {"clip", "null", "null"},
      {"clip", "\"audio/none.wav\"", nullptr, "audio/none.wav"},
      {"list", "[1, 2, 3]", "[1, 2, 3]"},
      {"list", "[]", "[]"},
      {"list", "{}", nullptr, "expected an array"},
      {"list", "[1, 3000000000]", nullptr, "/x/1: integer 3000000000 does not fit"},
      {"pair", R"({"a": 4, "b": "x"})", R"({"a": 4, "b": "x"})"},
      {"pair", R"({"c": 1})", nullptr, "/x/c: unknown key 'c'"},
      {"arg", "4", "4"},
      {"arg", "-1.5", "-1.5"},
      {"arg", "\"go\"", "\"go\""},
      {"arg", "false", "false"},
      {"arg", "null", "null"},
      {"arg", "4294967296", nullptr, "does not fit in 32 bits"},
      {"arg", "[1]", nullptr, "expected an integer, a number"},
      {"gear", "\"high\"", "\"high\""},
      {"gear", "\"hihg\"", nullptr, "unknown name \"hihg\"; did you mean 'high'"},
      {"gear", "1", nullptr, "expected a name"},
  };
  for (const Case& c : cases) {
    Check<nlohmann::json>(c);
    // ordered_json keeps keys in insertion order where json sorts them, and it is a separate type,
    // so the templates are exercised a second time.
    Check<nlohmann::ordered_json>(c);
  }
}

TEST_F(FieldJsonTest, ADeadReferenceIsWrittenAsNull) {
  AllKinds value;
  Ref<GameObject> hand = Find("/Rider/Hand");
  value.target = hand;
  value.probe = hand->GetComponent<Probe>();
  // The Probe goes with its object. No frame is run before writing, so both references must count
  // as dead at once.
  Destroy(hand.get());
  EXPECT_TRUE(WriteField<nlohmann::json>(ValueTypeOf<Ref<GameObject>>(), &value.target).is_null());
  EXPECT_TRUE(WriteField<nlohmann::json>(ValueTypeOf<Ref<Probe>>(), &value.probe).is_null());
}

}  // namespace
