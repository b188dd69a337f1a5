#pragma once
// Inventory engines: one engine answers one user's query over one resource
// kind. It reads the views the NE managers register for the kind, copies the
// rows the user may see into a temporary table (one insert-select per view)
// and hands them back. The engine front holds an implementation object that
// does the database work; the per-resource engines (InventoryEngines.h) give
// the vocabulary of their resource.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "DaoCursor.h"
#include "DaoSession.h"
#include "ReflClassInfor.h"
#include "SlideWindow.h"

namespace asninv_slidewindow {
class AsnDmfCommonFilterConditionList;
}

namespace VUDO_invda {

// Resource kinds (also the ResourceType of the view registry).
enum InvResourceKind {
  INV_RES_SITE = 1,
  INV_RES_RACK = 2,
  INV_RES_NE = 3,
  INV_RES_SHELF = 4,
  INV_RES_BOARD = 5,
  INV_RES_SUBBOARD = 6,
  INV_RES_PORT = 7,
  INV_RES_NEEUQ = 31,
};

// Result codes of the module (data-access codes are passed on unchanged).
constexpr uint64_t INVDA_ERR_NO_IMPL = 0x4101F00E;                 // engine without implementation
constexpr uint64_t INVDA_ERR_GENERAL = 0x4101F000;                 // general failure
constexpr uint64_t INVDA_ERR_OVER_LIMIT = 0x4200503A;              // more rows than the record limit
constexpr uint64_t INVDA_ERR_COUNT_FAILED = 0x42008125;            // the row count could not be read
constexpr uint64_t INVDA_ERR_MISSING = static_cast<uint64_t>(-1);  // a host utility or text is missing

// One registered inventory view.
struct RegViewInfo {
  std::string m_dbName;
  std::string m_viewName;
  int32_t m_iviewUpdatable = 0;
  int32_t m_iSupportQuery = 0;
  int32_t m_iSupprttAliasSet = 0;

  // The reflection description "RegViewInfo": the five fields in this order,
  // so that a query row (two texts, three integers) fills a record and a
  // statement can take one as its parameter.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

class CInventoryProgressInfo {
 public:
  CInventoryProgressInfo() = default;
  CInventoryProgressInfo(int32_t done, int32_t total, std::string text)
      : m_iDone(done), m_iTotal(total), m_strText(std::move(text)) {}
  virtual ~CInventoryProgressInfo() = default;
  int32_t m_iDone = 0;    // views handled so far
  int32_t m_iTotal = 0;   // views of the run
  std::string m_strText;  // database of the view just handled
};

class CInventoryObserver {
 public:
  virtual ~CInventoryObserver() = default;
  virtual void OnProgress(const CInventoryProgressInfo& info) = 0;
};

class CInventoryNotifier {
 public:
  CInventoryNotifier() = default;
  virtual ~CInventoryNotifier() = default;
  void AddObserver(const CInventoryObserver& observer);
  // Removes the first entry of that observer.
  void RemoveObserver(const CInventoryObserver& observer);
  virtual void notifyprogress(const CInventoryProgressInfo& info) const;
  size_t ObserverCount() const { return m_observers.size(); }

 private:
  std::list<CInventoryObserver*> m_observers;
};

// A non-owning wrapper of a filter list; the list must outlive it.
class CQueryCondition {
 public:
  CQueryCondition() = default;
  explicit CQueryCondition(const asninv_slidewindow::AsnDmfCommonFilterConditionList& list) : m_pList(&list) {}
  virtual ~CQueryCondition() = default;
  // Always empty: the NE filter table and the statistic conditions narrow
  // the rows, not this text.
  std::string GenerateConditionStr() const { return std::string(); }
  const asninv_slidewindow::AsnDmfCommonFilterConditionList* GetList() const { return m_pList; }

 private:
  const asninv_slidewindow::AsnDmfCommonFilterConditionList* m_pList = nullptr;
};

class CStatisticCondition;

struct CustomFieldPair {
  std::string m_strFieldName;
  std::string m_strDisplayName;
};

class CInventoryDbEngineImpl;

class CInventoryDbEngine {
 public:
  CInventoryDbEngine() = default;
  CInventoryDbEngine(uint64_t userId, const INV::SlideViewID& view, CInventoryNotifier* notifier, int32_t kind,
                     dao::CSqlSession& session);
  virtual ~CInventoryDbEngine();
  CInventoryDbEngine(const CInventoryDbEngine&) = delete;
  CInventoryDbEngine& operator=(const CInventoryDbEngine&) = delete;

  virtual void AddObserver(const CInventoryObserver& observer);
  virtual uint64_t WriteTempTable(const CQueryCondition& cond, const std::vector<std::string>& fields,
                                  const std::list<int32_t>& neIds, int32_t limitExempt);
  virtual uint64_t DropTempTable();
  virtual std::string GetTempTableName();
  virtual uint64_t GetData(dao::CExecResult& result, const CQueryCondition& cond);
  virtual uint64_t GetData(dao::CExecResult& result, const std::string& fields, const std::string& condition,
                           const std::string& mngDevTable);
  virtual uint64_t StatisticData(int32_t resourceType, const CStatisticCondition& cond);
  // The same, handing the grouped rows back.
  uint64_t StatisticData(int32_t resourceType, const CStatisticCondition& cond, dao::CExecResult& rows);
  virtual int GetAvailableStatisField(std::vector<std::string>& out);
  virtual int GetDefaultStatisGroup(std::vector<std::vector<std::string>>& out);
  virtual uint64_t SetUserMarkerDisplayName(const std::string& field, const std::string& display);
  virtual uint64_t GetUserMarkerDisplayName(std::list<CustomFieldPair>& out);
  virtual int CreateTmpTable(std::string tableName) const = 0;
  virtual int CreateTmpTable() const { return 0; }
  virtual uint64_t AggregationData(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters);
  // Counts per group of the rows whose device is in `idTable` (column ID1);
  // failures are traced only. The rows go to `rows` when given.
  virtual void Statistic(const CStatisticCondition& cond, std::string idTable);
  void Statistic(const CStatisticCondition& cond, const std::string& idTable, dao::CExecResult* rows);
  virtual uint64_t _StatisticPortData(int32_t kind, std::map<int32_t, int32_t>& out, const CStatisticCondition& cond);
  virtual uint64_t GetPortRateList(int32_t kind, std::list<std::string>& out);
  virtual dao::CSqlSession* GetDBConn() const;
  virtual uint64_t GetUserID() const;
  virtual const char* GetFieldString() const = 0;
  virtual const char* GetUserMarkerTable() const = 0;
  virtual std::vector<std::string> GetUserMarkerIndexFields() const = 0;
  virtual void GetDefaultStatisArray(const char* const*& array, uint64_t& count) const = 0;
  virtual const char* GetStatisFilterFieldString() const = 0;

  CInventoryDbEngineImpl* GetImpl() const { return m_pImpl; }

 protected:
  CInventoryDbEngineImpl* m_pImpl = nullptr;
};

// Maps a resource kind to its engine class.
class CInventoryDbEngineFactory {
 public:
  static CInventoryDbEngineFactory* Instance();
  static void Destroy();
  // A new engine the caller owns; null for an unknown kind.
  CInventoryDbEngine* CreateDbEngine(uint64_t userId, int32_t kind, dao::CSqlSession& session,
                                     const INV::SlideViewID& view);

 private:
  CInventoryDbEngineFactory() = default;
};

// Comma lists: every piece between commas, untrimmed, empty pieces included;
// an empty text gives nothing.
void SplitCommaList(const std::string& text, std::vector<std::string>& out);

}  // namespace VUDO_invda
