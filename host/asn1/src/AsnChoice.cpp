// The generic CHOICE coder: the alternatives are the members of the class
// description, all at the offset of the one owned pointer.
#include "AsnChoice.h"

#include <cstring>
#include <memory>
#include <ostream>

#include "AsnFieldPlan.h"

using namespace asnrt::plan;

// Serves as the name of the closing entry in a class description, as the ChoiceName of an unchosen
// object and as the name that ChoiceIdOf maps to kNoChoice.
const char* const AsnChoice::kNoChoiceName = "NoChoice";

namespace {

// The number of alternatives: the plan without the closing "NoChoice".
size_t AlternativesOf(const ClassPlan& plan) {
  // Without this, count - 1 would wrap for a class without members.
  if (plan.count == 0) return 0;
  const FieldPlan& last = plan.fields[plan.count - 1];
  return std::strcmp(last.attr->GetName(), AsnChoice::kNoChoiceName) == 0 ? plan.count - 1 : plan.count;
}

struct ChoiceView {
  const ClassPlan* plan;
  size_t alternatives;
  char* base;
  const refl::CClassInfor* ci;
  // The one pointer all alternatives share.
  void* Slot() const { return base + plan->fields[0].offset; }
};

// Gathers the plan, the number of alternatives and the object's address for one call. It points
// into the object, so it must not outlive it. The throw on zero alternatives lets Slot rely on
// fields[0].
ChoiceView View(const AsnChoice& c) {
  Walk w = Describe(c);
  const ClassPlan& plan = PlanOf(*w.ci);
  size_t n = AlternativesOf(plan);
  if (n == 0) AsnThrow(ASN_ERR_DESCRIPTION, "CHOICE without alternatives");
  return ChoiceView{&plan, n, static_cast<char*>(const_cast<void*>(w.base)), w.ci};
}

AsnType* NewAlternative(const FieldPlan& fp) {
  void* p = fp.type->CreateObject();
  if (!p) AsnThrow(ASN_ERR_DESCRIPTION, "Member type without a create function");
  return static_cast<AsnType*>(p);
}

}  // namespace

AsnChoice::~AsnChoice() = default;
AsnChoice_ExTag::~AsnChoice_ExTag() = default;

const refl::CClassInfor& AsnChoice::ClassInfor() const { return *Describe(*this).ci; }

const char* AsnChoice::typeName() const { return Describe(*this).ci->GetName(); }

int AsnChoice::AlternativeCount() const { return static_cast<int>(View(*this).alternatives); }

// Null when nothing is chosen or the index lies outside the alternatives. The object returned
// stays owned by the CHOICE.
AsnType* AsnChoice::Chosen() const {
  if (choiceId < 0) return nullptr;
  ChoiceView v = View(*this);
  if (static_cast<size_t>(choiceId) >= v.alternatives) return nullptr;
  return static_cast<AsnType*>(LoadPtr(v.Slot()));
}

// Replaces the old alternative even when id is the one already chosen, and returns the new object,
// which the CHOICE owns. An id out of range gives null and changes nothing.
AsnType* AsnChoice::Select(int id) {
  ChoiceView v = View(*this);
  if (id == kNoChoice) {
    Clear();
    return nullptr;
  }
  if (id < 0 || static_cast<size_t>(id) >= v.alternatives) return nullptr;
  // Made first: if this throws, the old alternative and choiceId still belong together.
  AsnType* fresh = NewAlternative(v.plan->fields[id]);
  DeleteFrom(v.Slot());
  StorePtr(v.Slot(), fresh);
  choiceId = id;
  return fresh;
}

void AsnChoice::Clear() {
  ChoiceView v = View(*this);
  DeleteFrom(v.Slot());
  choiceId = kNoChoice;
}

const char* AsnChoice::ChoiceName() const {
  ChoiceView v = View(*this);
  if (choiceId < 0 || static_cast<size_t>(choiceId) >= v.alternatives) return kNoChoiceName;
  return v.plan->fields[choiceId].attr->GetName();
}

// -2 means an unknown name and stays apart from kNoChoice. The index found serves as choiceId,
// since both follow the order of the plan.
int AsnChoice::ChoiceIdOf(const char* name) const {
  if (!name) return -2;
  if (std::strcmp(name, kNoChoiceName) == 0) return kNoChoice;
  ChoiceView v = View(*this);
  for (size_t i = 0; i < v.alternatives; ++i)
    if (std::strcmp(v.plan->fields[i].attr->GetName(), name) == 0) return static_cast<int>(i);
  return -2;
}

AsnLen AsnChoice::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  // A CHOICE has no tag of its own that an implicit one could replace; what gets encoded is the
  // alternative with its tag.
  if (implicitTag) AsnThrow(ASN_ERR_DESCRIPTION, "A CHOICE cannot be tagged implicitly");
  ChoiceView v = View(*this);
  if (choiceId >= 0 && static_cast<size_t>(choiceId) >= v.alternatives)
    AsnThrow(ASN_ERR_DESCRIPTION, "CHOICE index out of range");
  const AsnType* value = choiceId < 0 ? nullptr : static_cast<const AsnType*>(LoadPtr(v.Slot()));
  // An unchosen CHOICE has no encoding, so a message with a mandatory one left empty cannot be
  // encoded.
  if (!value) AsnThrow(ASN_ERR_MISSING, "CHOICE without a chosen alternative");
  const FieldPlan& fp = v.plan->fields[choiceId];
  CheckCodable(fp);
  return EncField(b, *value, *fp.attr, ExplicitFor(fp, m_bExplicitTags));
}

// The next tag picks the first codable alternative that takes it, in plan order. The value is
// decoded into a separate object, so a throw on the way frees that object and leaves the old
// alternative in place.
void AsnChoice::BDec(AsnBuf& b, AsnTag implicitTag) {
  if (implicitTag) AsnThrow(ASN_ERR_DESCRIPTION, "A CHOICE cannot be tagged implicitly");
  ChoiceView v = View(*this);
  if (b.AtLimit()) AsnThrow(ASN_ERR_TRUNCATED, "CHOICE without data");
  const AsnTag next = PeekTag(b);
  for (size_t i = 0; i < v.alternatives; ++i) {
    const FieldPlan& fp = v.plan->fields[i];
    if (!fp.codable || !FieldTakes(fp, next, m_bExplicitTags)) continue;
    std::unique_ptr<AsnType> value(NewAlternative(fp));
    DecMatchedField(b, *value, fp, next, ExplicitFor(fp, m_bExplicitTags));
    DeleteFrom(v.Slot());
    StorePtr(v.Slot(), value.release());
    choiceId = static_cast<int>(i);
    return;
  }
  AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
}

void AsnChoice::Print(std::ostream& os, unsigned long indent, bool newLine) const {
  ChoiceView v = View(*this);
  os << "{ -- " << v.ci->GetName() << " -- ";
  const AsnType* value = Chosen();
  if (value) {
    os << v.plan->fields[choiceId].attr->GetName() << ' ';
    value->Print(os, indent + 1, newLine);
  } else {
    os << kNoChoiceName;
  }
  os << " }";
}

// Compares the chosen values by their encodings, so no comparison per member class is needed. Two
// unchosen objects of the same class are equal.
bool AsnChoice::IsEqual(const AsnChoice& other) const {
  if (this == &other) return true;
  if (Describe(*this).ci != Describe(other).ci || choiceId != other.choiceId) return false;
  const AsnType* a = Chosen();
  const AsnType* c = other.Chosen();
  if (!a || !c) return a == c;
  AsnBuf ea, ec;
  a->BEnc(ea, 0);
  c->BEnc(ec, 0);
  return ea.EncodedLength() == ec.EncodedLength() &&
         (ea.EncodedLength() == 0 || std::memcmp(ea.EncodedData(), ec.EncodedData(), ea.EncodedLength()) == 0);
}

void AsnChoice::Constructor(AsnChoice& self) { self.choiceId = kNoChoice; }

// Assign frees what self's slot holds, so the slot must already be null or own an object.
void AsnChoice::CopyConstructor(AsnChoice& self, const AsnChoice& src) { Assign(self, src); }

void AsnChoice::Assign(AsnChoice& self, const AsnChoice& src) {
  if (&self == &src) return;
  ChoiceView d = View(self);
  ChoiceView s = View(src);
  if (d.ci != s.ci) AsnThrow(ASN_ERR_DESCRIPTION, "Assignment between different CHOICE classes");
  const AsnType* sv = src.Chosen();
  if (!sv) {
    self.Clear();
    return;
  }
  // Chosen gave a value, so src.choiceId is in range, and with equal classes it fits the plan of
  // self too.
  const FieldPlan& fp = d.plan->fields[src.choiceId];
  // The copy is completed before the old value is deleted, so a throw while copying leaves self
  // unchanged.
  std::unique_ptr<AsnType> copy(NewAlternative(fp));
  CopyValue(copy.get(), sv, *fp.type);
  DeleteFrom(d.Slot());
  StorePtr(d.Slot(), copy.release());
  self.choiceId = src.choiceId;
}

void AsnChoice::Destructor(AsnChoice& self) noexcept {
  // From the description alone, without the coding plan: building a plan
  // makes and drops objects of CHOICE classes (to learn their tagging).
  try {
    Walk w = Describe(self);
    // The closing "NoChoice" entry counts as an attribute, so a description with that entry alone
    // has nothing to delete. Attribute 0 gives the offset that the alternatives share.
    if (w.ci->GetAttribCount() > 1)
      DeleteFrom(static_cast<char*>(const_cast<void*>(w.base)) + w.ci->GetAttrib(0).GetOffset());
  } catch (CSM_Exception* e) {
    // The exception must not leave a noexcept function, and since it arrives as a pointer it is
    // deleted here.
    delete e;
  }
  self.choiceId = kNoChoice;
}
