/*
 * Turns message objects into JSON values and fills them from JSON, choosing the form by
 * dynamic_cast on the object's runtime class. Two recursive pairs do the work: ToJson with
 * FieldsToJson for writing, FromJson with FieldsFromJson for reading. The Fields functions use the
 * class description to link JSON names to members. While reading, the path of the current member
 * travels down the recursion, and the first misfit stops it through Fail with that path in the
 * error text. What was filled before a misfit stays in the object.
 */
#include "AsnJson.h"

#include <cmath>
#include <limits>
#include <memory>

#include "AsnBool.h"
#include "AsnChoice.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnReal.h"
#include "AsnSequence.h"
#include "AsnTinyInt.h"
#include "ReflClassInfor.h"
#include "ReflTypeInfor.h"

namespace asnrt {

namespace {

// Walks the string one character at a time: the lead byte sets n, the number of continuation bytes
// that must follow. "ü" is C3 BC: C3 gives n = 1, BC passes the mask test, and i moves on by 2. An
// empty string counts as text.
bool ValidUtf8Text(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c == 0) return false;
    // C0 and C1 could start only overlong forms of ASCII, and leads above F4 lie beyond U+10FFFF,
    // so both end in false.
    if (c < 0x80)
      n = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      n = 1;
    else if ((c & 0xF0) == 0xE0)
      n = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // Since i < s.size() holds here the subtraction cannot wrap, and the loop below stays inside
    // the string.
    if (n > s.size() - i - 1) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Turns pairs of hex digits of either case into bytes: "4a" gives 4 * 16 + 10 = 74. After false,
// out may hold part of the bytes, so it is for use on true alone.
bool Unhex(const std::string& h, std::string& out) {
  if (h.size() % 2 != 0) return false;
  out.clear();
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

// The member object of attribute a in obj (null for an empty pointer).
AsnType* Member(void* obj, const refl::CAttribInfor& a) {
  // MemberOf gives the address of the member itself. For a pointer member that is the address of
  // the pointer, hence the extra load.
  void* m = a.MemberOf(obj);
  if (a.GetType().IsPointer()) return *static_cast<AsnType**>(m);
  return static_cast<AsnType*>(m);
}

Json::Value ToJson(const AsnType& v);

Json::Value FieldsToJson(const refl::CClassInfor& ci, const void* obj) {
  Json::Value out(Json::objectValue);
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const AsnType* m = Member(const_cast<void*>(obj), a);
    if (m == nullptr) continue;
    // The null test comes first, so an absent credential is left out rather than masked. A present
    // one is not handed to ToJson, which keeps its value out of the result whatever its type.
    out[a.GetName()] = a.GetType().IsSecret() ? Json::Value("******") : ToJson(*m);
  }
  return out;
}

Json::Value ToJson(const AsnType& v) {
  if (auto* s = dynamic_cast<const AsnSequence*>(&v)) return FieldsToJson(s->ClassInfor(), s);
  if (auto* c = dynamic_cast<const AsnChoice*>(&v)) {
    Json::Value out(Json::objectValue);
    if (const AsnType* chosen = c->Chosen()) out[c->ChoiceName()] = ToJson(*chosen);
    return out;
  }
  if (auto* l = dynamic_cast<const AsnListBase*>(&v)) {
    Json::Value out(Json::arrayValue);
    // A node without data still takes its place as null, so array indexes match list positions.
    for (AsnListNode* n = l->FirstNode(); n != nullptr; n = n->next)
      out.append(n->data != nullptr ? ToJson(*n->data) : Json::Value());
    return out;
  }
  if (auto* i = dynamic_cast<const AsnInt*>(&v)) return Json::Value(static_cast<Json::Int64>(i->Value()));
  if (auto* e = dynamic_cast<const AsnEnum*>(&v)) return Json::Value(static_cast<Json::Int64>(e->Value()));
  if (auto* t = dynamic_cast<const AsnTinyInt*>(&v)) return Json::Value(t->Value());
  if (auto* b = dynamic_cast<const AsnBool*>(&v)) return Json::Value(b->Value());
  if (auto* r = dynamic_cast<const AsnReal*>(&v)) return Json::Value(r->Value());
  if (dynamic_cast<const AsnNull*>(&v) != nullptr) return Json::Value();
  if (auto* o = dynamic_cast<const AsnOcts*>(&v)) {
    const std::string s = o->str();
    if (ValidUtf8Text(s)) return Json::Value(s);
    Json::Value h(Json::objectValue);
    h["hex"] = HexText(s);
    return h;
  }
  // A class that none of the casts matches is written as its type name; FromJson refuses such a
  // class, so this form does not read back.
  return Json::Value(v.typeName());
}

// Returns false so that callers can report and leave in one statement. An empty path means the
// top-level value.
bool Fail(std::string& error, const std::string& path, const std::string& why) {
  error = (path.empty() ? std::string("(message)") : path) + ": " + why;
  return false;
}

bool FromJson(const Json::Value& j, AsnType& v, const std::string& path, std::string& error);

bool FieldsFromJson(const Json::Value& j, const refl::CClassInfor& ci, void* obj, const std::string& path,
                    std::string& error) {
  if (!j.isObject()) return Fail(error, path, "an object expected");
  // Walks the JSON members, not the class attributes, so a name the class lacks is noticed and
  // what the JSON lacks is not touched.
  for (const std::string& name : j.getMemberNames()) {
    const refl::CAttribInfor* a = ci.FindAttrib(name.c_str());
    const std::string sub = path.empty() ? name : path + "." + name;
    if (a == nullptr) return Fail(error, sub, "no such member of " + std::string(ci.GetName()));
    const refl::CGnlTypeInfor& t = a->GetType();
    void* m = a->MemberOf(obj);
    if (t.IsPointer()) {
      AsnType*& p = *static_cast<AsnType**>(m);
      // null removes an optional member. For a pointer that may not be null it goes on to FromJson
      // like another value.
      if (j[name].isNull() && t.MayBeNull()) {
        delete p;
        p = nullptr;
        continue;
      }
      // An absent member is made before it is filled. p refers to the pointer inside the object,
      // so the object holds the new member even when filling fails below.
      if (p == nullptr) {
        p = static_cast<AsnType*>(t.CreateObject());
        if (p == nullptr) return Fail(error, sub, "member type cannot be made");
      }
      if (!FromJson(j[name], *p, sub, error)) return false;
    } else if (!FromJson(j[name], *static_cast<AsnType*>(m), sub, error)) {
      return false;
    }
  }
  return true;
}

// Accepts whole numbers within lo..hi, also when written as a double: 7.0 gives 7, 7.5 gives
// false. With the int limits, 3000000000 exceeds hi = 2147483647 and is refused.
bool IntOf(const Json::Value& j, long long lo, long long hi, long long& out) {
  if (j.isInt64()) {
    out = j.asInt64();
  } else if (j.isUInt64()) {
    if (j.asUInt64() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
    out = static_cast<long long>(j.asUInt64());
  } else if (j.isDouble() && std::floor(j.asDouble()) == j.asDouble() && std::fabs(j.asDouble()) < 9.0e15) {
    // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly, so this cast loses
    // nothing.
    out = static_cast<long long>(j.asDouble());
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}

bool FromJson(const Json::Value& j, AsnType& v, const std::string& path, std::string& error) {
  const long long kMin = std::numeric_limits<long long>::min(), kMax = std::numeric_limits<long long>::max();
  if (auto* s = dynamic_cast<AsnSequence*>(&v)) return FieldsFromJson(j, s->ClassInfor(), s, path, error);
  if (auto* c = dynamic_cast<AsnChoice*>(&v)) {
    if (!j.isObject() || j.size() > 1) return Fail(error, path, "an object of one alternative expected");
    if (j.empty()) {
      c->Clear();
      return true;
    }
    const std::string name = j.getMemberNames().front();
    const int id = c->ChoiceIdOf(name.c_str());
    // ChoiceIdOf gives negative ids for unknown names and for "NoChoice", so neither reaches
    // Select.
    if (id < 0) return Fail(error, path + "." + name, "no such alternative");
    // Select puts a fresh object in place of the old alternative, so members the JSON leaves out
    // have defaults, not leftovers.
    AsnType* chosen = c->Select(id);
    if (chosen == nullptr) return Fail(error, path + "." + name, "alternative cannot be made");
    return FromJson(j[name], *chosen, path + "." + name, error);
  }
  if (auto* l = dynamic_cast<AsnListBase*>(&v)) {
    if (!j.isArray()) return Fail(error, path, "an array expected");
    // The array replaces the old elements instead of adding to them.
    l->Clear();
    for (Json::ArrayIndex i = 0; i < j.size(); ++i) {
      AsnType* e = l->AppendDefault();
      if (e == nullptr) return Fail(error, path, "list element cannot be made");
      if (!FromJson(j[i], *e, path + "[" + std::to_string(i) + "]", error)) return false;
    }
    return true;
  }
  long long n = 0;
  if (auto* i = dynamic_cast<AsnInt*>(&v)) {
    if (!IntOf(j, kMin, kMax, n)) return Fail(error, path, "an integer expected");
    i->Set(n);
    return true;
  }
  if (auto* e = dynamic_cast<AsnEnum*>(&v)) {
    if (!IntOf(j, kMin, kMax, n)) return Fail(error, path, "an integer expected");
    e->Set(n);
    return true;
  }
  if (auto* t = dynamic_cast<AsnTinyInt*>(&v)) {
    // The range is checked in long long, so the cast to int below cannot cut the value.
    if (!IntOf(j, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n))
      return Fail(error, path, "an integer expected");
    t->Set(static_cast<int>(n));
    return true;
  }
  if (auto* b = dynamic_cast<AsnBool*>(&v)) {
    if (!j.isBool()) return Fail(error, path, "true or false expected");
    b->Set(j.asBool());
    return true;
  }
  if (auto* r = dynamic_cast<AsnReal*>(&v)) {
    if (!j.isNumeric()) return Fail(error, path, "a number expected");
    r->Set(j.asDouble());
    return true;
  }
  if (dynamic_cast<AsnNull*>(&v) != nullptr) {
    if (!j.isNull()) return Fail(error, path, "null expected");
    return true;
  }
  if (auto* o = dynamic_cast<AsnOcts*>(&v)) {
    if (j.isString()) {
      o->Set(j.asString());
      return true;
    }
    std::string bytes;
    // Unhex runs last, after the tests that make sure "hex" is the one member and a string.
    if (j.isObject() && j.size() == 1 && j.isMember("hex") && j["hex"].isString() && Unhex(j["hex"].asString(), bytes)) {
      o->Set(bytes);
      return true;
    }
    return Fail(error, path, "a string or {\"hex\": ...} expected");
  }
  return Fail(error, path, std::string("members of type ") + v.typeName() + " cannot be read from JSON");
}

}  // namespace

std::string HexText(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // unsigned char keeps the index non-negative: 0xAB gives d[10] and d[11], "ab".
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

Json::Value AsnToJson(const AsnType& value) { return ToJson(value); }

bool AsnFromJson(const Json::Value& json, AsnType& value, std::string& error) {
  // Cleared first, so that a reused string holds no reason from an earlier call after success.
  error.clear();
  return FromJson(json, value, "", error);
}

}  // namespace asnrt
