#pragma once
// Slide-window data sources: per client view, an index of the rows that match
// the view's query (row number and key, in memory) and pages of full rows
// read on request by joining the rows of one page, written into a table of
// the window's own, with the source tables.
//
// CDataSourceMgr keeps one data source per view key. A data source is made
// by the creator the first caller passes, is locked while a handle
// (CDataSourceSP) holds it, and is released (its table dropped) when it has
// been idle longer than the configured time, when the process holds more
// windows than allowed (the least recently used free one goes), or when the
// manager is cleared. A client that holds its most windows gets no new one
// (SLDWND_ERR_TOO_MANY). Tables are dropped outside the manager's mutex, so
// a slow drop holds up no other client.
//
// DoQuery(request, response):
//   1. TakeQueryUser(request).
//   2. When bInit is set or the index was never built: the rows are dropped,
//      GenerateIndexSQL gives the index statement, which runs, and
//      LoadIndexRows adds one row object per row (AddRowObject). Row numbers
//      are positions in the index, 1 for the first row; they stay positions
//      when rows are added (at the end) or deleted (the rest close up).
//   3. The page: the rows named by lstFilterId when that list holds numbers,
//      else iBufferSize rows from position iStartRow (1 when smaller;
//      iBufferSize is at most kMaxPageRows, 0 or less gives kDefaultPageRows).
//   4. The window's table is made on first use (GenerateTempTableSQL), emptied
//      and filled with the page (InsertIndexRowObjectToTempTable); the page
//      statement (GenerateResultSetSQL) runs and ConvertResultRows appends the
//      response rows.
//   5. pResult: iStartRow and iBufferSize of the page served, lstSelectedRow
//      the requested selected rows that exist, iTotalRowCount the index size.
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SlideWindow.h"

namespace dao {
class CSqlSession;
class CExecResult;
}  // namespace dao
namespace asninv_slidewindow {
class AsnDmfSlideTableQueryReq;
class AsnDmfSlideTableQueryResp;
class AsnDmfQueryCommon;
class AsnDmfSlideTableResultSet;
}  // namespace asninv_slidewindow

namespace INV {

// Codes of the framework.
enum : uint32_t {
  SLDWND_ERR_NO_CREATOR = 0x4101F101,   // no data source for the view and no creator made one
  SLDWND_ERR_BAD_REQUEST = 0x4101F102,  // a query without request, response or query part
  SLDWND_ERR_WRONG_TYPE = 0x4101F103,   // the view's data source is of another kind
  SLDWND_ERR_DATABASE = 0x4101F104,     // a statement of the framework failed (the log names it)
  SLDWND_ERR_TOO_MANY = 0x4101F105,     // the client holds the most windows allowed (or all are in use)
};

// Defaults of the settings slidewindow.maxWindowsPerClient and
// slidewindow.maxWindows of the deployment file.
constexpr size_t kDefaultWindowsPerClient = 32;
constexpr size_t kDefaultWindows = 1024;

constexpr int32_t kDefaultPageRows = 100;
constexpr int32_t kMaxPageRows = 5000;

// A row of the index: its row number and the key the data source needs to
// read the full row.
class AbstractIndexRowObject {
 public:
  AbstractIndexRowObject() = default;
  virtual ~AbstractIndexRowObject() = default;
  // True when o stands for the same row.
  virtual bool IsEqual(const AbstractIndexRowObject* o) const = 0;
  // Number of key columns the row carries.
  virtual int GetKeyCount() const = 0;
  // A kind number of the row for data sources with several kinds (0: one kind).
  virtual int GetKind() const = 0;
  virtual int32_t GetRowNumber() const { return m_iRowNumber; }
  // The key as text, for logs.
  virtual std::string GetKeyText() const = 0;
  // Called when the row's content may have changed; most rows keep nothing.
  virtual void Refresh() = 0;
  // A new row object with the same key (the row number is not copied).
  virtual AbstractIndexRowObject* Clone() const = 0;
  // Extra text a client may show with the row.
  virtual std::string GetDetailText() const = 0;
  void SetRowNumber(int32_t n) { m_iRowNumber = n; }

 private:
  int32_t m_iRowNumber = 0;
};

class DataSource {
 public:
  DataSource() = default;
  virtual ~DataSource() = default;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  virtual std::string GetDataSourceName() const = 0;
  // The query a data source stands for, as text (empty when it has none).
  virtual std::string GetQueryText() const = 0;
};

typedef DataSource* (*DataSourceCreator)(void* arg);

class AbstractBufferIndexDataSource : public DataSource {
 public:
  AbstractBufferIndexDataSource();
  ~AbstractBufferIndexDataSource() override;

  // Makes the data source ready (idempotent).
  void Initialize();
  // Drops the rows and the window's table (idempotent). Derived destructors
  // call it first.
  void Release();

  // Answers one window query (see the top of this file); 0 or an error code,
  // also stored in iResult.
  int DoQuery(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
              asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp);
  // Takes ownership of row. Appended at the end (at the front when front is
  // true); the row numbers stay positions.
  void AddRowObject(AbstractIndexRowObject* row, bool front);
  // Removes the rows of these numbers (numbers that name no row are skipped);
  // the remaining rows close up. 0.
  int DeleteRowObjects(const std::list<int32_t>& rowNumbers);
  size_t GetRowCount() const { return m_rows.size(); }
  const AbstractIndexRowObject* GetRow(int32_t rowNumber) const;
  bool IsIndexBuilt() const { return m_indexBuilt; }
  // The name of the window's table; empty until the first page.
  const std::string& GetTempTableName() const { return m_tempTable; }

  virtual int InitData();
  virtual int TakeQueryUser(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req) = 0;
  virtual int GetData(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
                      asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp);
  virtual int GenerateIndexSQL(const asninv_slidewindow::AsnDmfQueryCommon* query, std::string& sql) = 0;
  virtual int LoadIndexRows(dao::CExecResult& cursor) = 0;
  virtual int GenerateTempTableSQL(const std::string& tableName, std::string& sql) = 0;
  virtual int InsertIndexRowObjectToTempTable(dao::CSqlSession& session, const std::string& tableName,
                                              const std::vector<AbstractIndexRowObject*>& rows) = 0;
  virtual int GenerateResultSetSQL(const std::string& tableName, std::string& sql) = 0;
  virtual int ConvertResultRows(dao::CExecResult& cursor, asninv_slidewindow::AsnDmfSlideTableResultSet& result) = 0;
  // The page's row objects in page order (the rows the response stands for).
  virtual int ConvertIndexRowObjectToAsn(const std::vector<AbstractIndexRowObject*>& page,
                                         asninv_slidewindow::AsnDmfSlideTableResultSet& result);
  // Hooks of data sources that sort on columns of their own tables; the
  // framework's are empty.
  virtual int GenerateSortInfoTable(dao::CSqlSession& session);
  virtual int DeleteSortInfoTable(dao::CSqlSession& session);

 private:
  int BuildIndex(dao::CSqlSession& s, const asninv_slidewindow::AsnDmfQueryCommon* q);
  int EnsureTable(dao::CSqlSession& s);
  void Renumber();

  std::vector<std::unique_ptr<AbstractIndexRowObject>> m_rows;
  bool m_initialized = false;
  bool m_indexBuilt = false;
  std::string m_tempTable;
};

// A handle that keeps a data source locked; destroying it (or Release)
// unlocks it.
class CDataSourceSP {
 public:
  CDataSourceSP() = default;
  virtual ~CDataSourceSP();
  CDataSourceSP(const CDataSourceSP&) = delete;
  CDataSourceSP& operator=(const CDataSourceSP&) = delete;
  DataSource* GetDataSource() const;
  bool IsValid() const { return m_entry != nullptr; }
  void Release();

  struct Entry;  // the manager's record of one view

 private:
  friend class CDataSourceMgr;
  std::shared_ptr<Entry> m_entry;
  std::unique_lock<std::mutex> m_lock;
};

template <class T>
class CDataSourceSPTemplate : public CDataSourceSP {
 public:
  T* Get() const { return dynamic_cast<T*>(GetDataSource()); }
  T* operator->() const { return Get(); }
};

class CDataSourceMgr {
 public:
  static CDataSourceMgr* GetInstance();

  // The data source of the view, made with creator(arg) when the view has
  // none; handed out locked through sp. 0, SLDWND_ERR_NO_CREATOR,
  // SLDWND_ERR_TOO_MANY (a new view of a client at its cap, or of a process
  // whose windows are all in use: nothing made), or
  // SLDWND_ERR_WRONG_TYPE when sp is a typed handle and the view's data source
  // is of another kind (sp then stays empty).
  template <class T>
  int GetDataSource(const SlideViewID& key, CDataSourceSPTemplate<T>& sp, DataSourceCreator creator, void* arg) {
    int rc = GetDataSourceAny(key, sp, creator, arg);
    if (rc == 0 && sp.Get() == nullptr) {
      sp.Release();
      return SLDWND_ERR_WRONG_TYPE;
    }
    return rc;
  }
  int GetDataSourceAny(const SlideViewID& key, CDataSourceSP& sp, DataSourceCreator creator, void* arg);

  // Whether the view has a data source now.
  bool HasDataSource(const SlideViewID& key);
  size_t Count();
  // Releases the view's data source (waits while a handle holds it). True
  // when there was one.
  bool RemoveDataSource(const SlideViewID& key);
  // Releases every data source idle longer than the idle time; the number.
  size_t ReleaseIdle();
  // Releases every data source (waits for handles).
  void Clear();

  // Idle time (0: never idle), windows per client and windows in all (read
  // from the deployment file when the manager is made).
  void SetLimits(std::chrono::seconds idle, size_t perClient, size_t total);
  std::chrono::seconds GetIdleTime();
  size_t GetWindowsPerClient();
  size_t GetWindows();

 private:
  CDataSourceMgr() = default;
  bool MakeRoom(const ClientHandle& client, std::vector<std::unique_ptr<DataSource>>& dead);

  std::mutex m_mutex;
  std::map<SlideViewID, std::shared_ptr<CDataSourceSP::Entry>> m_sources;
  std::chrono::seconds m_idle{1800};
  size_t m_perClient = kDefaultWindowsPerClient;
  size_t m_total = kDefaultWindows;
};

}  // namespace INV
