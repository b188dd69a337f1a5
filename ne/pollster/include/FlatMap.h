#pragma once
// An ordered map kept as one sorted array of pointers to small records,
// searched by bisection; the records come from the small-object pools
// (Plinth::Malloc / Plinth::Free). Cheap to read from many threads once
// filled.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "PlinthMemory.h"

namespace UFSNMP {

template <class K, class V, class Less = std::less<K> >
class FlatMap {
 public:
  using value_type = std::pair<K, V>;

 private:
  using Slots = std::vector<value_type*>;

  template <class Ref, class Ptr, class It>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = FlatMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = Ptr;
    using reference = Ref;
    Iter() = default;
    explicit Iter(It it) : m_it(it) {}
    template <class R2, class P2, class I2>
    Iter(const Iter<R2, P2, I2>& o) : m_it(o.m_it) {}  // NOLINT: iterator to const_iterator
    Ref operator*() const { return **m_it; }
    Ptr operator->() const { return *m_it; }
    Iter& operator++() {
      ++m_it;
      return *this;
    }
    Iter operator++(int) { return Iter(m_it++); }
    Iter& operator--() {
      --m_it;
      return *this;
    }
    Iter& operator+=(difference_type n) {
      m_it += n;
      return *this;
    }
    Iter operator+(difference_type n) const { return Iter(m_it + n); }
    difference_type operator-(const Iter& o) const { return m_it - o.m_it; }
    Ref operator[](difference_type n) const { return *m_it[n]; }
    bool operator==(const Iter& o) const { return m_it == o.m_it; }
    bool operator!=(const Iter& o) const { return m_it != o.m_it; }
    bool operator<(const Iter& o) const { return m_it < o.m_it; }

   private:
    template <class, class, class>
    friend class Iter;
    friend class FlatMap;
    It m_it{};
  };

 public:
  using iterator = Iter<value_type&, value_type*, typename Slots::iterator>;
  using const_iterator = Iter<const value_type&, const value_type*, typename Slots::const_iterator>;

  FlatMap() = default;
  FlatMap(const FlatMap& o) {
    m_items.reserve(o.m_items.size());
    for (const value_type* r : o.m_items) m_items.push_back(NewRecord(*r));
    m_staged = o.m_staged;
  }
  FlatMap(FlatMap&& o) noexcept : m_items(std::move(o.m_items)), m_staged(std::move(o.m_staged)) { o.m_items.clear(); }
  FlatMap& operator=(const FlatMap& o) {
    if (this != &o) {
      FlatMap copy(o);
      swap(copy);
    }
    return *this;
  }
  FlatMap& operator=(FlatMap&& o) noexcept {
    if (this != &o) {
      clear();
      m_items.swap(o.m_items);
      m_staged.swap(o.m_staged);
    }
    return *this;
  }
  ~FlatMap() { clear(); }
  void swap(FlatMap& o) noexcept {
    m_items.swap(o.m_items);
    m_staged.swap(o.m_staged);
  }

  const_iterator begin() const { return const_iterator(m_items.begin()); }
  const_iterator end() const { return const_iterator(m_items.end()); }
  iterator begin() { return iterator(m_items.begin()); }
  iterator end() { return iterator(m_items.end()); }
  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  void clear() {
    for (value_type* r : m_items) FreeRecord(r);
    m_items.clear();
  }

  const_iterator find(const K& key) const {
    auto it = LowerBound(key);
    return (it != m_items.end() && !Less()(key, (*it)->first)) ? const_iterator(it) : end();
  }
  iterator find(const K& key) {
    auto it = LowerBound(key);
    return (it != m_items.end() && !Less()(key, (*it)->first)) ? iterator(it) : end();
  }
  // Inserts when the key is free; returns the entry and whether it was added.
  std::pair<iterator, bool> insert(const K& key, const V& value) {
    auto it = LowerBound(key);
    if (it != m_items.end() && !Less()(key, (*it)->first)) return {iterator(it), false};
    value_type* r = NewRecord(value_type(key, value));
    try {
      it = m_items.insert(it, r);
    } catch (...) {
      FreeRecord(r);
      throw;
    }
    return {iterator(it), true};
  }
  V& operator[](const K& key) { return insert(key, V()).first->second; }

  // Bulk load: rows are appended unsorted to a side buffer, then sorted by
  // key once and merged into the map (a key already present, or the first of
  // equal staged keys, wins, as with one insert per row); the buffer is then
  // released.
  void Stage(const K& key, const V& value) { m_staged.emplace_back(key, value); }
  void MergeStaged() {
    std::stable_sort(m_staged.begin(), m_staged.end(),
                     [](const value_type& a, const value_type& b) { return Less()(a.first, b.first); });
    Slots merged;
    merged.reserve(m_items.size() + m_staged.size());
    auto a = m_items.begin();
    auto b = m_staged.begin();
    try {
      while (a != m_items.end() || b != m_staged.end()) {
        if (b == m_staged.end() || (a != m_items.end() && !Less()(b->first, (*a)->first))) {
          // A staged key equal to a present one is dropped below.
          merged.push_back(*a++);
          continue;
        }
        if (!merged.empty() && !Less()(merged.back()->first, b->first)) {
          ++b;  // key taken
          continue;
        }
        merged.push_back(NewRecord(*b++));
      }
    } catch (...) {
      for (value_type* r : merged) {
        if (std::find(m_items.begin(), m_items.end(), r) == m_items.end()) FreeRecord(r);
      }
      throw;
    }
    m_items.swap(merged);
    std::vector<value_type>().swap(m_staged);
  }

 private:
  static value_type* NewRecord(const value_type& v) {
    void* p = Plinth::Malloc(static_cast<unsigned long>(sizeof(value_type)));
    if (p == nullptr) throw std::bad_alloc();
    try {
      return new (p) value_type(v);
    } catch (...) {
      Plinth::Free(p, static_cast<unsigned long>(sizeof(value_type)));
      throw;
    }
  }
  static void FreeRecord(value_type* r) {
    r->~value_type();
    Plinth::Free(r, static_cast<unsigned long>(sizeof(value_type)));
  }
  typename Slots::const_iterator LowerBound(const K& key) const {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [](const value_type* a, const K& k) { return Less()(a->first, k); });
  }
  typename Slots::iterator LowerBound(const K& key) {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [](const value_type* a, const K& k) { return Less()(a->first, k); });
  }

  Slots m_items;
  std::vector<value_type> m_staged;
};

}  // namespace UFSNMP
