#pragma once
// ql-internal: game code cannot include this header. A platform header is kept out of the
// game's include path when one of its lines starts with "// ql-internal"; every other one is public.
//
// Field values as JSON, both ways. Scene files and scenarios read and write fields
// through this one conversion, so a value a scene file accepts is one a scenario accepts.
//
// Written forms: booleans, integers (32-bit), numbers, texts; vectors as arrays of numbers;
// colours (vec4) also as "#rrggbb" or "#rrggbbaa"; rotations as Euler angles [x, y, z] in
// degrees or a quaternion [x, y, z, w]; references as object paths or null; assets as paths or
// null; lists as arrays; records as objects of named members; enums by name.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/reflection.h"

namespace ql {

// What differs between a file being loaded and a running game.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  // A reference written as a non-empty text: resolve it into `value` now, or remember it.
  virtual void Reference(const ValueType& type, void* value, const std::string& text, const std::string& where) = 0;
  // A record read completely, for checks that need its references resolved first.
  virtual void Record(const ValueType& type, void* value, const std::string& where);
  // A value that does not fit; `value` keeps what it held. A loader collects these and goes
  // on, a scenario ends its step (by throwing).
  virtual void Fail(const std::string& where, const std::string& message) = 0;
  // How a member or an element extends `where`; JSON pointer steps ("/name", "/0") by default.
  virtual std::string Member(const std::string& where, std::string_view name) const;
  virtual std::string Element(const std::string& where, size_t index) const;
};

// Json is nlohmann::json or nlohmann::ordered_json.
template <class Json>
void ReadField(const ValueType& type, void* value, const Json& j, const std::string& where, FieldReader& reader);
// References come out as object paths (null when empty or dead), floats with the digits they
// were written with.
template <class Json>
Json WriteField(const ValueType& type, const void* value);

// A float as the double that prints as its shortest form (0.1f gives 0.1, not 0.100000001).
double ShortestDouble(float value);

}  // namespace ql
