#pragma once
// Temporary key tables: a key set held for one use and turned into SQL. Up
// to 509 keys become an inline list; more are loaded into a table of the
// "tempdb" database taken from a process-wide pool per class and referenced
// by a sub-select. A semaphore per class caps the tables in use at once (20
// key, 20 key/value, 10 key/string, 10 multi-column int, 10 multi-column
// string); an activation beyond that waits until an object is destroyed.
// A released table keeps its rows until its next owner loads it.
//
// Columns: key tables "cKey"; key/value "cKey", "cValue"; key/string "cKey",
// "cValue" (text, at most 389 characters kept); multi-column int
// "cKey0".."cKey5"; multi-column string "cKey0".."cKey7", "cValue0".."cValue7".
//
// Results: 0, TNMDBI_ERR_DB (no session, a statement failed),
// TEMPTBL_ERR_DATA (empty or mismatched key data).

#include <map>
#include <string>
#include <vector>

#include "TNMDBI.h"

enum : int { TEMPTBL_ERR_DATA = 0x4103F210 };

namespace NSTN_TempTbl {

// Keys at most this many are written inline.
constexpr size_t kInlineKeys = 509;
// Text values are stored cut to this many characters.
constexpr size_t kMaxTextLen = 389;

// What every temporary table object holds: the session it loads through
// and, once activated, the name of the pooled table it owns.
class TNTempTblOwner {
 public:
  const std::string& ReftblName() const { return m_strTblName; }

 protected:
  TNTempTblOwner() = default;
  explicit TNTempTblOwner(TNMDBI& mdbi) : m_mdbi(&mdbi) {}
  ~TNTempTblOwner() = default;

  std::string m_strTblName;
  bool m_bActive = false;
  TNMDBI* m_mdbi = nullptr;
};

class TNTempTblKey : public TNTempTblOwner {
 public:
  TNTempTblKey();
  explicit TNTempTblKey(TNMDBI& mdbi);
  ~TNTempTblKey();
  TNTempTblKey(const TNTempTblKey&) = delete;
  TNTempTblKey& operator=(const TNTempTblKey&) = delete;

  int GetTblName(TNMDBI& mdbi, std::string& name);
  int ActiveTempTbl();
  int InsertData2DB();

  void SetIndex(bool on) { m_bIndex = on; }
  // Replaces the keys; sorted, without duplicates.
  void SetKey(const std::vector<int>& keys);
  // Adds the keys; a key beyond the 32-bit range is left out (traced).
  void SetKey(const std::vector<unsigned long>& keys);
  void CreateIndex(int unused);
  void DropIndex();

  // "col in  (1,2) " or "col in  ( select cKey from <table> ) ".
  int GetWereExpressCrit(const std::string& col, std::string& crit);
  int GetNotInExpressCrit(const std::string& col, std::string& crit);
  // The delete of the rows of `table` whose `col` is one of the keys.
  int GetDeleteExpressStr(const std::string& table, const std::string& col, std::string& sql);
  // The delete of the rows whose `col` is one of 1 to 509 text values.
  int GetDeleteExpressStrByStr(const std::string& table, const std::string& col, const std::vector<std::string>& values,
                               std::string& sql);

  const std::vector<int>& Keys() const { return m_vecKey; }

 private:
  int Criterion(const std::string& col, const char* op, std::string& crit);

  bool m_bIndex = false;
  std::vector<int> m_vecKey;
};

class TNTempTblKeyValue : public TNTempTblOwner {
 public:
  TNTempTblKeyValue();
  explicit TNTempTblKeyValue(TNMDBI& mdbi);
  ~TNTempTblKeyValue();
  TNTempTblKeyValue(const TNTempTblKeyValue&) = delete;
  TNTempTblKeyValue& operator=(const TNTempTblKeyValue&) = delete;

  int GetTblName(TNMDBI& mdbi, std::string& name);
  int ActiveTempTbl();
  int InsertData2DB();

  void SetIndex(bool keyIndex, bool valueIndex) {
    m_bKeyIndex = keyIndex;
    m_bValueIndex = valueIndex;
  }
  void SetKey(const std::vector<int>& keys);
  void SetKey(const std::vector<unsigned long>& keys);
  // Both as passed, paired by position.
  void SetKeyValue(const std::vector<int>& keys, const std::vector<int>& values);
  // Sorted, unique keys, each with the one value.
  void SetKeyValue(const std::vector<int>& keys, int value);
  void CreateIndex(int unused);
  void DropIndex();

  std::string GetcolKeyName() const { return "cKey"; }
  std::string GetcolValueName() const { return "cValue"; }

 private:
  bool m_bKeyIndex = false;
  bool m_bValueIndex = false;
  std::vector<int> m_vecKey;
  std::vector<int> m_vecValue;
};

class TNTempTblKeyString : public TNTempTblOwner {
 public:
  TNTempTblKeyString();
  explicit TNTempTblKeyString(TNMDBI& mdbi);
  ~TNTempTblKeyString();
  TNTempTblKeyString(const TNTempTblKeyString&) = delete;
  TNTempTblKeyString& operator=(const TNTempTblKeyString&) = delete;

  int GetTblName(TNMDBI& mdbi, std::string& name);
  int ActiveTempTbl();
  // Rows go in batches of 300.
  int InsertData2DB();

  void SetKeyValue(const std::vector<int>& keys, const std::vector<std::string>& values);
  // Pairs sorted by key, one per key (the first given); keys beyond the
  // 32-bit range are left out with their values.
  void SetKeyValue(const std::vector<unsigned long>& keys, const std::vector<std::string>& values);
  // Replaces the values; their positions 0..n-1 are appended to the keys.
  void SetValue(const std::vector<std::string>& values);

 private:
  std::vector<int> m_vecKey;
  std::vector<std::string> m_vecValue;
};

class TNTempTblMulitColInt : public TNTempTblOwner {
 public:
  TNTempTblMulitColInt();
  explicit TNTempTblMulitColInt(TNMDBI& mdbi);
  ~TNTempTblMulitColInt();
  TNTempTblMulitColInt(const TNTempTblMulitColInt&) = delete;
  TNTempTblMulitColInt& operator=(const TNTempTblMulitColInt&) = delete;

  int GetTblName(TNMDBI& mdbi, std::string& name);
  int ActiveTempTbl();
  int FillKeyValue();
  int CheckCount();
  int InsertData2DB();

  // Key columns 0..5.
  std::map<int, std::vector<int>> m_mapKey;
};

class TNTempTblMulitColStr : public TNTempTblOwner {
 public:
  TNTempTblMulitColStr();
  explicit TNTempTblMulitColStr(TNMDBI& mdbi);
  ~TNTempTblMulitColStr();
  TNTempTblMulitColStr(const TNTempTblMulitColStr&) = delete;
  TNTempTblMulitColStr& operator=(const TNTempTblMulitColStr&) = delete;

  int GetTblName(TNMDBI& mdbi, std::string& name);
  int ActiveTempTbl();
  int FillKeyValue();
  int CheckCount();
  // Rows go in batches of 300.
  int InsertData2DB();

  void SetKey0(const std::vector<unsigned long>& keys) { SetKeyN(0, keys); }
  void SetKey1(const std::vector<unsigned long>& keys) { SetKeyN(1, keys); }
  void SetKey2(const std::vector<unsigned long>& keys) { SetKeyN(2, keys); }
  void SetKey3(const std::vector<unsigned long>& keys) { SetKeyN(3, keys); }
  void SetKey4(const std::vector<unsigned long>& keys) { SetKeyN(4, keys); }
  void SetKey5(const std::vector<unsigned long>& keys) { SetKeyN(5, keys); }
  void SetKey6(const std::vector<unsigned long>& keys) { SetKeyN(6, keys); }
  void SetKey7(const std::vector<unsigned long>& keys) { SetKeyN(7, keys); }

  // Key columns 0..7 and text value columns 0..7.
  std::map<int, std::vector<int>> m_mapKey;
  std::map<int, std::vector<std::string>> m_mapValue;

 private:
  // Sorted, unique keys, replacing column `col`; keys beyond the 32-bit
  // range are left out (traced).
  void SetKeyN(int col, const std::vector<unsigned long>& keys);
};

}  // namespace NSTN_TempTbl
