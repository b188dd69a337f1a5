#pragma once
// AsnSequence: the base of every message class (ASN.1 SEQUENCE).
//
// A message class holds its fields as members and describes them to the
// reflection library; it has no coding code of its own. AsnSequence encodes,
// decodes, prints, copies, assigns and clears a message by walking the class
// description that MakeReflectRef hands out: fields in registration order,
// each with its type, holding and optional index.
//
// Wire form: SEQUENCE (0x30) with definite length. A mandatory field carries
// its type's universal tag; a field registered with index n >= 0 carries the
// IMPLICIT context tag [n] (constructed for nested messages and lists) and an
// OPTIONAL (may-be-empty) field is left out while empty. AsnSequence_ExTag
// wraps a field with index n in an EXPLICIT context tag [n] instead. A CHOICE
// field carries the tag of its chosen alternative, or with index n the
// EXPLICIT tag [n] in either variant; decoding recognises an untagged one by
// the tags of its alternatives.
//
// A message class T overrides the destructors, Clone and MakeReflectRef, and
// calls Constructor / CopyConstructor / Assign / Destructor from its
// constructors, assignment and destructor.

#include "AsnType.h"

namespace refl {
class CRefrence;
class CClassInfor;
}  // namespace refl

// What Print writes in place of a member marked as a credential.
extern const char kAsnMaskedValue[];

class AsnSequence : public AsnType {
 public:
  AsnSequence() = default;
  ~AsnSequence() override = default;

  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;
  // The short class name of the message's description.
  const char* typeName() const override;
  // Binds ref to this message and its class description.
  virtual bool MakeReflectRef(refl::CRefrence& ref) const = 0;
  // The fields without the SEQUENCE tag and length.
  virtual AsnLen BEncContent(AsnBuf& b) const;
  // Decodes the content of len bytes (ASN_INDEFINITE_LEN: up to the
  // end-of-contents octets) into the fields.
  virtual void BDecContent(AsnBuf& b, AsnTag tag, AsnLen len);

  // Completes a freshly constructed message (nothing to do at present).
  static void Constructor(AsnSequence& self);
  // Copies every field of src into the freshly initialised self, creating
  // the may-be-empty members that are present in src.
  static void CopyConstructor(AsnSequence& self, const AsnSequence& src);
  // Makes self equal to src field by field (deep copy).
  static void Assign(AsnSequence& self, const AsnSequence& src);
  // Releases the runtime part; never throws.
  static void Destructor(AsnSequence& self) noexcept;

  // Every field back to its initial state: numbers 0, texts and lists empty,
  // may-be-empty members absent, nested mandatory messages cleared.
  void Clear();
  // Same class and equal fields (may-be-empty members present in both or in
  // neither).
  bool IsEqual(const AsnSequence& other) const;

  // The class description of this message.
  const refl::CClassInfor& ClassInfor() const;

 protected:
  AsnSequence(const AsnSequence&) = default;
  AsnSequence& operator=(const AsnSequence&) = default;
  // True in AsnSequence_ExTag: tagged fields are wrapped explicitly.
  bool m_bExplicitTags = false;
};

// The SEQUENCE variant with EXPLICIT context tags.
class AsnSequence_ExTag : public AsnSequence {
 public:
  AsnSequence_ExTag() { m_bExplicitTags = true; }
  ~AsnSequence_ExTag() override;

 protected:
  AsnSequence_ExTag(const AsnSequence_ExTag& o) : AsnSequence(o) { m_bExplicitTags = true; }
  AsnSequence_ExTag& operator=(const AsnSequence_ExTag&) { return *this; }
};
