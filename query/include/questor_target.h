#pragma once
// Query targets: a paged client query whose statement, resource type and
// index description come from an XML query description chosen by the
// request's command code ("<code>.xml" in the engine's description folder).
// CUniqTarget runs one request, CSQLMake fits the description's statement to
// the request's filters and sort order, CTmpTablePrc keeps the value-list
// table of a client window, CUniqNotify turns row changes of a window into
// notices to its client.

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KLDTableObject.h"
#include "ParaSet.h"
#include "QuestorMsg.h"
#include "kld_frame_questor_change_mgr.h"
#include "kld_frame_questor_dbctrl.h"

class AsnType;
class CmdMSG;
class ZetoTask;

namespace Plinth {
class AsnCommonResponse;
}
namespace ns_satchel {
struct Caller;
}

namespace Questor {

constexpr int kErrTargetInput = 0x42000030;

// The request context handed to a target: an integer passed through to the
// query call unchanged, and the request message.
struct FContext {
  FContext() = default;
  ~FContext() = default;
  int iContext = 0;
  CmdMSG* pCmdMsg = nullptr;
};

// The value type code of a cell in a common response: 4 for null values,
// texts and every kind without a code of its own, 2 for integers up to
// 32 bits of unsigned long, 9 for float and double.
int CommonValueTypeCode(const TEValue& value);
// Appends a table named name with one schema item per column of rows (typed
// by row 0) and one row per table row.
void AppendCommonTable(Plinth::AsnCommonResponse& rsp, const std::string& name, const Plinth::CKLDTableObject& rows);

class CUniqTarget {
 public:
  virtual ~CUniqTarget() = default;
  virtual int before(FContext& ctx, Plinth::CParaSet& in);
  virtual int after(_KLDQueryCondition& cond, _KLDQueryBasicParas& paras, FContext& ctx, Plinth::CParaSet& in,
                    Plinth::CParaSet& out, tagKLDIndexType indexType);

  // Runs one request: the result of after, -1 when an exception ends the
  // request. A command without a description runs with an empty statement,
  // no index fields and index type 3. The statement, its
  // index fields, resource type, NE column and check flag are the
  // description's; the request gives filters, sorting and paging only (its
  // "questor" keys are dropped).
  int handle(FContext& ctx, Plinth::CParaSet& in, Plinth::CParaSet& out, int indexNo);

  // A description naming the NE column of its rows ("necolumn", numbered
  // like the statement) serves a user only the rows of the NEs the user
  // manages: the fitted statement gets "<column> in (<managed NEs>)" (or a
  // condition no row meets). Server processes see every row. 0, or the
  // refusal or failure code.
  static int RestrictToManagedNEs(const ns_satchel::Caller& caller, const std::string& neColumn,
                                  _KLDQueryCondition& cond);
  // The statement with its rows cut to those of `nes` in the NE column (no
  // row for none); empty when the statement or the column cannot be read.
  static std::string WithNEsOnly(const std::string& sql, const std::string& neColumn, const std::set<uint64_t>& nes);
  // Parses the command's description into the request parameters: 0, or -1
  // when it cannot be read.
  int GetUniqInfo(unsigned cmdCode, Plinth::CParaSet& in);
  // A sort of the request on a column alias of the description's statement
  // sorts on the aliased expression.
  int DoSortTransfer(FContext& ctx, Plinth::CParaSet& in);
  static void GetSortDesc(const std::string& sql, std::map<std::string, std::string>& aliases);
  static bool GetIndexDesc(std::string text, _KLDQueryCondition& cond);
  // " select <index fields joined by commas> " + the statement from its
  // first " from ".
  static void GetIndexSQL(_KLDQueryCondition& cond);

  static int HandleUniqResult(Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& ret, CmdMSG* msg,
                              std::vector<void*>* ext);
  virtual int ChangeData(Plinth::CKLDTableObject& rows, std::vector<void*>* ext);
  virtual int GetExtInfo(FContext& ctx, Plinth::CParaSet& in, Plinth::CParaSet& out, std::vector<void*>& ext);
  static int Response(Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& ret, CmdMSG* msg);
  static int SendResponse(CmdMSG* msg, AsnType* rsp, ZetoTask* task);

  // Result pages sent by the running request of this thread (the engine
  // answers on the calling thread): the host flow answers an error itself
  // only when no page went out.
  static int PagesSentOnThisThread();
};

// The change notifier of every resource type the descriptions name.
class CUniqNotify : public CKLDUnifyChangeNotifier {
 public:
  int32_t NotifyAddTail(const std::vector<int>& rows, const Plinth::CKLDTableObject& change,
                        const KLDQueryClientHandle& handle) const override;
  int32_t NotifyDelete(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const override;
  int32_t NotifyUpdate(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const override;
};

// Holds the one CUniqNotify of the process and registers it, on first use,
// for the resource types of every description in the folder.
class CUniqNotifyHolder {
 public:
  static CUniqNotifyHolder* GetInstance();
  void Init();
  // The names of the folder's regular files: 1 when it was listed, else 0.
  static int GetAllXml(std::list<std::string>& names);
  CUniqNotify* Notifier() { return &m_oNotify; }

 private:
  CUniqNotifyHolder() = default;
  CUniqNotify m_oNotify;
};

// The value-list table of one client window (column tem_0).
class CTmpTablePrc {
 public:
  // "tempdb..tmp_tbl_uniq_<window>" ("tempdb." for database kinds 2, 3, 4).
  static std::string GetTblName(int windowId);
  // The same, named after the whole client identity (process, handle, desk,
  // window), so that two clients using the same window id never share it.
  static std::string GetTblName(const KLDQueryClientHandle& owner);
  static void CreateTmpTable(const KLDQueryClientHandle& owner, std::string& name);
  static void DropTmpTable(const KLDQueryClientHandle& owner);
};

// Fits a description statement to one request. Client values reach the
// text only as numeric literals, whole quoted literals or inside the
// description's own quotes with their quotes doubled; anything else removes
// its term.
class CSQLMake {
 public:
  static int DoSqlFit(std::string& sql, Plinth::CParaSet& in, const KLDQueryClientHandle& owner);
  static void SplitSql(std::string& sql, std::vector<std::string>& pieces);
  static void MergeSql(std::string& sql, std::vector<std::string>& pieces);
  // outer: the piece is the outer statement (the only one that is sorted).
  static int MakeSqlFit(std::string& piece, Plinth::CParaSet& in, const KLDQueryClientHandle& owner, bool outer);
  static int MakeFilter(std::string& cond, Plinth::CParaSet& in, const KLDQueryClientHandle& owner);
  static int MakeOnFilter(std::string& text, Plinth::CParaSet& in, const KLDQueryClientHandle& owner);
  static int procAndOr(Plinth::CParaSet& in, std::string& rebuilt, const std::string& term,
                       const KLDQueryClientHandle& owner);
  static int toolcutstringby(std::list<std::string>& out, const std::string& text, const std::string& sep);
  // Writes the values into the table: 0, or 0x42000001 when the statement fails.
  static int BigRecordNumDo(std::string& table, const std::vector<long long>& values);

  // The checks behind every substitution.
  static bool IsNumericLiteral(const std::string& text);
  static bool IsQuotedLiteral(const std::string& text);
  static bool IsSortExpression(const std::string& text);
};

}  // namespace Questor
