#pragma once
// The eight per-resource engines: their column lists, marker tables, default
// statistic groups and temporary-table layouts.

#include "InventoryDbEngine.h"

namespace VUDO_invda {

#define VUDO_INVDA_ENGINE_VOCABULARY                                                     \
  int CreateTmpTable(std::string tableName) const override;                              \
  const char* GetFieldString() const override;                                           \
  const char* GetUserMarkerTable() const override;                                       \
  std::vector<std::string> GetUserMarkerIndexFields() const override;                    \
  void GetDefaultStatisArray(const char* const*& array, uint64_t& count) const override; \
  const char* GetStatisFilterFieldString() const override;

class CInventorySiteDBEngine : public CInventoryDbEngine {
 public:
  CInventorySiteDBEngine(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view);
  VUDO_INVDA_ENGINE_VOCABULARY
  uint64_t GetData(dao::CExecResult& result, const CQueryCondition& cond) override;
  using CInventoryDbEngine::GetData;
  using CInventoryDbEngine::WriteTempTable;
  virtual int WriteTempTable(const CQueryCondition& cond, const std::vector<std::string>& fields);
};

class CInventoryRackDBEngine : public CInventoryDbEngine {
 public:
  CInventoryRackDBEngine(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view);
  VUDO_INVDA_ENGINE_VOCABULARY
  uint64_t GetData(dao::CExecResult& result, const CQueryCondition& cond) override;
  using CInventoryDbEngine::GetData;
  using CInventoryDbEngine::WriteTempTable;
  virtual int WriteTempTable(const CQueryCondition& cond, const std::vector<std::string>& fields);
};

class CInventoryNEDBEngine : public CInventoryDbEngine {
 public:
  CInventoryNEDBEngine(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view);
  ~CInventoryNEDBEngine() override;
  VUDO_INVDA_ENGINE_VOCABULARY
  int CreateTmpTable() const override;
  int GetAvailableStatisField(std::vector<std::string>& out) override;

 private:
  CInventoryNotifier m_notifier;
};

class CInventoryShelfDBEngine : public CInventoryDbEngine {
 public:
  CInventoryShelfDBEngine(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view);
  ~CInventoryShelfDBEngine() override;
  VUDO_INVDA_ENGINE_VOCABULARY
  using CInventoryDbEngine::CreateTmpTable;
  int GetAvailableStatisField(std::vector<std::string>& out) override;
  // The registered shelf views that exist.
  uint64_t GetRegViews(std::list<RegViewInfo>& out);
  // The shelf views of the NE manager that owns the NE.
  uint64_t GetOneRegViews(std::list<RegViewInfo>& out, int32_t neId);

 private:
  CInventoryNotifier m_notifier;
};

#define VUDO_INVDA_PLAIN_ENGINE(cls)                                               \
  class cls : public CInventoryDbEngine {                                          \
   public:                                                                         \
    cls(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view); \
    ~cls() override;                                                               \
    VUDO_INVDA_ENGINE_VOCABULARY                                                   \
    using CInventoryDbEngine::CreateTmpTable;                                      \
                                                                                   \
   private:                                                                        \
    CInventoryNotifier m_notifier;                                                 \
  };

VUDO_INVDA_PLAIN_ENGINE(CInventoryBoardDBEngine)
VUDO_INVDA_PLAIN_ENGINE(CInventorySubBoardDBEngine)
VUDO_INVDA_PLAIN_ENGINE(CInventoryPortDBEngine)
VUDO_INVDA_PLAIN_ENGINE(CInventoryNEEUQDBEngine)

#undef VUDO_INVDA_PLAIN_ENGINE

// The create-table text of an engine kind in a database kind's dialect
// (0: nvarchar/int/datetime, 2: number/varchar2/date, others varchar/int).
std::string BuildCreateTmpTableSql(int32_t resourceKind, int dbKind, const std::string& tableName);

}  // namespace VUDO_invda
