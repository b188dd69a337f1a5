// Value types and the table-object, value and SQL-text helpers of the engine.
#include "kld_frame_questor_dbctrl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "PlinthTrace.h"
#include "ZetoTrim.h"
#include "securec.h"

namespace Questor {

// Compares typed values, copies and searches table objects, and cuts, trims and quotes text for
// SQL. The functions work on their arguments alone and keep no state between calls; the pointer
// defined here starts out null. CompareTEValue is the basis of the typed row search, and the
// integer row search is what AddRowToTableObject uses to refuse duplicates. Result codes differ
// from function to function, so check each one before testing for zero.
CKLDUnifyQueryDBCtrl* g_pUnifyQueryCtrl = nullptr;

namespace {

bool IsSignedKind(int kind) { return (kind >= 13 && kind <= 16) || kind == 23 || kind == 24; }

// Uses nothing but the less-than operator and avoids a subtraction, which could overflow for
// far-apart numbers.
template <typename T>
int Three(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The kind of a alone decides how both values are read, so swapping the arguments can change the
// outcome when the kinds differ. Under a signed kind 9 sorts before 10; as text "9" sorts after
// "10".
int CompareTEValue(const TEValue& a, const TEValue& b) {
  int kind = a.TypeCode();
  if (IsSignedKind(kind)) return Three(static_cast<long long>(a), static_cast<long long>(b));
  // Kept apart from the signed kinds because a value of 2^63 or more does not fit a signed long
  // long.
  if (kind == 25) return Three(static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  std::string ta = a.As_TEString();
  std::string tb = b.As_TEString();
  int c = ta.compare(tb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SetQuestorRetValue(AsnKLDUnifyQueryRet& ret, int startRow, int rowCount, int totalCount, int currentRow) {
  ret.iStartRow = startRow;
  ret.iRowCount = rowCount;
  ret.iTotalCount = totalCount;
  ret.iCurrentRow = currentRow;
}

// Both startRow and rowCount are also outputs: they come back as the start and count really used.
// With 10 source rows, start 8 and count 5, two rows are copied and rowCount becomes 2.
int GetRowDataFromTableObject(Plinth::CKLDTableObject& target, Plinth::CKLDTableObject& source, int& startRow,
                              int& rowCount) {
  if (startRow < 0) startRow = 0;
  target.RemoveAll();
  // The target takes the source's columns alone (RemoveAll keeps columns).
  for (int n = target.GetColCount(); n > 0; --n)
    if (target.DeleteCol(target.GetColName(n - 1)) != 0) break;
  int cols = source.GetColCount();
  for (int c = 0; c < cols; ++c) target.AddCol(source.GetColName(c));
  int total = source.GetRowCount();
  // A start past the end is not an error; the target then has the source's columns and no rows.
  if (startRow >= total) {
    rowCount = 0;
    return 0;
  }
  int n = rowCount;
  // A count of -1 asks for everything up to the end; other negative counts become 0 below.
  // Comparing with total - startRow avoids the overflow that startRow + n could cause.
  if (n == -1 || n > total - startRow) n = total - startRow;
  if (n < 0) n = 0;
  target.AddRow(n);
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < cols; ++c) target.SetCellValue(c, k, source.GetCellValue(c, startRow + k));
  rowCount = n;
  return 0;
}

namespace {

// The search range of both FindRowFromTableObject forms: false when empty.
bool SearchRange(Plinth::CKLDTableObject& table, int firstRow, int lastRow, size_t keyLen, int& last) {
  // The key must have one value per column, since the searches compare whole rows.
  if (keyLen != static_cast<size_t>(table.GetColCount())) return false;
  last = std::min(lastRow, table.GetRowCount() - 1);
  return firstRow <= last;
}

}  // namespace

// Scans linearly and returns the first matching row, with lastRow included in the range. Cells are
// converted to int before the comparison.
int FindRowFromTableObject(Plinth::CKLDTableObject& table, int firstRow, int lastRow, const std::vector<int>& key) {
  int last = 0;
  if (!SearchRange(table, firstRow, lastRow, key.size(), last)) return -1;
  for (int r = std::max(firstRow, 0); r <= last; ++r) {
    bool match = true;
    for (size_t c = 0; c < key.size() && match; ++c)
      match = static_cast<int>(table.GetCellValue(static_cast<int>(c), r)) == key[c];
    if (match) return r;
  }
  return -1;
}

int FindRowFromTableObject(Plinth::CKLDTableObject& table, int firstRow, int lastRow, const std::list<TEValue>& key) {
  int last = 0;
  if (!SearchRange(table, firstRow, lastRow, key.size(), last)) return -1;
  for (int r = std::max(firstRow, 0); r <= last; ++r) {
    bool match = true;
    int c = 0;
    // The cell is passed first, so its kind and not the key's decides how the two are compared.
    for (auto it = key.begin(); it != key.end() && match; ++it, ++c)
      match = CompareTEValue(table.GetCellValue(c, r), *it) == 0;
    if (match) return r;
  }
  return -1;
}

// Keeps the rows distinct: -2 means the key does not fit the columns, -1 that the row is already
// there, and otherwise the new row's index is returned.
int AddRowToTableObject(Plinth::CKLDTableObject& table, const std::vector<int>& key) {
  int cols = table.GetColCount();
  if (cols < 1 || key.size() != static_cast<size_t>(cols)) return -2;
  if (FindRowFromTableObject(table, 0, table.GetRowCount() - 1, key) >= 0) return -1;
  // Read before AddRow, because the old count is the index of the new row.
  int row = table.GetRowCount();
  table.AddRow(1);
  for (int c = 0; c < cols; ++c) table.SetCellValue(c, row, TEValue(key[static_cast<size_t>(c)]));
  return row;
}

// Gives -1 for null, 1 for kinds 13 to 18 and 23 to 25, and 2 for the others. Kinds 17 and 18 give
// 1 here, though CompareTEValue compares them as text.
int FrameTEValueType(const TEValue& value) {
  if (value.IsNull()) return -1;
  int kind = value.TypeCode();
  return (kind >= 13 && kind <= 18) || (kind >= 23 && kind <= 25) ? 1 : 2;
}

// Appends to target without clearing it, so pass an empty string to get just the converted text.
// Source and target must be different objects, as the loop reads one while the other grows.
void UpperString(const std::string& source, std::string& target) {
  for (char ch : source) target += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

// Replaces target, unlike UpperString, and converts the letters A to Z alone, whatever the locale.
void DownString(const std::string& source, std::string& target) {
  target = source;
  for (char& ch : target)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
}

void TrimString(std::string& text) {
  // One byte more than the text, so the buffer handed to EmfTrimString ends in zero.
  std::vector<char> buf(text.size() + 1, '\0');
  errno_t rc = memcpy_s(buf.data(), buf.size(), text.data(), text.size());
  if (rc != 0) Plinth::Trace("memcpy_s failed at line 546 errno: %d", static_cast<int>(rc));
  EmfTrimString(buf.data());
  text = buf.data();
}

// The separators are a set of single characters: "a.b/c" with "./" gives "c". Text without a
// separator comes back whole, and text ending in one gives an empty string.
std::string GetRightSubString(const std::string& text, const std::string& separators) {
  if (text.empty()) return text;
  size_t pos = text.find_last_of(separators);
  return pos == std::string::npos ? text : text.substr(pos + 1);
}

// Returns 0 when the text ends with the separator and 1 otherwise. "a,,b" gives "a", "", "b" and
// 1; "a,b," gives "a", "b" and 0, with no empty last piece.
int FrameCutStringBy(std::vector<std::string>& pieces, const std::string& text, const std::string& separator) {
  pieces.clear();
  if (text.empty() || separator.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return 1;
  }
  size_t from = 0;
  for (;;) {
    size_t pos = text.find(separator, from);
    if (pos == std::string::npos) break;
    pieces.push_back(text.substr(from, pos - from));
    from = pos + separator.size();
    if (from == text.size()) return 0;
  }
  pieces.push_back(text.substr(from));
  return 1;
}

// Searches an upper-case copy of equal length, so positions found there also fit sql. New names
// are added after those already in fields.
int GetFieldListFromSQL(const std::string& sql, std::list<std::string>& fields, std::string& selectList) {
  std::string upper;
  UpperString(sql, upper);
  size_t sel = upper.find("SELECT ");
  size_t from = upper.find(" FROM ");
  if (sel == std::string::npos || from == std::string::npos) return -2;
  size_t distinct = upper.find("DISTINCT ");
  // Both offsets stop on the blank after the keyword: in "SELECT a, b FROM t" start is 6, from is
  // 11 and the list is " a, b".
  size_t start = distinct != std::string::npos ? distinct + 8 : sel + 6;
  selectList = start < from ? sql.substr(start, from - start) : std::string();
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (;;) {
    size_t comma = selectList.find(',', begin);
    std::string piece = selectList.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    TrimString(piece);
    fields.push_back(piece);
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return 0;
}

// Doubles each single quote, so that it's becomes it''s, and leaves other characters alone.
std::string UniFormQuotSql(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    out += ch;
    if (ch == '\'') out += '\'';
  }
  return out;
}

}  // namespace Questor
