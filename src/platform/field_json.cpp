/*
 * Converts reflected field values to and from JSON, choosing the form by the kind in a ValueType.
 * ReadField wraps the caller's FieldReader in a Reading, whose Value recurses through lists and
 * records and extends the `where` path at each level. A value that doesn't fit goes to
 * FieldReader::Fail; if that returns, reading goes on with the next value. WriteField walks the
 * same kinds in the other direction and reports no failures.
 */
#include "platform/field_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/compat.h"
#include "platform/log.h"
#include "platform/names.h"

namespace ql {

// Does nothing by default, so only readers with checks to run on whole records need to override
// it.
void FieldReader::Record(const ValueType&, void*, const std::string&) {}
std::string FieldReader::Member(const std::string& where, std::string_view name) const {
  return Str(where, "/", name);
}
std::string FieldReader::Element(const std::string& where, size_t index) const { return Str(where, "/", index); }

// Goes through text: to_chars writes the shortest digits that identify the float, and strtod reads
// them as the nearest double. Widening 0.1f directly would keep its binary error and print the
// longer number.
double ShortestDouble(float value) {
  char buf[32];
  auto [end, ec] = compat::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminator, which strtod needs, so one is added below; a shortest float
  // takes far fewer than 32 characters, leaving room for it.
  if (ec != std::errc()) return value;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

namespace {

template <class Json>
std::string Describe(const Json& j) {
  std::string s = j.dump();
  // Keeps log lines short: a 41-byte dump becomes its first 37 bytes plus three dots, 40 in all.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// Keeps only a reference to the reader, so the reader must outlive it; ReadField makes one as a
// temporary for each call.
template <class Json>
class Reading {
 public:
  Reading(FieldReader& reader) : r_(reader) {}

  // The casts are unchecked: `target` must point to an object of exactly the type that `vt`
  // describes.
  void Value(const ValueType& vt, void* target, const Json& j, const std::string& where) {
    switch (vt.kind) {
      case FieldKind::Bool:
        if (!j.is_boolean()) return Wrong(vt, j, where);
        *static_cast<bool*>(target) = j.template get<bool>();
        return;
      case FieldKind::Int: {
        int v;
        // `v` is set only when Int succeeds, so a refused number leaves the field as it was.
        if (Int(vt, j, where, v)) *static_cast<int*>(target) = v;
        return;
      }
      case FieldKind::Float: Floats(vt, j, where, static_cast<float*>(target), 0); return;
      case FieldKind::String:
        if (!j.is_string()) return Wrong(vt, j, where);
        *static_cast<std::string*>(target) = j.template get<std::string>();
        return;
      // The vector cases pass the address of x and rely on the components lying next to each other
      // as floats.
      case FieldKind::Vec2: Floats(vt, j, where, &static_cast<glm::vec2*>(target)->x, 2); return;
      case FieldKind::Vec3: Floats(vt, j, where, &static_cast<glm::vec3*>(target)->x, 3); return;
      case FieldKind::Vec4:
        if (j.is_string()) {
          if (!Colour(j.template get<std::string>(), *static_cast<glm::vec4*>(target))) Wrong(vt, j, where);
          return;
        }
        Floats(vt, j, where, &static_cast<glm::vec4*>(target)->x, 4);
        return;
      case FieldKind::Quat: return Rotation(vt, j, where, *static_cast<glm::quat*>(target));
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef:
        // Null clears the reference here without asking the reader. An empty text is an error, not
        // another way to write null.
        if (j.is_null()) return vt.setHandle(target, Handle{});
        if (!j.is_string() || j.template get<std::string>().empty()) return Wrong(vt, j, where);
        r_.Reference(vt, target, j.template get<std::string>(), where);
        return;
      case FieldKind::Asset: return AssetValue(vt, j, where, target);
      case FieldKind::List: {
        if (!j.is_array()) return Wrong(vt, j, where);
        // The list takes its new length before any element is read, so a bad element leaves its
        // slot as resize left it and a throwing Fail leaves the list already resized.
        vt.resize(target, j.size());
        for (size_t i = 0; i < j.size(); ++i) Value(*vt.elem, vt.at(target, i), j[i], r_.Element(where, i));
        return;
      }
      case FieldKind::Struct: return Record(vt, j, where, target);
      case FieldKind::Arg: return ArgValue(vt, j, where, *static_cast<Arg*>(target));
      case FieldKind::Enum: return EnumValue(vt, j, where, target);
    }
  }

 private:
  void Wrong(const ValueType& vt, const Json& j, const std::string& where) {
    r_.Fail(where, Str("expected ", FieldKindName(vt.kind), ", got ", Describe(j)));
  }

  // The JSON library keeps non-negative literals as unsigned and negative ones as signed.
  bool Int(const ValueType& vt, const Json& j, const std::string& where, int& out) {
    // A literal such as 1.0 is stored as a float and refused here, even though its value is whole.
    if (!j.is_number_integer()) {
      Wrong(vt, j, where);
      return false;
    }
    // Each branch compares in the type the number is stored in. Read as signed,
    // 18446744073709551615 would turn into -1 and seem to fit; compared as unsigned, it is
    // refused.
    const bool fits = j.is_number_unsigned()
                          ? j.template get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                          : j.template get<int64_t>() >= std::numeric_limits<int>::min() &&
                                j.template get<int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) {
      r_.Fail(where, Str("integer ", j.dump(), " does not fit in 32 bits"));
      return false;
    }
    out = static_cast<int>(j.template get<int64_t>());
    return true;
  }

  bool Float(const Json& j, const std::string& where, float& out) {
    const double d = j.template get<double>();
    // Converting a double beyond the float range is undefined, so 1e39 is refused. Infinity and
    // NaN, possible in a document built in memory, skip this test and convert as they are.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
      r_.Fail(where, Str("number ", j.dump(), " does not fit a 32-bit float"));
      return false;
    }
    out = static_cast<float>(d);
    return true;
  }

  // n == 0: one number; otherwise an array of exactly n numbers. All or nothing is written.
  bool Floats(const ValueType& vt, const Json& j, const std::string& where, float* out, size_t n) {
    if (n == 0) {
      if (!j.is_number()) {
        Wrong(vt, j, where);
        return false;
      }
      return Float(j, where, *out);
    }
    if (!j.is_array() || j.size() != n ||
        !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); })) {
      Wrong(vt, j, where);
      return false;
    }
    // Numbers collect here first, so that [1, 2, 1e39] fails on its third element without having
    // changed the first two in `out`. Four slots cover the largest n in use.
    float tmp[4];
    for (size_t i = 0; i < n; ++i)
      if (!Float(j[i], where, tmp[i])) return false;
    std::copy(tmp, tmp + n, out);
    return true;
  }

  static bool Colour(const std::string& s, glm::vec4& out) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    // Checking every digit first matters because stoi would accept a sign or stop early at a bad
    // character. The cast is needed as isxdigit is undefined for negative char values.
    for (size_t i = 1; i < s.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 because no fourth
    // pair is present.
    auto byte = [&](size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
    out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    return true;
  }

  void Rotation(const ValueType& vt, const Json& j, const std::string& where, glm::quat& out) {
    float v[4];
    // Three elements mean Euler angles; every other shape falls through to the four-number check,
    // which reports it.
    if (j.is_array() && j.size() == 3) {
      if (Floats(vt, j, where, v, 3)) out = Transform::EulerToQuat({v[0], v[1], v[2]});
      return;
    }
    if (!Floats(vt, j, where, v, 4)) return;
    // The glm constructor takes w first while the JSON has it last, so [0, 0, 0, 1] is the
    // identity.
    const glm::quat q(v[3], v[0], v[1], v[2]);
    // The dot product is the squared length, so lengths under about 1e-6 are refused before
    // normalize divides by them. Other lengths are accepted and scaled: [0, 0, 0, 2] becomes the
    // identity.
    if (glm::dot(q, q) < 1e-12f) return r_.Fail(where, "a quaternion of length 0 is no rotation");
    out = glm::normalize(q);
  }

  void AssetValue(const ValueType& vt, const Json& j, const std::string& where, void* target) {
    if (j.is_null()) {
      vt.setAsset(target, nullptr);
      return;
    }
    if (!j.is_string()) return Wrong(vt, j, where);
    const std::string path = j.template get<std::string>();
    std::string error;
    // The asset loads during the read; if loading fails, the field keeps its earlier asset.
    auto asset = assets::Load(vt.assetKind, path, error);
    if (!asset) return r_.Fail(where, Str(AssetKindName(vt.assetKind), " '", path, "': ", error));
    if (!vt.setAsset(target, asset)) r_.Fail(where, Str("'", path, "' is not ", AssetKindName(vt.assetKind)));
  }

  // Walks the keys present in the JSON, not the members, so a member left out keeps its current
  // value.
  void Record(const ValueType& vt, const Json& j, const std::string& where, void* target) {
    if (!j.is_object()) return Wrong(vt, j, where);
    std::vector<std::string> names;
    for (const StructMember& m : *vt.members) names.push_back(m.name);
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto m = std::find_if(vt.members->begin(), vt.members->end(),
                            [&](const StructMember& sm) { return sm.name == it.key(); });
      const std::string at = r_.Member(where, it.key());
      if (m == vt.members->end()) {
        r_.Fail(at, Str("unknown key '", it.key(), "'; ", CloseNames(it.key(), names)));
        continue;
      }
      Value(*m->type, m->Get(target), it.value(), at);
    }
    // Runs after the members, even if some of them failed, and for nested records before the one
    // that holds them.
    if (vt.check) r_.Record(vt, target, where);
  }

  // The JSON type picks the alternative: 1 is stored as an int, 1.0 as a float. Integers must be
  // tested before is_number, which is true for both. An integer beyond 32 bits fails rather than
  // becoming a float.
  void ArgValue(const ValueType& vt, const Json& j, const std::string& where, Arg& a) {
    if (j.is_null()) {
      a = std::monostate{};
    } else if (j.is_boolean()) {
      a = j.template get<bool>();
    } else if (j.is_number_integer()) {
      int v;
      if (Int(ValueTypeOf<int>(), j, where, v)) a = v;
    } else if (j.is_number()) {
      float v;
      if (Float(j, where, v)) a = v;
    } else if (j.is_string()) {
      a = j.template get<std::string>();
    } else {
      Wrong(vt, j, where);
    }
  }

  void EnumValue(const ValueType& vt, const Json& j, const std::string& where, void* target) {
    const auto& names = *vt.enumNames;
    const std::string given = j.is_string() ? j.template get<std::string>() : std::string();
    if (!j.is_string()) return r_.Fail(where, Str("expected a name, got ", Describe(j), "; ", CloseNames(given, names)));
    auto it = std::find(names.begin(), names.end(), given);
    if (it == names.end()) return r_.Fail(where, Str("unknown name ", Describe(j), "; ", CloseNames(given, names)));
    // The position in the name table is the stored value, so the second name stores 1; reordering
    // the names changes what existing files mean.
    vt.setInt(target, static_cast<int>(it - names.begin()));
  }

  FieldReader& r_;
};

template <class Json>
Json WriteFloat(float v) {
  // JSON has no literal for infinity or NaN and the library would dump them as null, so they are
  // written as text.
  if (!std::isfinite(v)) return Json(Str(v));
  return Json(ShortestDouble(v));
}

}  // namespace

template <class Json>
void ReadField(const ValueType& type, void* value, const Json& j, const std::string& where, FieldReader& reader) {
  Reading<Json>(reader).Value(type, value, j, where);
}

template <class Json>
Json WriteField(const ValueType& t, const void* p) {
  auto floats = [](const float* v, size_t n) {
    Json out = Json::array();
    for (size_t i = 0; i < n; ++i) out.push_back(WriteFloat<Json>(v[i]));
    return out;
  };
  switch (t.kind) {
    case FieldKind::Bool: return *static_cast<const bool*>(p);
    case FieldKind::Int: return *static_cast<const int*>(p);
    case FieldKind::Float: return WriteFloat<Json>(*static_cast<const float*>(p));
    case FieldKind::String: return *static_cast<const std::string*>(p);
    case FieldKind::Vec2: return floats(&static_cast<const glm::vec2*>(p)->x, 2);
    case FieldKind::Vec3: return floats(&static_cast<const glm::vec3*>(p)->x, 3);
    case FieldKind::Vec4: return floats(&static_cast<const glm::vec4*>(p)->x, 4);
    case FieldKind::Quat: {
      const auto& q = *static_cast<const glm::quat*>(p);
      // Copied by name so that the written order stays x, y, z, w whatever order glm uses in
      // memory.
      const float v[4] = {q.x, q.y, q.z, q.w};
      return floats(v, 4);
    }
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: {
      Object* o = ResolveHandle(t.getHandle(p));
      if (!o) return nullptr;
      // A component reference is written as the path of its object; the component's type is not in
      // the output.
      const GameObject* g = t.kind == FieldKind::ObjectRef ? static_cast<const GameObject*>(o)
                                                           : &static_cast<const Component*>(o)->gameObject();
      // A handle can still resolve to an object that is no longer alive; that is written as null
      // too.
      return g->alive() ? Json(g->path()) : Json(nullptr);
    }
    case FieldKind::Asset: {
      auto a = t.getAsset(p);
      return a ? Json(a->path) : Json(nullptr);
    }
    case FieldKind::List: {
      Json out = Json::array();
      const size_t n = t.size(p);
      // The accessor takes a mutable pointer, hence the cast; the elements are only read.
      for (size_t i = 0; i < n; ++i) out.push_back(WriteField<Json>(*t.elem, t.at(const_cast<void*>(p), i)));
      return out;
    }
    case FieldKind::Struct: {
      Json out = Json::object();
      // Every member is written, defaults included. ordered_json keeps the table's order, while
      // json sorts by key.
      for (const StructMember& m : *t.members) out[m.name] = WriteField<Json>(*m.type, m.Get(p));
      return out;
    }
    case FieldKind::Enum: {
      const int i = t.getInt(p);
      // A value outside the name table is written as its number instead of indexing past the end.
      if (i >= 0 && static_cast<size_t>(i) < t.enumNames->size()) return (*t.enumNames)[static_cast<size_t>(i)];
      return i;
    }
    case FieldKind::Arg: {
      const Arg& a = *static_cast<const Arg*>(p);
      if (auto* i = std::get_if<int>(&a)) return *i;
      // 2.0f dumps as 2.0, not 2, so ArgValue reads it back as a float rather than an int.
      if (auto* f = std::get_if<float>(&a)) return WriteFloat<Json>(*f);
      if (auto* b = std::get_if<bool>(&a)) return *b;
      if (auto* s = std::get_if<std::string>(&a)) return *s;
      return nullptr;
    }
  }
  return nullptr;
}

// The template bodies are visible only in this file, so these instantiations are what callers link
// against; another Json type needs its own pair.
template void ReadField<nlohmann::json>(const ValueType&, void*, const nlohmann::json&, const std::string&, FieldReader&);
template void ReadField<nlohmann::ordered_json>(const ValueType&, void*, const nlohmann::ordered_json&,
                                                const std::string&, FieldReader&);
template nlohmann::json WriteField<nlohmann::json>(const ValueType&, const void*);
template nlohmann::ordered_json WriteField<nlohmann::ordered_json>(const ValueType&, const void*);

}  // namespace ql
