#pragma once
// The class table of the schema tests (fibertable.cpp, written from the schema
// files at build time) and the typed checks its rows point at.

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "AsnSeqOf.h"
#include "ReflPointer.h"

class AsnType;

namespace fibertable {

// Fills e with values derived from seed: numbers, texts and flags set, every
// OPTIONAL member of a message present, every list two elements long.
void FillElement(AsnType& e, int seed);
// The encoding of v ("" when it cannot be encoded).
std::string Encoded(const AsnType& v);

struct MessageRow {
  const char* name;
  AsnType* (*create)();
  const char* nullable;  // comma-separated mandatory members held by a may-be-empty pointer
  int optionalCount;
  int fieldCount;
  bool (*getOrCreate)();
};

// What cloning a filled list of one class gave.
struct ListCheck {
  std::string listTypeName, cloneTypeName;
  bool cloneIsBareBase = false;  // the clone's dynamic type is exactly AsnSeqOf<T>
  unsigned long count = 0, cloneCount = 0;
  bool elementsDistinct = true;  // no element object shared with the source
  std::string sourceBytes, cloneBytes, cloneBytesAfterSourceGone;
};

struct ListRow {
  const char* name;
  ListCheck (*check)();
};

// Fills a list member (found by its reflection type name) for FillElement.
struct ListFillRow {
  const char* reflName;
  void (*fill)(void* list, int seed);
};

extern const MessageRow kMessages[];
extern const size_t kMessageCount;
extern const ListRow kLists[];
extern const size_t kListCount;
extern const ListFillRow kListFills[];
extern const size_t kListFillCount;

// GetOrCreate on an empty member creates one object; a second call returns it.
template <class T>
bool CheckGetOrCreate() {
  refl::MayNullPointer<T> p;
  T* a = T::GetOrCreate(&p);
  T* b = T::GetOrCreate(&p);
  return a != nullptr && a == b && p.get() == a;
}

template <class E>
AsnSeqOf<E>* SeqOfBase(AsnSeqOf<E>* l) {
  return l;
}

template <class L>
void FillList(void* list, int seed) {
  L* l = static_cast<L*>(list);
  FillElement(*l->Append(), seed);
  FillElement(*l->Append(), seed + 1);
}

template <class L>
ListCheck CheckPlainList() {
  typedef typename std::remove_pointer<decltype(SeqOfBase(static_cast<L*>(nullptr)))>::type Base;
  ListCheck r;
  std::unique_ptr<L> list(new L());
  FillList<L>(list.get(), 3);
  std::unique_ptr<AsnType> clone(list->Clone());
  r.listTypeName = list->typeName();
  r.cloneTypeName = clone->typeName();
  r.cloneIsBareBase = typeid(*clone) == typeid(Base);
  const Base* b = dynamic_cast<const Base*>(clone.get());
  r.count = list->Count();
  r.cloneCount = b ? b->Count() : 0;
  if (b) {
    auto j = b->begin();
    for (auto i = list->begin(); i != list->end() && j != b->end(); ++i, ++j)
      if (&*i == &*j) r.elementsDistinct = false;
  }
  r.sourceBytes = Encoded(*list);
  r.cloneBytes = Encoded(*clone);
  list.reset();
  r.cloneBytesAfterSourceGone = Encoded(*clone);
  return r;
}

}  // namespace fibertable
