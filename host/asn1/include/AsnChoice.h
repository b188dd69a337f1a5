#pragma once
// AsnChoice: the base of every generated CHOICE class.
//
// A CHOICE holds the index of its chosen alternative in choiceId (-1 while
// none is chosen) and one owned pointer to that alternative. Like a message,
// a CHOICE class describes its alternatives to the reflection library (each
// at the offset of the one pointer, in declaration order, so that the
// position of an alternative is its choiceId) and ends its description with
// the pseudo-field "NoChoice", which stands for -1 and carries no value.
//
// Wire form: the chosen alternative alone, under its own universal tag, or
// under the context tag [n] of an alternative registered with index n
// (IMPLICIT; EXPLICIT in AsnChoice_ExTag). An alternative that is itself a
// CHOICE carries its chosen alternative's tag, or, registered with index n,
// is wrapped in the EXPLICIT tag [n]. Decoding picks the alternative by the
// tag it meets and refuses any other tag with CSM_Exception -1 "Unexpected
// Tag"; encoding a CHOICE without a chosen alternative is refused (-6).
//
// As a member of a SEQUENCE a CHOICE is held like a nested message (an owned
// pointer, a default one while mandatory) and coded the same way: untagged,
// the member is its chosen alternative and is recognised by any of the
// alternatives' tags; tagged [n], it is wrapped in the EXPLICIT tag [n].

#include "AsnType.h"

namespace refl {
class CRefrence;
class CClassInfor;
}  // namespace refl

class AsnChoice : public AsnType {
 public:
  // choiceId while no alternative is chosen, and the name that stands for it.
  static constexpr int kNoChoice = -1;
  static const char* const kNoChoiceName;

  AsnChoice() = default;
  ~AsnChoice() override;

  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  // The short class name of the description.
  const char* typeName() const override;
  virtual bool MakeReflectRef(refl::CRefrence& ref) const = 0;

  // The chosen alternative, or null.
  AsnType* Chosen() const;
  // Replaces the chosen alternative by a new default one of index id and
  // returns it; kNoChoice drops the alternative and returns null. An index
  // that names no alternative changes nothing and returns null.
  AsnType* Select(int id);
  // Drops the chosen alternative: choiceId -1.
  void Clear();
  // The name of the chosen alternative, or "NoChoice".
  const char* ChoiceName() const;
  // The choiceId of an alternative name; -1 for "NoChoice", -2 for a name
  // that is neither.
  int ChoiceIdOf(const char* name) const;
  // The number of alternatives.
  int AlternativeCount() const;
  // Same class, same alternative and the same value.
  bool IsEqual(const AsnChoice& other) const;
  // The class description.
  const refl::CClassInfor& ClassInfor() const;

  // Called by the generated constructors, assignment and destructor.
  static void Constructor(AsnChoice& self);
  static void CopyConstructor(AsnChoice& self, const AsnChoice& src);
  // Makes self a deep copy of src (its alternative and value).
  static void Assign(AsnChoice& self, const AsnChoice& src);
  // Deletes the chosen alternative; never throws.
  static void Destructor(AsnChoice& self) noexcept;

  // True in AsnChoice_ExTag.
  bool ExplicitTags() const { return m_bExplicitTags; }

  // The index of the chosen alternative; -1 when none is chosen.
  int choiceId = kNoChoice;

 protected:
  AsnChoice(const AsnChoice&) : AsnType() {}
  AsnChoice& operator=(const AsnChoice&) { return *this; }
  // True in AsnChoice_ExTag: tagged alternatives are wrapped explicitly.
  bool m_bExplicitTags = false;
};

// The CHOICE variant with EXPLICIT context tags.
class AsnChoice_ExTag : public AsnChoice {
 public:
  AsnChoice_ExTag() { m_bExplicitTags = true; }
  ~AsnChoice_ExTag() override;

 protected:
  AsnChoice_ExTag(const AsnChoice_ExTag& o) : AsnChoice(o) { m_bExplicitTags = true; }
  AsnChoice_ExTag& operator=(const AsnChoice_ExTag&) { return *this; }
};
