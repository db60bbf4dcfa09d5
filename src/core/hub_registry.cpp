/*
 * Turns a hub name, an event name and a list of loosely typed values into a real raise on one of
 * the hub components. One table, built on first use, pairs each hub with a function that finds its
 * current instance and with a description of its events; lookups, name lists and suggestions all
 * read from it. A raise runs in a fixed order: find the event, check and convert the arguments,
 * find the hub in the scenes, then call the event's stored function. That function unpacks the
 * values by position and exact type, so it relies on the checks before it. A failure before the
 * call comes back as text, with nothing raised.
 */
#include "core/hub_registry.h"

#include "platform/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <utility>

#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "platform/guard.h"
#include "platform/log.h"
#include "platform/scene_manager.h"

const char* HubArgKindName(HubArgKind kind) {
  switch (kind) {
    case HubArgKind::Int: return "an integer";
    case HubArgKind::Float: return "a number";
    case HubArgKind::Bool: return "a boolean";
    case HubArgKind::Text: return "a text";
    case HubArgKind::Object: return "an object";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that checks
  // enum switches can point out a kind added without a wording.
  return "?";
}

namespace {

// The match is on the exact type, so const and references must be stripped first, as Describe does
// with std::decay_t: `const std::string&` becomes std::string and maps to Text.
template <class T>
constexpr HubArgKind KindOf() {
  if constexpr (std::is_same_v<T, int>) return HubArgKind::Int;
  else if constexpr (std::is_same_v<T, float>) return HubArgKind::Float;
  else if constexpr (std::is_same_v<T, bool>) return HubArgKind::Bool;
  else if constexpr (std::is_same_v<T, std::string>) return HubArgKind::Text;
  else {
    // The condition depends on T, so it is tested only for a type that reached this branch. An
    // event carrying, say, a double stops the build here instead of failing when it is raised.
    static_assert(std::is_same_v<T, ql::Ref<ql::GameObject>>, "hub events carry int, float, bool, text or an object");
    return HubArgKind::Object;
  }
}

template <class... A, size_t... I>
void RaiseWith(Event<A...>& event, const std::vector<HubArg>& args, std::index_sequence<I...>) {
  event.Raise(std::get<std::decay_t<A>>(args[I])...);
}

// Wraps one typed event in a description that no longer depends on its types, so events with
// different arguments can share a list. The compiler deduces Hub and A from the member pointer.
// The name pointers are kept, not copied, so they must outlive the table; string literals do.
template <class Hub, class... A, class... Names>
HubEventInfo Describe(const char* name, Event<A...> Hub::*field, Names... paramNames) {
  static_assert(sizeof...(Names) == sizeof...(A), "name every argument of the event");
  // For an event without arguments the expansion below is empty, so neither `names` nor `i` is
  // read; the attributes keep that case free of warnings.
  [[maybe_unused]] const std::array<const char*, sizeof...(A)> names = {paramNames...};
  std::vector<HubParam> params;
  [[maybe_unused]] size_t i = 0;
  ((params.push_back({names[i++], KindOf<std::decay_t<A>>()})), ...);
  // The cast to Hub is unchecked: the component passed in must be the hub this event was described
  // for. Raise keeps to that by taking both from the same hub name.
  return {Hub::kName, name, std::move(params), [field](ql::Component& hub, const std::vector<HubArg>& args) {
            RaiseWith(static_cast<Hub&>(hub).*field, args, std::index_sequence_for<A...>{});
          }};
}

// `instance` is called anew for each raise instead of keeping a component here, because the table
// outlives the scenes the hubs live in.
struct HubEntry {
  const char* name;
  ql::Component* (*instance)();
  std::vector<HubEventInfo> events;
};

// The table is built on the first call and never changed afterwards, so pointers into it stay
// valid until the program ends. An event added to a hub class can be raised by name only once it
// has a line here too.
const std::vector<HubEntry>& Hubs() {
  using G = GameDelegates;
  using L = LevelDelegates;
  using S = SoundDelegate;
  using V = VehicleDelegates;
  static const std::vector<HubEntry> hubs = {
      {G::kName,
       [] { return static_cast<ql::Component*>(G::Instance().get()); },
       {
           Describe("ShowObjectiveDialog", &G::ShowObjectiveDialog, "levelText"),
           Describe("ShowLevelFailDialog", &G::ShowLevelFailDialog),
           Describe("ShowLevelSuccessDialog", &G::ShowLevelSuccessDialog),
           Describe("ShowRateUsDialog", &G::ShowRateUsDialog),
           Describe("ShowTimeOverScreen", &G::ShowTimeOverScreen),
           Describe("ShowCriminalEscapedScreen", &G::ShowCriminalEscapedScreen),
           Describe("ShowFuelEndedScreen", &G::ShowFuelEndedScreen),
           Describe("ShowCriminalLostScreen", &G::ShowCriminalLostScreen),
           Describe("ShowLoadingScreen", &G::ShowLoadingScreen, "flag"),
           Describe("LoadingComplete", &G::LoadingComplete),
           Describe("LogTheEvent", &G::LogTheEvent, "str"),
           Describe("StopTimerAnim", &G::StopTimerAnim),
           Describe("ShowDangerBar", &G::ShowDangerBar),
           Describe("InitDangerBar", &G::InitDangerBar, "flag"),
           Describe("ShowTimer", &G::ShowTimer, "numSec"),
           Describe("InitTimer", &G::InitTimer),
           Describe("ShowFuelBar", &G::ShowFuelBar, "numSec"),
           Describe("InitFuelBar", &G::InitFuelBar),
           Describe("ShowDamageBar", &G::ShowDamageBar),
           Describe("InitDamageBar", &G::InitDamageBar),
           Describe("ShowCoinBar", &G::ShowCoinBar),
           Describe("ShowCoinCollectedBar", &G::ShowCoinCollectedBar),
           Describe("ShowRingsCollectedBar", &G::ShowRingsCollectedBar),
           Describe("ShowStuntCollectedBar", &G::ShowStuntCollectedBar),
           Describe("ShowTaskCollectedBar", &G::ShowTaskCollectedBar),
           Describe("ResetBikeControls", &G::ResetBikeControls),
           Describe("ManageCoinBar", &G::ManageCoinBar, "val"),
       }},
      {L::kName,
       [] { return static_cast<ql::Component*>(L::Instance().get()); },
       {
           Describe("SetTheLevel", &L::SetTheLevel),
           Describe("LevelHasSet", &L::LevelHasSet, "levelGO"),
           Describe("ReachedCustomer", &L::ReachedCustomer),
           Describe("CustomerInTaxi", &L::CustomerInTaxi),
           Describe("ReachedDestination", &L::ReachedDestination),
           Describe("TimerOver", &L::TimerOver, "str"),
       }},
      {S::kName,
       [] { return static_cast<ql::Component*>(S::Instance().get()); },
       {
           Describe("GamePlayNormalSound", &S::GamePlayNormalSound, "flag"),
           Describe("GamePlayPoliceChaseSound", &S::GamePlayPoliceChaseSound, "flag"),
           Describe("GamePlayCriminalChaseSound", &S::GamePlayCriminalChaseSound, "flag"),
           Describe("ButtonClickSound", &S::ButtonClickSound),
           Describe("coincollectedsound", &S::coincollectedsound),
           Describe("LevelSuccessSound", &S::LevelSuccessSound, "flag"),
           Describe("LevelFailSound", &S::LevelFailSound, "flag"),
           Describe("GoGoSound", &S::GoGoSound),
           Describe("CatchCarSound", &S::CatchCarSound),
           Describe("KeepQuiteSound", &S::KeepQuiteSound),
           Describe("InHurrySound", &S::InHurrySound),
           Describe("StopBikeSounds", &S::StopBikeSounds),
           Describe("StartBikeSounds", &S::StartBikeSounds),
           Describe("OhYeaSound", &S::OhYeaSound),
           Describe("CheckPoitSound", &S::CheckPoitSound),
           Describe("CountDownSound", &S::CountDownSound, "go"),
           Describe("PayoutSound", &S::PayoutSound),
       }},
      {V::kName,
       [] { return static_cast<ql::Component*>(V::Instance().get()); },
       {
           Describe("SetTheVehicle", &V::SetTheVehicle),
           Describe("VehicleHasSet", &V::VehicleHasSet, "vehicleGO"),
           Describe("PlayCutScene", &V::PlayCutScene),
           Describe("ShowBikeCustomers", &V::ShowBikeCustomers),
           Describe("HideBikeCustomers", &V::HideBikeCustomers),
           Describe("InitiateOtherVehicle", &V::InitiateOtherVehicle),
           Describe("CarHit", &V::CarHit),
           Describe("DestionationVisible", &V::DestionationVisible, "flag"),
       }},
  };
  return hubs;
}

// ---- Close names, so that a misspelt name in a scenario file points at the right one --------

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // The comma goes in front of every name but the first, so an empty list gives an empty text.
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// "did you mean 'A' or 'B'? (events: ...)" — the close names when there are some, else them all.
std::string Suggestion(std::string_view wanted, const std::vector<std::string>& all, const char* what) {
  std::vector<std::string> close = ql::CloseMatches(wanted, all);
  // With nothing close, an unknown hub is answered with "the hubs are: GameDelegates,
  // LevelDelegates, SoundDelegate, VehicleDelegates".
  if (close.empty()) return ql::Str(what, " are: ", Joined(all));
  std::string out = "did you mean ";
  for (size_t i = 0; i < close.size(); ++i) out += ql::Str(i ? " or " : "", "'", close[i], "'");
  return out + "?";
}

// Compares the whole name, case included. The result points into the static table and is null for
// an unknown hub.
const HubEntry* FindHub(std::string_view name) {
  for (const HubEntry& h : Hubs())
    if (name == h.name) return &h;
  return nullptr;
}

// Feeds the argument-count error: for LevelDelegates.TimerOver it gives "str: a text".
std::string Signature(const HubEventInfo& e) {
  std::string out;
  for (const HubParam& p : e.params) out += ql::Str(out.empty() ? "" : ", ", p.name, ": ", HubArgKindName(p.kind));
  return out;
}

// The numbers are positions in the HubArg variant. Reordering its alternatives without changing
// these cases would label values with the wrong kind.
HubArgKind KindOfArg(const HubArg& a) {
  switch (a.index()) {
    case 0: return HubArgKind::Int;
    case 1: return HubArgKind::Float;
    case 2: return HubArgKind::Bool;
    case 3: return HubArgKind::Text;
    default: return HubArgKind::Object;
  }
}

// The arguments as the event takes them, or an error naming the first that does not fit.
bool CheckArgs(const HubEventInfo& e, const std::vector<HubArg>& given, std::vector<HubArg>& out, std::string& error) {
  const std::string full = ql::Str(e.hub, ".", e.event);
  // The count is settled first because the loop below uses the position of each given value as an
  // index into `params`. TimerOver without a value reports "LevelDelegates.TimerOver takes 1
  // argument (str: a text), got 0".
  if (given.size() != e.params.size()) {
    error = e.params.empty()
                ? ql::Str(full, " takes no arguments, got ", given.size())
                : ql::Str(full, " takes ", e.params.size(), e.params.size() == 1 ? " argument (" : " arguments (",
                          Signature(e), "), got ", given.size());
    return false;
  }
  // Conversions are made in this copy, so the caller's list stays as it was.
  out = given;
  for (size_t i = 0; i < given.size(); ++i) {
    const HubParam& p = e.params[i];
    const HubArgKind got = KindOfArg(given[i]);
    // The one conversion made. It is needed because the event reads the slot as a float and
    // std::get would throw on an int; 60 becomes 60.0f. A float given for an integer is refused
    // below.
    if (p.kind == HubArgKind::Float && got == HubArgKind::Int) {
      out[i] = static_cast<float>(std::get<int>(given[i]));
      continue;
    }
    if (got != p.kind) {
      error = ql::Str("argument ", i + 1, " (", p.name, ") of ", full, " must be ", HubArgKindName(p.kind), ", got ",
                      HubArgKindName(got));
      return false;
    }
    // Comes after the kind check, so std::get is sure to find an object here. The position in the
    // message counts from 1.
    if (got == HubArgKind::Object && !std::get<ql::Ref<ql::GameObject>>(given[i])) {
      error = ql::Str("argument ", i + 1, " (", p.name, ") of ", full, " refers to no live object");
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> HubRegistry::HubNames() {
  std::vector<std::string> out;
  for (const HubEntry& h : Hubs()) out.emplace_back(h.name);
  return out;
}

// Also supplies the candidates when FindEvent suggests a name.
std::vector<std::string> HubRegistry::EventNames(std::string_view hub) {
  std::vector<std::string> out;
  if (const HubEntry* h = FindHub(hub))
    for (const HubEventInfo& e : h->events) out.emplace_back(e.event);
  return out;
}

// The result points into the static table, so callers may keep it. `error` is written only on
// failure; after a success it still holds whatever it held before.
const HubEventInfo* HubRegistry::FindEvent(std::string_view hub, std::string_view event, std::string* error) {
  const HubEntry* h = FindHub(hub);
  if (!h) {
    if (error) *error = ql::Str("no hub named '", hub, "'; ", Suggestion(hub, HubNames(), "the hubs"));
    return nullptr;
  }
  for (const HubEventInfo& e : h->events)
    if (event == e.event) return &e;
  if (error) {
    std::string elsewhere;
    // A right name on the wrong hub is a likelier slip than a misspelling, so it replaces the
    // suggestion: TimerOver asked of GameDelegates gives "GameDelegates has no event 'TimerOver';
    // LevelDelegates has an event of that name". If several hubs had the name, the last in the
    // table would be reported.
    for (const HubEntry& other : Hubs())
      for (const HubEventInfo& e : other.events)
        if (event == e.event) elsewhere = ql::Str("; ", other.name, " has an event of that name");
    *error = elsewhere.empty()
                 ? ql::Str(hub, " has no event '", event, "'; ", Suggestion(event, EventNames(hub), "its events"))
                 : ql::Str(hub, " has no event '", event, "'", elsewhere);
  }
  return nullptr;
}

HubRaiseResult HubRegistry::Raise(std::string_view hub, std::string_view event, const std::vector<HubArg>& args) {
  HubRaiseResult result;
  const HubEventInfo* info = FindEvent(hub, event, &result.error);
  if (!info) return result;
  std::vector<HubArg> checked;
  if (!CheckArgs(*info, args, checked, result.error)) return result;
  // FindHub cannot return null here, since FindEvent has just found the same name. The instance is
  // looked up last, so a wrong name or argument is reported even when no scene with the hub is
  // loaded.
  ql::Component* target = FindHub(hub)->instance();
  if (!target) {
    result.error = ql::Str("no active ", hub, " in the loaded scenes (scene '", ql::SceneManager::activeSceneName(),
                           "'); every gameplay scene needs one");
    return result;
  }
  // Passes `checked` and not `args`, because only the copy has integers turned into floats where
  // the event needs them.
  ql::Guarded(target, ql::Str("raise of ", event), [&] { info->raise(*target, checked); });
  result.ok = true;
  return result;
}
