/*
 * Carries out scenario steps against the running game, one JSON object at a time, and records what
 * the checks find. StepRunner::Run stores the step number, finds the one key that names the step
 * and hands its value to a handler, which validates the JSON, resolves references and then acts.
 * Malformed input or an unknown name throws StepError, while an expectation that does not hold is
 * added to report_ and the remaining checks still run. The keyboard and the marks for analytics
 * and raised events live on between steps, so those checks depend on what ran before them.
 */
#include "app/scenario_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <SDL2/SDL_keycode.h>

#include "app/launch.h"
#include "core/event_trace.h"
#include "core/hub_registry.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace ql::scenario {
namespace {

// Slack for the fill and plain number checks and for prefs ranges; the same size as the one
// NearlyEqual uses.
constexpr double kTolerance = 0.0001;

// Run accepts a step only if its key is listed here, then goes through its own chain of
// comparisons that ends in Expect. A name added here without a branch in Run would therefore be
// executed as an expect step.
const std::vector<std::string>& StepNames() {
  static const std::vector<std::string> names = {"load",  "wait",  "frames", "call", "click", "teleport", "drive",
                                                 "raise", "set",   "key",    "clock", "app",  "ads",      "expect"};
  return names;
}

// Used only to suggest names in the error for an unknown check. Expect does its own dispatch, so a
// new check has to be added in both places.
const std::vector<std::string>& CheckNames() {
  static const std::vector<std::string> names = {"scene", "prefs",   "active",    "shown",  "text",
                                                 "fill",  "field",   "timeScale", "fixedDeltaTime",
                                                 "quality", "playing", "analytics", "raised", "ads", "log",
                                                 "focused"};
  return names;
}

// Refuses keys a step or an object of settings does not know, naming the ones it does.
void OnlyKeys(const Json& object, std::initializer_list<const char*> allowed, std::string_view what) {
  std::vector<std::string> names(allowed.begin(), allowed.end());
  // Iterator keys exist only for JSON objects, so callers make sure of the kind first. An empty
  // object passes: required keys are the caller's business.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (std::find(names.begin(), names.end(), it.key()) == names.end())
      throw StepError(Str("unknown key '", it.key(), "' in ", what, "; ", Suggest(it.key(), names, "its keys")));
}

// Hands back the same reference, so the test can be wrapped around a value in place, as in
// OnlyKeys(Object(v, ...), ...) or a loop over items().
const Json& Object(const Json& v, std::string_view what) {
  if (!v.is_object()) throw StepError(Str(what, " takes an object, got ", JsonKindName(v)));
  return v;
}

std::string Text(const Json& v, std::string_view what) {
  if (!v.is_string()) throw StepError(Str(what, " takes a text, got ", JsonKindName(v)));
  return v.get<std::string>();
}

// Integers pass as well, so 1 and 1.0 are both fine here, unlike in prefs values, where the two
// mean different types.
double Number(const Json& v, std::string_view what) {
  if (!v.is_number()) throw StepError(Str(what, " takes a number, got ", JsonKindName(v)));
  return v.get<double>();
}

// Strict about the kind: 0, 1 and "true" are refused.
bool Bool(const Json& v, std::string_view what) {
  if (!v.is_boolean()) throw StepError(Str(what, " takes true or false, got ", JsonKindName(v)));
  return v.get<bool>();
}

// Accepts whole JSON numbers that fit an int and are not below `min`. A number written with a
// point, such as 2.0, is refused even though its value is whole.
int Integer(const Json& v, std::string_view what, int64_t min = std::numeric_limits<int>::min()) {
  // Large unsigned values must be caught before the signed read below: 18446744073709551615 would
  // turn into -1 there and pass as a small number.
  if (!v.is_number_integer() ||
      (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int>::max())))
    throw StepError(Str(what, " takes an integer, got ", JsonKindName(v)));
  const int64_t n = v.get<int64_t>();
  if (n < min || n > std::numeric_limits<int>::max())
    throw StepError(Str(what, " takes an integer of at least ", min, ", got ", n));
  return static_cast<int>(n);
}

// Takes 64 bits because the wait step gets its count from llround. Zero runs no frame at all.
void RunFrames(int64_t frames) {
  for (int64_t i = 0; i < frames; ++i) Engine::RunFrames(1);
}

// The store's value of `key` with its type. The store tells types apart only by defaults: a key
// of another type reads as the default, so two different defaults give the same answer only for
// the type it holds.
std::optional<PrefValue> StoredPref(const std::string& key) {
  if (!PlayerPrefs::HasKey(key)) return std::nullopt;
  // A stored integer 7 reads as 7 with both defaults and is taken as an integer. A key of another
  // type reads as 0 and then 1, which differ, so the next type is tried.
  if (int a = PlayerPrefs::GetInt(key, 0); a == PlayerPrefs::GetInt(key, 1)) return PrefValue(std::in_place_index<0>, a);
  // NaN is not equal to itself, so without the isnan test a stored NaN would be taken for a text.
  if (float a = PlayerPrefs::GetFloat(key, 0.f), b = PlayerPrefs::GetFloat(key, 1.f);
      a == b || (std::isnan(a) && std::isnan(b)))
    return PrefValue(std::in_place_index<1>, a);
  return PrefValue(std::in_place_index<2>, PlayerPrefs::GetString(key));
}

// The cases follow the order of the alternatives that StoredPref fills: integer, float, text. A
// missing key becomes null, which is also how a scenario writes "no such key".
Json PrefJson(const std::optional<PrefValue>& v) {
  if (!v) return nullptr;
  switch (v->index()) {
    case 0: return std::get<0>(*v);
    case 1: return FloatJson(std::get<1>(*v));
    default: return std::get<2>(*v);
  }
}

// The last warning or error logged since line `from`, for a step that failed without saying why.
std::string LastProblemSince(size_t from) {
  const auto& lines = Log::Lines();
  // Walks back from the newest line, so the last problem wins. With `from` 10 and 12 lines it
  // looks at indexes 11 and 10. The min keeps the bound valid if the log is now shorter than
  // `from`.
  for (size_t i = lines.size(); i > std::min(from, lines.size()); --i)
    if (lines[i - 1].level != LogLevel::Info) return lines[i - 1].text;
  return {};
}

// The integer test has to come before the general number test, because is_number is also true for
// integers and 3 would otherwise arrive as a float.
Arg ArgFromJson(const Json& v, std::string_view what) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return Integer(v, what);
  if (v.is_number()) return v.get<float>();
  if (v.is_string()) return v.get<std::string>();
  throw StepError(Str(what, " takes an integer, a number, a boolean or a text, got ", JsonKindName(v)));
}

// `param` is null when the scenario gives more arguments than the event declares. Such values are
// still converted by their JSON kind and passed on, so HubRegistry::Raise receives the list at its
// full length.
HubArg HubArgFromJson(const Json& v, const HubParam* param, std::string_view what) {
  if (param && param->kind == HubArgKind::Object) {
    // For an object parameter null is a legal value and means an empty reference; a text is
    // resolved and throws if nothing matches.
    if (v.is_null()) return ql::Ref<GameObject>();
    if (!v.is_string()) throw StepError(Str(what, " (", param->name, ") takes an object reference, got ", JsonKindName(v)));
    return ql::Ref<GameObject>(&ResolveObject(v.get<std::string>()));
  }
  // From here on the JSON kind alone decides. A text such as "#Name" stays plain text, since only
  // an Object parameter turns it into a reference.
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return Integer(v, what);
  if (v.is_number()) return v.get<float>();
  if (v.is_string()) return v.get<std::string>();
  throw StepError(Str(what, " takes an integer, a number, a boolean, a text or an object reference, got ", JsonKindName(v)));
}

// Splits at the first dot, so "A.B.C" gives "A" and "B.C". A missing dot or an empty half, as in
// ".B" or "A.", is refused with `form` as the hint.
std::pair<std::string, std::string> SplitDotted(const std::string& s, std::string_view what, std::string_view form) {
  const size_t dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
    throw StepError(Str("bad ", what, " '", s, "': write ", form));
  return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

// CheckAnalytics compares expected events with exactly this shape, so renaming "type", "name" or
// "params" here changes what scenarios must write.
Json AnalyticsJson(const AnalyticsEvent& e) {
  Json params = Json::object();
  // A parameter that is not a text is read as int64_t; std::get would throw
  // std::bad_variant_access for any other alternative.
  for (const auto& [key, value] : e.params) {
    if (auto* text = std::get_if<std::string>(&value)) params[key] = *text;
    else params[key] = std::get<int64_t>(value);
  }
  return {{"type", e.type == AnalyticsEvent::Type::Screen ? "screen" : "event"}, {"name", e.name}, {"params", params}};
}

// Tests a value without touching the store. Null is accepted because WritePref takes it as a
// request to delete the key; booleans, lists and objects are refused.
void CheckPrefValue(const std::string& key, const Json& value) {
  const std::string what = Str("prefs key '", key, "'");
  // Called only for its range check, the result is dropped: 3000000000 throws here instead of
  // being cut down to an int when written.
  if (value.is_number_integer()) Integer(value, what);
  else if (!value.is_null() && !value.is_number_float() && !value.is_string())
    throw StepError(Str(what, " takes an integer, a number with a point or a text, got ", JsonKindName(value)));
}

// The way the number is written picks the stored type: 1 is saved as an integer and 1.0 as a
// float, and CheckPrefs tells them apart again. The check comes first so that a bad value leaves
// the store unchanged.
void WritePref(const std::string& key, const Json& value) {
  CheckPrefValue(key, value);
  if (value.is_null()) PlayerPrefs::DeleteKey(key);
  else if (value.is_number_integer()) PlayerPrefs::SetInt(key, value.get<int>());
  else if (value.is_number_float()) PlayerPrefs::SetFloat(key, value.get<float>());
  else PlayerPrefs::SetString(key, value.get<std::string>());
}

void StepRunner::Run(int number, const Json& step) {
  // Record stamps this number on every check and failure, so it must be set before a handler runs.
  step_ = number;
  if (!step.is_object() || step.empty())
    throw StepError(Str("a step is an object such as {\"wait\": 1.0}, got ", JsonKindName(step)));
  // Collects only keys that are step names. Extra keys such as "args" and "on" of a call do not
  // count as a second step; they are judged later by OnlyKeys.
  std::vector<std::string> kinds;
  for (auto it = step.begin(); it != step.end(); ++it)
    if (std::find(StepNames().begin(), StepNames().end(), it.key()) != StepNames().end()) kinds.push_back(it.key());
  if (kinds.empty()) {
    // With no known step name in the object, its first key is taken as the one meant. The empty
    // object was refused above, so begin() is valid.
    const std::string& key = step.begin().key();
    throw StepError(Str("unknown step '", key, "'; ", Suggest(key, StepNames(), "steps")));
  }
  if (kinds.size() > 1) throw StepError(Str("a step does one thing; this one has '", kinds[0], "' and '", kinds[1], "'"));
  const std::string kind = kinds[0];
  // A call is the one step with keys beside its own name, so it checks them itself. Every other
  // step may hold a single key.
  if (kind == "call") return Call(step);
  OnlyKeys(step, {kind.c_str()}, Str("a ", kind, " step"));
  // Reading a missing key of a const object is undefined in this JSON library; `kind` was taken
  // from the step's own keys, so it is present.
  const Json& v = step[kind];
  if (kind == "load") return Load(v);
  if (kind == "wait") {
    const double s = Number(v, "wait");
    // A day of frames is more than any scenario needs, and keeps the frame count in range.
    constexpr double kMaxWait = 86400.0;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(s >= 0 && s <= kMaxWait)) throw StepError(Str("wait takes 0 to ", kMaxWait, " seconds, got ", v.dump()));
    // Seconds become frames at 60 per second, rounded to the nearest: 0.5 gives 30, 0.01 gives 0.6
    // and so 1 frame, and 0.005 gives 0.3 and so none.
    return RunFrames(std::llround(s * 60.0));
  }
  if (kind == "frames") return RunFrames(Integer(v, "frames", 0));
  if (kind == "click") return Click(v);
  if (kind == "teleport") return Teleport(v);
  if (kind == "drive") return Drive(v);
  if (kind == "raise") return Raise(v);
  if (kind == "set") return Set(v);
  if (kind == "key") return Key(v);
  if (kind == "clock") return Clock(v);
  if (kind == "app") return App(v);
  if (kind == "ads") return Ads(v);
  Expect(v);
}

// ---- Steps ---------------------------------------------------------------------------------------

void StepRunner::Load(const Json& v) {
  const std::string scene = Text(v, "load");
  if (!SceneManager::IsRegistered(scene))
    throw StepError(Str("unknown scene '", scene, "'; ", Suggest(scene, SceneManager::Registry(), "scenes")));
  // Remembered before loading, so that a failure is explained only by lines this load logged and
  // not by an older warning.
  const size_t logged = Log::Lines().size();
  if (!LoadSceneAndSettle(scene)) {
    const std::string why = LastProblemSince(logged);
    throw StepError(Str("scene '", scene, "' did not load", why.empty() ? "" : ": ", why));
  }
}

// Everything about the call is settled before the method runs: the type, the method, the
// argument's kind and the target. A mistake in any of them throws with the game untouched by this
// step.
void StepRunner::Call(const Json& step) {
  OnlyKeys(step, {"call", "args", "on"}, "a call step");
  const auto [typeName, methodName] = SplitDotted(Text(step["call"], "call"), "operation", "Type.Method");
  const TypeInfo& type = ResolveType(typeName);
  const MethodInfo* method = type.FindMethod(methodName);
  if (!method) {
    std::vector<std::string> names;
    for (const MethodInfo& m : type.methods) names.push_back(m.name);
    throw StepError(Str("unknown operation '", methodName, "' of ", type.name, "; ", Suggest(methodName, names, "operations")));
  }
  const std::string full = Str(type.name, ".", method->name);
  // Stays std::monostate, meaning no argument, both when "args" is missing and when it is an empty
  // list.
  Arg given;
  if (step.contains("args")) {
    const Json& args = step["args"];
    if (!args.is_array()) throw StepError(Str("args of ", full, " is a list, got ", JsonKindName(args)));
    if (args.size() > 1) throw StepError(Str(full, " takes at most one argument, got ", args.size()));
    if (!args.empty()) given = ArgFromJson(args[0], Str("the argument of ", full));
  }
  Arg converted;
  // The two sides of != each say "no argument": a method that takes none must be given none, and
  // one that takes an argument must be given one. Only then does ConvertArg fit the value to the
  // method's kind.
  if ((method->arg == ArgKind::None) != std::holds_alternative<std::monostate>(given) ||
      !ConvertArg(given, method->arg, converted))
    throw StepError(Str(full, " takes ", ArgKindName(method->arg), ", got ",
                        step.contains("args") && !step["args"].empty() ? JsonKindName(step["args"][0]) : "no argument"));
  // "on" picks the object that carries the component. Without it the first component of the type
  // in scene order is used, even an inactive one, so name the object when there are several.
  Component* target = nullptr;
  if (step.contains("on")) {
    const std::string on = Text(step["on"], "on");
    target = &ComponentOn(ResolveObject(on), type, on);
  } else {
    target = &FirstComponentOf(type);
  }
  CallMethod(target, method->name, converted);
}

void StepRunner::Click(const Json& v) {
  const std::string ref = Text(v, "click");
  GameObject& object = ResolveObject(ref);
  // The static_cast relies on ComponentOn, which was asked for the Button type and throws if the
  // object has none.
  auto& button = static_cast<Button&>(ComponentOn(object, Button::StaticType(), ref));
  // Button::Click is called directly, so these two tests are what keeps a scenario from pressing a
  // button that a player could not.
  if (!button.isActiveAndEnabled()) throw StepError(Str("cannot click ", ref, " (", object.path(), "): it is hidden"));
  if (!button.interactable) throw StepError(Str("cannot click ", ref, " (", object.path(), "): it is not interactable"));
  button.Click();
}

void StepRunner::Teleport(const Json& v) {
  OnlyKeys(Object(v, "teleport"), {"object", "to", "offset"}, "teleport");
  if (!v.contains("object") || !v.contains("to")) throw StepError("teleport needs \"object\" and \"to\"");
  GameObject& object = ResolveObject(Text(v["object"], "teleport object"));
  GameObject& to = ResolveObject(Text(v["to"], "teleport to"));
  // The offset is added along the world axes and is not turned with the target: a target at (10,
  // 0, 0) and an offset of (0, 1, 0) give (10, 1, 0).
  glm::vec3 offset(0.0f);
  if (v.contains("offset")) JsonToField(ValueTypeOf<glm::vec3>(), &offset, v["offset"], "teleport offset");
  // Both values are read before anything moves, because the target may be a child of the object
  // and would move along with it.
  const glm::vec3 position = to.transform().position() + offset;
  const glm::quat rotation = to.transform().rotation();
  // An object with a Rigidbody is moved through the body; the transform is written directly only
  // when there is none.
  if (Ref<Rigidbody> body = object.GetComponent<Rigidbody>()) {
    body->Teleport(position, rotation);
  } else {
    object.transform().SetPosition(position);
    object.transform().SetRotation(rotation);
  }
}

void StepRunner::Drive(const Json& v) {
  OnlyKeys(Object(v, "drive"), {"steer", "throttle", "brake"}, "drive");
  // A control left out counts as 0, so each drive step states all three: {"throttle": 1} also
  // passes steer 0 and brake 0.
  auto input = [&](const char* key) { return v.contains(key) ? static_cast<float>(Number(v[key], key)) : 0.0f; };
  const float steer = input("steer"), throttle = input("throttle"), brake = input("brake");
  // The player's controls are the active ones; the spare vehicles wait switched off.
  Ref<DashboardInputs> controls = FindObjectOfType<DashboardInputs>();
  if (!controls)
    throw StepError(Str("drive: there are no active DashboardInputs in the loaded scenes (scene '",
                        SceneManager::activeSceneName(), "')"));
  controls->Hold(steer, throttle, brake);
}

void StepRunner::Raise(const Json& v) {
  OnlyKeys(Object(v, "raise"), {"hub", "event", "args"}, "raise");
  if (!v.contains("hub") || !v.contains("event")) throw StepError("raise needs \"hub\" and \"event\"");
  const std::string hub = Text(v["hub"], "raise hub");
  const std::string event = Text(v["event"], "raise event");
  std::string error;
  // FindEvent fills `error` when the hub or the event is unknown, and that text becomes the step's
  // message.
  const HubEventInfo* info = HubRegistry::FindEvent(hub, event, &error);
  if (!info) throw StepError(error);
  std::vector<HubArg> args;
  if (v.contains("args")) {
    const Json& a = v["args"];
    if (!a.is_array()) throw StepError(Str("args of ", hub, ".", event, " is a list, got ", JsonKindName(a)));
    for (size_t i = 0; i < a.size(); ++i)
      args.push_back(HubArgFromJson(a[i], i < info->params.size() ? &info->params[i] : nullptr,
                                    Str("argument ", i + 1, " of ", hub, ".", event)));
  }
  // The registry has the last word on the arguments; a refused raise ends the scenario with its
  // reason.
  if (HubRaiseResult r = HubRegistry::Raise(hub, event, args); !r) throw StepError(r.error);
}

void StepRunner::Set(const Json& v) {
  // Prefs are written before fields, whatever order the step lists them in. Entries take effect
  // one by one, so those ahead of a bad one stay written when it throws.
  OnlyKeys(Object(v, "set"), {"prefs", "field"}, "set");
  if (v.contains("prefs"))
    for (const auto& [key, value] : Object(v["prefs"], "set prefs").items()) WritePref(key, value);
  if (v.contains("field"))
    for (const auto& [fieldRef, value] : Object(v["field"], "set field").items()) {
      // Get returns the address of the value inside the component, and JsonToField writes straight
      // to it after checking that the JSON fits the type.
      FieldTarget target = ResolveField(fieldRef);
      JsonToField(*target.field->type, target.field->Get(target.component), value, fieldRef);
    }
}

// The device back key, or a key of the window's keyboard as a player presses it: down and up,
// then the frame that acts on it.
void StepRunner::Key(const Json& v) {
  const std::string key = Text(v, "key");
  // Back belongs to the device and not to the keyboard, so it neither creates nor changes
  // `keyboard_`.
  if (key == "back") {
    Device::PressBackKey();
    RunFrames(1);
    return;
  }
  // "shift+tab" has the same key code as "tab"; the difference is the Shift key pressed around it
  // below.
  const std::pair<const char*, int> keys[] = {{"tab", SDLK_TAB}, {"shift+tab", SDLK_TAB}, {"enter", SDLK_RETURN}, {"p", SDLK_p}};
  auto found = std::find_if(std::begin(keys), std::end(keys), [&](const auto& k) { return key == k.first; });
  if (found == std::end(keys))
    throw StepError(Str("unknown key '", key, "'; the keys are: 'back', 'tab', 'shift+tab', 'enter', 'p'"));
  // Created by the first key step and kept for later ones, because CheckFocused asks this same
  // object which button has the focus.
  if (!keyboard_) keyboard_ = std::make_unique<sdl::Input>();
  const bool shift = key == "shift+tab";
  // Shift goes down before Tab and comes up after it, so Tab is pressed while Shift is held, and
  // no later key finds it still down.
  if (shift) keyboard_->Key(SDLK_LSHIFT, true, false);
  keyboard_->Key(found->second, true, false);
  keyboard_->Key(found->second, false, false);
  if (shift) keyboard_->Key(SDLK_LSHIFT, false, false);
  keyboard_->BeginFrame();
  RunFrames(1);
}

void StepRunner::Clock(const Json& v) {
  OnlyKeys(Object(v, "clock"), {"advance_hours"}, "clock");
  if (!v.contains("advance_hours")) throw StepError("clock needs \"advance_hours\"");
  Device::AdvanceClockHours(Number(v["advance_hours"], "advance_hours"));
}

void StepRunner::App(const Json& v) {
  const std::string what = Text(v, "app");
  if (what != "pause" && what != "resume")
    throw StepError(Str("unknown app change '", what, "'; the changes are: 'pause', 'resume'"));
  // Only the two texts get this far, so anything but "pause" means resume.
  Engine::SetApplicationPaused(what == "pause");
}

void StepRunner::Ads(const Json& v) {
  OnlyKeys(Object(v, "ads"), {"interstitial_ready", "rewarded_ready", "advert_seconds", "interstitial_cap"}, "ads");
  // Checked whole before anything changes, so a bad value leaves the network as it was.
  if (v.contains("interstitial_ready")) Bool(v["interstitial_ready"], "interstitial_ready");
  // Bool is called only for the error it throws; the value itself is read again further down.
  if (v.contains("rewarded_ready")) Bool(v["rewarded_ready"], "rewarded_ready");
  if (v.contains("advert_seconds") && !(Number(v["advert_seconds"], "advert_seconds") > 0))
    throw StepError(Str("advert_seconds takes a number above 0, got ", v["advert_seconds"].dump()));
  // [first seconds of the run without interstitials, seconds between two]; [0, 0] lifts the cap.
  if (v.contains("interstitial_cap")) {
    const Json& cap = v["interstitial_cap"];
    // Answers false for a wrong kind instead of throwing, so every malformed cap ends in the same
    // message, which shows the whole value.
    auto seconds = [](const Json& n) { return n.is_number() && n.get<double>() >= 0 && n.get<double>() <= 86400; };
    if (!cap.is_array() || cap.size() != 2 || !seconds(cap[0]) || !seconds(cap[1]))
      throw StepError(Str("interstitial_cap takes [first seconds, interval seconds], each 0 to 86400, got ", cap.dump()));
  }
  // The values have passed their checks by now. Settings the step does not mention keep what they
  // had.
  LocalAdNetwork& network = ads::Local();
  if (v.contains("interstitial_cap"))
    network.SetInterstitialCap(v["interstitial_cap"][0].get<double>(), v["interstitial_cap"][1].get<double>());
  if (v.contains("interstitial_ready")) network.SetInterstitialReady(v["interstitial_ready"].get<bool>());
  if (v.contains("rewarded_ready")) network.SetRewardedReady(v["rewarded_ready"].get<bool>());
  if (v.contains("advert_seconds")) network.SetAdvertSeconds(v["advert_seconds"].get<double>());
}

// ---- Checks --------------------------------------------------------------------------------------

void StepRunner::Expect(const Json& v) {
  // Json keeps the order of its keys, so checks run as the scenario lists them. A check that fails
  // is recorded and the next one runs; a malformed check throws, and those after it do not run.
  for (const auto& [check, value] : Object(v, "expect").items()) {
    if (check == "scene") {
      const std::string scene = Text(value, "the scene check");
      const std::string actual = SceneManager::activeSceneName();
      Record(check, "", scene, actual, scene == actual);
    } else if (check == "prefs") CheckPrefs(value);
    else if (check == "active" || check == "shown" || check == "playing") CheckObjects(check.c_str(), value);
    else if (check == "text") CheckText(value);
    else if (check == "fill") CheckFill(value);
    else if (check == "field") CheckFields(value);
    else if (check == "timeScale") CheckNumber("timeScale", value, Time::timeScale());
    else if (check == "fixedDeltaTime") CheckNumber("fixedDeltaTime", value, Time::fixedDeltaTime());
    else if (check == "quality") CheckQuality(value);
    else if (check == "analytics") CheckAnalytics(value);
    else if (check == "raised") CheckRaised(value);
    else if (check == "ads") CheckAds(value);
    else if (check == "log") CheckLog(value);
    else if (check == "focused") CheckFocused(value);
    else throw StepError(Str("unknown check '", check, "'; ", Suggest(check, CheckNames(), "checks")));
  }
}

// The kind of the expected value decides the comparison, including the stored type: 1 matches only
// a stored integer and 1.0 only a stored float. A {"min", "max"} range accepts either type, and
// null expects the key to be absent.
void StepRunner::CheckPrefs(const Json& v) {
  for (const auto& [key, expected] : Object(v, "the prefs check").items()) {
    const std::optional<PrefValue> stored = StoredPref(key);
    const Json actual = PrefJson(stored);
    bool ok = false;
    if (expected.is_null()) {
      ok = !stored;
    } else if (expected.is_object()) {
      OnlyKeys(expected, {"min", "max"}, Str("the range of prefs key '", key, "'"));
      if (expected.empty()) throw StepError(Str("the range of prefs key '", key, "' needs \"min\" or \"max\""));
      const std::optional<double> min = expected.contains("min") ? std::optional(Number(expected["min"], "min")) : std::nullopt;
      const std::optional<double> max = expected.contains("max") ? std::optional(Number(expected["max"], "max")) : std::nullopt;
      // A missing key or a stored text is not an error for a range; `ok` stays false and the check
      // is recorded as failed.
      if (actual.is_number()) {
        const double a = actual.get<double>();
        // A bound left out does not limit. With a min of 10, a stored 9.99995 still passes and 9.9
        // does not.
        ok = (!min || a >= *min - kTolerance) && (!max || a <= *max + kTolerance);
      }
    } else if (expected.is_number_integer()) {
      // Compared in 64 bits, so an expected 4294967297 does not shrink to 1 and match a stored 1.
      ok = stored && stored->index() == 0 && std::get<0>(*stored) == expected.get<int64_t>();
    } else if (expected.is_number_float()) {
      ok = stored && stored->index() == 1 && NearlyEqual(expected, actual);
    } else if (expected.is_string()) {
      ok = stored && stored->index() == 2 && std::get<2>(*stored) == expected.get<std::string>();
    } else {
      throw StepError(Str("prefs key '", key, "' is expected as an integer, a number with a point, a text, null or "
                          "{\"min\", \"max\"}, got ", JsonKindName(expected)));
    }
    Record("prefs", key, expected, actual, ok);
  }
}

// Serves three checks: "active" reads the object's own switch, "shown" its state in the hierarchy,
// and "playing" its audio sources.
void StepRunner::CheckObjects(const char* check, const Json& v) {
  const std::string_view c = check;
  for (const auto& [ref, expected] : Object(v, Str("the ", check, " check")).items()) {
    const bool want = Bool(expected, Str(check, " of ", ref));
    GameObject& object = ResolveObject(ref);
    bool actual = false;
    if (c == "active") actual = object.activeSelf();
    else if (c == "shown") actual = object.activeInHierarchy();
    else {
      // One playing source among several is enough for true. An object with no source throws, as
      // otherwise expecting false would pass on an object that could never play.
      bool hasSource = false;
      for (const auto& comp : object.components())
        if (auto* s = dynamic_cast<AudioSource*>(comp.get()); s && s->alive()) {
          hasSource = true;
          actual = actual || s->isPlaying();
        }
      if (!hasSource) throw StepError(Str(ref, " (", object.path(), ") has no AudioSource"));
    }
    Record(check, ref, want, actual, want == actual);
  }
}

// The button the keyboard's focus rests on: REF, or null for none.
void StepRunner::CheckFocused(const Json& v) {
  // Until a key step creates the keyboard there is no focus, so null is the expected answer then.
  Ref<Button> focused = keyboard_ ? keyboard_->focusedButton() : Ref<Button>();
  const Json actual = focused ? Json(focused->gameObject().path()) : Json();
  if (v.is_null()) {
    Record("focused", "", v, actual, !focused);
    return;
  }
  // The reference is resolved and the objects themselves are compared, so "#Name" and a full path
  // work equally well. The record shows the path, to be comparable with the actual one.
  GameObject& expected = ResolveObject(Text(v, "the focused check"));
  Record("focused", Text(v, "the focused check"), expected.path(), actual, focused && &focused->gameObject() == &expected);
}

void StepRunner::CheckText(const Json& v) {
  for (const auto& [ref, expected] : Object(v, "the text check").items()) {
    // Filled only for the {"contains": ...} form; when it stays empty the whole text must be
    // equal.
    std::optional<std::string> contains;
    if (expected.is_object()) {
      OnlyKeys(expected, {"contains"}, Str("the text of ", ref));
      if (!expected.contains("contains")) throw StepError(Str("the text of ", ref, " needs \"contains\""));
      contains = Text(expected["contains"], "contains");
    } else if (!expected.is_string()) {
      throw StepError(Str("the text of ", ref, " is expected as a text or {\"contains\": text}, got ", JsonKindName(expected)));
    }
    GameObject& object = ResolveObject(ref);
    // The ql:: prefix is needed because the helper function Text in this namespace hides the
    // component class.
    const std::string actual = static_cast<ql::Text&>(ComponentOn(object, ql::Text::StaticType(), ref)).text;
    // Both forms respect case and spacing. An empty "contains" is found in any text.
    const bool ok = contains ? actual.find(*contains) != std::string::npos : actual == expected.get<std::string>();
    Record("text", ref, expected, actual, ok);
  }
}

void StepRunner::CheckFill(const Json& v) {
  for (const auto& [ref, expected] : Object(v, "the fill check").items()) {
    const double want = Number(expected, Str("the fill of ", ref));
    GameObject& object = ResolveObject(ref);
    const float actual = static_cast<Image&>(ComponentOn(object, Image::StaticType(), ref)).fillAmount();
    // The actual value is a float: 0.3f is about 0.300000012 as a double, so an exact comparison
    // with 0.3 would fail. The added 1e-9 absorbs rounding right at the edge of the tolerance.
    Record("fill", ref, expected, FloatJson(actual), std::fabs(actual - want) <= kTolerance + 1e-9);
  }
}

void StepRunner::CheckFields(const Json& v) {
  for (const auto& [fieldRef, expected] : Object(v, "the field check").items()) {
    FieldTarget target = ResolveField(fieldRef);
    // The value is turned into JSON first, so the report shows what was compared; FieldMatches
    // then applies the rules of the field's type.
    const Json actual = FieldToJson(*target.field->type, target.field->Get(target.component));
    Record("field", fieldRef, expected, actual, FieldMatches(*target.field->type, expected, actual, fieldRef));
  }
}

void StepRunner::CheckNumber(const char* check, const Json& v, double actual) {
  const double want = Number(v, Str("the ", check, " check"));
  // The comparison uses the double as given; only the recorded value is narrowed to a float, for
  // short digits in the report.
  Record(check, "", v, FloatJson(static_cast<float>(actual)), std::fabs(actual - want) <= kTolerance + 1e-9);
}

void StepRunner::CheckQuality(const Json& v) {
  const int want = Integer(v, "the quality check");
  Record("quality", "", v, Device::qualityLevel(), want == Device::qualityLevel());
}

void StepRunner::CheckAnalytics(const Json& v) {
  if (!v.is_array()) throw StepError(Str("the analytics check takes a list of {\"name\", \"params\"}, got ", JsonKindName(v)));
  // The whole list is checked before `analyticsSeen_` moves, so the comparison below can read
  // "name" without testing for it.
  for (const Json& e : v) {
    OnlyKeys(Object(e, "an expected analytics event"), {"name", "params", "type"}, "an expected analytics event");
    if (!e.contains("name")) throw StepError("an expected analytics event needs \"name\"");
    Text(e["name"], "the name of an analytics event");
    if (e.contains("params")) Object(e["params"], "the params of an analytics event");
    if (e.contains("type") && e["type"] != "event" && e["type"] != "screen")
      throw StepError(Str("the type of an analytics event is \"event\" or \"screen\", got ", e["type"].dump()));
  }
  const auto& sent = analytics::SentSinceLaunch();
  Json actual = Json::array();
  // Only events sent since the previous analytics check count: with 5 seen and 8 sent, indexes 5
  // to 7 are taken. The min covers a list that is shorter than the mark.
  for (size_t i = std::min(analyticsSeen_, sent.size()); i < sent.size(); ++i) actual.push_back(AnalyticsJson(sent[i]));
  // The mark moves whether or not the check passes, so the next check starts after these events.
  analyticsSeen_ = sent.size();
  // The list must match in number and order, so an empty list expects that nothing was sent since
  // the last check.
  bool ok = actual.size() == v.size();
  for (size_t i = 0; ok && i < v.size(); ++i) {
    const Json& want = v[i];
    // An expected event without "type" means "event", so a screen has to say so. Params left out
    // are not compared; given ones must equal the whole set.
    ok = want["name"] == actual[i]["name"] && want.value("type", std::string("event")) == actual[i]["type"] &&
         (!want.contains("params") || want["params"] == actual[i]["params"]);
  }
  Record("analytics", "", v, actual, ok);
}

void StepRunner::CheckRaised(const Json& v) {
  if (!v.is_array()) throw StepError(Str("the raised check takes a list of \"Hub.Event\", got ", JsonKindName(v)));
  // Names are looked up first, because a misspelt event would otherwise only look like one that
  // was never raised.
  for (const Json& e : v) {
    const auto [hub, event] = SplitDotted(Text(e, "an event of the raised check"), "event", "Hub.Event");
    std::string error;
    if (!HubRegistry::FindEvent(hub, event, &error)) throw StepError(error);
  }
  const auto& events = EventTrace::Events();
  Json actual = Json::array();
  size_t next = 0;  // the expected event looked for next; those before it were found in order
  // Other events may lie between the expected ones, but the order counts. Against A, B, C the list
  // [A, C] is found in full, while [C, A] stops after C. An empty list passes whatever was raised.
  for (size_t i = std::min(raisedSeen_, events.size()); i < events.size(); ++i) {
    const std::string name = events[i].hub + "." + events[i].event;
    if (next < v.size() && v[next] == name) ++next;
    // Every event since the last check is recorded, matched or not, so a failure shows what
    // happened instead.
    actual.push_back(name);
  }
  // Moves past all these events even on failure, including those raised after the last match.
  raisedSeen_ = events.size();
  Record("raised", "", v, actual, next == v.size());
}

void StepRunner::CheckAds(const Json& v) {
  OnlyKeys(Object(v, "the ads check"), {"interstitials_shown", "interstitial_requests", "banner"}, "the ads check");
  // The counters are compared as the network holds them; unlike the analytics and raised checks,
  // no mark is kept here between steps.
  const LocalAdNetwork& network = ads::Local();
  for (const auto& [key, expected] : v.items()) {
    Json actual;
    if (key == "banner") {
      Bool(expected, "banner");
      actual = network.bannerVisible();
    } else {
      // Called for its check alone: the expected count must be an integer of at least 0. The
      // comparison below is made on the JSON values.
      Integer(expected, key, 0);
      actual = key == "interstitials_shown" ? network.counters().interstitialsShown
                                            : network.counters().interstitialLoadRequests;
    }
    Record("ads", key, expected, actual, expected == actual);
  }
}

void StepRunner::CheckLog(const Json& v) {
  const std::string part = Text(v, "the log check");
  Json actual = nullptr;
  // Searches the whole log from its start, so a problem logged during an earlier step also
  // satisfies the check. Info lines do not count, and the first match is the one reported.
  for (const LogLine& line : Log::Lines())
    if (line.level != LogLevel::Info && line.text.find(part) != std::string::npos) {
      actual = line.text;
      break;
    }
  Record("log", "", v, actual, !actual.is_null());
}

// Each check ends here, passed or not. A failure also gets a readable line, such as "step 4: prefs
// coins: expected 5, got 3" after the report's name.
void StepRunner::Record(const std::string& check, const std::string& target, Json expected, Json actual, bool passed) {
  if (!passed)
    report_.failures.push_back(Str(report_.name, ": step ", step_, ": ", check, target.empty() ? "" : " ", target,
                                   ": expected ", expected.dump(), ", got ", actual.dump()));
  // Has to come after the failure text is built, because `expected` and `actual` are moved from
  // here.
  report_.checks.push_back({step_, check, target, std::move(expected), std::move(actual), passed});
}

}  // namespace ql::scenario
