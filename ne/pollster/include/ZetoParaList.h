#pragma once
// The host's parameter list: named values in the order they were added, the
// form in which a result row is handed to the caller.
#include <string>
#include <utility>
#include <vector>

#include "TEBasicValue.h"

class ZetoParaList {
 public:
  // Appends (name, value); with `replace` an entry of the same name takes
  // the new value instead.
  void Add(const std::string& name, const BasicValue& value, bool replace) {
    if (replace) {
      for (auto& e : m_items) {
        if (e.first == name) {
          e.second = value;
          return;
        }
      }
    }
    m_items.emplace_back(name, value);
  }
  // The first value of that name, or null.
  const BasicValue* Get(const std::string& name) const {
    for (const auto& e : m_items) {
      if (e.first == name) return &e.second;
    }
    return nullptr;
  }
  size_t Count() const { return m_items.size(); }
  const std::vector<std::pair<std::string, BasicValue>>& Items() const { return m_items; }
  void Clear() { m_items.clear(); }

 private:
  std::vector<std::pair<std::string, BasicValue>> m_items;
};
