/*
 * Converts database values between integer, real, text and blob form, and carries them into
 * statements as parameters and out again as result rows. A result set gets its rows in one of
 * three ways: cells held in its own blocks, a shared source read by row number, or a stream read
 * forward once; the row-reading methods branch on which it has. The execution result keeps a
 * position over several such sets, with a pointer to the current row's cells. The closing part
 * maps described objects and general records to named parameters, and rows back to objects,
 * through the same value conversions.
 */
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "DaoColumnTable.h"
#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoStatus.h"
#include "DaoValue.h"

namespace dao {

// Blobs and NULL give 0, as does text that doesn't start with a number. Text is read up to the
// first character that doesn't fit, so "12abc" gives 12.
int64_t CDbValue::ConvertToInt64() const {
  switch (m_kind) {
    case KIND_INT:
      return m_int;
    case KIND_REAL:
      return RealToInt64(m_real);
    case KIND_TEXT: {
      const char* s = m_text.c_str();
      char* end = nullptr;
      // strtoll sets errno only on failure, so an old ERANGE left by another call would otherwise
      // be taken for an overflow here.
      errno = 0;
      long long v = strtoll(s, &end, 10);
      // Text with a decimal point is read again as a double and cut toward zero: "12.9" stops
      // strtoll at the point, strtod gives 12.9 and the result is 12.
      if (end != s && *end == '.') return RealToInt64(strtod(s, nullptr));
      // Text above the signed range is kept as unsigned bits: "18446744073709551615" overflows
      // strtoll, strtoull reads it whole, and the cast gives -1. Text starting with a minus stays
      // at the lowest value, where strtoll already clamped it.
      if (end != s && errno == ERANGE && s[0] != '-') return static_cast<int64_t>(strtoull(s, nullptr, 10));
      return end == s ? 0 : v;
    }
    default:
      return 0;
  }
}

// A floating value outside the signed range is converted through the
// unsigned one (values above 2^63 keep their two's-complement form), and
// clamped past either end, so no conversion is undefined.
int64_t CDbValue::RealToInt64(double d) {
  // Only NaN differs from itself; it becomes 0.
  if (!(d == d)) return 0;
  // The result -1 has the bits of the largest unsigned value. The bounds are written as powers of
  // two because a double holds those exactly, while the largest 64-bit integers would be rounded
  // up to them.
  if (d >= 18446744073709551616.0) return -1;
  if (d >= 9223372036854775808.0) return static_cast<int64_t>(static_cast<uint64_t>(d));
  if (d < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Text without a minus sign is parsed as unsigned directly. Text with a minus, a decimal point or
// no digits, and the other kinds, go through the signed conversion and keep its bits, so "-1"
// gives the largest unsigned value.
uint64_t CDbValue::AsUInt64() const {
  if (m_kind == KIND_TEXT) {
    const char* s = m_text.c_str();
    while (*s == ' ') ++s;
    if (*s != '-') {
      char* end = nullptr;
      unsigned long long v = strtoull(s, &end, 10);
      if (end != s && *end != '.') return v;
    }
  }
  return static_cast<uint64_t>(AsInt64());
}

double CDbValue::AsDouble() const {
  switch (m_kind) {
    case KIND_INT:
      return static_cast<double>(m_int);
    case KIND_REAL:
      return m_real;
    case KIND_TEXT:
      return strtod(m_text.c_str(), nullptr);
    default:
      return 0;
  }
}

std::string CDbValue::AsText() const {
  char buf[64];
  switch (m_kind) {
    case KIND_INT:
      snprintf(buf, sizeof buf, "%" PRId64, m_int);
      return buf;
    case KIND_REAL:
      // Seventeen significant digits are enough for any double to be read back unchanged, at the
      // price of longer text: 0.1 is written as 0.10000000000000001.
      snprintf(buf, sizeof buf, "%.17g", m_real);
      return buf;
    case KIND_TEXT:
    case KIND_BLOB:
      return m_text;
    default:
      return std::string();
  }
}

// Kinds are compared before contents and nothing is converted: integer 1 differs from real 1.0,
// and text differs from a blob of the same bytes. Two NULLs are equal here, unlike in SQL.
bool CDbValue::operator==(const CDbValue& o) const {
  if (m_kind != o.m_kind) return false;
  switch (m_kind) {
    case KIND_INT:
      return m_int == o.m_int;
    case KIND_REAL:
      return m_real == o.m_real;
    case KIND_TEXT:
    case KIND_BLOB:
      return m_text == o.m_text;
    default:
      return true;
  }
}

void FromDbValue(const CDbValue& v, bool& out) { out = v.AsInt64() != 0; }
// Narrow targets take the low bits without a range check: 300 read into an unsigned char gives 44.
// Unsigned targets go through AsUInt64, so text above the signed range arrives whole.
void FromDbValue(const CDbValue& v, char& out) { out = static_cast<char>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, signed char& out) { out = static_cast<signed char>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, unsigned char& out) { out = static_cast<unsigned char>(v.AsUInt64()); }
void FromDbValue(const CDbValue& v, short& out) { out = static_cast<short>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, unsigned short& out) { out = static_cast<unsigned short>(v.AsUInt64()); }
void FromDbValue(const CDbValue& v, unsigned int& out) { out = static_cast<unsigned int>(v.AsUInt64()); }
void FromDbValue(const CDbValue& v, unsigned long& out) { out = static_cast<unsigned long>(v.AsUInt64()); }
void FromDbValue(const CDbValue& v, unsigned long long& out) { out = static_cast<unsigned long long>(v.AsUInt64()); }
void FromDbValue(const CDbValue& v, float& out) { out = static_cast<float>(v.AsDouble()); }
void FromDbValue(const CDbValue& v, double& out) { out = v.AsDouble(); }
void FromDbValueText(const CDbValue& v, std::string& out) { out = v.AsText(); }
void FromDbValue(const CDbValue& v, CDbValue& out) { out = v; }

CDbValue ToDbValue(bool v) { return CDbValue::Int(v ? 1 : 0); }
CDbValue ToDbValue(char v) { return CDbValue::Int(v); }
CDbValue ToDbValue(signed char v) { return CDbValue::Int(v); }
CDbValue ToDbValue(unsigned char v) { return CDbValue::Int(v); }
CDbValue ToDbValue(short v) { return CDbValue::Int(v); }
CDbValue ToDbValue(unsigned short v) { return CDbValue::Int(v); }
CDbValue ToDbValue(int v) { return CDbValue::Int(v); }
CDbValue ToDbValue(unsigned int v) { return CDbValue::Int(v); }
CDbValue ToDbValue(long v) { return CDbValue::Int(v); }
// An unsigned 64-bit value is the signed integer of the same bits (see
// CDbValue::UInt).
CDbValue ToDbValue(unsigned long v) { return CDbValue::UInt(v); }
CDbValue ToDbValue(long long v) { return CDbValue::Int(v); }
// The largest unsigned value is held as -1; reading it through AsUInt64 restores it.
CDbValue ToDbValue(unsigned long long v) { return CDbValue::UInt(v); }
CDbValue ToDbValue(float v) { return CDbValue::Real(v); }
CDbValue ToDbValue(double v) { return CDbValue::Real(v); }
CDbValue ToDbValue(const std::string& v) { return CDbValue::Text(v); }
// A null pointer becomes NULL, while a pointer to an empty string becomes empty text.
CDbValue ToDbValue(const char* v) { return v == nullptr ? CDbValue() : CDbValue::Text(v); }
CDbValue ToDbValue(const CDbValue& v) { return v; }

// A failure must not carry code 0, so 0 is replaced by the general statement error. The texts are
// allocated at the first error only, and a later error overwrites them in place.
void CExecStatus::SetError(int64_t errCode, const std::string& message, const std::string& serverCode) {
  m_iStatus = 1;
  m_iErrCode = errCode == 0 ? DAO_ERR_STATEMENT : errCode;
  if (!m_texts) m_texts.reset(new CTexts());
  m_texts->message = message;
  m_texts->serverCode = serverCode;
}

// A shared static object lets callers hold a reference that outlives the status it was asked of.
// NullValue and NoItems work the same way.
const std::string& CExecStatus::Empty() {
  static const std::string kEmpty;
  return kEmpty;
}

const CDbValue& CExecResult::NullValue() {
  static const CDbValue kNull;
  return kNull;
}

// Copies the column names in every case, but the cells only when this set holds them itself. A
// shared stream has one position, so a row read through one copy is gone for the other.
CResultSet::CResultSet(const CResultSet& o) : m_columns(o.m_columns), m_streamWanted(o.m_streamWanted) {
  if (o.m_stream) {  // both read on from where the stream stands
    m_stream = o.m_stream;
    m_width = o.m_width;
    return;
  }
  if (o.m_source) {  // the source never changes: both read it
    m_source = o.m_source;
    m_rows = o.m_rows;
    m_width = o.m_width;
    return;
  }
  for (size_t r = 0; r < o.m_rows; ++r) {
    CDbValue* row = AppendRow(o.m_width);
    const CDbValue* from = o.RowCells(r);
    for (size_t c = 0; c < o.m_width; ++c) row[c] = from[c];
  }
}

// Block b has room for 2^b rows, and only cells of rows in use were constructed. With 5 rows of
// width 3 the blocks hold 1, 2 and 2 rows, so 3, 6 and 6 cells are destroyed before the raw memory
// is freed. A set on a source has a row count but no blocks, and the loop is skipped. Column names
// and width are left as they are.
void CResultSet::ClearRows() {
  size_t left = m_rows;
  for (size_t b = 0; b < m_blocks.size(); ++b) {
    const size_t rows = std::min(left, size_t(1) << b);
    CDbValue* cells = m_blocks[b];
    for (size_t i = 0, n = rows * m_width; i < n; ++i) cells[i].~CDbValue();
    left -= rows;
  }
  for (CDbValue* b : m_blocks) ::operator delete(b);
  m_blocks.clear();
  m_source.reset();
  m_stream.reset();
  m_rows = 0;
}

void CResultSet::SetStream(std::shared_ptr<CRowStream> stream, size_t width) {
  // The old rows must go first: ClearRows works out how many cells to destroy from the width and
  // row count still in place. SetSource keeps the same order.
  ClearRows();
  m_stream = std::move(stream);
  m_width = width;
}

void CResultSet::SetSource(std::shared_ptr<const CRowSource> source, size_t rows, size_t width) {
  ClearRows();
  m_source = std::move(source);
  m_rows = rows;
  m_width = width;
}

// Reads the next row into the result's own buffer, so cells of the previous row are overwritten
// and pointers to them must not be kept. It needs a current stream and a valid set index.
bool CExecResult::StreamNext() {
  const CResultSet& set = m_sets[m_set];
  m_rowCells.resize(set.Width());
  if (m_curStream->Next(m_rowCells.data())) {
    ++m_row;
    m_cur = m_rowCells.data();
    // The readable width is the smaller of the cells per row and the column names, so a cell
    // without a name isn't reached.
    m_curWidth = std::min(set.Width(), set.m_columns.size());
    return true;
  }
  m_cur = nullptr;
  // The end of the rows and a broken stream both arrive as false from Next; Failure tells them
  // apart. An error already in the status is kept, so the first one is reported.
  const CExecStatus* failure = m_curStream->Failure();
  if (failure != nullptr && m_status.IsOK()) m_status = *failure;
  return false;
}

void CResultSet::ReadRow(size_t row, CDbValue* out) const {
  if (m_source) {
    m_source->ReadRow(row, out);
    return;
  }
  const CDbValue* from = RowCells(row);
  for (size_t c = 0; c < m_width; ++c) out[c] = from[c];
}

// With a source, one cell costs the reading of a whole row, so ReadRow is the better choice for
// several cells of the same row.
CDbValue CResultSet::Cell(size_t row, size_t col) const {
  if (!m_source) return RowCells(row)[col];
  std::vector<CDbValue> cells(m_width);
  m_source->ReadRow(row, cells.data());
  return std::move(cells[col]);
}

// Turns a set that reads from a source into one that holds its cells. The source moves to a local
// pointer, which keeps it alive during the loop, and the row count drops to 0 so that the appended
// rows start from the beginning.
void CResultSet::HoldCells() {
  std::shared_ptr<const CRowSource> source = std::move(m_source);
  const size_t rows = m_rows, width = m_width;
  m_source.reset();
  m_rows = 0;
  std::vector<CDbValue> cells(width);
  for (size_t r = 0; r < rows; ++r) {
    source->ReadRow(r, cells.data());
    CDbValue* row = AppendRow(width);
    for (size_t c = 0; c < width; ++c) row[c] = std::move(cells[c]);
  }
}

void CExecResult::ReadRowInPlace(const CResultSet& set) {
  m_rowCells.resize(set.Width());
  // m_row counts from 1 once a row is current, while the source counts from 0; the caller must
  // have advanced m_row already.
  set.Source()->ReadRow(m_row - 1, m_rowCells.data());
  m_cur = m_rowCells.data();
  m_curSource = set.Source();
}

// Each block doubles the one before: row 0 lies in block 0, rows 1 and 2 in block 1, rows 3 to 6
// in block 2. Existing blocks are never moved, so row pointers stay good while the set grows.
void CResultSet::NewBlock() {
  const size_t rows = size_t(1) << m_blocks.size();
  // A set of width 0 still gets memory for one cell, so each block has an address of its own.
  const size_t cells = std::max<size_t>(1, rows * m_width);
  // The slot is added before the allocation: if the vector can't grow, no block is lost, and if
  // the allocation throws, the null left behind is harmless to operator delete.
  m_blocks.push_back(nullptr);
  m_blocks.back() = static_cast<CDbValue*>(::operator new(cells * sizeof(CDbValue)));
}

// A row of another width than the rows before it: they are laid out again,
// cut or padded with NULL cells.
void CResultSet::Rewiden(size_t width) {
  // Without rows there are no constructed cells to destroy, but the blocks were sized for the old
  // width and have to be freed.
  if (m_rows == 0) {
    for (CDbValue* b : m_blocks) ::operator delete(b);
    m_blocks.clear();
    m_width = width;
    return;
  }
  CResultSet wider;
  wider.m_columns = m_columns;
  for (size_t r = 0; r < m_rows; ++r) {
    CDbValue* row = wider.AppendRow(width);
    const CDbValue* from = RowCells(r);
    // The cells are moved because the old rows are dropped right after. Going from width 3 to 2
    // leaves the third cell behind; from 2 to 3 the loop stops at the second.
    for (size_t c = 0; c < width && c < m_width; ++c) row[c] = std::move(const_cast<CDbValue&>(from[c]));
  }
  *this = std::move(wider);
}

// Moves before the first row of the next set. After the last set the index is put at the number of
// sets, which makes the row count, column count and column name calls answer 0 or empty.
bool CExecResult::NextResultSet() {
  m_cur = nullptr;
  m_curStream = nullptr;
  if (m_set + 1 >= m_sets.size()) {
    m_set = m_sets.size();
    return false;
  }
  ++m_set;
  m_row = 0;
  m_nextCol = 0;
  return true;
}

size_t CExecResult::GetRowCount() const {
  if (m_set >= m_sets.size()) return 0;
  // The length of a stream isn't known ahead, so the count is of the rows read so far and grows
  // during reading.
  return m_sets[m_set].Stream() != nullptr ? m_row : m_sets[m_set].RowCount();
}
size_t CExecResult::GetColumnCount() const { return m_set < m_sets.size() ? m_sets[m_set].m_columns.size() : 0; }
std::string CExecResult::GetColumnName(size_t col) const {
  if (m_set >= m_sets.size() || col >= m_sets[m_set].m_columns.size()) return std::string();
  return m_sets[m_set].m_columns[col];
}

void CExecResult::Clear() {
  // The current-row pointers may refer to memory owned by the sets, so they are dropped together
  // with them.
  m_cur = nullptr;
  m_curStream = nullptr;
  m_sets.clear();
  m_set = 0;
  m_row = 0;
  m_nextCol = 0;
  m_status.Reset();
}

void CExecResult::AppendResultSet(CResultSet set) { m_sets.push_back(std::move(set)); }

// Copies rows into typed columns by position, not by name. A limit of 0 means no limit. The
// columns are resized before the loop, since Set writes to an index that must exist.
void CColumnTable::Fill(const CResultSet& set) {
  size_t n = set.RowCount();
  if (m_limit != 0 && n > m_limit) n = m_limit;
  const CDbValue none;
  const size_t width = set.Width();
  for (size_t c = 0; c < m_columns.size(); ++c) m_columns[c]->Resize(n);
  // The buffer is needed only for a source, which fills it anew for each row; held cells are read
  // where they lie, without a copy.
  std::vector<CDbValue> cells(set.Source() != nullptr ? width : 0);
  for (size_t i = 0; i < n; ++i) {
    const CDbValue* row = cells.data();
    if (set.Source() != nullptr)
      set.ReadRow(i, cells.data());
    else
      row = set.RowCells(i);
    for (size_t c = 0; c < m_columns.size(); ++c)
      m_columns[c]->Set(i, c < set.m_columns.size() && c < width ? row[c] : none);
  }
  m_rows = n;
}

// A name the set holds already has its value replaced; a new one is added.
template <class Name>
void CParamSet::SetNamed(Name&& name, CParamValue& v) {
  // The flag is only turned on here: it stays set when a list is later replaced by a single value.
  m_anyList = m_anyList || v.IsList();
  for (auto& kv : m_named) {
    if (kv.first.size() == name.size() && detail::SameBytes(kv.first.data(), name.data(), name.size())) {
      kv.second = std::move(v);
      return;
    }
  }
  // The name is forwarded only when it is added, so a replaced value leaves the caller's string
  // untouched, and a view is turned into an owned string only here.
  m_named.emplace_back(std::forward<Name>(name), std::move(v));
}
void CParamSet::Set(const std::string& name, CParamValue v) { SetNamed(name, v); }
void CParamSet::Set(std::string&& name, CParamValue v) { SetNamed(std::move(name), v); }
void CParamSet::SetView(std::string_view name, CParamValue& v) { SetNamed(name, v); }

const CParamValue* CParamSet::FindNotNamed(const std::string& name) const {
  // "{member.node}": the member's value, a list taken one element per run.
  static const std::string kNode = ".node";
  // The name must be longer than the suffix, so ".node" alone isn't looked up as an empty member
  // name. "ids.node" finds the value set as "ids".
  if (name.size() > kNode.size() && name.compare(name.size() - kNode.size(), kNode.size(), kNode) == 0) {
    const std::string base = name.substr(0, name.size() - kNode.size());
    for (const auto& kv : m_named)
      if (kv.first == base) return &kv.second;
  }
  // The unnamed value answers for whatever name was not found, so null is returned only when the
  // set has none.
  if (m_hasUnnamed) return &m_unnamed;
  return nullptr;
}

const std::vector<CDbValue>& CParamValue::NoItems() {
  static const std::vector<CDbValue> none;
  return none;
}

}  // namespace dao

// ---- values of the reflection library ------------------------------------------

#include "ReflClassInfor.h"
#include "ReflContainer.h"
#include "ReflRefrence.h"
#include "ReflValue.h"

namespace dao {

// Numerics and dates travel as text, which avoids rounding them through a double. Long doubles are
// narrowed to double. Types not listed are read as signed integers.
CDbValue ToDbValue(const refl::CValue& v) {
  using E = refl::Enum::DataTypeEnum;
  if (v.IsNull()) return CDbValue();
  switch (v.GetDataType()) {
    case E::DT_Float:
    case E::DT_Double:
    case E::DT_LongDouble:
      return CDbValue::Real(v.As_double());
    case E::DT_ULong:
    case E::DT_ULongLong:
      // Unsigned 64-bit values take the overload that keeps their bits, since the upper half
      // doesn't fit the signed read used below.
      return ToDbValue(v.As_unsigned_long_long());
    case E::DT_StdString:
    case E::DT_ConstCharPtr:
    case E::DT_Numeric:
    case E::DT_DateTime:
      return CDbValue::Text(v.As_std_string());
    case E::DT_Binary: {
      refl::CBinary b = v.As_CBinary();
      // The size is passed along so that zero bytes inside the data don't end the string early.
      return CDbValue::Blob(std::string(b.data(), b.size()));
    }
    default:
      return CDbValue::Int(v.As_long_long());
  }
}

// The value's kind decides the type stored in the output, whatever it held before; NULL resets it.
void FromDbValue(const CDbValue& v, refl::CValue& out) {
  switch (v.GetKind()) {
    case CDbValue::KIND_INT:
      out.ReadFrom(static_cast<long long>(v.AsInt64()));
      break;
    case CDbValue::KIND_REAL:
      out.ReadFrom(v.AsDouble());
      break;
    case CDbValue::KIND_TEXT:
      out.ReadFrom(v.Bytes());
      break;
    case CDbValue::KIND_BLOB:
      out.ReadFrom(refl::CBinary(v.Bytes().data(), v.Bytes().size()));
      break;
    default:
      out.Reset();
  }
}

namespace {
// Value members by name; vector members as lists; members that are described
// classes held by value as "member.field" (nested to a few levels).
void AddReflMembers(const refl::CClassInfor& ci, const void* obj, const std::string& prefix, int depth, CParamSet& out,
                    std::vector<std::string>* fields) {
  // Only single values of the outermost object enter the field list: lists skip it, and nested
  // calls pass null for it. Both still become parameters.
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    const refl::CGnlTypeInfor& t = a.GetType();
    std::string name = prefix + a.GetName();
    if (t.GetKind() == refl::CGnlTypeInfor::Kind_Container && !t.IsPointer() && t.GetContainer() != nullptr) {
      const refl::CContainerInfor* c = t.GetContainer();
      if (c->GetElementClass() != nullptr) continue;  // a list of objects binds no values
      const void* member = a.MemberOf(obj);
      std::vector<CDbValue> items;
      unsigned long n = c->Size(member);
      items.reserve(n);
      for (unsigned long k = 0; k < n; ++k) {
        refl::CValue v;
        c->Get(member, k, v);
        items.push_back(ToDbValue(v));
      }
      out.Set(name, CParamValue::List(std::move(items)));
      continue;
    }
    if (t.GetKind() == refl::CGnlTypeInfor::Kind_Class && !t.IsPointer() && t.GetClassInfor() != nullptr) {
      // The outermost object has depth 0, so names reach five parts, as in "a.b.c.d.e"; class
      // members below that are left out without an error.
      if (depth < 4) AddReflMembers(*t.GetClassInfor(), a.MemberOf(obj), name + ".", depth + 1, out, nullptr);
      continue;
    }
    refl::CValue v;
    if (!refl::CClassInfor::GetAttribValue(obj, a, v)) continue;  // members without a value type
    out.Set(name, CParamValue(ToDbValue(v)));
    if (fields != nullptr) fields->push_back(name);
  }
}
}  // namespace

void ReflRecordToParams(const refl::CClassInfor& ci, const void* obj, CParamSet& out) {
  std::vector<std::string> fields;
  // The parameters are set first, and the record then receives the class name with the fields that
  // were collected on the way.
  AddReflMembers(ci, obj, "", 0, out, &fields);
  out.SetRecord(ci.GetName(), std::move(fields));
}

// Matches columns to members by order. For members id, tags (a container) and name, column 0 goes
// to id and column 1 to name, so the select list must follow the declaration order.
void ReflRecordFromRow(const refl::CClassInfor& ci, const CExecResult& row, void* obj) {
  size_t col = 0;
  for (size_t i = 0; i < ci.GetAttribCount() && col < row.GetColumnCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    refl::CGnlTypeInfor::TypeKind kind = a.GetType().GetKind();
    if (kind == refl::CGnlTypeInfor::Kind_Container || kind == refl::CGnlTypeInfor::Kind_Class) continue;
    refl::CValue probe;
    // The probe's value is not used; the read only tells whether the member can hold a value. A
    // member that fails it takes no column.
    if (!refl::CClassInfor::GetAttribValue(obj, a, probe)) continue;
    const CDbValue& cell = row.GetValue(col++);
    // A NULL cell uses up its column but leaves the member as it was, so the object should hold
    // its defaults beforehand.
    if (cell.IsNull()) continue;
    refl::CValue v;
    FromDbValue(cell, v);
    refl::CClassInfor::SetAttribValue(obj, a, v);
  }
}

// An unbound reference, or one to something other than a basic type, gives a default parameter
// value.
CParamValue ValueOfRefrence(const refl::CRefrence& r) {
  if (!r.IsBound() || r.GetType().GetKind() != refl::CGnlTypeInfor::Kind_Basic) return CParamValue();
  refl::CValue v;
  v.ReadFrom(r.GetType().GetDataType(), r.GetObject());
  return CParamValue(ToDbValue(v));
}

}  // namespace dao

// ---- general records ---------------------------------------------------------------

namespace dao {

CParamSet MakeParamSet(const refl::CGnlClass& record) {
  CParamSet p;
  p.Reserve(record.GetMemberCount());
  for (const auto& name : record.GetMemberNames()) {
    // The name comes from the record's own list, so the member found is used without a null check.
    const refl::CGnlClass::Member* m = record.FindMember(name);
    // A container member becomes one list parameter with its elements in order, an empty one an
    // empty list; other members are read through their stored data type.
    if (m->container != nullptr) {
      std::vector<CDbValue> items;
      unsigned long n = m->container->Size(m->object);
      items.reserve(n);
      for (unsigned long k = 0; k < n; ++k) {
        refl::CValue v;
        m->container->Get(m->object, k, v);
        items.push_back(ToDbValue(v));
      }
      p.Set(name, CParamValue::List(std::move(items)));
    } else {
      refl::CValue v;
      v.ReadFrom(m->dataType, m->object);
      p.Set(name, CParamValue(ToDbValue(v)));
    }
  }
  return p;
}

}  // namespace dao
