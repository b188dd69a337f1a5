#include "KLDTableObject.h"

#include <algorithm>
#include <cstring>

namespace Plinth {

namespace {
bool InRange(int i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }
template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

const TEValue& CKLDTableObject::EmptyValue() {
  static const TEValue empty;
  return empty;
}

int CKLDTableObject::CompareCell(const TEValue& a, const TEValue& b) {
  switch (a.TypeCode()) {
    case refl::Enum::DT_Short:
    case refl::Enum::DT_Int:
    case refl::Enum::DT_Long:
    case refl::Enum::DT_LongLong:
    case refl::Enum::DT_UShort:
    case refl::Enum::DT_UInt:
      return Cmp(static_cast<long>(a), static_cast<long>(b));
    case refl::Enum::DT_ULong:
      return Cmp(static_cast<unsigned long>(a), static_cast<unsigned long>(b));
    default: {
      // Every other kind, the floating ones and unsigned long long included,
      // compares as text: 10.5 sorts before 9.5.
      int c = a.As_TEString().compare(b.As_TEString());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

CKLDTableObject::CKLDTableObject() = default;
CKLDTableObject::CKLDTableObject(const std::vector<std::string>& cols) : m_vecColName(cols) {}
CKLDTableObject::CKLDTableObject(const CKLDTableObject& other) = default;
CKLDTableObject& CKLDTableObject::operator=(const CKLDTableObject& other) {
  if (this != &other) {
    m_strTableName = other.m_strTableName;
    m_vecColName = other.m_vecColName;
    m_vecRows = other.m_vecRows;
    m_iSortType = other.m_iSortType;
  }
  return *this;
}
CKLDTableObject::~CKLDTableObject() = default;

void CKLDTableObject::RemoveAll() {
  m_vecRows.clear();
  m_iSortType = -1;
}

int CKLDTableObject::AddCol(const char* name) {
  if (name == nullptr) return -1;
  if (FindCol(name) >= 0) return -1;
  if (!m_vecRows.empty()) return -2;
  m_vecColName.push_back(name);
  return 0;
}

void CKLDTableObject::SetTableName(const char* name) { m_strTableName = name ? name : ""; }

int CKLDTableObject::DeleteCol(const char* name) {
  if (!m_vecRows.empty()) return -1;
  int i = name ? FindCol(name) : -1;
  if (i < 0) return -2;
  m_vecColName.erase(m_vecColName.begin() + i);
  return 0;
}

int CKLDTableObject::SetColName(int index, const char* name) {
  if (!InRange(index, m_vecColName.size()) || name == nullptr) return -1;
  m_vecColName[index] = name;
  return 0;
}

const char* CKLDTableObject::GetColName(int index) const {
  return InRange(index, m_vecColName.size()) ? m_vecColName[index].c_str() : nullptr;
}

int CKLDTableObject::FindCol(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < m_vecColName.size(); ++i)
    if (m_vecColName[i] == name) return static_cast<int>(i);
  return -1;
}

int CKLDTableObject::AddRow(int count) {
  if (m_vecColName.empty()) return -1;
  for (int i = 0; i < count; ++i) m_vecRows.emplace_back(m_vecColName.size(), EmptyValue());
  return 0;
}

int CKLDTableObject::DeleteRow(int first, int count) {
  if (!InRange(first, m_vecRows.size())) return -1;
  if (count <= 0) return 0;
  size_t end = std::min(m_vecRows.size(), static_cast<size_t>(first) + static_cast<size_t>(count));
  m_vecRows.erase(m_vecRows.begin() + first, m_vecRows.begin() + static_cast<long>(end));
  return 0;
}

int CKLDTableObject::Initilize(int rows, int /*cols*/) {
  if (rows < 0) rows = 0;
  m_vecRows.resize(static_cast<size_t>(rows));
  for (auto& r : m_vecRows) r.resize(m_vecColName.size(), EmptyValue());
  return 0;
}

int CKLDTableObject::SetCellValue(int col, int row, const TEValue& value) {
  if (!InRange(row, m_vecRows.size()) || !InRange(col, m_vecRows[row].size())) return -1;
  m_vecRows[row][col] = value;
  return 0;
}
int CKLDTableObject::SetCellValue(const char* col, int row, const TEValue& value) {
  return SetCellValue(FindCol(col), row, value);
}

const TEValue& CKLDTableObject::GetCellValue(int col, int row) const {
  if (!InRange(row, m_vecRows.size()) || !InRange(col, m_vecRows[row].size())) return EmptyValue();
  return m_vecRows[row][col];
}
const TEValue& CKLDTableObject::GetCellValue(const char* col, int row) const {
  return GetCellValue(FindCol(col), row);
}

CKLDTableObject::Row* CKLDTableObject::GetRow(int row) {
  return InRange(row, m_vecRows.size()) ? &m_vecRows[row] : nullptr;
}
const CKLDTableObject::Row* CKLDTableObject::GetRowEx(int row) const {
  return InRange(row, m_vecRows.size()) ? &m_vecRows[row] : nullptr;
}

int CKLDTableObject::Sort(std::vector<int>& keys, int sortType) {
  if (keys.empty()) return -1;
  // Keys outside the rows' cells compare as equal.
  auto cell = [](const Row& r, int k) -> const TEValue& { return InRange(k, r.size()) ? r[k] : EmptyValue(); };
  // A row goes before another when any key column of it compares lower (not
  // a lexicographic order); the exchange sort swaps each pair out of order.
  auto before = [&](const Row& a, const Row& b) {
    for (int k : keys)
      if (CompareCell(cell(a, k), cell(b, k)) < 0) return true;
    return false;
  };
  for (size_t i = 0; i < m_vecRows.size(); ++i)
    for (size_t j = i + 1; j < m_vecRows.size(); ++j)
      if (!before(m_vecRows[i], m_vecRows[j])) m_vecRows[i].swap(m_vecRows[j]);
  m_iSortType = sortType;
  return 0;
}

namespace {
bool KeysEqual(const CKLDTableObject::Row& a, const CKLDTableObject::Row& b, const std::vector<int>& ka,
               const std::vector<int>& kb) {
  size_t n = std::min(ka.size(), kb.size());
  for (size_t i = 0; i < n; ++i) {
    const TEValue& x = InRange(ka[i], a.size()) ? a[ka[i]] : CKLDTableObject::EmptyValue();
    const TEValue& y = InRange(kb[i], b.size()) ? b[kb[i]] : CKLDTableObject::EmptyValue();
    if (CKLDTableObject::CompareCell(x, y) != 0) return false;
  }
  return true;
}
}  // namespace

CKLDTableObject::Rows::iterator CKLDTableObject::FindRowLocation(const Row* row, Rows::iterator start,
                                                                 std::vector<int>& rowKeys,
                                                                 std::vector<int>& ownKeys) {
  if (row == nullptr) return m_vecRows.end();
  for (auto it = start; it != m_vecRows.end(); ++it)
    if (KeysEqual(*row, *it, rowKeys, ownKeys)) return it;
  return m_vecRows.end();
}

int CKLDTableObject::FindRowLocation(CKLDTableObject* other, int otherRow, int firstRow,
                                     std::vector<int>& otherKeys, std::vector<int>& ownKeys) {
  if (m_vecRows.empty()) return -5;
  const Row* r = other ? other->GetRowEx(otherRow) : nullptr;
  if (r == nullptr) return -2;
  if (!InRange(firstRow, m_vecRows.size())) return -1;
  auto it = FindRowLocation(r, m_vecRows.begin() + firstRow, otherKeys, ownKeys);
  return it == m_vecRows.end() ? -1 : static_cast<int>(it - m_vecRows.begin());
}

int CKLDTableObject::DetectIfModified(CKLDTableObject* other, int otherRow, int ownRow,
                                      std::vector<int>& otherKeys, std::vector<int>& ownKeys, bool collectNames,
                                      std::string& names) {
  const Row* a = other ? other->GetRowEx(otherRow) : nullptr;
  const Row* b = GetRowEx(ownRow);
  if (a == nullptr || b == nullptr) return 0;
  names.clear();
  bool differs = false;
  size_t n = std::min(otherKeys.size(), ownKeys.size());
  for (size_t i = 0; i < n; ++i) {
    std::vector<int> ka{otherKeys[i]}, kb{ownKeys[i]};
    if (KeysEqual(*a, *b, ka, kb)) continue;
    differs = true;
    if (!collectNames) return 1;
    if (const char* nm = other->GetColName(otherKeys[i])) {
      names += nm;
      names += ";";
    }
  }
  if (!names.empty()) names.pop_back();
  return differs ? 1 : 0;
}

int CKLDTableObject::DetectIfEqual(CKLDTableObject* other, int otherRow, int ownRow, std::vector<int>& otherKeys,
                                   std::vector<int>& ownKeys) {
  const Row* a = other ? other->GetRowEx(otherRow) : nullptr;
  if (a == nullptr) return 1;
  const Row* b = GetRowEx(ownRow);
  if (b == nullptr) return 0;
  return KeysEqual(*a, *b, otherKeys, ownKeys) ? 1 : 0;
}

}  // namespace Plinth
