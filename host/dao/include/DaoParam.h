#pragma once
// Parameters of a statement. A call passes dao::no_param, one value (bound
// to the statement's placeholders whatever their names), a vector or list of
// values, a record, or a map from parameter name to value. Values are always
// bound by the database, never written into the statement text.
//
// In a statement text "{name}" is a bound value. A list value inside
// "in ({name})" becomes one bound value per element; anywhere else list values
// make the statement run once per element (all lists of one call must then be
// equally long). "{$name}" puts a table or column name into the text; the value
// must be a plain name (letters, digits, '_', '#', '.'), otherwise the statement
// fails without running. "{&name}" puts SQL text that the caller built into
// the text JoinAnySql returns; a statement holding one is never run directly
// (the caller runs the joined text as its own). "{name.node}" is the value of
// name when no parameter has that full name: the frame's form for a list
// member of a general record (refl::CGnlClass), taken one element per run.
//
// A record is a class described by the reflection library (it has
// T::ReflInitClassInfor): its registered members become named values, in
// registration order. A class without a description is bound when
// dao::CRecordTraits<T> gives its layout:
//
//   template <> struct dao::CRecordTraits<TEFiberPO> {
//     static const dao::CRecordLayout<TEFiberPO>& Layout() {
//       static const auto l = dao::CRecordLayout<TEFiberPO>("TEFiberPO")
//                                 .Field("cID", &TEFiberPO::cID)
//                                 .Field("cName", &TEFiberPO::cName);
//       return l;
//     }
//   };
//
// Its fields become named values, in layout order, and generated ("wrap")
// statements take their column lists from it.
//
// For a statement run row after row with values made anew each time, a
// dao::CValueRow holds the few named values of one call in place (no heap
// block for the set; the names are the caller's literals):
//
//   s.Insert("X::Add__ExecSql", dao::CValueRow().Set("id", dao::CDbValue::Int(id)).Set("name", dao::CDbValue::Text(n)));

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "DaoCursor.h"
#include "DaoValue.h"
#include "ReflClassInfor.h"
#include "ReflContainer.h"
#include "ReflGnlClass.h"
#include "ReflRefrence.h"
#include "ReflValue.h"

namespace dao {

struct NoParamType {};

namespace detail {
// Whether n bytes are the same; parameter and statement names are short,
// so they are compared in line, a word at a time, without a library call.
__attribute__((always_inline)) inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    // Words from the start, then the last word (it may overlap the one before).
    const char* aLast = a + n - 8;
    const char* bLast = b + n - 8;
    uint64_t x, y;
    for (; a < aLast; a += 8, b += 8) {
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, aLast, 8);
    std::memcpy(&y, bLast, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 4);
    std::memcpy(&y0, b, 4);
    std::memcpy(&x1, a + n - 4, 4);
    std::memcpy(&y1, b + n - 4, 4);
    return x0 == y0 && x1 == y1;
  }
  // 0 to 3 bytes: the first, middle and last cover them all.
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}
}  // namespace detail
inline constexpr NoParamType no_param{};

// Up to kInPlace named values of one call held in place, in the order set.
// A name is the caller's text (a literal, or one that outlives the row);
// setting a name again replaces its value. Values past kInPlace go to a heap
// block of their own.
class CValueRow {
 public:
  static constexpr size_t kInPlace = 8;

  CValueRow() = default;
  CValueRow(const CValueRow& o) {
    for (size_t i = 0; i < o.m_size; ++i) Set(o.Name(i), o.Value(i));
  }
  CValueRow& operator=(const CValueRow& o) {
    if (this != &o) {
      Clear();
      for (size_t i = 0; i < o.m_size; ++i) Set(o.Name(i), o.Value(i));
    }
    return *this;
  }
  ~CValueRow() { Clear(); }

  CValueRow& Set(std::string_view name, CDbValue v) {
    for (size_t i = 0; i < m_size; ++i)
      if (Name(i) == name) {
        Slot(i) = std::move(v);
        return *this;
      }
    if (m_size < kInPlace) {
      m_names[m_size] = name;
      new (InPlace(m_size)) CDbValue(std::move(v));
    } else {
      m_more.emplace_back(name, std::move(v));
    }
    ++m_size;
    return *this;
  }
  size_t Size() const { return m_size; }
  std::string_view Name(size_t i) const { return i < kInPlace ? m_names[i] : m_more[i - kInPlace].first; }
  const CDbValue& Value(size_t i) const {
    return i < kInPlace ? *reinterpret_cast<const CDbValue*>(m_values + i * sizeof(CDbValue))
                        : m_more[i - kInPlace].second;
  }
  // The value of a name; null when it has none.
  const CDbValue* Find(std::string_view name) const {
    for (size_t i = 0; i < m_size; ++i) {
      const std::string_view n = Name(i);
      if (n.size() == name.size() && detail::SameBytes(n.data(), name.data(), n.size())) return &Value(i);
    }
    return nullptr;
  }

 private:
  void* InPlace(size_t i) { return m_values + i * sizeof(CDbValue); }
  CDbValue& Slot(size_t i) {
    return i < kInPlace ? *static_cast<CDbValue*>(InPlace(i)) : m_more[i - kInPlace].second;
  }
  void Clear() {
    for (size_t i = 0; i < m_size && i < kInPlace; ++i) static_cast<CDbValue*>(InPlace(i))->~CDbValue();
    m_more.clear();
    m_size = 0;
  }

  std::string_view m_names[kInPlace];
  alignas(CDbValue) unsigned char m_values[kInPlace * sizeof(CDbValue)];
  std::vector<std::pair<std::string_view, CDbValue>> m_more;
  size_t m_size = 0;
};

class CParamValue {
 public:
  CParamValue() = default;
  explicit CParamValue(CDbValue v) : m_scalar(std::move(v)) {}
  CParamValue(const CParamValue& o)
      : m_borrowed(o.m_borrowed),
        m_scalar(o.m_scalar),
        m_list(o.m_list ? std::make_unique<std::vector<CDbValue>>(*o.m_list) : nullptr) {}
  CParamValue(CParamValue&&) noexcept = default;
  CParamValue& operator=(const CParamValue& o) {
    if (this != &o) *this = CParamValue(o);
    return *this;
  }
  CParamValue& operator=(CParamValue&&) noexcept = default;
  ~CParamValue() = default;

  static CParamValue List(std::vector<CDbValue> items) {
    CParamValue p;
    p.m_list = std::make_unique<std::vector<CDbValue>>(std::move(items));
    return p;
  }
  // A value that stays the caller's: it must outlive every use of this one.
  static CParamValue Borrowed(const CDbValue& v) { return CParamValue(BorrowTag(), v); }
  struct BorrowTag {};
  CParamValue(BorrowTag, const CDbValue& v) : m_borrowed(&v) {}
  bool IsList() const { return m_list != nullptr; }
  const CDbValue& Scalar() const { return m_borrowed != nullptr ? *m_borrowed : m_scalar; }
  // The elements of a list value (none for any other).
  const std::vector<CDbValue>& Items() const { return m_list ? *m_list : NoItems(); }

 private:
  static const std::vector<CDbValue>& NoItems();

  const CDbValue* m_borrowed = nullptr;
  CDbValue m_scalar;
  // Lists are rare beside plain values: a value that is none carries one
  // pointer for them, cheap to make, move and end.
  std::unique_ptr<std::vector<CDbValue>> m_list;
};

// The named values of a parameter set, in the order they were added. Most
// statements take a few values: up to four are held in place, without a
// heap block of their own.
class CNamedValues {
 public:
  using value_type = std::pair<std::string, CParamValue>;

  CNamedValues() = default;
  CNamedValues(const CNamedValues& o) { CopyFrom(o); }
  CNamedValues(CNamedValues&& o) noexcept { TakeFrom(o); }
  CNamedValues& operator=(const CNamedValues& o) {
    if (this != &o) {
      Clear();
      CopyFrom(o);
    }
    return *this;
  }
  CNamedValues& operator=(CNamedValues&& o) noexcept {
    if (this != &o) {
      Clear();
      ReleaseHeap();
      TakeFrom(o);
    }
    return *this;
  }
  ~CNamedValues() {
    Clear();
    ReleaseHeap();
  }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  value_type* begin() { return m_data; }
  value_type* end() { return m_data + m_size; }
  const value_type* begin() const { return m_data; }
  const value_type* end() const { return m_data + m_size; }

  void reserve(size_t n) {
    if (n > m_cap) Grow(n);
  }
  template <class... A>
  value_type& emplace_back(A&&... args) {
    if (m_size == m_cap) Grow(2 * m_cap);
    new (m_data + m_size) value_type(std::forward<A>(args)...);
    return m_data[m_size++];
  }

 private:
  static constexpr size_t kInline = 4;
  value_type* Inline() { return reinterpret_cast<value_type*>(m_inline); }
  void Clear() {
    for (size_t i = 0; i < m_size; ++i) m_data[i].~value_type();
    m_size = 0;
  }
  void ReleaseHeap() {
    if (m_data != Inline()) ::operator delete(m_data);
    m_data = Inline();
    m_cap = kInline;
  }
  void Grow(size_t cap) {
    auto* d = static_cast<value_type*>(::operator new(cap * sizeof(value_type)));
    for (size_t i = 0; i < m_size; ++i) {
      new (d + i) value_type(std::move(m_data[i]));
      m_data[i].~value_type();
    }
    if (m_data != Inline()) ::operator delete(m_data);
    m_data = d;
    m_cap = cap;
  }
  void CopyFrom(const CNamedValues& o) {
    reserve(o.m_size);
    for (const auto& e : o) emplace_back(e);
  }
  // Leaves o empty, in its own room.
  void TakeFrom(CNamedValues& o) noexcept {
    if (o.m_data == o.Inline()) {
      for (size_t i = 0; i < o.m_size; ++i) {
        new (m_data + i) value_type(std::move(o.m_data[i]));
        o.m_data[i].~value_type();
      }
      m_size = o.m_size;
    } else {
      m_data = o.m_data;
      m_cap = o.m_cap;
      m_size = o.m_size;
      o.m_data = o.Inline();
      o.m_cap = kInline;
    }
    o.m_size = 0;
  }

  alignas(value_type) unsigned char m_inline[kInline * sizeof(value_type)];
  value_type* m_data = reinterpret_cast<value_type*>(m_inline);
  size_t m_size = 0;
  size_t m_cap = kInline;
};

class CParamSet {
 public:
  CParamSet() = default;
  bool Empty() const { return m_named.empty() && !m_hasUnnamed; }
  void SetUnnamed(CParamValue v) {
    m_anyList = m_anyList || v.IsList();
    m_unnamed = std::move(v);
    m_hasUnnamed = true;
  }
  void Set(const std::string& name, CParamValue v);
  // The same for a name made for the call: moved in, not copied.
  void Set(std::string&& name, CParamValue v);
  // The same for a name given as characters (most often a literal): its
  // string is made once, in the set, with no string made for the call.
  void Set(const char* name, CParamValue v) { SetView(std::string_view(name), v); }
  // Set for a name the set does not hold yet.
  void Add(const std::string& name, CParamValue v) {
    m_anyList = m_anyList || v.IsList();
    m_named.emplace_back(name, std::move(v));
  }
  void Add(std::string&& name, CParamValue v) {
    m_anyList = m_anyList || v.IsList();
    m_named.emplace_back(std::move(name), std::move(v));
  }
  // Add for a value that stays the caller's (see CParamValue::Borrowed).
  void AddBorrowed(const std::string& name, const CDbValue& v) {
    m_named.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                         std::forward_as_tuple(CParamValue::BorrowTag(), v));
  }
  void Reserve(size_t n) { m_named.reserve(n); }
  // The value for a placeholder: the named one, else the unnamed one, else null.
  __attribute__((always_inline)) const CParamValue* Find(const std::string& name) const {
    for (const auto& kv : m_named)
      if (kv.first.size() == name.size() && detail::SameBytes(kv.first.data(), name.data(), name.size()))
        return &kv.second;
    return FindNotNamed(name);
  }
  bool HasUnnamed() const { return m_hasUnnamed; }
  // Whether a list value may be among the values.
  bool HasList() const { return m_anyList; }
  const CNamedValues& Named() const { return m_named; }

  // A record's name and field order, for generated statements.
  void SetRecord(const std::string& className, std::vector<std::string> fields) {
    m_recordName = className;
    m_recordFields = std::move(fields);
  }
  const std::string& RecordName() const { return m_recordName; }
  const std::vector<std::string>& RecordFields() const { return m_recordFields; }

 private:
  // Find for a name no value has: a "{member.node}" form, or the unnamed value.
  const CParamValue* FindNotNamed(const std::string& name) const;
  // Every form of Set: a copied, a moved or a viewed name.
  template <class Name>
  void SetNamed(Name&& name, CParamValue& v);
  // The form for characters, out of line: the name is made in the set.
  void SetView(std::string_view name, CParamValue& v);

  CNamedValues m_named;
  bool m_hasUnnamed = false;
  bool m_anyList = false;
  CParamValue m_unnamed;
  std::string m_recordName;
  std::vector<std::string> m_recordFields;
};

// The layout of a record: its fields by name, in order.
template <class T>
class CRecordLayout {
 public:
  explicit CRecordLayout(std::string className) : m_name(std::move(className)) {}

  template <class M>
  CRecordLayout&& Field(const std::string& name, M T::*member) && {
    Add(name, member);
    return std::move(*this);
  }
  template <class M>
  CRecordLayout& Field(const std::string& name, M T::*member) & {
    Add(name, member);
    return *this;
  }

  const std::string& ClassName() const { return m_name; }
  std::vector<std::string> FieldNames() const {
    std::vector<std::string> out;
    for (const auto& f : m_fields) out.push_back(f.name);
    return out;
  }
  // Hands each field's value with its position, in layout order (no names
  // made: the form for many records at once).
  template <class Take>
  void EachValue(const T& rec, Take&& take) const {
    for (size_t i = 0; i < m_fields.size(); ++i) take(i, m_fields[i].get(rec));
  }
  void ToParams(const T& rec, CParamSet& out) const {
    EachValue(rec, [&](size_t i, CDbValue v) { out.Set(m_fields[i].name, CParamValue(std::move(v))); });
    out.SetRecord(m_name, FieldNames());
  }
  // Reads the current row of a cursor into the record, one column per field
  // in layout order; columns beyond the row leave their fields unchanged.
  void FromRow(const CExecResult& row, T& rec) const {
    for (size_t i = 0; i < m_fields.size() && i < row.GetColumnCount(); ++i) m_fields[i].set(rec, row.GetValue(i));
  }

 private:
  template <class M>
  void Add(const std::string& name, M T::*member) {
    FieldDef f;
    f.name = name;
    f.get = [member](const T& r) { return ToDbValue(r.*member); };
    f.set = [member](T& r, const CDbValue& v) { FromDbValue(v, r.*member); };
    m_fields.push_back(std::move(f));
  }
  struct FieldDef {
    std::string name;
    std::function<CDbValue(const T&)> get;
    std::function<void(T&, const CDbValue&)> set;
  };
  std::string m_name;
  std::vector<FieldDef> m_fields;
};

// Specialised for each record type (see the top of this file).
template <class T>
struct CRecordTraits {};

// Named values of a described object, in registration order.
void ReflRecordToParams(const refl::CClassInfor& ci, const void* obj, CParamSet& out);
// The current row of a cursor into a described object, one column per member.
void ReflRecordFromRow(const refl::CClassInfor& ci, const CExecResult& row, void* obj);
// The value a reference points at (a basic-type value; null otherwise).
CParamValue ValueOfRefrence(const refl::CRefrence& r);

namespace detail {
template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(CRecordTraits<T>::Layout())>> : std::true_type {};

template <class T, class = void>
struct IsReflRecord : std::false_type {};
template <class T>
struct IsReflRecord<T, std::void_t<decltype(&T::ReflInitClassInfor)>> : std::true_type {};

template <class T>
struct IsScalar
    : std::integral_constant<bool, std::is_arithmetic<T>::value || std::is_same<T, std::string>::value ||
                                       std::is_same<T, CDbValue>::value || std::is_same<T, refl::CValue>::value> {};

template <class T>
CParamValue ToParamValue(const T& v);

template <class T>
CParamValue ListValue(const T& c) {
  std::vector<CDbValue> items;
  for (const auto& e : c) items.push_back(ToDbValue(e));
  return CParamValue::List(std::move(items));
}

template <class T>
struct ValueMaker {
  static CParamValue Make(const T& v) {
    static_assert(IsScalar<T>::value, "unsupported parameter value type");
    return CParamValue(ToDbValue(v));
  }
};
template <class E, class A>
struct ValueMaker<std::vector<E, A>> {
  static CParamValue Make(const std::vector<E, A>& v) { return ListValue(v); }
};
template <class E, class A>
struct ValueMaker<std::list<E, A>> {
  static CParamValue Make(const std::list<E, A>& v) { return ListValue(v); }
};
template <class E, class C, class A>
struct ValueMaker<std::set<E, C, A>> {
  static CParamValue Make(const std::set<E, C, A>& v) { return ListValue(v); }
};
template <class E>
struct ValueMaker<std::reference_wrapper<E>> {
  static CParamValue Make(const std::reference_wrapper<E>& v) { return ToParamValue(v.get()); }
};
template <class E>
struct ValueMaker<E*> {
  static CParamValue Make(E* v) {
    if (v == nullptr) return CParamValue();
    if constexpr (std::is_same<std::remove_cv_t<E>, char>::value) {
      return CParamValue(ToDbValue(static_cast<const char*>(v)));
    } else {
      return ToParamValue(*v);
    }
  }
};
template <>
struct ValueMaker<refl::CRefrence> {
  static CParamValue Make(const refl::CRefrence& r) { return ValueOfRefrence(r); }
};
template <>
struct ValueMaker<CParamValue> {
  static CParamValue Make(const CParamValue& v) { return v; }
};

template <class T>
CParamValue ToParamValue(const T& v) {
  return ValueMaker<T>::Make(v);
}
}  // namespace detail

// The parameter set of whatever a caller passes.
inline CParamSet MakeParamSet(const NoParamType&) { return CParamSet(); }
inline CParamSet MakeParamSet(const CParamSet& p) { return p; }
inline CParamSet MakeParamSet(const refl::CRefrence& r) {
  CParamSet p;
  if (r.GetClassInfor() != nullptr)
    ReflRecordToParams(*r.GetClassInfor(), r.GetObject(), p);
  else
    p.SetUnnamed(ValueOfRefrence(r));
  return p;
}
// A general record: each member a named value, list members as lists.
CParamSet MakeParamSet(const refl::CGnlClass& record);
inline CParamSet MakeParamSet(const char* v) {
  CParamSet p;
  p.SetUnnamed(CParamValue(ToDbValue(v)));
  return p;
}
template <class V, class C, class A>
CParamSet MakeParamSet(const std::map<std::string, V, C, A>& m) {
  CParamSet p;
  p.Reserve(m.size());
  for (const auto& kv : m) p.Add(kv.first, detail::ToParamValue(kv.second));  // map keys are unique
  return p;
}
template <class T>
CParamSet MakeParamSet(const T& v) {
  CParamSet p;
  if constexpr (detail::IsRecord<T>::value) {
    CRecordTraits<T>::Layout().ToParams(v, p);
  } else if constexpr (detail::IsReflRecord<T>::value) {
    ReflRecordToParams(refl::CClassInfor::GetClassInforImpl<T>(), &v, p);
  } else {
    p.SetUnnamed(detail::ToParamValue(v));
  }
  return p;
}

namespace detail {
// The parameter set of one call: like MakeParamSet, but the values of a map
// of CDbValue are borrowed, not copied (the set ends with the call).
template <class P>
CParamSet CallParams(const P& p) {
  return MakeParamSet(p);
}
// A set the caller made is used as it stands.
inline const CParamSet& CallParams(const CParamSet& p) { return p; }

// The parameters of one call as the session takes them: a parameter set, a
// map of values or no parameters as they stand (their values are looked up
// in place), anything else as its parameter set.
template <class P>
CParamSet DirectParams(const P& p) {
  return CallParams(p);
}
inline const CParamSet& DirectParams(const CParamSet& p) { return p; }
inline const std::map<std::string, CDbValue>& DirectParams(const std::map<std::string, CDbValue>& m) { return m; }
inline NoParamType DirectParams(const NoParamType&) { return NoParamType(); }
inline const CValueRow& DirectParams(const CValueRow& r) { return r; }
// A row's values borrowed for the call.
inline CParamSet CallParams(const CValueRow& r) {
  CParamSet p;
  p.Reserve(r.Size());
  for (size_t i = 0; i < r.Size(); ++i) p.AddBorrowed(std::string(r.Name(i)), r.Value(i));
  return p;
}
template <class C, class A>
CParamSet CallParams(const std::map<std::string, CDbValue, C, A>& m) {
  CParamSet p;
  p.Reserve(m.size());
  for (const auto& kv : m) p.AddBorrowed(kv.first, kv.second);
  return p;
}
}  // namespace detail

// Reads the current row of a cursor into a record with a layout.
template <class T>
void ReadRecord(const CExecResult& row, T& rec) {
  if constexpr (detail::IsRecord<T>::value) {
    CRecordTraits<T>::Layout().FromRow(row, rec);
  } else {
    static_assert(detail::IsReflRecord<T>::value, "ReadRecord needs a described record");
    ReflRecordFromRow(refl::CClassInfor::GetClassInforImpl<T>(), row, &rec);
  }
}

}  // namespace dao
