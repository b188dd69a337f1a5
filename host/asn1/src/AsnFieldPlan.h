#pragma once
// What the SEQUENCE and CHOICE coders share: the wire tag of a member, the
// per-class coding plan kept in the class description, the coding of one
// member under its tag, and the copying of a member value.
//
// A member (or alternative) whose type is a CHOICE has no tag of its own: an
// untagged one begins with the tag of its chosen alternative and is matched
// by the tags of all its alternatives; a tagged one [n] is always wrapped in
// the EXPLICIT context tag [n], whatever the tagging of its container.

#include <cstring>

#include "AsnBool.h"
#include "AsnChoice.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnPrimContent.h"
#include "AsnReal.h"
#include "AsnSequence.h"
#include "AsnTinyInt.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"

namespace asnrt {
namespace plan {

typedef refl::CGnlTypeInfor TI;

// The universal tag of a member's type.
inline AsnTag UniversalTagOf(const TI& t) {
  switch (t.GetKind()) {
    case TI::Kind_CustomBasic:
      switch (t.GetTypeCode()) {
        case 1:
          return ASN_TAG_BOOLEAN;
        case 2:
        case 40:
          return ASN_TAG_INTEGER;
        case 4:
          return ASN_TAG_OCTETSTRING;
        case 5:
          return ASN_TAG_NULL;
        case 9:
          return ASN_TAG_REAL;
        case 10:
          return ASN_TAG_ENUMERATED;
        default:
          break;
      }
      break;
    case TI::Kind_Class:
      return ASN_TAG_SEQUENCE;
    case TI::Kind_Custom:
      if (t.GetTypeCode() == 41) return ASN_TAG_SEQUENCE;
      break;
    default:
      break;
  }
  AsnThrow(ASN_ERR_DESCRIPTION, "Member type the ASN.1 runtime cannot code");
}

// True for the description of a CHOICE class: it ends with the pseudo-field
// "NoChoice", which has no type.
inline bool IsChoiceClass(const refl::CClassInfor& ci) {
  const size_t n = ci.GetAttribCount();
  if (n == 0) return false;
  const refl::CAttribInfor& last = ci.GetAttrib(n - 1);
  return last.GetType().GetKind() == TI::Kind_None && std::strcmp(last.GetName(), AsnChoice::kNoChoiceName) == 0;
}

// The CHOICE class of a member's type, or null.
inline const refl::CClassInfor* ChoiceClassOf(const TI& t) {
  if (t.GetKind() != TI::Kind_Class) return nullptr;
  const refl::CClassInfor* ci = t.GetClassInfor();
  return ci && IsChoiceClass(*ci) ? ci : nullptr;
}

// The tag a member carries on the wire.
inline AsnTag WireTag(const refl::CAttribInfor& a, bool explicitTags) {
  AsnTag univ = UniversalTagOf(a.GetType());
  short idx = a.GetIndex();
  if (idx < 0) return univ;
  return MakeAsnTag(ASN_CTX, explicitTags || AsnTagIsConstructed(univ), static_cast<uint32_t>(idx));
}

inline void* LoadPtr(const void* member) {
  void* p;
  std::memcpy(&p, member, sizeof p);
  return p;
}
inline void StorePtr(void* member, void* p) { std::memcpy(member, &p, sizeof p); }

// The member's object; null for an empty pointer member.
inline AsnType* FieldObject(const void* base, const refl::CAttribInfor& a) {
  const void* m = a.MemberOf(base);
  if (a.GetType().IsPointer()) return static_cast<AsnType*>(LoadPtr(m));
  return static_cast<AsnType*>(const_cast<void*>(m));
}

// Creates the object of a pointer member and stores it there.
inline AsnType* CreateInto(void* member, const TI& t) {
  void* p = t.CreateObject();
  if (!p) AsnThrow(ASN_ERR_DESCRIPTION, "Member type without a create function");
  StorePtr(member, p);
  return static_cast<AsnType*>(p);
}

inline void DeleteFrom(void* member) {
  AsnType* p = static_cast<AsnType*>(LoadPtr(member));
  if (p) {
    StorePtr(member, nullptr);
    delete p;
  }
}

struct Walk {
  const refl::CClassInfor* ci;
  const void* base;
};

template <class M>
inline Walk Describe(const M& s) {
  refl::CRefrence ref;
  s.MakeReflectRef(ref);
  const refl::CClassInfor* ci = ref.GetClassInfor();
  if (!ci) AsnThrow(ASN_ERR_DESCRIPTION, "Message without a class description");
  return Walk{ci, ref.GetObject()};
}

// What the coders need of one member, worked out once per class.
struct FieldPlan {
  const refl::CAttribInfor* attr;
  const TI* type;
  size_t offset;
  AsnTag tagImplicit;      // the member's wire tag with implicit context tags
  AsnTag tagExplicit;      // ... and with explicit ones
  bool codable;            // the runtime knows the member's type
  unsigned int basicCode;  // a basic type decoded in line (asnrt::HasBasicContent), else 0
  bool pointer;
  bool optional;  // may be empty and then left out
  // The one-byte wire tag of a basic member decoded in line, with implicit
  // and with explicit context tags; 0 where that member has none.
  unsigned char shortTagImplicit;
  unsigned char shortTagExplicit;
  // The create function of a basic or list member's type, looked up once;
  // null: through the type description.
  refl::ReflCreateFunc create;
  // The class of a CHOICE member, else null; whether that CHOICE class tags
  // its alternatives explicitly; an untagged CHOICE member (no wire tag of
  // its own: matched by its alternatives' tags).
  const refl::CClassInfor* choice;
  bool choiceExplicit;
  bool untaggedChoice;
};

// The single byte of a primitive tag of number below 31, else 0 (no tag
// byte of a basic value is 0).
inline unsigned char ShortPrimitiveTag(AsnTag t) {
  if (AsnTagIsConstructed(t) || AsnTagNumber(t) >= 31) return 0;
  return static_cast<unsigned char>((AsnTagClassOf(t) << 6) | AsnTagNumber(t));
}

// The member object a decode writes into; a pointer member gets one first.
inline AsnType* DecodeTarget(void* member, const FieldPlan& f) {
  if (!f.pointer) return static_cast<AsnType*>(member);
  AsnType* p = static_cast<AsnType*>(LoadPtr(member));
  if (p) return p;
  if (!f.create) return CreateInto(member, *f.type);
  p = static_cast<AsnType*>(f.create());
  if (!p) AsnThrow(ASN_ERR_DESCRIPTION, "Member type without a create function");
  StorePtr(member, p);
  return p;
}

struct ClassPlan {
  size_t count;
  FieldPlan fields[1];  // count entries
};

const ClassPlan* BuildPlan(const refl::CClassInfor& ci);

// The plan of a class, kept in its description. A description still being
// built (a class reaching itself through its members) gets a fresh plan
// until it is complete.
inline const ClassPlan& PlanOf(const refl::CClassInfor& ci) {
  void* cached = ci.GetCodecCache();
  const ClassPlan* plan = static_cast<const ClassPlan*>(cached);
  if (plan && plan->count == ci.GetAttribCount()) return *plan;
  const ClassPlan* fresh = BuildPlan(ci);
  if (ci.SetCodecCache(cached, const_cast<ClassPlan*>(fresh)))
    return *fresh;  // a replaced plan stays: readers may hold it
  ::operator delete(const_cast<ClassPlan*>(fresh));
  return PlanOf(ci);
}

// True when a CHOICE of class ci (tagging its alternatives explicitly or
// not) begins with tag next: one of its alternatives carries it. The
// compiler refuses CHOICEs that contain themselves untagged; depth stops a
// description that would.
inline bool ChoiceTakes(const refl::CClassInfor& ci, bool explicitTags, AsnTag next, int depth = 0) {
  if (depth > 32) return false;
  const ClassPlan& plan = PlanOf(ci);
  for (size_t i = 0; i < plan.count; ++i) {
    const FieldPlan& a = plan.fields[i];
    if (!a.codable) continue;
    if (a.untaggedChoice ? ChoiceTakes(*a.choice, a.choiceExplicit, next, depth + 1)
                         : next == (explicitTags ? a.tagExplicit : a.tagImplicit))
      return true;
  }
  return false;
}

// True when a member (of a container tagging explicitly or not) may begin
// with tag next.
inline bool FieldTakes(const FieldPlan& f, AsnTag next, bool explicitTags) {
  if (f.untaggedChoice) return ChoiceTakes(*f.choice, f.choiceExplicit, next);
  return next == (explicitTags ? f.tagExplicit : f.tagImplicit);
}

// Whether a member is coded with explicit context tags: a CHOICE always is.
inline bool ExplicitFor(const FieldPlan& f, bool explicitTags) { return explicitTags || f.choice != nullptr; }

inline void CheckCodable(const FieldPlan& f) {
  if (!f.codable) AsnThrow(ASN_ERR_DESCRIPTION, "Member type the ASN.1 runtime cannot code");
}

inline AsnLen EncField(AsnBuf& b, const AsnType& f, const refl::CAttribInfor& a, bool explicitTags) {
  short idx = a.GetIndex();
  if (idx < 0) return f.BEnc(b, 0);
  if (!explicitTags) return f.BEnc(b, MakeAsnTag(ASN_CTX, false, static_cast<uint32_t>(idx)));
  AsnLen l = f.BEnc(b, 0);
  l += BEncDefLen(b, l);
  return l + BEncTag(b, MakeAsnTag(ASN_CTX, true, static_cast<uint32_t>(idx)));
}

inline void DecField(AsnBuf& b, AsnType& f, const refl::CAttribInfor& a, bool explicitTags) {
  short idx = a.GetIndex();
  if (idx < 0) {
    f.BDec(b, 0);
  } else if (!explicitTags) {
    f.BDec(b, MakeAsnTag(ASN_CTX, false, static_cast<uint32_t>(idx)));
  } else {
    BDecTag(b);  // already matched by the caller
    AsnLen len = BDecLen(b, true);
    const unsigned char* saved = b.EnterContent(len);
    f.BDec(b, 0);
    b.LeaveContent(saved, len);
  }
}

// A member whose tag `next` matched, decoded: a basic member under a one-byte
// tag of its own here, the rest through the member's own coder.
inline void DecMatchedField(AsnBuf& b, AsnType& f, const FieldPlan& fp, AsnTag next, bool explicitTags) {
  if (fp.basicCode != 0 && (!explicitTags || fp.attr->GetIndex() < 0) && AsnTagNumber(next) < 31 &&
      !AsnTagIsConstructed(next)) {
    b.Skip(1);
    const AsnLen len = BDecLen(b, false);
    asnrt::DecBasicContent(f, fp.basicCode, b, len);
  } else {
    DecField(b, f, *fp.attr, explicitTags);
  }
}

// Copies the value of src into dst, both of the member type t.
inline void CopyValue(AsnType* dst, const AsnType* src, const TI& t) {
  switch (t.GetKind()) {
    case TI::Kind_CustomBasic:
      switch (t.GetTypeCode()) {
        case 1:
          *static_cast<AsnBool*>(dst) = *static_cast<const AsnBool*>(src);
          return;
        case 2:
          static_cast<AsnInt*>(dst)->Set(static_cast<const AsnInt*>(src)->Value());
          return;
        case 40:
          *static_cast<AsnTinyInt*>(dst) = *static_cast<const AsnTinyInt*>(src);
          return;
        case 4:
          static_cast<AsnOcts*>(dst)->ReSet(*static_cast<const AsnOcts*>(src));
          return;
        case 5:
          return;
        case 9:
          *static_cast<AsnReal*>(dst) = *static_cast<const AsnReal*>(src);
          return;
        case 10:
          static_cast<AsnEnum*>(dst)->Set(static_cast<const AsnEnum*>(src)->Value());
          return;
        default:
          break;
      }
      break;
    case TI::Kind_Class:
      if (ChoiceClassOf(t)) {
        AsnChoice::Assign(*static_cast<AsnChoice*>(dst), *static_cast<const AsnChoice*>(src));
        return;
      }
      AsnSequence::Assign(*static_cast<AsnSequence*>(dst), *static_cast<const AsnSequence*>(src));
      return;
    case TI::Kind_Custom:
      if (t.GetTypeCode() == 41) {
        static_cast<AsnListBase*>(dst)->CopyListFrom(*static_cast<const AsnListBase*>(src));
        return;
      }
      break;
    default:
      break;
  }
  AsnThrow(ASN_ERR_DESCRIPTION, "Member type the ASN.1 runtime cannot copy");
}

}  // namespace plan
}  // namespace asnrt
