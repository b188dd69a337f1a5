#pragma once
// Short-lived tables of the engine: names that tables of different
// processes, clients and calls never share (at most 38 characters), tables
// created with the column words of the database kind, filled by one bulk
// insert, emptied and dropped; and CKLDTempTable, which drops its table when
// it goes away. Every database operation opens its own session.

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "ReflGnlClass.h"
#include "kld_frame_questor_dbctrl.h"

namespace Questor {

constexpr int32_t kTmpTblRefused = 0x42000042;
constexpr size_t kTmpTblNameMax = 38;

// "tmp_kld_" placed in "tempdb" by the rule of the database kind.
std::string TmpKldPrefix(int dbKind);
// The column word of type code 1 (integer) or 2 (text) on a kind; empty for
// other codes.
std::string TmpTblColumnWord(int dbKind, int typeCode);

class _TmpTblNameSeed {
 public:
  virtual ~_TmpTblNameSeed() = default;
  virtual std::string GetName() const { return std::string(); }
  virtual std::string GetSeedType() const { return "0"; }

  // prefix + low 16 bits of procId + "_" + seed type + "_" + id [+ "_" + extra]...,
  // cut to 38 characters.
  static std::string MakeName(int dbKind, uint32_t procId, const std::string& seedType, const std::string& id,
                              const std::vector<std::string>& extras);
};

// A table of one query client.
class _TmpTblHCNameSeed : public _TmpTblNameSeed {
 public:
  _TmpTblHCNameSeed(const KLDQueryClientHandle& handle, const std::string& text1, const std::string& text2)
      : m_oHandle(handle), m_strText1(text1), m_strText2(text2) {}
  std::string GetName() const override;
  std::string GetSeedType() const override { return "0"; }

 private:
  KLDQueryClientHandle m_oHandle;
  std::string m_strText1;
  std::string m_strText2;
};

// A fresh name on every call: a process-wide index 0..99998.
class _TmpTblIndexSeed : public _TmpTblNameSeed {
 public:
  explicit _TmpTblIndexSeed(const std::string& suffix = std::string()) : m_strSuffix(suffix) {}
  std::string GetName() const override;
  std::string GetSeedType() const override { return "2"; }

  static int32_t _Index;

 private:
  std::string m_strSuffix;
};

class CKLDTempTableMgr {
 public:
  static CKLDTempTableMgr* Instance();

  int32_t Init(const std::string& debugSwitch);
  std::string CreateTableName(const _TmpTblNameSeed& seed) const { return seed.GetName(); }
  int32_t CreateTable(const std::string& name, const std::vector<std::string>& cols, int typeCode);
  int32_t CreateTable(const _TmpTblNameSeed& seed, const std::vector<std::string>& cols, int typeCode,
                      std::string& name);
  int32_t CreateTableMutiColsDiffType(const std::string& name, const std::list<std::pair<std::string, int>>& cols);
  int32_t InsertData(const std::string& name, const std::list<int32_t>& values);
  int32_t InsertData(const std::string& name, const std::list<std::string>& values);
  int32_t DeleteData(const std::string& name);
  int32_t DropTable(const std::string& name);
  void DebugError(const std::string& text) const;
  void DebugInfo(const std::string& text) const;

  static CKLDTempTableMgr* m_pInstance;

 private:
  CKLDTempTableMgr() = default;
  std::string m_strDebug;
};

// Owns one table, named at construction and dropped at destruction when it
// was created.
class CKLDTempTable {
 public:
  CKLDTempTable();
  virtual ~CKLDTempTable();
  CKLDTempTable(const CKLDTempTable&) = delete;
  CKLDTempTable& operator=(const CKLDTempTable&) = delete;

  // Creates the table (columns: the definition text, or ID0, ID1, ... one
  // integer column per member) and fills it from vBuffer; 0 at once when
  // the table exists already.
  int32_t Create(refl::CGnlClass& vBuffer, int32_t iRowCount, const std::string& columns = std::string());
  std::string GetName() const { return m_strTableName; }
  bool IsCreated() const { return m_bCreated; }

 private:
  std::string m_strTableName;
  bool m_bCreated = false;
};

// Joins a named statement of the catalogue and runs the joined text on a
// session of its own: 0 or the data-access code.
int64_t RunJoinedStatement(const std::string& id, const std::map<std::string, std::string>& params);

}  // namespace Questor
