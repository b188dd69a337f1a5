/*
 * Declares the storage of a query's row blocks in two layers. CKLDTableBaseObject is the common
 * face of all cell kinds, with one overload per cell type; the template under it stores whole rows
 * of int or TEValue, and CU64TableObject stores a single column of values. CKLD175TableObjectEx
 * holds one such table by base pointer, chosen by its kind, so that its callers deal in TEValue
 * whatever the cells are. Cells are addressed column first, then row. A table keeps its row count
 * apart from its stored rows, and both limit which cells are in range.
 */
#pragma once
// Typed result tables: the in-memory blocks of a window's query. A 175 table
// owns one typed table whose cells are all of one kind (0 int, 1 unsigned
// 64-bit in one optionally indexed column, 3 TEValue) and converts between
// TEValue and that kind. Operations of another cell kind answer the base's
// negative codes. The tables lock nothing: their owner serialises use.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "DaoCursor.h"
#include "ReflNumeric.h"
#include "TEValue.h"

namespace Questor {

// Operations that depend on the cell type have a default body that refuses the call, and a table
// overrides the forms of its own kind. Operations that do not depend on it are pure virtual, so
// every table must supply them.
class CKLDTableBaseObject {
 public:
  // Virtual because a block holds its table through a pointer to this base; deleting a derived
  // table through that pointer is undefined without it.
  virtual ~CKLDTableBaseObject() = default;

  // Each refused overload has its own code, so the number tells which cell type was asked for: -1
  // int, -2 TEValue, -3 unsigned 64-bit.
  virtual int Initialize(int fill, int rows) { return Unused(fill, rows, -1); }
  virtual int Initialize(const TEValue& fill, int rows) { return Unused(fill, rows, -2); }
  virtual int Initialize(uint64_t fill, int rows) { return Unused(fill, rows, -3); }
  virtual void RemoveAll() = 0;
  virtual int AddCol(const std::string& name) = 0;
  virtual int DeleteCol(const std::string& name) = 0;
  virtual int GetColCount() = 0;
  virtual int SetColName(int col, const std::string& name) = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual bool IsInitialized() = 0;
  virtual const std::string& GetColName(int col) = 0;
  virtual int FindCol(const std::string& name) = 0;
  // The argument's type decides between two meanings: AddRow(5) takes 5 as a number of rows,
  // whereas AddRow(uint64_t{5}) takes it as a value. An unsigned int argument is ambiguous between
  // the two and does not compile.
  virtual int AddRow(int count) = 0;
  virtual int AddRow(const std::list<int>&) { return -110; }
  virtual int AddRow(const std::list<TEValue>&) { return -111; }
  virtual int AddRow(const std::list<uint64_t>&) { return -112; }
  virtual int AddRow(const std::vector<int>&) { return -120; }
  virtual int AddRow(const std::vector<TEValue>&) { return -121; }
  virtual int AddRow(const std::vector<uint64_t>&) { return -122; }
  virtual int AddRow(uint64_t) { return -123; }
  virtual int DeleteRow(int start, int count) = 0;
  virtual int GetRowCount() = 0;
  // The codes -150 to -152 belong to the forms that take a column number, -160 to -162 to those
  // that take a column name.
  virtual int SetCellValue(int, int, int) { return -150; }
  virtual int SetCellValue(int, int, const TEValue&) { return -151; }
  virtual int SetCellValue(int, int, uint64_t) { return -152; }
  virtual int SetCellValue(const std::string&, int, int) { return -160; }
  virtual int SetCellValue(const std::string&, int, const TEValue&) { return -161; }
  virtual int SetCellValue(const std::string&, int, uint64_t) { return -162; }
  virtual int GetCellValue(int, int, int**) { return -17; }
  virtual int GetCellValue(int, int, TEValue**) { return -18; }
  virtual int GetCellValue(int, int, uint64_t**) { return -19; }
  virtual int GetCellValue(const std::string&, int, int**) { return -20; }
  virtual int GetCellValue(const std::string&, int, TEValue**) { return -21; }
  virtual int GetCellValue(const std::string&, int, uint64_t**) { return -22; }
  // The forms of another cell kind find nothing (-2) and leave row untouched.
  virtual int FindRow(const std::vector<int>&, int, int, int&) { return -2; }
  virtual int FindRow(const std::vector<TEValue>&, int, int, int&) { return -2; }
  virtual int FindRow(const std::vector<uint64_t>&, int, int, int&) { return -2; }
  // -2 is also what CKLD175TableObjectEx::FindRow gives for no match, so unlike the other defaults
  // this code does not show that the wrong cell kind was asked.
  virtual int FindRow(uint64_t, int, int, int&) { return -2; }
  virtual void SetTableName(const std::string& name) = 0;
  virtual std::string GetTableName() = 0;
  // These defaults do nothing at all and have no result, so a caller must set its pointer to null
  // beforehand to notice that no row was handed out.
  virtual void GetRow(int, std::vector<int>**) {}
  virtual void GetRow(int, std::vector<TEValue>**) {}
  virtual void GetRow(int, std::vector<uint64_t>**) {}

 private:
  // Takes the arguments of a refused call only to use them up, and returns the code unchanged.
  template <typename T>
  static int Unused(const T&, int, int code) {
    return code;
  }
};

// Table of int (T = int) or TEValue (T = TEValue) cells.
template <typename T>
class CKLDTableObjectEx : public CKLDTableBaseObject {
 public:
  CKLDTableObjectEx() = default;
  // Sets up the columns only: three names give a column count of 3, with no rows and
  // IsInitialized() still false.
  explicit CKLDTableObjectEx(const std::vector<std::string>& cols)
      : m_vecColName(cols), m_iColCount(static_cast<int>(cols.size())) {}
  ~CKLDTableObjectEx() override = default;

  int Initialize(int fill, int rows) override;
  int Initialize(const TEValue& fill, int rows) override;
  // T is int or TEValue, so the uint64_t forms here and below go to the base's refusal. They are
  // spelled out because declaring any overload in this class hides the base's others of that name.
  // The qualified call is not virtual and so cannot come back here.
  int Initialize(uint64_t fill, int rows) override { return CKLDTableBaseObject::Initialize(fill, rows); }
  // Drops the rows only; the column names, the column count and the initialized flag stay as they
  // were.
  void RemoveAll() override {
    m_rows.clear();
    m_iRowCount = 0;
  }
  int AddCol(const std::string& name) override;
  int DeleteCol(const std::string& name) override;
  int GetColCount() override { return m_iColCount; }
  int SetColName(int col, const std::string& name) override;
  // Changes the count alone and neither adds nor frees stored rows. With 3 rows stored,
  // SetRowCount(10) makes GetRowCount() answer 10 while InRange still refuses row 5;
  // SetRowCount(2) puts row 2 out of range though it is still stored.
  void SetRowCount(int rows) override { m_iRowCount = rows; }
  bool IsInitialized() override { return m_bInitialized; }
  const std::string& GetColName(int col) override;
  int FindCol(const std::string& name) override;
  int AddRow(int count) override;
  int AddRow(const std::list<int>& v) override;
  int AddRow(const std::list<TEValue>& v) override;
  int AddRow(const std::list<uint64_t>& v) override { return CKLDTableBaseObject::AddRow(v); }
  int AddRow(const std::vector<int>& v) override;
  int AddRow(const std::vector<TEValue>& v) override;
  int AddRow(const std::vector<uint64_t>& v) override { return CKLDTableBaseObject::AddRow(v); }
  int AddRow(uint64_t v) override { return CKLDTableBaseObject::AddRow(v); }
  int DeleteRow(int start, int count) override;
  int GetRowCount() override { return m_iRowCount; }
  int SetCellValue(int col, int row, int v) override;
  int SetCellValue(int col, int row, const TEValue& v) override;
  int SetCellValue(int col, int row, uint64_t v) override { return CKLDTableBaseObject::SetCellValue(col, row, v); }
  int SetCellValue(const std::string& col, int row, int v) override;
  int SetCellValue(const std::string& col, int row, const TEValue& v) override;
  int SetCellValue(const std::string& col, int row, uint64_t v) override {
    return CKLDTableBaseObject::SetCellValue(col, row, v);
  }
  int GetCellValue(int col, int row, int** out) override;
  int GetCellValue(int col, int row, TEValue** out) override;
  int GetCellValue(int col, int row, uint64_t** out) override {
    return CKLDTableBaseObject::GetCellValue(col, row, out);
  }
  int GetCellValue(const std::string& col, int row, int** out) override;
  int GetCellValue(const std::string& col, int row, TEValue** out) override;
  int GetCellValue(const std::string& col, int row, uint64_t** out) override {
    return CKLDTableBaseObject::GetCellValue(col, row, out);
  }
  int FindRow(const std::vector<int>& key, int start, int end, int& row) override;
  int FindRow(const std::vector<TEValue>& key, int start, int end, int& row) override;
  int FindRow(const std::vector<uint64_t>& key, int start, int end, int& row) override {
    return CKLDTableBaseObject::FindRow(key, start, end, row);
  }
  int FindRow(uint64_t key, int start, int end, int& row) override {
    return CKLDTableBaseObject::FindRow(key, start, end, row);
  }
  void SetTableName(const std::string& name) override { m_strTableName = name; }
  std::string GetTableName() override { return m_strTableName; }
  void GetRow(int row, std::vector<int>** out) override;
  void GetRow(int row, std::vector<TEValue>** out) override;
  void GetRow(int row, std::vector<uint64_t>** out) override { CKLDTableBaseObject::GetRow(row, out); }

 private:
  // The order of the tests matters: negatives go first because the cast to size_t would turn -1
  // into a huge number, and the row is proved to exist before its size is read. The row's own size
  // is tested as well as m_iColCount, since a stored row may be shorter than the column list.
  bool InRange(int col, int row) const {
    return row >= 0 && row < m_iRowCount && static_cast<size_t>(row) < m_rows.size() && col >= 0 && col < m_iColCount &&
           static_cast<size_t>(col) < m_rows[static_cast<size_t>(row)].size();
  }
  // The typed operations behind the overloads: cells of type V are this
  // table's when V is T; any other V gets the base's answer.
  template <typename V>
  int InitializeOf(const V& fill, int rows);
  // C is the whole container type, so the list and the vector forms of AddRow can share one body.
  template <typename C>
  int AddRowOf(const C& values);
  template <typename V>
  int SetCellOf(int col, int row, const V& v);
  template <typename V>
  int SetNamedCellOf(const std::string& col, int row, const V& v);
  template <typename V>
  int GetCellOf(int col, int row, V** out);
  template <typename V>
  int GetNamedCellOf(const std::string& col, int row, V** out);
  template <typename K>
  int FindRowOf(const std::vector<K>& key, int start, int end, int& row);
  template <typename V>
  void GetRowOf(int row, std::vector<V>** out);

  std::string m_strTableName;
  std::vector<std::string> m_vecColName;
  // Held row by row: the cell is m_rows[row][col], the reverse of the (col, row) order of the
  // methods' arguments.
  std::vector<std::vector<T>> m_rows;
  // The row count reported to callers. It can differ from m_rows.size() after SetRowCount, so an
  // index must be checked against both.
  int m_iRowCount = 0;
  bool m_bInitialized = false;
  int m_iColCount = 0;
};

// Stops each including file from instantiating the template itself. The larger members have no
// body in this header, so a table of another T needs an explicit instantiation where those bodies
// are visible.
extern template class CKLDTableObjectEx<int>;
extern template class CKLDTableObjectEx<TEValue>;

// One column of unsigned 64-bit values, with an optional index from value to
// the last row holding it.
class CU64TableObject : public CKLDTableBaseObject {
 public:
  CU64TableObject() = default;
  explicit CU64TableObject(const std::string& colName) : m_strColName(colName), m_iColPresent(1) {}
  // The values, the index and the indexed flag are copied together, so the copy's index fits its
  // own values. Copying a CKLD175TableObjectEx, by contrast, brings no rows along.
  CU64TableObject(const CU64TableObject& o) = default;
  CU64TableObject& operator=(const CU64TableObject& o) = default;
  ~CU64TableObject() override = default;

  using CKLDTableBaseObject::AddRow;
  using CKLDTableBaseObject::FindRow;
  using CKLDTableBaseObject::GetCellValue;
  using CKLDTableBaseObject::GetRow;
  using CKLDTableBaseObject::Initialize;
  using CKLDTableBaseObject::SetCellValue;

  // Overrides the unsigned 64-bit form only. The using-declarations above keep the int and TEValue
  // forms callable on this class, where they answer with the base's codes.
  int Initialize(uint64_t fill, int rows) override;
  void RemoveAll() override;
  int AddCol(const std::string& name) override;
  int DeleteCol(const std::string& name) override;
  // The answer is fixed at 1 and does not depend on m_iColPresent.
  int GetColCount() override { return 1; }
  int SetColName(int col, const std::string& name) override;
  // Sets the count without resizing m_values, so a row beyond the stored values stays out of
  // range.
  void SetRowCount(int rows) override { m_iRowCount = rows; }
  bool IsInitialized() override { return m_bInitialized; }
  // Ignores the column number. The result refers to the member itself: it follows a later change
  // of the name and must not outlive the table.
  const std::string& GetColName(int) override { return m_strColName; }
  int FindCol(const std::string& name) override { return name == m_strColName ? 0 : -1; }
  int AddRow(int count) override;
  int AddRow(uint64_t value) override;
  int DeleteRow(int start, int count) override;
  int GetRowCount() override { return m_iRowCount; }
  int SetCellValue(int col, int row, uint64_t value) override;
  // An unknown name turns into column -1, a number that InRange refuses, so names need no separate
  // check here.
  int SetCellValue(const std::string& col, int row, uint64_t value) override {
    return SetCellValue(FindCol(col), row, value);
  }
  int GetCellValue(int col, int row, uint64_t** out) override;
  int GetCellValue(const std::string& col, int row, uint64_t** out) override {
    return GetCellValue(FindCol(col), row, out);
  }
  int FindRow(uint64_t key, int start, int end, int& row) override;
  void SetTableName(const std::string& name) override { m_strTableName = name; }
  std::string GetTableName() override { return m_strTableName; }

  // Maps every value to the last row that holds it and turns the index on.
  void BuildIndex();
  bool IsIndexed() const { return m_bIndexed; }

 private:
  // Column 0 is the only valid one. The row has to lie below the reported count and also below the
  // number of stored values.
  bool InRange(int col, int row) const {
    return col >= 0 && col < 1 && row >= 0 && row < m_iRowCount && static_cast<size_t>(row) < m_values.size();
  }

  std::string m_strTableName;
  std::string m_strColName;
  std::vector<uint64_t> m_values;
  // Holds one row per value, the last one: the values 7, 9, 7 give 7 -> 2 and 9 -> 1. The rows are
  // positions, so an entry is right only while the rows keep their places; deleting row 0 there
  // would move 9 to row 0.
  std::map<uint64_t, int> m_index;
  int m_iRowCount = 0;
  // 1 when the table was constructed with a column name, 0 when it was default constructed.
  int m_iColPresent = 0;
  bool m_bInitialized = false;
  // Kept apart from m_index because an empty map can also be the index of a table without rows.
  bool m_bIndexed = false;
};

// A block of a window's rows: one typed table of kind 0 (int), 1 (unsigned
// 64-bit) or 3 (TEValue), read and written as TEValue.
class CKLD175TableObjectEx {
 public:
  explicit CKLD175TableObjectEx(uint32_t kind);
  CKLD175TableObjectEx(const std::vector<std::string>& cols, uint32_t kind);
  // Copies take the kind only, with a new empty table of it.
  CKLD175TableObjectEx(const CKLD175TableObjectEx& o);
  // A memberwise copy would leave two blocks holding the same m_pTable, which each block is meant
  // to own alone. Since a copy loses rows and column names, pass blocks by reference or pointer.
  // The declared copy operations also suppress the implicit moves, so a std::vector of blocks
  // would empty them each time it grows.
  CKLD175TableObjectEx& operator=(const CKLD175TableObjectEx& o);
  virtual ~CKLD175TableObjectEx();

  uint32_t GetKind() const { return m_uiKind; }
  bool HasTable() const { return m_pTable != nullptr; }

  void RemoveAll();
  int AddCol(const std::string& name);
  int DeleteCol(const std::string& name);
  int GetColCount();
  int SetColName(int col, const std::string& name);
  void SetRowCount(int rows);
  bool IsInitialized();
  const std::string& GetColName(int col);
  int FindCol(const std::string& name);
  int AddRow(int count);
  int DeleteRow(int start, int count);
  int GetRowCount();
  void SetTableName(const std::string& name);
  std::string GetTableName();

  // Sizes the table for rows rows of the kind's fill (int 1, u64 0, empty value).
  int Initialize(int rows);
  // Reads the cursor's next column into the cell.
  void LoadCell(int col, int row, dao::CCursorTable& cursor);
  void LoadCell(int col, int row, dao::CCursorTable& cursor, TEValue& stored);
  void SetCellValue(int col, int row, const TEValue& value);
  void SetCellValue(const std::string& col, int row, const TEValue& value);
  // Returns a TEValue by value, where the typed tables hand out a pointer to their own cell type:
  // an int or unsigned 64-bit cell has no TEValue to point to. Changing the result does not change
  // the table; use SetCellValue for that.
  TEValue GetCellValue(int col, int row);
  TEValue GetCellValue(const std::string& col, int row);
  void AddRow(const std::vector<TEValue>& values);
  // The row found in start..end, -2 when none, -1 for an empty key.
  int FindRow(const std::vector<TEValue>& key, int start, int end);
  // 0 after deleting the matching row, -3 when none matches.
  int DeleteRowByKey(const std::vector<TEValue>& key, int& row);
  void BuildIndex();

 private:
  // Static, so it can run while a block is still being constructed: it depends on the kind passed
  // in and on no member. The result is a base pointer, which lets the rest of the class work
  // without naming the cell type.
  static CKLDTableBaseObject* MakeTable(uint32_t kind);

  // Tells which typed table m_pTable points to, and therefore which overloads of the base are
  // answered; the two must change together.
  uint32_t m_uiKind;
  CKLDTableBaseObject* m_pTable = nullptr;
  refl::CNumeric m_oNumeric;
  TEValue m_oValue;
};

std::string IntToString(int value);
uint64_t StringToU64(const char* text);
uint64_t StringToU64(const std::string& text);
uint64_t TEValueToU64(const TEValue& value);
// The largest value, 18446744073709551615, has 20 digits, so the buffer form below needs len 21 to
// hold every value with its terminator.
std::string U64ToString(uint64_t value);
// Writes the decimal text into buf (at most len - 1 characters).
void U64ToString(uint64_t value, char* buf, size_t len);
TEValue U64ToTEValue(uint64_t value);
// These four convert a whole row or key at once, matching the vector forms of AddRow and FindRow
// in the typed tables.
std::vector<int> TEValueVecToIntVec(const std::vector<TEValue>& v);
std::vector<uint64_t> TEValueVecToU64Vec(const std::vector<TEValue>& v);
std::vector<TEValue> IntVecToTEValueVec(const std::vector<int>& v);
std::vector<TEValue> U64VecToTEValueVec(const std::vector<uint64_t>& v);
int CompareInt(int a, int b);
// The sign of a difference cannot order unsigned values: 3 - 5 wraps round to 18446744073709551614
// instead of going below zero.
int CompareU64(uint64_t a, uint64_t b);

}  // namespace Questor
