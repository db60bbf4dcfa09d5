#pragma once
// How a scenario names things in the running game: object references, component types, their
// fields and operations, and field values as JSON. Every lookup that fails throws StepError
// with what was wanted and the close names that do exist.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"
#include "platform/reflection.h"

namespace ql::scenario {

using Json = nlohmann::ordered_json;

// Ends the scenario at the current step; the message says what was wrong.
class StepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "did you mean ..." or the list of what exists.
std::string Suggest(std::string_view wanted, std::vector<std::string> names, std::string_view what);

// /Root/Child/0, #Name, @Tag, Type, Type.field, Type.field[i], the last four optionally followed
// by /segment steps into children.
GameObject& ResolveObject(std::string_view ref);

const TypeInfo& ResolveType(std::string_view name);
// The first component of `type` in scene order, active or not.
Component& FirstComponentOf(const TypeInfo& type);
// The component of `type` on `object`.
Component& ComponentOn(GameObject& object, const TypeInfo& type, std::string_view ref);

struct FieldTarget {
  Component* component;
  const FieldInfo* field;
};
// "Type.field" on the first component of Type.
FieldTarget ResolveField(std::string_view fieldRef);

// The field's value as a scenario writes it: numbers, booleans, texts, arrays for vectors and
// lists, object paths for references, asset paths for assets, null for an empty reference.
Json FieldToJson(const ValueType& type, const void* value);
// Throws when `value` does not fit the field's type; `what` names it in the message.
void JsonToField(const ValueType& type, void* value, const Json& json, std::string_view what);
// Whether `expected` holds for a field of `type` whose value reads as `actual`.
bool FieldMatches(const ValueType& type, const Json& expected, const Json& actual, std::string_view what);

// Numbers within 0.0001, arrays element by element, everything else exactly.
bool NearlyEqual(const Json& a, const Json& b);
// A float as JSON with the digits it was written with (0.1f shows as 0.1).
Json FloatJson(float value);
// "a number", "a text", ... for messages.
std::string JsonKindName(const Json& value);

}  // namespace ql::scenario
