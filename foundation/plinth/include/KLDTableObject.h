#pragma once
// A small in-memory table: a name, column names and rows of TEValue cells.
// Columns are set up while the table has no rows; every row holds one cell
// per column.

#include <string>
#include <vector>

#include "TEValue.h"

namespace Plinth {

class CKLDTableObject {
 public:
  typedef std::vector<TEValue> Row;
  typedef std::vector<Row> Rows;

  CKLDTableObject();
  explicit CKLDTableObject(const std::vector<std::string>& cols);
  CKLDTableObject(const CKLDTableObject& other);
  CKLDTableObject& operator=(const CKLDTableObject& other);
  virtual ~CKLDTableObject();

  // Removes all rows (columns stay) and forgets the sort.
  virtual void RemoveAll();
  // 0; -1 when the name exists; -2 when the table has rows.
  virtual int AddCol(const char* name);

  void SetTableName(const char* name);
  const char* GetTableName() const { return m_strTableName.c_str(); }
  // 0; -1 when the table has rows; -2 when there is no such column.
  int DeleteCol(const char* name);
  int SetColName(int index, const char* name);
  const char* GetColName(int index) const;
  int GetColCount() const { return static_cast<int>(m_vecColName.size()); }
  int FindCol(const char* name) const;

  int GetRowCount() const { return static_cast<int>(m_vecRows.size()); }
  // Appends count empty rows; -1 without columns.
  int AddRow(int count);
  // Removes up to count rows from first on; -1 when first is out of range.
  int DeleteRow(int first, int count);
  // Sets the number of rows; the column count argument is ignored.
  int Initilize(int rows, int cols);

  int SetCellValue(int col, int row, const TEValue& value);
  int SetCellValue(const char* col, int row, const TEValue& value);
  // The shared empty value when out of range.
  const TEValue& GetCellValue(int col, int row) const;
  const TEValue& GetCellValue(const char* col, int row) const;
  Row* GetRow(int row);
  const Row* GetRowEx(int row) const;
  Rows* GetTable() { return &m_vecRows; }

  // Exchange sort: a row stays before another when any of its key cells
  // compares lower (ascending for one key column). -1 for an empty key list.
  int Sort(std::vector<int>& keys, int sortType);
  int GetSortType() const { return m_iSortType; }

  Rows::iterator FindRowLocation(const Row* row, Rows::iterator start, std::vector<int>& rowKeys,
                                 std::vector<int>& ownKeys);
  // Index of the first matching row; -1 none; -5 this table has no rows;
  // -2 the other table has no such row.
  int FindRowLocation(CKLDTableObject* other, int otherRow, int firstRow, std::vector<int>& otherKeys,
                      std::vector<int>& ownKeys);
  int DetectIfModified(CKLDTableObject* other, int otherRow, int ownRow, std::vector<int>& otherKeys,
                       std::vector<int>& ownKeys, bool collectNames, std::string& names);
  int DetectIfEqual(CKLDTableObject* other, int otherRow, int ownRow, std::vector<int>& otherKeys,
                    std::vector<int>& ownKeys);

  // -1, 0 or 1, by the value kind of a: the signed kinds up to long long and
  // unsigned short/int as signed numbers, unsigned long as unsigned, every
  // other kind (floating ones included) as text.
  static int CompareCell(const TEValue& a, const TEValue& b);
  static const TEValue& EmptyValue();

 protected:
  std::string m_strTableName;
  std::vector<std::string> m_vecColName;
  Rows m_vecRows;
  int m_iSortType = -1;
};

}  // namespace Plinth
