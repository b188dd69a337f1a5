// The SEQUENCE OF coder and the node chain shared by every list type.
#include "AsnList.h"

#include <memory>
#include <ostream>

#include "CSM_Exception.h"

AsnListBase::~AsnListBase() { Clear(); }

// The chain is detached before an element is deleted, so the list already reads as empty while the
// destructors run.
void AsnListBase::Clear() {
  AsnListNode* n = m_first;
  m_first = m_last = m_curr = nullptr;
  m_count = 0;
  while (n) {
    AsnListNode* next = n->next;
    delete n->data;
    delete n;
    n = next;
  }
}

AsnType* AsnListBase::AppendOwned(AsnType* e) {
  // Until the node exists nothing else owns e; the guard deletes it if the node allocation throws.
  std::unique_ptr<AsnType> guard(e);
  AsnListNode* n = new AsnListNode{nullptr, m_last, e};
  guard.release();
  if (m_last)
    m_last->next = n;
  else
    m_first = n;
  m_last = m_curr = n;
  ++m_count;
  return e;
}

AsnType* AsnListBase::AppendElem() { return AppendOwned(m_ops->create()); }

// An index past the end gives null here, whereas SetCurrElmt stops at the last node: with 3
// elements, index 5 selects the third.
AsnType* AsnListBase::ElemAt(unsigned long index) const {
  AsnListNode* n = m_first;
  for (unsigned long i = 0; n && i < index; ++i) n = n->next;
  return n ? n->data : nullptr;
}

void AsnListBase::SetCurrElmt(unsigned long index) {
  AsnListNode* n = m_first;
  for (unsigned long i = 0; n && n->next && i < index; ++i) n = n->next;
  m_curr = n;
}

void AsnListBase::RemoveCurrFromList() {
  AsnListNode* n = m_curr;
  if (!n) return;
  if (n->prev)
    n->prev->next = n->next;
  else
    m_first = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    m_last = n->prev;
  // The successor becomes current, or the predecessor when the tail was removed; removing the sole
  // element leaves null.
  m_curr = n->next ? n->next : n->prev;
  --m_count;
  delete n->data;
  delete n;
}

void AsnListBase::CopyListFrom(const AsnListBase& src) {
  if (&src == this) return;
  Clear();
  for (AsnListNode* n = src.m_first; n; n = n->next) {
    std::unique_ptr<AsnType> e(m_ops->create());
    // The copy stays guarded until it is complete, so a failing assign leaks nothing and the list
    // keeps the elements copied so far.
    m_ops->assign(e.get(), n->data);
    AppendOwned(e.release());
  }
}

AsnLen AsnListBase::BEncListContent(AsnBuf& b) const {
  AsnLen total = 0;
  // The buffer is filled from back to front, so the last element is written first; BEnc then puts
  // the length and the tag before the content.
  for (AsnListNode* n = m_last; n; n = n->prev) total += n->data->BEnc(b, 0);
  return total;
}

AsnLen AsnListBase::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  AsnLen l = BEncListContent(b);
  l += BEncDefLen(b, l);
  // A caller's tag replaces the universal one and gets the constructed bit, since a list holds
  // nested elements; 0 means no replacement.
  return l + BEncTag(b, implicitTag ? (implicitTag | ASN_CONS_BIT) : ASN_TAG_SEQUENCE);
}

void AsnListBase::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnTag expected = implicitTag ? (implicitTag | ASN_CONS_BIT) : ASN_TAG_SEQUENCE;
  // No data at all counts as a wrong tag (and as a read error of the buffer).
  if (b.AtLimit()) b.MarkReadError();
  if (b.AtLimit() || PeekTag(b) != expected)
    AsnThrow(ASN_ERR_LIST_TAG, "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.");
  BDecTag(b);
  AsnLen len = BDecLen(b, true);
  const unsigned char* saved = b.EnterContent(len);
  BDecListContent(b, len);
  b.LeaveContent(saved, len);
}

void AsnListBase::BDecListContent(AsnBuf& b, AsnLen len) {
  // Decoding replaces the old elements rather than adding to them.
  Clear();
  while (b.MoreInContent(len)) {
    std::unique_ptr<AsnType> e(m_ops->create());
    e->BDec(b, 0);
    AppendOwned(e.release());
  }
}

void AsnListBase::Print(std::ostream& os, unsigned long indent, bool newLine) const {
  os << "{ -- " << typeName() << " --";
  for (AsnListNode* n = m_first; n; n = n->next) {
    if (newLine) {
      os << '\n';
      AsnIndent(os, indent + 1);
    } else {
      os << ' ';
    }
    os << "- ";
    n->data->Print(os, indent + 1, false);
  }
  AsnPrintClose(os, indent, newLine);
}
