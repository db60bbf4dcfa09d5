#pragma once
// A record of hub events as they are raised, for the scenario runner and tests. While nobody
// listens a raise pays one well-predicted branch for it and allocates nothing.
#include <string>
#include <vector>

#include "platform/object.h"

struct RaisedEvent {
  std::string hub;
  std::string event;
  std::vector<std::string> args;  // each argument as text
  int frame = 0;
};

class EventTrace {
 public:
  EventTrace() = delete;

  // Recording survives relaunches; a launch only drops what was recorded before it.
  static void Enable(bool on) { enabled_ = on; }
  static bool enabled() { return enabled_; }
  // In raise order: an event raised inside a handler comes after the one that handler answers.
  static const std::vector<RaisedEvent>& Events();
  static void Clear();

  static void Record(const char* hub, const char* event, std::vector<std::string> args);

  // The argument texts of a record.
  static std::string Text(const std::string& value) { return value; }
  static std::string Text(int value) { return std::to_string(value); }
  static std::string Text(bool value) { return value ? "true" : "false"; }
  static std::string Text(float value);
  static std::string Text(const ql::Ref<ql::GameObject>& value);

 private:
  static inline bool enabled_ = false;
};
