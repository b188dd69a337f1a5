#pragma once
// A list of named attributes, each a text or an integer, kept in name order.

#include <map>
#include <string>

namespace ns_utilmib {

class TENVList {
 public:
  void SetStrAttrib(const std::string& name, const std::string& value) { m_attrs[name] = value; }
  void SetIntAttrib(const std::string& name, long value) { m_attrs[name] = std::to_string(value); }
  // False when the name is missing.
  bool GetStrAttrib(const std::string& name, std::string& value) const;
  // False when the name is missing or its value is not a whole number.
  bool GetIntAttrib(const std::string& name, long& value) const;
  bool HasAttrib(const std::string& name) const { return m_attrs.count(name) != 0; }
  void RemoveAttrib(const std::string& name) { m_attrs.erase(name); }
  void Clear() { m_attrs.clear(); }
  bool Empty() const { return m_attrs.empty(); }
  size_t Size() const { return m_attrs.size(); }

  using const_iterator = std::map<std::string, std::string>::const_iterator;
  const_iterator begin() const { return m_attrs.begin(); }
  const_iterator end() const { return m_attrs.end(); }

 private:
  std::map<std::string, std::string> m_attrs;
};

}  // namespace ns_utilmib
