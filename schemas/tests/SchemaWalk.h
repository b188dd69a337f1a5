/*
 * Walks messages through their run-time class descriptions, so one set of functions serves each
 * schema class without knowing its members. Filler gives a message predictable contents,
 * NotDefault and Shared report the first deviation as a path with a reason, and Json renders the
 * contents as text. They all reach members through ValueOf, which hides whether a member is
 * embedded or held by pointer. Decode turns a thrown exception into a plain result that a test can
 * compare.
 */
#pragma once
// Generic walks over messages by their class descriptions: filling every
// field, checking default state, comparing ownership, and writing a message
// as JSON text (the form the pyasn1 peer prints).

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <cstdio>

#include "AsnBool.h"
#include "AsnBuf.h"
#include "AsnChoice.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnOcts.h"
#include "AsnReal.h"
#include "AsnSequence.h"
#include "AsnTinyInt.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "SchemaTable.h"

namespace schemawalk {

typedef refl::CGnlTypeInfor TI;

// Builds the name index on first use and then reuses it. Unknown names give null, which Filler
// dereferences unchecked, so each list class it meets must have a row in the table.
inline const schematable::ListRow* FindList(const char* qname) {
  static std::map<std::string, const schematable::ListRow*> byName;
  if (byName.empty())
    for (size_t i = 0; i < schematable::kListCount; ++i) byName[schematable::kLists[i].qname] = &schematable::kLists[i];
  auto it = byName.find(qname);
  return it == byName.end() ? nullptr : it->second;
}

// The object an owning-pointer member holds (null when empty).
inline AsnType* Held(const void* member) {
  // Takes the pointer from the raw bytes of the member, which holds only while the owning-pointer
  // classes keep their object pointer at the start.
  void* p;
  std::memcpy(&p, member, sizeof p);
  return static_cast<AsnType*>(p);
}
// Overwrites without freeing, so an object already held must be destroyed first, and the member
// owns the new one afterwards.
inline void SetHeld(void* member, void* obj) { std::memcpy(member, &obj, sizeof obj); }

// The value object of an attribute (null when an optional one is absent).
inline AsnType* ValueOf(const AsnSequence& m, const refl::CAttribInfor& a) {
  const void* member = a.MemberOf(static_cast<const void*>(&m));
  if (a.GetType().IsPointer()) return Held(member);
  return static_cast<AsnType*>(const_cast<void*>(member));
}

// Fills a message depth first from one running counter, so a fresh Filler with the same settings
// gives the same class the same contents each time.
struct Filler {
  long long counter = 0;
  bool optionals = true;  // make every OPTIONAL member present
  // Limits optional members and list elements only; members that cannot be null are filled at any
  // depth.
  int maxDepth = 6;

  void SetBasic(AsnType* t, unsigned code) {
    ++counter;
    switch (code) {
      // Mixes values beyond 32 bits with negative ones: counts 1, 2 and 3 give 4294967297,
      // 4294967298 and -3.
      case 2: static_cast<AsnInt*>(t)->Set(counter % 3 == 0 ? -counter : 0x100000000LL + counter); break;
      case 40: static_cast<AsnTinyInt*>(t)->Set(counter % 2 ? static_cast<int>(counter) : -static_cast<int>(counter)); break;
      case 1: static_cast<AsnBool*>(t)->Set(true); break;
      case 4: static_cast<AsnOcts*>(t)->Set("v" + std::to_string(counter)); break;
      case 9: static_cast<AsnReal*>(t)->Set(static_cast<double>(counter) + 0.5); break;
      case 10: static_cast<AsnEnum*>(t)->Set(counter % 7); break;
    }
  }
  // Chooses an alternative by the counter and fills it.
  void FillChoice(AsnChoice& c, int depth) {
    const refl::CClassInfor& ci = c.ClassInfor();
    int n = c.AlternativeCount();
    ++counter;
    // With three alternatives and a counter of 4 this selects index 1. choiceId is read only after
    // Select, so the type looked up below belongs to the alternative just chosen.
    AsnType* v = c.Select(static_cast<int>(counter % n));
    const TI& t = ci.GetAttrib(c.choiceId).GetType();
    switch (t.GetKind()) {
      case TI::Kind_CustomBasic: SetBasic(v, t.GetCustomBasicType()->GetTypeCode()); break;
      case TI::Kind_Class: Fill(*static_cast<AsnSequence*>(v), depth + 1); break;
      case TI::Kind_Custom: FillList(v, *FindList(t.GetCustomType()->GetName()), depth); break;
      default: break;
    }
  }
  void FillList(AsnType* l, const schematable::ListRow& row, int depth) {
    // Clearing comes before the depth test, so a list at the limit ends up empty instead of
    // keeping old elements. This stop also ends the recursion for classes that contain lists of
    // themselves.
    static_cast<AsnListBase*>(l)->Clear();
    if (depth >= maxDepth) return;
    for (int i = 0; i < 2; ++i) {
      // The element is appended first and filled in place, so the list already owns it.
      AsnType* e = row.append(l);
      if (row.elemKind == 'b')
        SetBasic(e, row.elemCode);
      else if (row.elemKind == 'c')
        FillChoice(*static_cast<AsnChoice*>(e), depth + 1);
      else
        Fill(*static_cast<AsnSequence*>(e), depth + 1);
    }
  }
  void Fill(AsnSequence& m, int depth = 0) {
    const refl::CClassInfor& ci = m.ClassInfor();
    for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
      const refl::CAttribInfor& a = ci.GetAttrib(i);
      const TI& t = a.GetType();
      void* member = a.MemberOf(static_cast<void*>(&m));
      AsnType* v = ValueOf(m, a);
      if (t.MayBeNull()) {
        if (!optionals || depth >= maxDepth) {
          if (v) {
            t.DestroyObject(v);
            // Without this reset the member would still point at the destroyed object and its
            // owner would free it a second time.
            SetHeld(member, nullptr);
          }
          continue;
        }
        if (!v) {
          // The object comes from the member's own type description, and SetHeld passes its
          // ownership to the message.
          void* obj = t.CreateObject();
          SetHeld(member, obj);
          v = static_cast<AsnType*>(obj);
        }
      }
      switch (t.GetKind()) {
        case TI::Kind_CustomBasic: SetBasic(v, t.GetCustomBasicType()->GetTypeCode()); break;
        case TI::Kind_Class: Fill(*static_cast<AsnSequence*>(v), depth + 1); break;
        case TI::Kind_Custom: FillList(v, *FindList(t.GetCustomType()->GetName()), depth); break;
        default: break;
      }
    }
  }
};

// Empty text when m is in its default state, else what is not.
inline std::string NotDefault(const AsnSequence& m, const std::string& path = "") {
  const refl::CClassInfor& ci = m.ClassInfor();
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const TI& t = a.GetType();
    // The path grows with each level, so a nested deviation reads like ".a.b not 0".
    std::string here = path + "." + a.GetName();
    AsnType* v = ValueOf(m, a);
    // For a member that may be null the default is absence, so even a present object with default
    // contents is reported.
    if (t.MayBeNull()) {
      if (v) return here + " present";
      continue;
    }
    if (!v) return here + " missing";
    switch (t.GetKind()) {
      case TI::Kind_CustomBasic:
        switch (t.GetCustomBasicType()->GetTypeCode()) {
          case 2: if (static_cast<long long>(*static_cast<AsnInt*>(v)) != 0) return here + " not 0"; break;
          case 40: if (static_cast<int>(*static_cast<AsnTinyInt*>(v)) != 0) return here + " not 0"; break;
          case 1: if (static_cast<bool>(*static_cast<AsnBool*>(v))) return here + " true"; break;
          case 4: if (static_cast<AsnOcts*>(v)->Len() != 0) return here + " not empty"; break;
          case 9: if (static_cast<AsnReal*>(v)->Value() != 0) return here + " not 0"; break;
          case 10: if (static_cast<AsnEnum*>(v)->Value() != 0) return here + " not 0"; break;
        }
        break;
      case TI::Kind_Class: {
        std::string r = NotDefault(*static_cast<AsnSequence*>(v), here);
        if (!r.empty()) return r;
        break;
      }
      case TI::Kind_Custom:
        if (static_cast<AsnListBase*>(v)->Count() != 0) return here + " not empty";
        break;
      default: return here + " of unknown kind";
    }
  }
  return "";
}

// Empty text when no object of b is an object of a (walking both alike).
inline std::string Shared(const AsnSequence& a, const AsnSequence& b, const std::string& path = "") {
  if (&a == &b) return path + " shared";
  // The description of a serves for both messages, so the two must be of the same class.
  const refl::CClassInfor& ci = a.ClassInfor();
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& at = ci.GetAttrib(i);
    AsnType* va = ValueOf(a, at);
    AsnType* vb = ValueOf(b, at);
    std::string here = path + "." + at.GetName();
    if (!va || !vb) {
      // A difference in presence is reported as well, because the walk can only compare two
      // messages of equal shape, such as a copy and its source.
      if (va != vb) return here + " present in one only";
      continue;
    }
    if (va == vb) return here + " shared";
    if (at.GetType().GetKind() == TI::Kind_Class) {
      std::string r = Shared(*static_cast<AsnSequence*>(va), *static_cast<AsnSequence*>(vb), here);
      if (!r.empty()) return r;
    } else if (at.GetType().GetKind() == TI::Kind_Custom) {
      AsnListNode* na = static_cast<AsnListBase*>(va)->FirstNode();
      AsnListNode* nb = static_cast<AsnListBase*>(vb)->FirstNode();
      // Steps through both lists in pairs; the static casts below rely on equal positions holding
      // the same element class.
      for (; na && nb; na = na->next, nb = nb->next) {
        if (na == nb || na->data == nb->data) return here + " element shared";
        auto* ca = dynamic_cast<AsnChoice*>(na->data);
        // Two separate choice objects could still point at one alternative, so the chosen objects
        // are compared as well. Two empty choices do not count as sharing.
        if (ca && ca->Chosen() && ca->Chosen() == static_cast<AsnChoice*>(nb->data)->Chosen())
          return here + " alternative shared";
        AsnSequence* sa = dynamic_cast<AsnSequence*>(na->data);
        if (sa) {
          std::string r = Shared(*sa, *static_cast<AsnSequence*>(nb->data), here + "[]");
          if (!r.empty()) return r;
        }
      }
      // One node left over means that one list ended earlier.
      if (na || nb) return here + " lengths differ";
    }
  }
  return "";
}

// Declared ahead because JsonSeq and Json call each other for nested messages.
inline void Json(const AsnType& v, std::string& out);

inline void JsonSeq(const AsnSequence& m, std::string& out) {
  const refl::CClassInfor& ci = m.ClassInfor();
  out += '{';
  bool first = true;
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    AsnType* v = ValueOf(m, a);
    // A mandatory member held may-be-empty travels as its type's default.
    std::unique_ptr<AsnType> dflt;
    if (!v && a.GetType().IsRequired()) {
      // The temporary must live until Json has written it, which is why its owner is declared
      // outside this block.
      dflt.reset(static_cast<AsnType*>(a.GetType().CreateObject()));
      v = dflt.get();
    }
    if (!v) continue;
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += a.GetName();
    out += "\": ";
    Json(*v, out);
  }
  out += '}';
}

// Texts are written as they are: the walks fill only letters and digits.
inline void Json(const AsnType& v, std::string& out) {
  if (auto s = dynamic_cast<const AsnSequence*>(&v)) return JsonSeq(*s, out);
  if (auto c = dynamic_cast<const AsnChoice*>(&v)) {
    out += '{';
    // A choice with nothing selected is written as an empty object.
    if (c->Chosen()) {
      out += '"';
      out += c->ChoiceName();
      out += "\": ";
      Json(*c->Chosen(), out);
    }
    out += '}';
    return;
  }
  if (auto l = dynamic_cast<const AsnListBase*>(&v)) {
    out += '[';
    for (AsnListNode* n = l->FirstNode(); n; n = n->next) {
      if (n != l->FirstNode()) out += ", ";
      Json(*n->data, out);
    }
    out += ']';
    return;
  }
  if (auto i = dynamic_cast<const AsnInt*>(&v)) {
    out += std::to_string(static_cast<long long>(*i));
  } else if (auto t = dynamic_cast<const AsnTinyInt*>(&v)) {
    out += std::to_string(static_cast<int>(*t));
  } else if (auto e = dynamic_cast<const AsnEnum*>(&v)) {
    out += std::to_string(e->Value());
  } else if (auto r = dynamic_cast<const AsnReal*>(&v)) {
    char text[40];
    // Seventeen significant digits are enough to restore any double exactly, and short values stay
    // short: 3.5 prints as "3.5".
    std::snprintf(text, sizeof text, "%.17g", r->Value());
    out += text;
  } else if (auto b = dynamic_cast<const AsnBool*>(&v)) {
    out += static_cast<bool>(*b) ? "true" : "false";
  } else if (auto o = dynamic_cast<const AsnOcts*>(&v)) {
    out += '"';
    out += std::string(o->c_str(), o->Len());
    out += '"';
  }
}

// What decoding bytes into a message gave: the exception's code and text,
// or code 0.
struct Outcome {
  long code = 0;
  std::string text;
};
inline Outcome Decode(AsnType& v, const std::string& bytes) {
  Outcome o;
  // The length is passed explicitly because encoded bytes may contain zeros.
  AsnBuf b(bytes.data(), bytes.size());
  try {
    v.BDec(b);
  } catch (CSM_Exception* e) {
    o.code = e->GetCode();
    o.text = e->GetText();
    delete e;
  }
  return o;
}

}  // namespace schemawalk
