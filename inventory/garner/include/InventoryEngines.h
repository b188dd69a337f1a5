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
  // Shelf placements of an NE, of one shelf, and the site relations of an NM.
  virtual int DelNEInRack(int32_t devId);
  virtual int DelShlefInRack(int32_t devId, int32_t shelfId);
  virtual int DelNM(int32_t nmId);
};

class CInventoryNEDBEngine : public CInventoryDbEngine {
 public:
  CInventoryNEDBEngine(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view);
  ~CInventoryNEDBEngine() override;
  VUDO_INVDA_ENGINE_VOCABULARY
  int CreateTmpTable() const override;
  int GetAvailableStatisField(std::vector<std::string>& out) override;
  // Markers of every user on the NE; its shelves' serial numbers.
  virtual int EraseUsermark(int32_t devId);
  virtual int EraseNeSeriNo(int32_t devId);
  // Texts not given (null) stay as they are; a marker is also stored for the user.
  virtual int UpdateUsermark(int32_t devId, const std::string* marker, const std::string* memo);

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
  // Scope "ne" (exactly): every shelf marker of the NE; else the one shelf's.
  virtual int EraseUsermark(int32_t devId, int32_t shelfId, const std::string& scope);
  virtual int UpdateUsermark(int32_t devId, int32_t shelfId, const std::string* marker, const std::string* memo,
                                  const std::string* alias);
  // The serial number of a shelf row of the user's table, on `session`;
  // position -1 matches any position, every other value (also 0) only that one.
  virtual int UpdateSeriNo(int32_t devId, int32_t shelfId, int32_t posShelfNo, std::string serialNo,
                                dao::CSqlSession& session);

 private:
  CInventoryNotifier m_notifier;
};

#define VUDO_INVDA_PLAIN_ENGINE(cls, extra)                                             \
  class cls : public CInventoryDbEngine {                                          \
   public:                                                                         \
    cls(uint64_t userId, dao::CSqlSession& session, const INV::SlideViewID& view); \
    ~cls() override;                                                               \
    VUDO_INVDA_ENGINE_VOCABULARY                                                   \
    using CInventoryDbEngine::CreateTmpTable;                                      \
    extra                                                                          \
                                                                                   \
   private:                                                                        \
    CInventoryNotifier m_notifier;                                                 \
  };

// Scope "ne" (exactly): every marker of the kind on the NE; else the one
// resource's markers.
VUDO_INVDA_PLAIN_ENGINE(CInventoryBoardDBEngine,
                        virtual int EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                       const std::string& scope);
                        virtual int UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                        const std::string* marker, const std::string* memo);)
VUDO_INVDA_PLAIN_ENGINE(CInventorySubBoardDBEngine,
                        virtual int EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                       int32_t subSlotId, const std::string& scope);
                        virtual int UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                        int32_t subSlotId, const std::string* marker,
                                                        const std::string* memo);)
VUDO_INVDA_PLAIN_ENGINE(CInventoryPortDBEngine,
                        virtual int EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                       int32_t subSlotId, int32_t portId, const std::string& scope);
                        virtual int UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                        int32_t subSlotId, int32_t portId, const std::string* marker,
                                                        const std::string* memo, int32_t portDomainNo);)
VUDO_INVDA_PLAIN_ENGINE(CInventoryNEEUQDBEngine, )

#undef VUDO_INVDA_PLAIN_ENGINE

// The create-table text of an engine kind in a database kind's dialect
// (0: nvarchar/int/datetime, 2: number/varchar2/date, others varchar/int).
std::string BuildCreateTmpTableSql(int32_t resourceKind, int dbKind, const std::string& tableName);

}  // namespace VUDO_invda
