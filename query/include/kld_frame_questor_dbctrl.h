#pragma once
// The query engine's value types (client identities, one query's condition
// and parameters, ID column descriptions), the free functions it uses on
// in-memory tables, variant values and SQL text, and the process's query
// database control.

#include <cstdint>
#include <list>
#include <string>
#include <tuple>
#include <vector>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "TEValue.h"

class CmdMSG;

namespace Questor {

// One client desktop process.
struct KLDClientHandle {
  uint16_t iProcID = 0;
  uint16_t iProcHandle = 0;
  uint16_t iDeskID = 0;

  bool operator<(const KLDClientHandle& o) const {
    return std::tie(iProcID, iProcHandle, iDeskID) < std::tie(o.iProcID, o.iProcHandle, o.iDeskID);
  }
  bool operator==(const KLDClientHandle& o) const {
    return iProcID == o.iProcID && iProcHandle == o.iProcHandle && iDeskID == o.iDeskID;
  }
};

// One client window that owns a query: the key of every per-client map.
struct KLDQueryClientHandle {
  uint16_t iProcID = 0;
  uint16_t iProcHandle = 0;
  uint16_t iDeskID = 0;
  uint32_t iControlHandle = 0;

  bool operator<(const KLDQueryClientHandle& o) const {
    return std::tie(iProcID, iProcHandle, iDeskID, iControlHandle) <
           std::tie(o.iProcID, o.iProcHandle, o.iDeskID, o.iControlHandle);
  }
  bool operator==(const KLDQueryClientHandle& o) const {
    return iProcID == o.iProcID && iProcHandle == o.iProcHandle && iDeskID == o.iDeskID &&
           iControlHandle == o.iControlHandle;
  }
  bool operator!=(const KLDQueryClientHandle& o) const { return !(*this == o); }
};

// Index types of a query's ID columns.
enum tagKLDIndexType { KLD_INDEX_INT = 0, KLD_INDEX_UINT64 = 1, KLD_INDEX_STRING = 2, KLD_INDEX_MIX = 3 };

// One ID column of a query.
struct KLDIDParaDesp {
  int iID = -1;         // 1-based position in the table description
  std::string strName;  // column name
  int iType = KLD_INDEX_MIX;

  bool operator<(const KLDIDParaDesp& o) const { return iID < o.iID; }
};

// The per-request parameters of one query.
struct _KLDQueryBasicParas {
  int iCmdCode = 0;
  int iOption = 0;  // the caller's option; a query target's user id
  int iIsSaveLocalMem = 0;
  int iStartRow = 0;  // -1: the first query of a window
  int iRowCount = 0;
  int iCurrentRow = 0;
  int iQuerySNID = 0;
  KLDQueryClientHandle oQueryClientHandle;
};

// What to query.
struct _KLDQueryCondition {
  std::string strResType;
  std::string strQuerySQL;
  std::string strNoFilterSQL;  // empty: the query SQL serves
  int iIsQuery = 0;            // 1 asks for a refresh of the window
  std::vector<int> vecRowList;
  std::list<KLDIDParaDesp> lstIDParas;
  std::string strIndexSQL;
  int iExtra = 1;
};

class CKLDTableDescriper;
class CUQSQLSet;

typedef int (*KLDQueryRetFun)(Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& ret, CmdMSG* msg,
                              std::vector<void*>* context);
typedef int (*KLDGarbageClearFun)(void* context);

// The process's query database control: the query and change operations the
// host's modules call. A change table's integer column "iResult" gives each
// row's kind: 0 delete, 1 update, 2 add, 3 update of the ID key.
class CKLDUnifyQueryDBCtrl {
 public:
  CKLDUnifyQueryDBCtrl() = default;
  virtual ~CKLDUnifyQueryDBCtrl() = default;
  CKLDUnifyQueryDBCtrl(const CKLDUnifyQueryDBCtrl&) = delete;
  CKLDUnifyQueryDBCtrl& operator=(const CKLDUnifyQueryDBCtrl&) = delete;

  static int DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, int unused,
                     Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, int unused2, tagKLDIndexType indexType,
                     int& flag);
  static int DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, KLDQueryRetFun fun,
                     CmdMSG* msg, int unused, int unused2, tagKLDIndexType indexType, std::vector<void*>* context);
  // The forms that take a result table description, the SQL texts and the
  // client's request messages.
  static int DoQuery(CKLDTableDescriper& desc, const CUQSQLSet& sqls, const std::string& resType,
                     const AsnKLDQueryClientHandle& handle, const AsnKLDQueryCommon& common,
                     Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, int option, int unused, int& flag);
  static int DoQuery(CKLDTableDescriper& desc, const CUQSQLSet& sqls, const std::string& resType,
                     const AsnKLDQueryClientHandle& handle, const AsnKLDQueryCommon& common, KLDQueryRetFun fun,
                     CmdMSG* msg, int option, int unused, std::vector<void*>* context);
  static int AddTail(const std::string& resType, Plinth::CKLDTableObject& table, bool notify,
                     const KLDQueryClientHandle* handle);
  static int AddTail(const KLDQueryClientHandle& handle, Plinth::CKLDTableObject& table);
  static int AddTail(const KLDQueryClientHandle& handle, const std::list<TEValue>& values);
  static int AddTail(const KLDQueryClientHandle& handle, const std::vector<int>& values);
  static int GetIDTableFromMem(const KLDQueryClientHandle& handle, int start, int count, int& outCount,
                               Plinth::CKLDTableObject& table);
  static void RegisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun fun, void* context);
  static void UnregisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun& fun,
                                         void** context);
  static int EncodeTbl2AsnMemChgNotify(const Plinth::CKLDTableObject& table, const std::string& resType, bool notify,
                                       AsnKLDMemTableChgNotify& msg);
  static void DataChangeNotify(const Plinth::CKLDTableObject& table, const std::string& resType, bool notify);
  static void UQDataChgNotify(Plinth::CKLDTableObject& table, const std::string& resType, bool notify);
};

// The process's query database control (null until the engine starts).
extern CKLDUnifyQueryDBCtrl* g_pUnifyQueryCtrl;

// Three-way comparison of two values by the kind of the first: signed
// integer kinds as signed 64-bit, kind 25 as unsigned 64-bit, others by the
// bytes of their text forms.
int CompareTEValue(const TEValue& a, const TEValue& b);

void SetQuestorRetValue(AsnKLDUnifyQueryRet& ret, int startRow, int rowCount, int totalCount, int currentRow);

// Copies rowCount rows (-1: all) of source from startRow into target (whose
// columns become the source's); both are corrected to what was copied.
int GetRowDataFromTableObject(Plinth::CKLDTableObject& target, Plinth::CKLDTableObject& source, int& startRow,
                              int& rowCount);
// The first row in firstRow..lastRow whose cells equal the key, else -1.
int FindRowFromTableObject(Plinth::CKLDTableObject& table, int firstRow, int lastRow, const std::vector<int>& key);
int FindRowFromTableObject(Plinth::CKLDTableObject& table, int firstRow, int lastRow, const std::list<TEValue>& key);
// Appends a row of the key's values: its index, -1 when such a row exists,
// -2 for a key of the wrong width.
int AddRowToTableObject(Plinth::CKLDTableObject& table, const std::vector<int>& key);
// -1 null value, 1 numeric kinds, 2 others.
int FrameTEValueType(const TEValue& value);

void UpperString(const std::string& source, std::string& target);
void DownString(const std::string& source, std::string& target);
void TrimString(std::string& text);
std::string GetRightSubString(const std::string& text, const std::string& separators);
// Cuts text at every separator: 1 when the last piece followed the last
// separator (or the text is empty), 0 when the text ended with one.
int FrameCutStringBy(std::vector<std::string>& pieces, const std::string& text, const std::string& separator);
// The trimmed select-list items of a SELECT: 0, or -2 without SELECT/FROM.
int GetFieldListFromSQL(const std::string& sql, std::list<std::string>& fields, std::string& selectList);
// The text with every single quote doubled.
std::string UniFormQuotSql(const std::string& text);

}  // namespace Questor
