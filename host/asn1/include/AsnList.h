#pragma once
// AsnList<T>: an owned list of ASN.1 values (SEQUENCE OF T) as a doubly
// linked chain of nodes, each owning one heap element, with a count and first,
// last and current nodes. The coding, copying and printing are done once, in
// AsnListBase, for every element type; AsnList<T> adds typed access.
//
// Wire form: SEQUENCE (0x30) with definite length around the elements in list
// order. Decoding refuses another outer tag with CSM_Exception -54, clears the
// list, then decodes the elements (an element with a wrong tag: -1).

#include "AsnType.h"

struct AsnListNode {
  AsnListNode* next;
  AsnListNode* prev;
  AsnType* data;

  static void* operator new(size_t n) { return zeto::SmallBlockAlloc(n); }
  static void operator delete(void* p, size_t n) noexcept { zeto::SmallBlockFree(p, n); }
};

class AsnListBase : public AsnType {
 public:
  // How the list makes and copies its elements.
  struct ElemOps {
    AsnType* (*create)();
    void (*assign)(AsnType* dst, const AsnType* src);
  };

  ~AsnListBase() override;

  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;
  AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const override;
  // Each element as "- " and the element one level deeper, without newLine.
  void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const override;

  unsigned long Count() const { return m_count; }
  unsigned long size() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  // Deletes every element and node; count 0, first, last and current null.
  void Clear();

  AsnListNode* FirstNode() const { return m_first; }
  AsnListNode* LastNode() const { return m_last; }
  AsnListNode* CurrNode() const { return m_curr; }
  // Makes the element at index current; an index past the end stops at the
  // last element.
  void SetCurrElmt(unsigned long index);
  void SetCurrToFirst() { m_curr = m_first; }
  void SetCurrToLast() { m_curr = m_last; }
  void GoNext() {
    if (m_curr) m_curr = m_curr->next;
  }
  void GoPrev() {
    if (m_curr) m_curr = m_curr->prev;
  }
  // Removes the current element; the next one (or the previous at the tail)
  // becomes current.
  void RemoveCurrFromList();

  AsnLen BEncListContent(AsnBuf& b) const;
  void BDecListContent(AsnBuf& b, AsnLen len);
  // Empties this list, then appends a copy of each element of src in order.
  // Copying a list onto itself changes nothing.
  void CopyListFrom(const AsnListBase& src);
  // A new default element at the tail, made current (for code that fills a
  // list without knowing its element class).
  AsnType* AppendDefault() { return AppendElem(); }

 protected:
  explicit AsnListBase(const ElemOps* ops) : m_ops(ops) {}
  AsnListBase(const AsnListBase&) = delete;
  AsnListBase& operator=(const AsnListBase&) = delete;
  // A new default element at the tail, made current.
  AsnType* AppendElem();
  // Takes ownership of e and appends it at the tail, made current.
  AsnType* AppendOwned(AsnType* e);
  AsnType* ElemAt(unsigned long index) const;

  const ElemOps* m_ops;
  unsigned long m_count = 0;
  AsnListNode* m_first = nullptr;
  AsnListNode* m_last = nullptr;
  AsnListNode* m_curr = nullptr;
};

template <class T>
struct AsnElemOpsOf {
  static AsnType* Create() { return new T(); }
  static void Assign(AsnType* d, const AsnType* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); }
  static constexpr AsnListBase::ElemOps ops = {&Create, &Assign};
};

template <class T>
class AsnList : public AsnListBase {
 public:
  AsnList() : AsnListBase(&AsnElemOpsOf<T>::ops) {}
  ~AsnList() override {}

  virtual AsnList& operator=(const AsnList& o) {
    CopyListFrom(o);
    return *this;
  }
  virtual AsnLen BEncContent(AsnBuf& b) const { return BEncListContent(b); }
  virtual void BDecContent(AsnBuf& b, AsnTag, AsnLen len) { BDecListContent(b, len); }

  // A new default element at the tail (made current); the list owns it.
  T* Append() { return static_cast<T*>(AppendElem()); }
  // A copy of e at the tail.
  T* Append(const T& e) {
    T* n = Append();
    *n = e;
    return n;
  }
  // Takes ownership of e.
  T* AppendOwned(T* e) { return static_cast<T*>(AsnListBase::AppendOwned(e)); }
  T* First() const { return m_first ? static_cast<T*>(m_first->data) : nullptr; }
  T* Last() const { return m_last ? static_cast<T*>(m_last->data) : nullptr; }
  T* Curr() const { return m_curr ? static_cast<T*>(m_curr->data) : nullptr; }
  // The element at index, or null.
  T* At(unsigned long index) const { return static_cast<T*>(ElemAt(index)); }
  T* operator[](unsigned long index) const { return At(index); }

  // Walks the elements first to last: for (T& e : list) ...
  class iterator {
   public:
    explicit iterator(AsnListNode* n) : m_n(n) {}
    T& operator*() const { return *static_cast<T*>(m_n->data); }
    T* operator->() const { return static_cast<T*>(m_n->data); }
    iterator& operator++() {
      m_n = m_n->next;
      return *this;
    }
    bool operator!=(const iterator& o) const { return m_n != o.m_n; }
    bool operator==(const iterator& o) const { return m_n == o.m_n; }

   private:
    AsnListNode* m_n;
  };
  iterator begin() const { return iterator(m_first); }
  iterator end() const { return iterator(nullptr); }

 protected:
  AsnList(const AsnList& o) : AsnListBase(&AsnElemOpsOf<T>::ops) { CopyListFrom(o); }
};
