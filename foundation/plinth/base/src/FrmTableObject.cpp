/*
 * Adds a read cursor and column types to the base table. Calling the object steps to the next row,
 * operator[] picks a cell in that row, and each operator>> reads a cell through Take and moves one
 * to the right. The cursor is kept both as indexes and as pointers into the rows, so the two must
 * change together.
 */
#include "FrmTableObject.h"

#include "PlinthText.h"

namespace Plinth {

CFrmTableObject::CFrmTableObject() = default;

CFrmTableObject::CFrmTableObject(const CFrmTableObject& other) : CKLDTableObject(other) { *this = other; }

CFrmTableObject& CFrmTableObject::operator=(const CFrmTableObject& other) {
  if (this == &other) return *this;
  CKLDTableObject::operator=(other);
  m_vecColType = other.m_vecColType;
  m_iCurCol = other.m_iCurCol;
  m_iCurRow = other.m_iCurRow;
  m_uCellPos = other.m_uCellPos;
  // The pointers are rebuilt from the indexes, because those of the other table point into its
  // rows, not into this one's.
  m_pCurRow = other.m_pCurRow ? GetRow(m_iCurRow) : nullptr;
  m_pCurCell = (m_pCurRow && other.m_pCurCell && m_uCellPos < m_pCurRow->size()) ? &(*m_pCurRow)[m_uCellPos]
                                                                                 : nullptr;
  return *this;
}

CFrmTableObject::~CFrmTableObject() = default;

void CFrmTableObject::ResetCursor() {
  m_iCurCol = -1;
  m_iCurRow = -1;
  m_pCurRow = nullptr;
  m_pCurCell = nullptr;
  m_uCellPos = 0;
}

void CFrmTableObject::RemoveAll() {
  ResetCursor();
  m_vecColName.clear();
  m_vecColType.clear();
  CKLDTableObject::RemoveAll();
}

int CFrmTableObject::AddCol(const char* name) {
  if (name == nullptr) return -1;
  std::string n(name);
  // A taken name gets the index of the matching column appended, and the scan goes on with the
  // longer name: with columns A and A0, adding A gives A0 and then A01.
  for (size_t i = 0; i < m_vecColName.size(); ++i)
    if (m_vecColName[i] == n) n += IntToStr(static_cast<int>(i));
  // Columns can be added only while the table has no rows.
  if (!m_vecRows.empty()) return -1;
  m_vecColName.push_back(n);
  m_vecColType.push_back(refl::Enum::DT_None);
  return 0;
}

CKLDTableObject::Row* CFrmTableObject::operator()() {
  if (m_vecRows.empty()) return nullptr;
  int next = m_pCurRow ? m_iCurRow + 1 : 0;
  // Past the last row the cursor is reset, so a loop ends on null and the next call starts over:
  // two rows give row 0, row 1, null, row 0.
  if (next >= static_cast<int>(m_vecRows.size())) {
    ResetCursor();
    return nullptr;
  }
  m_iCurRow = next;
  m_pCurRow = &m_vecRows[next];
  m_uCellPos = 0;
  m_pCurCell = m_pCurRow->empty() ? nullptr : &(*m_pCurRow)[0];
  m_iCurCol = 0;
  return m_pCurRow;
}

// Clamps to the cells of the current row: with three cells, 7 selects cell 2 and -1 selects cell
// 0. Without a current row nothing changes.
void CFrmTableObject::Position(long col) {
  if (m_pCurRow == nullptr) return;
  if (m_pCurRow->empty()) {
    m_pCurCell = nullptr;
    m_iCurCol = -1;
    return;
  }
  long last = static_cast<long>(m_pCurRow->size()) - 1;
  if (col > last) col = last;
  if (col < 0) col = 0;
  m_uCellPos = static_cast<size_t>(col);
  m_pCurCell = &(*m_pCurRow)[m_uCellPos];
  m_iCurCol = static_cast<int>(col);
}

CFrmTableObject& CFrmTableObject::operator[](unsigned long col) {
  // Capped before the conversion to signed, so that a huge index ends at the last cell instead of
  // turning negative and selecting the first.
  Position(col > 0x7FFFFFFFul ? 0x7FFFFFFFl : static_cast<long>(col));
  return *this;
}

CFrmTableObject& CFrmTableObject::operator[](const CStdString& name) {
  Position(FindCol(name.c_str()));
  return *this;
}

// Returns the current cell and advances, or null once the row is used up. The row itself stays
// current, so operator[] can go back to a cell after the end was reached.
const TEValue* CFrmTableObject::Take() {
  if (m_pCurRow != nullptr && m_pCurCell != nullptr && m_uCellPos < m_pCurRow->size()) {
    const TEValue* cell = m_pCurCell;
    ++m_uCellPos;
    m_pCurCell = m_uCellPos < m_pCurRow->size() ? &(*m_pCurRow)[m_uCellPos] : nullptr;
    if (m_pCurCell == nullptr) m_uCellPos = m_pCurRow->size();
    return cell;
  }
  m_pCurCell = nullptr;
  m_iCurCol = -1;
  return nullptr;
}

// When no cell is left the target keeps its old value and no error is reported, so callers should
// set a default before reading.
#define PLINTH_READ_AS(T)                                   \
  CFrmTableObject& CFrmTableObject::operator>>(T& v) {      \
    if (const TEValue* c = Take()) v = static_cast<T>(*c);  \
    return *this;                                           \
  }
PLINTH_READ_AS(char)
PLINTH_READ_AS(unsigned char)
PLINTH_READ_AS(short)
PLINTH_READ_AS(unsigned short)
PLINTH_READ_AS(int)
PLINTH_READ_AS(unsigned int)
PLINTH_READ_AS(long)
PLINTH_READ_AS(unsigned long)
PLINTH_READ_AS(float)
PLINTH_READ_AS(double)
#undef PLINTH_READ_AS

CFrmTableObject& CFrmTableObject::operator>>(TEValue& v) {
  if (const TEValue* c = Take()) v = *c;
  return *this;
}
CFrmTableObject& CFrmTableObject::operator>>(refl::CValue& v) {
  if (const TEValue* c = Take()) v = c->Value();
  return *this;
}
CFrmTableObject& CFrmTableObject::operator>>(refl::CBinary& v) {
  if (const TEValue* c = Take()) v = static_cast<refl::CBinary>(*c);
  return *this;
}
CFrmTableObject& CFrmTableObject::operator>>(refl::CNumeric& v) {
  if (const TEValue* c = Take()) v = static_cast<refl::CNumeric>(*c);
  return *this;
}
CFrmTableObject& CFrmTableObject::operator>>(CStdString& v) {
  if (const TEValue* c = Take()) v = CStdString(c->As_TEString());
  return *this;
}
CFrmTableObject& CFrmTableObject::operator>>(std::string& v) {
  if (const TEValue* c = Take()) v = c->As_TEString();
  return *this;
}

int CFrmTableObject::SetColType(int col, refl::Enum::DataTypeEnum kind) {
  // Valid indexes are those of columns added through AddCol, which appends a type entry with each
  // name.
  if (col < 0 || static_cast<size_t>(col) >= m_vecColType.size()) return -1;
  m_vecColType[col] = kind;
  return 0;
}

refl::Enum::DataTypeEnum CFrmTableObject::GetColType(int col) const {
  if (col < 0 || static_cast<size_t>(col) >= m_vecColType.size()) return refl::Enum::DT_None;
  return m_vecColType[col];
}

}  // namespace Plinth
