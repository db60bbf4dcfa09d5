#pragma once
// The hubs' events by name, for tools that raise them from data (the scenario runner's "raise"
// step): what exists, what each event carries, and a checked raise.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/object.h"

// Alternatives in this order: int, float, bool, text, object.
using HubArg = std::variant<int, float, bool, std::string, ql::Ref<ql::GameObject>>;

enum class HubArgKind { Int, Float, Bool, Text, Object };
// "an integer", "a number", "a boolean", "a text", "an object".
const char* HubArgKindName(HubArgKind kind);

struct HubParam {
  const char* name;
  HubArgKind kind;
};

struct HubEventInfo {
  const char* hub;
  const char* event;
  std::vector<HubParam> params;
  // Raises on the given hub with arguments already checked against `params`.
  std::function<void(ql::Component& hub, const std::vector<HubArg>& args)> raise;
};

struct HubRaiseResult {
  bool ok = false;
  std::string error;  // what was wrong and what exists instead; empty when ok
  explicit operator bool() const { return ok; }
};

class HubRegistry {
 public:
  HubRegistry() = delete;

  static std::vector<std::string> HubNames();
  // Empty for an unknown hub.
  static std::vector<std::string> EventNames(std::string_view hub);
  // Null for an unknown hub or event, with the reason and the close names in `error`.
  static const HubEventInfo* FindEvent(std::string_view hub, std::string_view event, std::string* error = nullptr);

  // Raises on the hub that the hub class's Instance() finds. An integer is accepted where a
  // number is expected; an object argument must be live. A handler's exception is logged, as
  // the engine does around its own callbacks, and the raise still counts as done.
  static HubRaiseResult Raise(std::string_view hub, std::string_view event, const std::vector<HubArg>& args);
};
