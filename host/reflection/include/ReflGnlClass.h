#pragma once
// refl::CGnlClass: a general record put together at run time: named members,
// kept in ascending byte order of their names, each bound to a caller's value
// or to a caller's std::vector (one element per row, for bulk statements).
// The record does not own what it binds: the values must outlive it.

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "ReflContainer.h"
#include "ReflTypeInfor.h"
#include "ReflValue.h"

namespace refl {

class CGnlClass {
 public:
  struct Member {
    const void* object = nullptr;
    Enum::DataTypeEnum dataType = Enum::DT_None;  // of the value, or of the list's elements
    const CContainerInfor* container = nullptr;   // set for a list
  };

  // Binds a list; a member of the same name is replaced.
  template <class E>
  void AddMember(const std::string& name, const std::vector<E>& list) {
    static_assert(DataTypeOf<E>::value != Enum::DT_None, "list elements must be value types");
    Member m;
    m.object = &list;
    m.dataType = static_cast<Enum::DataTypeEnum>(DataTypeOf<E>::value);
    m.container = CContainerInfor::RegisterVector<E>();
    m_members[name] = m;
  }
  // Binds one value; a member of the same name is replaced.
  template <class T, class = std::enable_if_t<DataTypeOf<T>::value != Enum::DT_None>>
  void AddMember(const std::string& name, const T& value) {
    Member m;
    m.object = &value;
    m.dataType = static_cast<Enum::DataTypeEnum>(DataTypeOf<T>::value);
    m_members[name] = m;
  }
  void RemoveMember(const std::string& name) { m_members.erase(name); }
  void Clear() { m_members.clear(); }

  size_t GetMemberCount() const { return m_members.size(); }
  // Ascending byte order.
  std::vector<std::string> GetMemberNames() const {
    std::vector<std::string> names;
    names.reserve(m_members.size());
    for (const auto& kv : m_members) names.push_back(kv.first);
    return names;
  }
  const Member* FindMember(const std::string& name) const {
    auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : &it->second;
  }
  // Elements of a list member (1 for a value, 0 for no such member).
  unsigned long GetElementCount(const std::string& name) const {
    const Member* m = FindMember(name);
    if (m == nullptr) return 0;
    return m->container != nullptr ? m->container->Size(m->object) : 1;
  }

  // The record as text for traces: format 1 gives "name=[v, v, ...]; ..." with
  // at most kShownElements elements of a list and its length after them;
  // any other format gives the member names only.
  static constexpr unsigned long kShownElements = 16;
  std::string AsString(int format) const {
    std::string out;
    for (const auto& kv : m_members) {
      if (!out.empty()) out += "; ";
      out += kv.first;
      if (format != 1) continue;
      const Member& m = kv.second;
      if (m.container == nullptr) {
        CValue v;
        v.ReadFrom(m.dataType, m.object);
        out += "=" + v.As_std_string();
        continue;
      }
      unsigned long n = m.container->Size(m.object);
      out += "=[";
      for (unsigned long i = 0; i < n && i < kShownElements; ++i) {
        CValue v;
        m.container->Get(m.object, i, v);
        if (i) out += ", ";
        out += v.As_std_string();
      }
      if (n > kShownElements) out += ", ...";
      out += "](" + std::to_string(n) + ")";
    }
    return out;
  }

 private:
  std::map<std::string, Member> m_members;
};

}  // namespace refl
