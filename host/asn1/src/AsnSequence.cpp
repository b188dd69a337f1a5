// The generic SEQUENCE coder: every operation walks the class description.
#include "AsnSequence.h"

#include <cstring>
#include <memory>
#include <ostream>

#include "AsnBool.h"
#include "AsnEnum.h"
#include "AsnFieldPlan.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnPrimContent.h"
#include "AsnReal.h"
#include "AsnTinyInt.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"

using namespace asnrt::plan;

namespace {

// Resets a value in place, for members whose object must survive a clear. Types without a value to
// reset, such as NULL, are left as they are.
void ClearValue(AsnType* v, const TI& t) {
  switch (t.GetKind()) {
    case TI::Kind_CustomBasic:
      switch (t.GetTypeCode()) {
        case 1:
          static_cast<AsnBool*>(v)->Set(false);
          return;
        case 2:
          static_cast<AsnInt*>(v)->Set(0);
          return;
        case 40:
          static_cast<AsnTinyInt*>(v)->Set(0);
          return;
        case 4:
          static_cast<AsnOcts*>(v)->Set(nullptr);
          return;
        case 9:
          static_cast<AsnReal*>(v)->Set(0);
          return;
        case 10:
          static_cast<AsnEnum*>(v)->Set(0);
          return;
        default:
          return;
      }
    case TI::Kind_Class:
      if (ChoiceClassOf(t))
        static_cast<AsnChoice*>(v)->Clear();
      else
        static_cast<AsnSequence*>(v)->Clear();
      return;
    case TI::Kind_Custom:
      if (t.GetTypeCode() == 41) static_cast<AsnListBase*>(v)->Clear();
      return;
    default:
      return;
  }
}

}  // namespace

namespace asnrt {
namespace plan {

namespace {
// Whether a CHOICE class wraps its tagged alternatives explicitly: asked of
// an object of the class (the description does not tell).
bool ChoiceTagsExplicitly(const refl::CClassInfor& ci) {
  if (!ci.GetCreate() || !ci.GetDestroy()) AsnThrow(ASN_ERR_DESCRIPTION, "CHOICE class without a create function");
  void* p = ci.GetCreate()();
  if (!p) AsnThrow(ASN_ERR_DESCRIPTION, "CHOICE class without a create function");
  // The cast goes through AsnType because the create function returns an untyped pointer to the
  // start of the object.
  const bool on = static_cast<AsnChoice*>(static_cast<AsnType*>(p))->ExplicitTags();
  ci.GetDestroy()(p);
  return on;
}
}  // namespace

const ClassPlan* BuildPlan(const refl::CClassInfor& ci) {
  const size_t n = ci.GetAttribCount();
  // ClassPlan already contains one entry, so three members need room for two more. The memory is
  // raw and no constructor runs, so the loop must set each field of each entry.
  const size_t bytes = sizeof(ClassPlan) + (n ? n - 1 : 0) * sizeof(FieldPlan);
  ClassPlan* plan = static_cast<ClassPlan*>(::operator new(bytes));
  plan->count = n;
  for (size_t i = 0; i < n; ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    FieldPlan& f = plan->fields[i];
    f.attr = &a;
    f.type = &a.GetType();
    f.offset = a.GetOffset();
    f.pointer = f.type->IsPointer();
    // Both conditions count: a pointer that may be null but is marked required is still mandatory
    // on the wire.
    f.optional = f.type->MayBeNull() && !f.type->IsRequired();
    f.codable = true;
    f.choice = ChoiceClassOf(*f.type);
    f.choiceExplicit = false;
    f.untaggedChoice = f.choice && a.GetIndex() < 0;
    f.basicCode = f.type->GetKind() == TI::Kind_CustomBasic && asnrt::HasBasicContent(f.type->GetTypeCode())
                      ? f.type->GetTypeCode()
                      : 0;
    try {
      if (f.choice) {
        f.choiceExplicit = ChoiceTagsExplicitly(*f.choice);
        // no tag of its own untagged (see FieldTakes), else always [n] EXPLICIT
        const AsnTag wrap = a.GetIndex() < 0 ? 0 : MakeAsnTag(ASN_CTX, true, static_cast<uint32_t>(a.GetIndex()));
        // The 0 stored for an untagged CHOICE is never compared with the input, because FieldTakes
        // asks the alternatives first.
        f.tagImplicit = f.tagExplicit = wrap;
      } else {
        f.tagImplicit = WireTag(a, false);
        f.tagExplicit = WireTag(a, true);
      }
    } catch (CSM_Exception* e) {
      delete e;
      // An unsupported type is only noted here, so the plan can still be built; CheckCodable
      // raises the error once a coder needs that member.
      f.codable = false;
      f.tagImplicit = f.tagExplicit = 0;
    }
    f.create = nullptr;
    if (f.type->GetKind() == TI::Kind_CustomBasic && f.type->GetCustomBasicType())
      f.create = f.type->GetCustomBasicType()->GetCreate();
    else if (f.type->GetKind() == TI::Kind_Custom && f.type->GetCustomType())
      f.create = f.type->GetCustomType()->GetCreate();
    // An explicitly tagged member is wrapped: only untagged ones keep their
    // own tag byte under explicit tags.
    f.shortTagImplicit = f.codable && f.basicCode != 0 ? ShortPrimitiveTag(f.tagImplicit) : 0;
    // With implicit tags a BOOLEAN [2] gets the byte 0x82 and an untagged one 0x01. With explicit
    // tags the [2] form gets 0 and takes the general path.
    f.shortTagExplicit = f.codable && f.basicCode != 0 && a.GetIndex() < 0 ? ShortPrimitiveTag(f.tagExplicit) : 0;
  }
  return plan;
}

}  // namespace plan
}  // namespace asnrt

// The same text stands for every secret value, so its length does not show either.
const char kAsnMaskedValue[] = "\"******\"";

AsnSequence_ExTag::~AsnSequence_ExTag() = default;

const refl::CClassInfor& AsnSequence::ClassInfor() const { return *Describe(*this).ci; }

const char* AsnSequence::typeName() const { return Describe(*this).ci->GetName(); }

// Content, length and tag are written in that order because the buffer grows towards the front;
// each step needs the byte count of the one before.
AsnLen AsnSequence::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  AsnLen l = BEncContent(b);
  l += BEncDefLen(b, l);
  return l + BEncTag(b, implicitTag ? (implicitTag | ASN_CONS_BIT) : ASN_TAG_SEQUENCE);
}

AsnLen AsnSequence::BEncContent(AsnBuf& b) const {
  Walk w = Describe(*this);
  const ClassPlan& plan = PlanOf(*w.ci);
  AsnLen total = 0;
  // Members go out last to first for the same reason. The test runs before the decrement, so the
  // unsigned index also ends correctly for a class with no members.
  for (size_t i = plan.count; i-- > 0;) {
    const FieldPlan& fp = plan.fields[i];
    const void* m = static_cast<const char*>(w.base) + fp.offset;
    const AsnType* f = fp.pointer ? static_cast<const AsnType*>(LoadPtr(m)) : static_cast<const AsnType*>(m);
    if (f) {
      CheckCodable(fp);
      total += EncField(b, *f, *fp.attr, ExplicitFor(fp, m_bExplicitTags));
      continue;
    }
    // This comes before the type check, so an absent optional member of an unsupported type does
    // not stop the encoding.
    if (fp.optional) continue;  // absent
    // A mandatory member that is still empty goes out with its type's defaults.
    CheckCodable(fp);
    void* tmp = fp.type->CreateObject();
    if (!tmp) AsnThrow(ASN_ERR_DESCRIPTION, "Member type without a create function");
    std::unique_ptr<AsnType> guard(static_cast<AsnType*>(tmp));
    total += EncField(b, *guard, *fp.attr, ExplicitFor(fp, m_bExplicitTags));
  }
  return total;
}

void AsnSequence::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnTag expected = implicitTag ? (implicitTag | ASN_CONS_BIT) : ASN_TAG_SEQUENCE;
  if (BDecTag(b) != expected) AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
  AsnLen len = BDecLen(b, true);
  // Enters the content with its length and restores the saved state afterwards, so the member loop
  // works within this element and not the enclosing one.
  const unsigned char* saved = b.EnterContent(len);
  BDecContent(b, expected, len);
  b.LeaveContent(saved, len);
}

// Makes one pass over the members in declared order and never goes back. With members a, b
// OPTIONAL and c, the input a, c leaves b empty when c's tag shows up, then matches c; the input
// c, a fails at a. Members decoded before a failure keep their new values.
void AsnSequence::BDecContent(AsnBuf& b, AsnTag, AsnLen len) {
  Walk w = Describe(*this);
  const ClassPlan& plan = PlanOf(*w.ci);
  char* base = static_cast<char*>(const_cast<void*>(w.base));
  const bool explicitTags = m_bExplicitTags;
  for (size_t i = 0; i < plan.count; ++i) {
    const FieldPlan& fp = plan.fields[i];
    void* m = base + fp.offset;
    const bool more = b.MoreInContent(len);
    if (more) {
      CheckCodable(fp);
      // A basic member under its one-byte tag with a short length that fits
      // the data, nearly every member: matched and decoded from the bytes.
      const unsigned char shortTag = explicitTags ? fp.shortTagExplicit : fp.shortTagImplicit;
      const unsigned char* p = b.ReadPtr();
      const size_t left = b.Remaining();
      // The check on left must come first: it guards both byte reads and keeps left - 2 from
      // wrapping. A length byte of 0x80 or more is not a short length and goes to the general
      // path. For 01 01 FF, left is 3 and the length 1 just fits.
      if (shortTag != 0 && left >= 2 && p[0] == shortTag && p[1] < 0x80 && p[1] <= left - 2) {
        AsnType* f = DecodeTarget(m, fp);
        b.Skip(2);
        // p was taken before the skip, so p[1] is still the length byte while the buffer already
        // stands at the content.
        asnrt::DecBasicContent(*f, fp.basicCode, b, p[1]);
        continue;
      }
      // The tag is only looked at, not consumed, so a member that does not take it leaves it for
      // the next one.
      const AsnTag next = PeekTag(b);
      if (FieldTakes(fp, next, explicitTags)) {
        DecMatchedField(b, *DecodeTarget(m, fp), fp, next, ExplicitFor(fp, explicitTags));
        continue;
      }
    }
    if (fp.optional) {
      // An object left from an earlier use is removed, so decoding into a reused message does not
      // keep a stale optional value.
      DeleteFrom(m);
    } else if (more) {
      AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
    } else {
      AsnThrow(ASN_ERR_MISSING, "Mandatory member missing");
    }
  }
  // Elements left over after the last member are refused, not skipped.
  if (b.MoreInContent(len)) {
    PeekTag(b);  // a malformed tag is reported as such
    AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
  }
}

// Walks the description instead of the coding plan, so members the coders do not support can be
// printed too. Empty pointer members are left out.
void AsnSequence::Print(std::ostream& os, unsigned long indent, bool newLine) const {
  Walk w = Describe(*this);
  os << "{ -- " << w.ci->GetName() << " --";
  bool first = true;
  for (size_t i = 0, n = w.ci->GetAttribCount(); i < n; ++i) {
    const refl::CAttribInfor& a = w.ci->GetAttrib(i);
    const AsnType* f = FieldObject(w.base, a);
    if (!f) continue;
    if (newLine) {
      os << '\n';
      AsnIndent(os, indent + 1);
    } else {
      os << (first ? " " : ", ");
    }
    first = false;
    os << a.GetName() << ' ';
    if (a.GetType().IsSecret())
      os << kAsnMaskedValue;  // a credential never reaches a print or a trace
    else
      f->Print(os, indent + 1, newLine);
  }
  AsnPrintClose(os, indent, newLine);
}

void AsnSequence::Constructor(AsnSequence&) {}

// Assign reads the pointer members of self, so they must already be null or point to an object
// when this is called.
void AsnSequence::CopyConstructor(AsnSequence& self, const AsnSequence& src) { Assign(self, src); }

void AsnSequence::Destructor(AsnSequence&) noexcept {}

void AsnSequence::Assign(AsnSequence& self, const AsnSequence& src) {
  if (&self == &src) return;
  Walk d = Describe(self);
  Walk s = Describe(src);
  // Descriptions are compared by address; matching offsets in both objects rely on sharing the
  // same one.
  if (d.ci != s.ci) AsnThrow(ASN_ERR_DESCRIPTION, "Assignment between different message classes");
  void* dbase = const_cast<void*>(d.base);
  for (size_t i = 0, n = d.ci->GetAttribCount(); i < n; ++i) {
    const refl::CAttribInfor& a = d.ci->GetAttrib(i);
    const TI& t = a.GetType();
    const AsnType* sv = FieldObject(s.base, a);
    void* m = a.MemberOf(dbase);
    // Members held by value always have storage, so they are copied directly and need no null
    // handling.
    if (!t.IsPointer()) {
      CopyValue(static_cast<AsnType*>(m), sv, t);
      continue;
    }
    AsnType* dv = static_cast<AsnType*>(LoadPtr(m));
    if (!sv) {
      // An empty source empties the target only where null is allowed; otherwise the target keeps
      // the object it has.
      if (t.MayBeNull()) DeleteFrom(m);
      continue;
    }
    // An existing object is reused, so pointers to it held elsewhere stay valid across the
    // assignment.
    if (!dv) dv = CreateInto(m, t);
    CopyValue(dv, sv, t);
  }
}

// Members that may be null are deleted, even required ones; the others keep their object and have
// its value reset.
void AsnSequence::Clear() {
  Walk w = Describe(*this);
  void* base = const_cast<void*>(w.base);
  for (size_t i = 0, n = w.ci->GetAttribCount(); i < n; ++i) {
    const refl::CAttribInfor& a = w.ci->GetAttrib(i);
    const TI& t = a.GetType();
    void* m = a.MemberOf(base);
    if (t.MayBeNull()) {
      DeleteFrom(m);
      continue;
    }
    AsnType* v = t.IsPointer() ? static_cast<AsnType*>(LoadPtr(m)) : static_cast<AsnType*>(m);
    if (v) ClearValue(v, t);
  }
}

// Two messages are equal when their encoded contents match byte for byte. An empty mandatory
// member therefore equals one that holds its type's default, and the call throws where encoding
// would.
bool AsnSequence::IsEqual(const AsnSequence& other) const {
  if (this == &other) return true;
  if (Describe(*this).ci != Describe(other).ci) return false;
  AsnBuf a, b;
  BEncContent(a);
  other.BEncContent(b);
  if (a.EncodedLength() != b.EncodedLength()) return false;
  // The length test keeps memcmp away from the data pointers of empty buffers.
  return a.EncodedLength() == 0 || std::memcmp(a.EncodedData(), b.EncodedData(), a.EncodedLength()) == 0;
}
