// Typed result tables and the conversions between unsigned 64-bit numbers,
// text and TEValue.
#include "kld_175_tableobject.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <type_traits>

#include "PlinthTrace.h"
#include "kld_frame_questor_dbctrl.h"

namespace Questor {

namespace {

// GetColName returns a reference, so its out-of-range answer needs an object that outlives the
// call.
const std::string& SharedEmptyString() {
  static const std::string s;
  return s;
}
// The cell a read outside an int or TEValue table points to.
template <typename T>
T& SharedDefaultCell() {
  // One cell serves all tables of the same type, so a value written through a pointer to it would
  // show up in later out-of-range reads.
  static T v{};
  return v;
}
// The value put into rows added by count: 0 for int, a default-constructed TEValue otherwise.
template <typename T>
const T& DefaultCell();
template <>
const int& DefaultCell<int>() {
  static const int z = 0;
  return z;
}
template <>
const TEValue& DefaultCell<TEValue>() {
  static const TEValue v;
  return v;
}

// These overloads let FindRowOf use one comparison for both cell types.
int CompareCell(int a, int b) { return CompareInt(a, b); }
int CompareCell(const TEValue& a, const TEValue& b) { return CompareTEValue(a, b); }

}  // namespace

// ---- int and TEValue tables ----

template <typename T>
template <typename V>
int CKLDTableObjectEx<T>::InitializeOf(const V& fill, int rows) {
  // The helpers ending in Of pick their path at compile time: a value of the table's own cell type
  // is handled here, the other type goes to the base class version.
  if constexpr (!std::is_same<T, V>::value)
    return CKLDTableBaseObject::Initialize(fill, rows);
  else {
    // The columns must be in place before this, because each row is made as wide as the current
    // column count.
    RemoveAll();
    SetRowCount(rows);
    // A row count of zero or less creates no rows; converting a negative one to size_t would ask
    // for an enormous table.
    if (rows > 0) m_rows.assign(static_cast<size_t>(rows), std::vector<T>(static_cast<size_t>(m_iColCount), fill));
    m_bInitialized = true;
    return 0;
  }
}

template <typename T>
int CKLDTableObjectEx<T>::Initialize(int fill, int rows) {
  return InitializeOf(fill, rows);
}
template <typename T>
int CKLDTableObjectEx<T>::Initialize(const TEValue& fill, int rows) {
  return InitializeOf(fill, rows);
}

// Answers -1 for a name already present and -2 when there are rows. Stored rows have a fixed
// width, so columns can change only while the table has none.
template <typename T>
int CKLDTableObjectEx<T>::AddCol(const std::string& name) {
  if (std::find(m_vecColName.begin(), m_vecColName.end(), name) != m_vecColName.end()) return -1;
  if (m_iRowCount > 0) return -2;
  m_vecColName.push_back(name);
  ++m_iColCount;
  return 0;
}

// The codes differ from AddCol: here -1 means that rows exist and -2 that the name is unknown.
template <typename T>
int CKLDTableObjectEx<T>::DeleteCol(const std::string& name) {
  if (m_iRowCount > 0) return -1;
  auto it = std::find(m_vecColName.begin(), m_vecColName.end(), name);
  if (it == m_vecColName.end()) return -2;
  m_vecColName.erase(it);
  --m_iColCount;
  return 0;
}

// Does not compare the new name with the others, so two columns can end up with the same name;
// FindCol then finds the first.
template <typename T>
int CKLDTableObjectEx<T>::SetColName(int col, const std::string& name) {
  if (col < 0 || col >= m_iColCount) return -1;
  m_vecColName[static_cast<size_t>(col)] = name;
  return 0;
}

template <typename T>
const std::string& CKLDTableObjectEx<T>::GetColName(int col) {
  if (col < 0 || col >= m_iColCount) return SharedEmptyString();
  return m_vecColName[static_cast<size_t>(col)];
}

template <typename T>
int CKLDTableObjectEx<T>::FindCol(const std::string& name) {
  for (size_t i = 0; i < m_vecColName.size(); ++i)
    if (m_vecColName[i] == name) return static_cast<int>(i);
  return -1;
}

// Answers -1 for a table without columns; a count of zero or less is accepted and adds nothing.
template <typename T>
int CKLDTableObjectEx<T>::AddRow(int count) {
  if (m_iColCount <= 0) return -1;
  if (count <= 0) return 0;
  // The row count can be ahead of the rows really stored. Filling that gap first puts the new rows
  // at their proper index: with a count of 3, one stored row and 2 to add, storage grows to 3 and
  // then to 5.
  m_rows.resize(static_cast<size_t>(m_iRowCount), std::vector<T>(static_cast<size_t>(m_iColCount), DefaultCell<T>()));
  m_rows.insert(m_rows.end(), static_cast<size_t>(count),
                std::vector<T>(static_cast<size_t>(m_iColCount), DefaultCell<T>()));
  m_iRowCount += count;
  return 0;
}

// Appends one row from a list or vector. The number of values must equal the column count exactly,
// otherwise the answer is -2 and the table is unchanged.
template <typename T>
template <typename C>
int CKLDTableObjectEx<T>::AddRowOf(const C& values) {
  if constexpr (!std::is_same<T, typename C::value_type>::value)
    return CKLDTableBaseObject::AddRow(values);
  else {
    if (m_iColCount <= 0) return -1;
    if (values.size() != static_cast<size_t>(m_iColCount)) return -2;
    m_rows.resize(static_cast<size_t>(m_iRowCount));
    m_rows.emplace_back(values.begin(), values.end());
    ++m_iRowCount;
    return 0;
  }
}

template <typename T>
int CKLDTableObjectEx<T>::AddRow(const std::list<int>& v) {
  return AddRowOf(v);
}
template <typename T>
int CKLDTableObjectEx<T>::AddRow(const std::list<TEValue>& v) {
  return AddRowOf(v);
}
template <typename T>
int CKLDTableObjectEx<T>::AddRow(const std::vector<int>& v) {
  return AddRowOf(v);
}
template <typename T>
int CKLDTableObjectEx<T>::AddRow(const std::vector<TEValue>& v) {
  return AddRowOf(v);
}

// Cuts the count at the end of the table: with 5 rows, start 3 and count 10 remove 2. A start
// outside the table answers -1, while a negative count removes nothing and answers 0.
template <typename T>
int CKLDTableObjectEx<T>::DeleteRow(int start, int count) {
  if (start < 0 || start >= m_iRowCount) return -1;
  if (count < 0) count = 0;
  count = std::min(count, m_iRowCount - start);
  size_t stored = m_rows.size();
  // Erases only what is stored, though the row count drops by the full amount. With a count of 5,
  // 2 stored rows, start 1 and count 3, one stored row goes and the count becomes 2.
  size_t from = std::min(static_cast<size_t>(start), stored);
  size_t to = std::min(static_cast<size_t>(start + count), stored);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(from), m_rows.begin() + static_cast<std::ptrdiff_t>(to));
  m_iRowCount -= count;
  return 0;
}

// Writes one cell and answers -1 for a position outside the table, which is left unchanged.
template <typename T>
template <typename V>
int CKLDTableObjectEx<T>::SetCellOf(int col, int row, const V& v) {
  if constexpr (!std::is_same<T, V>::value)
    return CKLDTableBaseObject::SetCellValue(col, row, v);
  else {
    if (!InRange(col, row)) return -1;
    m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = v;
    return 0;
  }
}

// Turns the name into an index by FindCol and goes on to the overload by index; an unknown name
// goes on as -1.
template <typename T>
template <typename V>
int CKLDTableObjectEx<T>::SetNamedCellOf(const std::string& col, int row, const V& v) {
  if constexpr (!std::is_same<T, V>::value)
    return CKLDTableBaseObject::SetCellValue(col, row, v);
  else
    return SetCellValue(FindCol(col), row, v);
}

template <typename T>
int CKLDTableObjectEx<T>::SetCellValue(int col, int row, int v) {
  return SetCellOf(col, row, v);
}
template <typename T>
int CKLDTableObjectEx<T>::SetCellValue(int col, int row, const TEValue& v) {
  return SetCellOf(col, row, v);
}
template <typename T>
int CKLDTableObjectEx<T>::SetCellValue(const std::string& col, int row, int v) {
  return SetNamedCellOf(col, row, v);
}
template <typename T>
int CKLDTableObjectEx<T>::SetCellValue(const std::string& col, int row, const TEValue& v) {
  return SetNamedCellOf(col, row, v);
}

// Answers 0 even for a position outside the table and then points to the shared default cell, so
// the code does not tell whether the cell exists. A pointer into a row is valid only until rows
// are added or removed.
template <typename T>
template <typename V>
int CKLDTableObjectEx<T>::GetCellOf(int col, int row, V** out) {
  if constexpr (!std::is_same<T, V>::value)
    return CKLDTableBaseObject::GetCellValue(col, row, out);
  else {
    if (out != nullptr)
      *out = InRange(col, row) ? &m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)] : &SharedDefaultCell<T>();
    return 0;
  }
}

template <typename T>
template <typename V>
int CKLDTableObjectEx<T>::GetNamedCellOf(const std::string& col, int row, V** out) {
  if constexpr (!std::is_same<T, V>::value)
    return CKLDTableBaseObject::GetCellValue(col, row, out);
  else
    return GetCellValue(FindCol(col), row, out);
}

template <typename T>
int CKLDTableObjectEx<T>::GetCellValue(int col, int row, int** out) {
  return GetCellOf(col, row, out);
}
template <typename T>
int CKLDTableObjectEx<T>::GetCellValue(int col, int row, TEValue** out) {
  return GetCellOf(col, row, out);
}
template <typename T>
int CKLDTableObjectEx<T>::GetCellValue(const std::string& col, int row, int** out) {
  return GetNamedCellOf(col, row, out);
}
template <typename T>
int CKLDTableObjectEx<T>::GetCellValue(const std::string& col, int row, TEValue** out) {
  return GetNamedCellOf(col, row, out);
}

// Scans rows from start up to but not including end, where a negative end means up to the row
// count. The first row equal in all columns is given both in row and as the result; -2 means no
// match.
template <typename T>
template <typename K>
int CKLDTableObjectEx<T>::FindRowOf(const std::vector<K>& key, int start, int end, int& row) {
  if constexpr (!std::is_same<T, K>::value)
    return CKLDTableBaseObject::FindRow(key, start, end, row);
  else {
    int first = std::max(start, 0);
    int last = end >= 0 ? end : m_iRowCount;
    // Rows beyond the stored ones are never read, and a short key matches nothing.
    last = std::min(last, static_cast<int>(m_rows.size()));
    row = -2;
    // A key longer than the column count is accepted, and its extra values are not compared.
    if (last <= first || key.size() < static_cast<size_t>(m_iColCount)) return row;
    for (int r = first; r < last; ++r) {
      // A stored row can hold fewer cells than there are columns, as the rows AddRowOf makes to
      // fill a gap do; the size test below makes such a row a mismatch.
      const std::vector<T>& cells = m_rows[static_cast<size_t>(r)];
      bool match = true;
      for (int c = 0; c < m_iColCount && match; ++c)
        match = static_cast<size_t>(c) < cells.size() &&
                CompareCell(cells[static_cast<size_t>(c)], key[static_cast<size_t>(c)]) == 0;
      if (match) {
        row = r;
        return row;
      }
    }
    return row;
  }
}

template <typename T>
int CKLDTableObjectEx<T>::FindRow(const std::vector<int>& key, int start, int end, int& row) {
  return FindRowOf(key, start, end, row);
}
template <typename T>
int CKLDTableObjectEx<T>::FindRow(const std::vector<TEValue>& key, int start, int end, int& row) {
  return FindRowOf(key, start, end, row);
}

// Gives a pointer to the live row, or null when the row is outside the table or not stored.
// Changes through it go straight into the table.
template <typename T>
template <typename V>
void CKLDTableObjectEx<T>::GetRowOf(int row, std::vector<V>** out) {
  if constexpr (!std::is_same<T, V>::value)
    CKLDTableBaseObject::GetRow(row, out);
  else if (out != nullptr)
    *out = row >= 0 && row < m_iRowCount && static_cast<size_t>(row) < m_rows.size() ? &m_rows[static_cast<size_t>(row)]
                                                                                     : nullptr;
}

template <typename T>
void CKLDTableObjectEx<T>::GetRow(int row, std::vector<int>** out) {
  GetRowOf(row, out);
}
template <typename T>
void CKLDTableObjectEx<T>::GetRow(int row, std::vector<TEValue>** out) {
  GetRowOf(row, out);
}

// The member templates are defined in this source, so the two cell types in use must be
// instantiated here; a table of another type would not link.
template class CKLDTableObjectEx<int>;
template class CKLDTableObjectEx<TEValue>;

// ---- unsigned 64-bit table ----

int CU64TableObject::Initialize(uint64_t fill, int rows) {
  RemoveAll();
  m_iRowCount = rows;
  // A negative row count stores no values, though m_iRowCount keeps the number as given.
  m_values.assign(static_cast<size_t>(std::max(rows, 0)), fill);
  m_bInitialized = true;
  m_bIndexed = false;
  return 0;
}

// Turning the index flag off is enough: FindRow consults the map only while the flag is on, and
// BuildIndex empties the map before turning it on.
void CU64TableObject::RemoveAll() {
  m_values.clear();
  m_iRowCount = 0;
  m_bIndexed = false;
}

// The table has a single column, so a second one is refused with -1; -2 means that rows exist
// already.
int CU64TableObject::AddCol(const std::string& name) {
  if (m_iColPresent != 0) return -1;
  if (m_iRowCount > 0) return -2;
  m_strColName = name;
  m_iColPresent = 1;
  return 0;
}

int CU64TableObject::DeleteCol(const std::string& name) {
  if (m_iRowCount > 0) return -2;
  if (name != m_strColName) return -1;
  m_strColName.clear();
  m_iColPresent = 0;
  return 0;
}

// With one column the index has no meaning and is ignored.
int CU64TableObject::SetColName(int, const std::string& name) {
  m_strColName = name;
  return 0;
}

// New rows, and any gap up to the current row count, get the value 99. They are not entered in the
// index, so it is switched off and searches scan until BuildIndex runs again.
int CU64TableObject::AddRow(int count) {
  if (count <= 0) return 0;
  m_values.resize(static_cast<size_t>(m_iRowCount), 99);
  m_values.insert(m_values.end(), static_cast<size_t>(count), 99);
  m_iRowCount += count;
  m_bIndexed = false;
  return 0;
}

// Appends one value and keeps a live index up to date; a value already present is now found at the
// new row. An int argument would select the overload that adds rows by count, so a value must be
// passed as uint64_t.
int CU64TableObject::AddRow(uint64_t value) {
  m_values.resize(static_cast<size_t>(m_iRowCount), 99);
  m_values.push_back(value);
  if (m_bIndexed) m_index[value] = m_iRowCount;
  ++m_iRowCount;
  return 0;
}

int CU64TableObject::DeleteRow(int start, int count) {
  if (start < 0 || start >= m_iRowCount) return -1;
  // A count past the end is cut so that no row outside the table is touched.
  count = std::max(0, std::min(count, std::min(m_iRowCount, static_cast<int>(m_values.size())) - start));
  m_values.erase(m_values.begin() + start, m_values.begin() + start + count);
  m_iRowCount -= count;
  if (m_bIndexed && count > 0) {
    // Entries of removed rows go and later ones move up. Removing 2 rows from row 1 on turns an
    // entry for row 3 into row 1 and leaves row 0 alone.
    for (auto it = m_index.begin(); it != m_index.end();) {
      if (it->second >= start && it->second < start + count) {
        it = m_index.erase(it);
        continue;
      }
      if (it->second >= start + count) it->second -= count;
      ++it;
    }
  }
  return 0;
}

int CU64TableObject::SetCellValue(int col, int row, uint64_t value) {
  if (!InRange(col, row)) return -1;
  uint64_t old = m_values[static_cast<size_t>(row)];
  // Stored before the search below, so that search cannot come upon this row again as a holder of
  // the old value.
  m_values[static_cast<size_t>(row)] = value;
  // The replaced value no longer lives in this row: its entry goes, and while
  // the index is on it points to the last other row still holding the value.
  auto it = m_index.find(old);
  if (old != value && it != m_index.end() && it->second == row) {
    m_index.erase(it);
    if (m_bIndexed) {
      for (int r = std::min(m_iRowCount, static_cast<int>(m_values.size())) - 1; r >= 0; --r)
        if (m_values[static_cast<size_t>(r)] == old) {
          m_index[old] = r;
          break;
        }
    }
  }
  // Entered even while the index is off, where it has no effect on searches. With the index on,
  // the value is now found at this row, even if a later row holds it too.
  m_index[value] = row;
  return 0;
}

// Unlike the int and TEValue tables, this one answers -1 outside the table and leaves the output
// pointer as it was.
int CU64TableObject::GetCellValue(int col, int row, uint64_t** out) {
  if (!InRange(col, row)) return -1;
  if (out != nullptr) *out = &m_values[static_cast<size_t>(row)];
  return 0;
}

// With the index on, start and end play no part and the row comes from the map; otherwise the rows
// between them are scanned upward and the first match wins. Either way -2 means not found.
int CU64TableObject::FindRow(uint64_t key, int start, int end, int& row) {
  if (m_bIndexed) {
    auto it = m_index.find(key);
    row = it != m_index.end() ? it->second : -2;
    return row;
  }
  int first = std::max(start, 0);
  int last = std::min(m_iRowCount, end >= 0 ? end : m_iRowCount);
  last = std::min(last, static_cast<int>(m_values.size()));
  row = -2;
  for (int r = first; r < last; ++r)
    if (m_values[static_cast<size_t>(r)] == key) {
      row = r;
      break;
    }
  return row;
}

void CU64TableObject::BuildIndex() {
  m_index.clear();
  int n = std::min(m_iRowCount, static_cast<int>(m_values.size()));
  // Later rows overwrite earlier ones, so a repeated value is found at its last row: 5, 7, 5 maps
  // 5 to row 2 and 7 to row 1.
  for (int r = 0; r < n; ++r) m_index[m_values[static_cast<size_t>(r)]] = r;
  m_bIndexed = true;
}

// ---- 175 table ----

CKLDTableBaseObject* CKLD175TableObjectEx::MakeTable(uint32_t kind) {
  switch (kind) {
    case 0:
      return new CKLDTableObjectEx<int>();
    case 1:
      return new CU64TableObject();
    case 3:
      return new CKLDTableObjectEx<TEValue>();
    default:
      return nullptr;
  }
}

CKLD175TableObjectEx::CKLD175TableObjectEx(uint32_t kind) : m_uiKind(kind), m_pTable(MakeTable(kind)) {}

// Makes the inner table with its columns in place. Kind 1 has room for one column and takes the
// first name only.
CKLD175TableObjectEx::CKLD175TableObjectEx(const std::vector<std::string>& cols, uint32_t kind) : m_uiKind(kind) {
  if (cols.empty()) return;
  switch (kind) {
    case 0:
      m_pTable = new CKLDTableObjectEx<int>(cols);
      break;
    case 1:
      m_pTable = new CU64TableObject(cols.front());
      break;
    case 3:
      m_pTable = new CKLDTableObjectEx<TEValue>(cols);
      break;
    default:
      break;
  }
}

// Takes over the kind only: the copy starts with a new table of that kind, without the columns,
// rows or name of the source.
CKLD175TableObjectEx::CKLD175TableObjectEx(const CKLD175TableObjectEx& o)
    : m_uiKind(o.m_uiKind), m_pTable(MakeTable(o.m_uiKind)) {}

// Like the copy constructor, this leaves an empty table of the source's kind, and what the target
// held is deleted. The self test keeps an object from losing its own contents.
CKLD175TableObjectEx& CKLD175TableObjectEx::operator=(const CKLD175TableObjectEx& o) {
  if (this == &o) return *this;
  delete m_pTable;
  m_uiKind = o.m_uiKind;
  m_pTable = MakeTable(m_uiKind);
  return *this;
}

CKLD175TableObjectEx::~CKLD175TableObjectEx() { delete m_pTable; }

// Every operation needs the inner table; without one it does nothing and
// answers -1 (a table made of a kind or columns that cannot be).
#define QUESTOR_NEED_TABLE(ret) \
  if (m_pTable == nullptr) return ret

void CKLD175TableObjectEx::RemoveAll() {
  QUESTOR_NEED_TABLE();
  m_pTable->RemoveAll();
}
int CKLD175TableObjectEx::AddCol(const std::string& name) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->AddCol(name);
}
int CKLD175TableObjectEx::DeleteCol(const std::string& name) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->DeleteCol(name);
}
int CKLD175TableObjectEx::GetColCount() {
  QUESTOR_NEED_TABLE(0);
  return m_pTable->GetColCount();
}
int CKLD175TableObjectEx::SetColName(int col, const std::string& name) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->SetColName(col, name);
}
void CKLD175TableObjectEx::SetRowCount(int rows) {
  QUESTOR_NEED_TABLE();
  m_pTable->SetRowCount(rows);
}
bool CKLD175TableObjectEx::IsInitialized() {
  QUESTOR_NEED_TABLE(false);
  return m_pTable->IsInitialized();
}
const std::string& CKLD175TableObjectEx::GetColName(int col) {
  QUESTOR_NEED_TABLE(SharedEmptyString());
  return m_pTable->GetColName(col);
}
int CKLD175TableObjectEx::FindCol(const std::string& name) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->FindCol(name);
}
int CKLD175TableObjectEx::AddRow(int count) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->AddRow(count);
}
int CKLD175TableObjectEx::DeleteRow(int start, int count) {
  QUESTOR_NEED_TABLE(-1);
  return m_pTable->DeleteRow(start, count);
}
int CKLD175TableObjectEx::GetRowCount() {
  QUESTOR_NEED_TABLE(0);
  return m_pTable->GetRowCount();
}
void CKLD175TableObjectEx::SetTableName(const std::string& name) {
  QUESTOR_NEED_TABLE();
  m_pTable->SetTableName(name);
}
std::string CKLD175TableObjectEx::GetTableName() {
  QUESTOR_NEED_TABLE(std::string());
  return m_pTable->GetTableName();
}

// The starting value depends on the kind: 1 for int cells, 0 for unsigned ones and a default
// TEValue otherwise. The answer is 0 even when there is no inner table.
int CKLD175TableObjectEx::Initialize(int rows) {
  QUESTOR_NEED_TABLE(0);
  // The argument type selects the overload, so the cast to uint64_t is needed to reach the
  // unsigned table.
  if (m_uiKind == 0)
    m_pTable->Initialize(1, rows);
  else if (m_uiKind == 1)
    m_pTable->Initialize(static_cast<uint64_t>(0), rows);
  else
    m_pTable->Initialize(TEValue(), rows);
  return 0;
}

void CKLD175TableObjectEx::LoadCell(int col, int row, dao::CCursorTable& cursor) {
  TEValue ignored;
  LoadCell(col, row, cursor, ignored);
}

// Reads one value from the cursor in the form the kind needs, stores it and hands back what was
// stored as a TEValue. Calls must follow the order of the cursor's fields. Without an inner table
// nothing is read and stored stays unchanged.
void CKLD175TableObjectEx::LoadCell(int col, int row, dao::CCursorTable& cursor, TEValue& stored) {
  QUESTOR_NEED_TABLE();
  if (m_uiKind == 0) {
    int v = 0;
    cursor >> v;
    m_pTable->SetCellValue(col, row, v);
    stored = TEValue(v);
  } else if (m_uiKind == 1) {
    std::string text;
    cursor >> text;
    m_oNumeric = refl::CNumeric(text);
    // The number travels as text, and StringToU64 takes its leading digits, so a text "12.0" would
    // be stored as 12.
    uint64_t v = StringToU64(m_oNumeric.As_std_string());
    m_pTable->SetCellValue(col, row, v);
    stored = U64ToTEValue(v);
  } else {
    refl::CValue v;
    cursor >> v;
    m_oValue = TEValue(v);
    m_pTable->SetCellValue(col, row, m_oValue);
    stored = m_oValue;
  }
}

// Converts the value to the cell type of the kind. The inner table's code is dropped, so a write
// outside the table goes unnoticed by the caller.
void CKLD175TableObjectEx::SetCellValue(int col, int row, const TEValue& value) {
  QUESTOR_NEED_TABLE();
  if (m_uiKind == 0)
    m_pTable->SetCellValue(col, row, static_cast<int>(value));
  else if (m_uiKind == 1)
    m_pTable->SetCellValue(col, row, TEValueToU64(value));
  else
    m_pTable->SetCellValue(col, row, value);
}

void CKLD175TableObjectEx::SetCellValue(const std::string& col, int row, const TEValue& value) {
  SetCellValue(FindCol(col), row, value);
}

// A position outside the table still yields a value: kind 0 and kind 3 read the shared default
// cell, while kind 1 answers 12345.
TEValue CKLD175TableObjectEx::GetCellValue(int col, int row) {
  QUESTOR_NEED_TABLE(TEValue());
  if (m_uiKind == 0) {
    int* cell = nullptr;
    m_pTable->GetCellValue(col, row, &cell);
    return TEValue(cell != nullptr ? *cell : 0);
  }
  if (m_uiKind == 1) {
    uint64_t* cell = nullptr;
    if (m_pTable->GetCellValue(col, row, &cell) != 0 || cell == nullptr) return TEValue(12345);
    return U64ToTEValue(*cell);
  }
  TEValue* cell = nullptr;
  m_pTable->GetCellValue(col, row, &cell);
  return cell != nullptr ? *cell : TEValue();
}

TEValue CKLD175TableObjectEx::GetCellValue(const std::string& col, int row) { return GetCellValue(FindCol(col), row); }

// Kind 1 stores only the first value; the other kinds need exactly one value per column. A row
// refused by the inner table is not reported, so compare GetRowCount if it matters.
void CKLD175TableObjectEx::AddRow(const std::vector<TEValue>& values) {
  QUESTOR_NEED_TABLE();
  if (values.empty()) return;
  if (m_uiKind == 0)
    m_pTable->AddRow(TEValueVecToIntVec(values));
  else if (m_uiKind == 1)
    m_pTable->AddRow(TEValueToU64(values.front()));
  else
    m_pTable->AddRow(values);
}

// An empty key answers -1 and a missing table or row -2, so callers should test for a negative
// result and not for one code.
int CKLD175TableObjectEx::FindRow(const std::vector<TEValue>& key, int start, int end) {
  if (key.empty()) return -1;
  QUESTOR_NEED_TABLE(-2);
  int row = -2;
  if (m_uiKind == 0)
    m_pTable->FindRow(TEValueVecToIntVec(key), start, end, row);
  else if (m_uiKind == 1)
    m_pTable->FindRow(TEValueToU64(key.front()), start, end, row);
  else
    m_pTable->FindRow(key, start, end, row);
  return row;
}

// Removes at most one row even if several match. On success row holds the index the row had before
// removal; without a match the answer is -3 and row keeps the negative search result.
int CKLD175TableObjectEx::DeleteRowByKey(const std::vector<TEValue>& key, int& row) {
  row = FindRow(key, 0, GetRowCount());
  if (row < 0) return -3;
  DeleteRow(row, 1);
  return 0;
}

void CKLD175TableObjectEx::BuildIndex() {
  // The cast relies on kind 1 always being paired with a CU64TableObject, as both constructors and
  // the assignment ensure. For other kinds the call does nothing.
  if (m_uiKind == 1 && m_pTable != nullptr) static_cast<CU64TableObject*>(m_pTable)->BuildIndex();
}

// ---- conversions ----

std::string IntToString(int value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// Skips leading blanks and reads digits up to the first other character, so "42abc" gives 42. Text
// without a number, or one too large for 64 bits, gives 0, which cannot be told from a real 0.
uint64_t StringToU64(const std::string& text) {
  std::istringstream is(text);
  uint64_t v = 0;
  if (!(is >> v)) return 0;
  return v;
}

// Building a std::string from a null pointer is undefined, so null is answered with 0 first.
uint64_t StringToU64(const char* text) { return text != nullptr ? StringToU64(std::string(text)) : 0; }

uint64_t TEValueToU64(const TEValue& value) { return StringToU64(static_cast<std::string>(value.As_TEString())); }

// The largest value has 20 digits, so 21 bytes always suffice. If the number does not fit, the
// buffer becomes an empty string, not a cut number: 12345 with len 4 gives "".
void U64ToString(uint64_t value, char* buf, size_t len) {
  if (buf == nullptr || len == 0) return;
  int n = std::snprintf(buf, len, "%llu", static_cast<unsigned long long>(value));
  if (n < 0 || static_cast<size_t>(n) >= len) {
    Plinth::Trace("sprintf_s failed at line 1084");
    buf[0] = '\0';
  }
}

std::string U64ToString(uint64_t value) {
  char buf[65] = {0};
  int n = std::snprintf(buf, 64, "%llu", static_cast<unsigned long long>(value));
  if (n < 0) {
    Plinth::Trace("snprintf_s failed at line 930, errno: %d", -1);
    return std::string();
  }
  return buf;
}

// Goes through decimal text, the reverse of TEValueToU64, so the value is never narrowed to a
// smaller integer type.
TEValue U64ToTEValue(uint64_t value) { return TEValue(refl::CNumeric(U64ToString(value))); }

// The vector conversions keep length and order, so position i still belongs to column i.
std::vector<int> TEValueVecToIntVec(const std::vector<TEValue>& v) {
  std::vector<int> out;
  out.reserve(v.size());
  for (const TEValue& x : v) out.push_back(static_cast<int>(x));
  return out;
}
std::vector<uint64_t> TEValueVecToU64Vec(const std::vector<TEValue>& v) {
  std::vector<uint64_t> out;
  out.reserve(v.size());
  for (const TEValue& x : v) out.push_back(TEValueToU64(x));
  return out;
}
std::vector<TEValue> IntVecToTEValueVec(const std::vector<int>& v) { return std::vector<TEValue>(v.begin(), v.end()); }
std::vector<TEValue> U64VecToTEValueVec(const std::vector<uint64_t>& v) {
  std::vector<TEValue> out;
  out.reserve(v.size());
  for (uint64_t x : v) out.push_back(U64ToTEValue(x));
  return out;
}

// Compares instead of subtracting, since a difference such as INT_MIN - 1 would overflow and give
// the wrong sign.
int CompareInt(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
int CompareU64(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace Questor
