#pragma once
// An ordered map kept as one sorted array searched by bisection: small,
// cache-friendly and cheap to read from many threads once filled.
#include <algorithm>
#include <utility>
#include <vector>

namespace UFSNMP {

template <class K, class V, class Less = std::less<K> >
class FlatMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }
  iterator begin() { return m_items.begin(); }
  iterator end() { return m_items.end(); }
  std::size_t size() const { return m_items.size(); }
  bool empty() const { return m_items.empty(); }
  void clear() { m_items.clear(); }

  const_iterator find(const K& key) const {
    auto it = LowerBound(key);
    return (it != m_items.end() && !Less()(key, it->first)) ? it : m_items.end();
  }
  iterator find(const K& key) {
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key,
                               [](const value_type& a, const K& k) { return Less()(a.first, k); });
    return (it != m_items.end() && !Less()(key, it->first)) ? it : m_items.end();
  }
  // Inserts when the key is free; returns the entry and whether it was added.
  std::pair<iterator, bool> insert(const K& key, const V& value) {
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key,
                               [](const value_type& a, const K& k) { return Less()(a.first, k); });
    if (it != m_items.end() && !Less()(key, it->first)) return {it, false};
    it = m_items.insert(it, value_type(key, value));
    return {it, true};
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
    std::vector<value_type> merged;
    merged.reserve(m_items.size() + m_staged.size());
    auto a = m_items.begin();
    auto b = m_staged.begin();
    while (a != m_items.end() || b != m_staged.end()) {
      const value_type* next;
      if (b == m_staged.end() || (a != m_items.end() && !Less()(b->first, a->first))) {
        next = &*a++;
      } else {
        next = &*b++;
      }
      if (!merged.empty() && !Less()(merged.back().first, next->first)) continue;  // key taken
      merged.push_back(*next);
    }
    m_items.swap(merged);
    std::vector<value_type>().swap(m_staged);
  }

 private:
  const_iterator LowerBound(const K& key) const {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [](const value_type& a, const K& k) { return Less()(a.first, k); });
  }
  std::vector<value_type> m_items;
  std::vector<value_type> m_staged;
};

}  // namespace UFSNMP
