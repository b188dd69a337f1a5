// Query targets: one paged client query described by the XML description
// of its command code, and the registration of their change notifier.
#include "questor_target.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>
#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <boost/regex.hpp>
#include <cstdlib>
#include <set>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "CmdMSG.h"
#include "DaoSession.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthCommon.h"
#include "PlinthTrace.h"
#include "RELAYER.h"
#include "SatchelCaller.h"
#include "XMLPlatformInit.h"
#include "kld_frame_questor_task.h"
#include "kld_uqsql.h"
#include "questorutils.h"

namespace Questor {

namespace {

LocationInfo Here(const char* func) { return LocationInfo("questor_target", func, 0); }

// The answer to nobody (a message without a valid token).
constexpr int kErrNoCaller = 0x42005079;

// Pages handed over on this thread since the last start of handle: handle sets it to zero,
// Response adds one after a successful send, and PagesSentOnThisThread reads it. Being
// thread_local, it needs no lock, but it must be read on the thread that ran the query.
thread_local int t_pagesSent = 0;

// An absent node and a node without text both give an empty string, so a caller cannot tell a
// missing element from an empty one.
std::string TextAt(Plinth::CParaSet& in, const std::string& path) {
  Plinth::CParaSet* n = in.find(path);
  if (n == nullptr) return std::string();
  const char* s = n->asString();
  return s != nullptr ? s : std::string();
}

// Absent numbers read as -1, never 0, so a missing element stays distinct from a real zero.
int IntAt(Plinth::CParaSet& in, const std::string& path) {
  Plinth::CParaSet* n = in.find(path);
  return n != nullptr ? n->asInt() : -1;
}

std::string DescriptionDir() { return GetXmlRootPath(); }

// The three process fields come from the message and not from the request's parameters; the window
// number alone is the request's. When iWndID is absent, IntAt gives -1 and the cast makes
// iControlHandle 4294967295.
KLDQueryClientHandle Owner(const FContext& ctx, Plinth::CParaSet& in) {
  KLDQueryClientHandle h;
  if (ctx.pCmdMsg != nullptr) {
    h.iProcID = ctx.pCmdMsg->m_usSrcProcId;
    h.iProcHandle = ctx.pCmdMsg->m_usSrcHandle;
    h.iDeskID = ctx.pCmdMsg->m_usSrcDeskId;
  }
  h.iControlHandle = static_cast<uint32_t>(IntAt(in, "queryCommon.iWndID"));
  return h;
}

// The caller of the request: the message's; a call inside this process
// without a message is the server's own.
ns_satchel::Caller CallerOfRequest(const FContext& ctx) {
  // A context without a message still falls back on ZetoMsgCurrent, so the server's own identity
  // is taken when both are null and not merely because the context lacks one.
  CmdMSG* m = ctx.pCmdMsg != nullptr ? ctx.pCmdMsg : ZetoMsgCurrent();
  return m != nullptr ? ns_satchel::CallerOf(m) : ns_satchel::ServerCaller();
}

// The NEs the fitted statement's rows are about: the distinct values of its
// NE column.
int CandidateNEs(const CUQSelect& fitted, const std::string& neColumn, std::set<uint64_t>& nes) {
  // Works on a copy, so the caller's statement keeps its columns. The order goes because databases
  // commonly reject a distinct select sorted by a column that is not selected.
  CUQSelect c = fitted;
  c.m_oColumns.Parse("distinct " + neColumn);
  c.m_oOrderBy.m_vctItems.clear();
  const std::string sql = c.AsString();
  if (sql.empty()) return kErrTargetInput;
  Plinth::TESqlManager mgr(nullptr);  // a session of its own, closed with it
  dao::CCursorTable cursor;
  if (int r = KLDExecReadSQL(mgr, cursor, sql)) return r;
  while (cursor.FetchNextRow()) {
    std::string text;
    cursor >> text;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // The text must be a number to its last character: "17" goes in, while "" and "17a" are passed
    // over and so never become candidates.
    if (end != text.c_str() && *end == '\0') nes.insert(v);
  }
  return 0;
}

}  // namespace

// Narrows cond.strQuerySQL in place. The server's own calls and descriptions without an NE column
// pass unchanged; any other caller must be a user. On a non-zero result the statement must not be
// run, and it may have been emptied by then.
int CUniqTarget::RestrictToManagedNEs(const ns_satchel::Caller& caller, const std::string& neColumn,
                                      _KLDQueryCondition& cond) {
  if (caller.kind == ns_satchel::CallerKind::kServer || neColumn.empty()) return 0;
  if (caller.kind != ns_satchel::CallerKind::kUser) return kErrNoCaller;
  // The column name is joined into SQL text twice, in CandidateNEs and in WithNEsOnly, so it has
  // to pass as a plain sort expression before either of them uses it.
  if (!CSQLMake::IsSortExpression(neColumn)) {
    LogProcess::Error(kErrTargetInput, "the NE column of the description is no column name",
                      Here("RestrictToManagedNEs"));
    return kErrTargetInput;
  }
  CUQSelect s(cond.strQuerySQL);
  if (s.AsString().empty()) return kErrTargetInput;
  // The statement is run for its NEs first, so ManagedNEsOf is asked about those the result can
  // contain and not about the whole network.
  std::set<uint64_t> candidates, managed;
  if (int r = CandidateNEs(s, neColumn, candidates)) return r;
  if (int32_t r = ns_satchel::ManagedNEsOf(caller, candidates, managed)) return r;
  cond.strQuerySQL = WithNEsOnly(cond.strQuerySQL, neColumn, managed);
  return cond.strQuerySQL.empty() ? kErrTargetInput : 0;
}

// Returns the statement with the NE condition added, or an empty string when the text cannot be
// parsed or the place for the condition is not found. The caller treats empty as an error, so an
// unrestricted statement is not run by mistake.
std::string CUniqTarget::WithNEsOnly(const std::string& sql, const std::string& neColumn,
                                     const std::set<uint64_t>& nes) {
  CUQSelect s(sql);
  if (s.AsString().empty() || !CSQLMake::IsSortExpression(neColumn)) return std::string();
  // Integers only reach the text; no NE at all matches nothing.
  std::string term;
  // For the NEs 3 and 7 and the column ne the term becomes "ne in (3, 7)". An empty set needs its
  // own term, since "in ()" is not valid SQL in common databases.
  for (uint64_t ne : nes) term += (term.empty() ? "" : ", ") + std::to_string(ne);
  term = term.empty() ? std::string("1 = 0") : neColumn + " in (" + term + ")";
  // The parser keeps the clauses of the outer statement as the text has
  // them, so the condition goes into the text itself: the rest of the
  // statement (its letter case, sub-selects, order) stays as it was.
  std::string out = sql;
  const std::string& where = s.m_oWhere.m_strWhere;
  if (!TrimSpaces(where).empty()) {
    const size_t at = out.rfind(where);
    if (at == std::string::npos) return std::string();
    // The brackets matter because "and" binds tighter than "or": "x = 1 or y = 2" becomes "(x = 1
    // or y = 2) and ne in (3, 7)". Without them, rows with x = 1 would get past the NE condition.
    out.replace(at, where.size(), " (" + where + ") and " + term + " ");
    return out;
  }
  const std::string& from = s.m_oFrom.GetText();
  const size_t at = from.empty() ? std::string::npos : out.rfind(from);
  if (at == std::string::npos) return std::string();
  out.insert(at + from.size(), " where " + term + " ");
  return out;
}

// Does nothing here. handle calls it once the description is loaded and before the statement is
// read from the parameter set, so a change made to the set at this step reaches the query. Its
// result is ignored.
int CUniqTarget::before(FContext&, Plinth::CParaSet&) { return 0; }

int CUniqTarget::ChangeData(Plinth::CKLDTableObject&, std::vector<void*>*) { return 0; }

// Adds nothing here. The vector it may fill is passed on to DoQuery by after, which ignores the
// result.
int CUniqTarget::GetExtInfo(FContext&, Plinth::CParaSet&, Plinth::CParaSet&, std::vector<void*>&) { return 0; }

int CUniqTarget::PagesSentOnThisThread() { return t_pagesSent; }

// Runs the query with HandleUniqResult as the function that answers. The vector of extras is a
// local whose address goes to DoQuery, so it must not be used once this method has returned.
// query.IsCheck is the value handle stored just before the call.
int CUniqTarget::after(_KLDQueryCondition& cond, _KLDQueryBasicParas& paras, FContext& ctx, Plinth::CParaSet& in,
                       Plinth::CParaSet& out, tagKLDIndexType indexType) {
  std::vector<void*> ext;
  GetExtInfo(ctx, in, out, ext);
  return CKLDUnifyQueryDBCtrl::DoQuery(cond, paras, &CUniqTarget::HandleUniqResult, ctx.pCmdMsg, ctx.iContext,
                                       IntAt(in, "query.IsCheck"), indexType, &ext);
}

// Runs one query from request to answer. An indexNo of -1 picks the plain description elements,
// another number the variant with that suffix. The result is a refusal or error code, what after
// returns, or -1 when an exception was caught.
int CUniqTarget::handle(FContext& ctx, Plinth::CParaSet& in, Plinth::CParaSet& out, int indexNo) {
  // Reset before anything can fail, so a refused request does not report the pages of the previous
  // one.
  t_pagesSent = 0;
  try {
    _KLDQueryCondition cond;
    _KLDQueryBasicParas paras;
    // The same handle goes into the query parameters, the SQL fitting and both DropTmpTable calls;
    // the drop has to name the handle the statement was fitted with.
    KLDQueryClientHandle owner = Owner(ctx, in);
    paras.oQueryClientHandle = owner;
    paras.iCmdCode = ctx.pCmdMsg != nullptr ? static_cast<int>(ctx.pCmdMsg->m_ulCmdCode) : 0;
    paras.iOption = IntAt(in, "userid");
    paras.iIsSaveLocalMem = IntAt(in, "queryCommon.iIsSaveLocalMem");
    paras.iStartRow = IntAt(in, "queryCommon.iStartRow");
    paras.iRowCount = IntAt(in, "queryCommon.iRowCount");
    paras.iCurrentRow = IntAt(in, "queryCommon.iCurrentRow");
    paras.iQuerySNID = IntAt(in, "queryCommon.iQuerySNID");
    cond.iIsQuery = IntAt(in, "queryCommon.iIsQuery");

    // Any known caller may query; nobody is refused before anything runs.
    const ns_satchel::Caller caller = CallerOfRequest(ctx);
    if (uint32_t refused = ns_satchel::AsRightCheckRefusal(
            ns_satchel::CheckCaller(caller, static_cast<uint32_t>(paras.iCmdCode), ns_satchel::CallerNeed::kToken)))
      return static_cast<int>(refused);

    // Called for its side effect: the first call builds the holder and registers the change
    // notifiers before a query runs.
    CUniqNotifyHolder::GetInstance();
    // The statement and all that goes with it come from the description
    // alone: description keys the request carries go before it is read.
    in.remove("questor");
    // A missing or broken description leaves its values absent.
    GetUniqInfo(static_cast<unsigned>(paras.iCmdCode), in);
    // Needs the loaded description, whose column list explains the aliases, and must come before
    // DoSqlFit, which is given the same parameter set.
    DoSortTransfer(ctx, in);
    before(ctx, in);

    // The plain elements, or the variant numbered `indexNo`.
    const bool plain = indexNo == -1;
    // With indexNo 2 the statement is read from "questor.query.sql_2.#text"; with -1 it is
    // "questor.query.sql.#text".
    const std::string n = std::to_string(indexNo) + ".#text";
    const std::string restype = plain ? "questor.query.restype.#text" : "questor.query.restype_" + n;
    const std::string sql = plain ? "questor.query.sql.#text" : "questor.query.sql_" + n;
    const std::string indexfield = plain ? "questor.query.indexfield.#text" : "questor.query.indexfield_" + n;
    const std::string indextype = plain ? "questor.query.indextype.#text" : "questor.query.indextype_" + n;
    const std::string ischeck = plain ? "questor.query.ischeck.#text" : "questor.query.ischeck_" + n;
    const std::string necolumn = plain ? "questor.query.necolumn.#text" : "questor.query.necolumn_" + n;

    GetIndexDesc(TextAt(in, indexfield), cond);
    cond.strResType = TextAt(in, restype);
    cond.strQuerySQL = TextAt(in, sql);
    CSQLMake::DoSqlFit(cond.strQuerySQL, in, owner);
    // Rows about NEs: a user sees those of the NEs it manages only.
    if (int r = RestrictToManagedNEs(caller, TextAt(in, necolumn), cond)) {
      // The statement has already been fitted for this owner, so its temporary tables are dropped
      // on this early return too.
      CTmpTablePrc::DropTmpTable(owner);
      return r;
    }
    // Built after the restriction, because it copies the tail of the query statement: the index
    // select then carries the same NE condition as the query itself.
    GetIndexSQL(cond);

    // An absent index type reads as -1 and falls to 3 like any other value out of range.
    const int it = IntAt(in, indextype);
    tagKLDIndexType type = it >= 0 && it <= 3 ? static_cast<tagKLDIndexType>(it) : KLD_INDEX_MIX;
    // Overwrites whatever the request sent under this name, so the description decides; after
    // reads it back.
    in["query.IsCheck"] = IntAt(in, ischeck);

    int r = after(cond, paras, ctx, in, out, type);
    CTmpTablePrc::DropTmpTable(owner);
    return r;
  } catch (...) {
    LogProcess::Error(0xFFFFFFFF, "handle: Catch the Exception, Maybe the process abnormal.", Here("handle"));
    return -1;
  }
}

// The directory already ends in a slash, so command code 1234 gives "<directory>1234.xml". The
// parsed elements land in the request's own parameter set.
int CUniqTarget::GetUniqInfo(unsigned cmdCode, Plinth::CParaSet& in) {
  const std::string file = DescriptionDir() + std::to_string(cmdCode) + ".xml";
  return ParseXmlFile(file, in) < 0 ? -1 : 0;
}

void CUniqTarget::GetSortDesc(const std::string& sql, std::map<std::string, std::string>& aliases) {
  size_t from = sql.find("from");
  std::string head = from == std::string::npos ? sql : sql.substr(0, from);
  static const boost::regex re("([\\w.][\\w.]*)\\sas\\s([\\w.][\\w.]*)");
  for (boost::sregex_iterator it(head.begin(), head.end(), re), end; it != end; ++it)
    aliases.emplace((*it)[2].str(), (*it)[1].str());  // a repeated alias keeps its first expression
}

// Clients sort by the alias they see; this replaces it by the column expression behind it, devName
// by b.name in the example above. A name that is no known alias stays as it is, and a request
// without a sort field is no error.
int CUniqTarget::DoSortTransfer(FContext&, Plinth::CParaSet& in) {
  std::map<std::string, std::string> aliases;
  GetSortDesc(TextAt(in, "questor.query.sql.#text"), aliases);
  Plinth::CParaSet* field = in.find("sort.strFild");
  if (field == nullptr) return 0;
  const char* s = field->asString();
  if (s == nullptr) return 0;
  auto it = aliases.find(s);
  if (it != aliases.end()) *field = it->second;
  return 0;
}

// "devId,INT;devName,STRING" yields two entries numbered 1 and 2 in text order. Parts that do not
// fit the pattern are skipped, and the result is true in either case.
bool CUniqTarget::GetIndexDesc(std::string text, _KLDQueryCondition& cond) {
  static const boost::regex re("([\\w.]*),(INT|UINT64|STRING|MIX)[;]*");
  int pos = 1;
  for (boost::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
    KLDIDParaDesp d;
    d.iID = pos++;
    d.strName = (*it)[1].str();
    const std::string t = (*it)[2].str();
    d.iType = t == "INT"      ? KLD_INDEX_INT
              : t == "UINT64" ? KLD_INDEX_UINT64
              : t == "STRING" ? KLD_INDEX_STRING
                              : KLD_INDEX_MIX;
    cond.lstIDParas.push_back(d);
  }
  return true;
}

// Selects the index columns from the same rows as the query: with the index column a, "select a, b
// from t where x = 1" becomes a select of a with the tail " from t where x = 1". Without " from "
// strIndexSQL is left untouched.
void CUniqTarget::GetIndexSQL(_KLDQueryCondition& cond) {
  size_t from = cond.strQuerySQL.find(" from ");
  if (from == std::string::npos) return;
  std::string names;
  for (const auto& d : cond.lstIDParas) names += (names.empty() ? "" : ", ") + d.strName;
  cond.strIndexSQL = " select " + names + " " + cond.strQuerySQL.substr(from);
}

// Handed to DoQuery as a plain function, so no target object comes with it and a temporary one
// supplies ChangeData. That step precedes Response so that its changes to the rows are in the page
// sent.
int CUniqTarget::HandleUniqResult(Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& ret, CmdMSG* msg,
                                  std::vector<void*>* ext) {
  CUniqTarget hooks;
  hooks.ChangeData(rows, ext);
  int r = Response(rows, ret, msg);
  if (r != 0) {
    LogProcess::Error(static_cast<uint32_t>(r), "Call Function return Error:Response(oOutTable, oQueryRet, pCmdMsg)",
                      Here("HandleUniqResult"));
    return r;
  }
  return 0;
}

// Answers with two tables: "queryRet", a single row of paging numbers, and "datas", the rows
// themselves.
int CUniqTarget::Response(Plinth::CKLDTableObject& rows, AsnKLDUnifyQueryRet& ret, CmdMSG* msg) {
  Plinth::AsnCommonResponse rsp;
  rsp.retCode.Set(0);
  Plinth::AsnTable* q = rsp.database.GetOrCreate()->Append();
  q->name.GetOrCreate()->Set("queryRet");
  for (const char* n : {"iStartRow", "iRowCount", "iTotalCount", "iCurrentRow"}) {
    Plinth::AsnSchemaItem* item = q->schema.GetOrCreate()->Append();
    item->name.Set(n);
    item->type.Set(2);
  }
  Plinth::AsnDataRow* row = q->rows.Append();
  // The cells carry no names, so these values must keep the order of the schema names above.
  for (long long v : {static_cast<long long>(ret.iStartRow), static_cast<long long>(ret.iRowCount),
                      static_cast<long long>(ret.iTotalCount), static_cast<long long>(ret.iCurrentRow)})
    row->Append()->iVal.GetOrCreate()->Set(v);
  AppendCommonTable(rsp, "datas", rows);
  int r = SendResponse(msg, &rsp, nullptr);
  if (r == 0) ++t_pagesSent;
  return r;
}

int CUniqTarget::SendResponse(CmdMSG* msg, AsnType* rsp, ZetoTask* task) {
  // A query run without a message has nobody to answer, so its page counts as a failed send.
  if (msg == nullptr) return -1;
  return static_cast<int>(RELAYER::KLDRespMsg(msg, rsp, task));
}

// ---- the notifier holder -------------------------------------------------------------

CUniqNotifyHolder* CUniqNotifyHolder::GetInstance() {
  static ACE_Thread_Mutex lock;
  static std::atomic<CUniqNotifyHolder*> instance{nullptr};
  // The usual case takes no lock. The second check under the lock stops two threads that both saw
  // null from building two holders.
  if (CUniqNotifyHolder* ready = instance.load()) return ready;
  ACE_Guard<ACE_Thread_Mutex> guard(lock);
  if (instance.load() == nullptr) {
    auto* made = new CUniqNotifyHolder();
    made->Init();
    // Published after Init has finished, so a thread on the lock-free path does not meet a holder
    // that is still registering.
    instance = made;
  }
  return instance.load();
}

// Appends bare file names, without the directory. The test is for a regular file, not for an
// extension, and it also drops "." and "..". Returns 1, or 0 when the directory cannot be opened.
int CUniqNotifyHolder::GetAllXml(std::list<std::string>& names) {
  const std::string dir = DescriptionDir();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    Plinth::Trace("Open Directory %s Failed!", dir.c_str());
    return 0;
  }
  while (struct dirent* e = ::readdir(d)) {
    struct stat st;
    if (::stat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return 1;
}

void CUniqNotifyHolder::Init() {
  try {
    // The XML platform has to be up before the first ParseXmlFile below.
    ZETOcommon::XMLPlatformInit::initXMLPlatform_OSS();
    std::list<std::string> names;
    int r = GetAllXml(names);
    LogProcess::Info("GetAllXml ret: " + std::to_string(r), Here("Init"));
    CKLDUnifyQueryChangeMgr_R* mgr = CKLDUnifyQueryChangeMgr_R::GetInstance();
    for (const auto& name : names) {
      const std::string path = DescriptionDir() + name;
      Plinth::CParaSet root("root");
      // One unreadable description is logged and skipped; the remaining files are still
      // registered.
      if (ParseXmlFile(path, root) < 0) {
        LogProcess::Info("Parse xml file failure, filename = " + path, Here("Init"));
        continue;
      }
      // A plain restype settles the file: its numbered variants are then not looked at. The
      // registrations share one notifier, whose address must stay valid after Init.
      if (root.find("questor.query.restype") != nullptr) {
        mgr->RegisterShared(TextAt(root, "questor.query.restype.#text"), &m_oNotify);
        continue;
      }
      // Variants are counted from 0 up to the first gap: with restype_0, restype_1 and restype_3
      // present, two are registered and the last is not reached.
      for (int n = 0;; ++n) {
        const std::string p = "questor.query.restype_" + std::to_string(n) + ".#text";
        if (root.find(p) == nullptr) break;
        mgr->RegisterShared(TextAt(root, p), &m_oNotify);
      }
    }
  } catch (const xercesc::XMLException& e) {
    // Loading ends here; the holder stays without further registrations.
    char* text = xercesc::XMLString::transcode(e.getMessage());
    Plinth::Trace("catch a exception. %s", text != nullptr ? text : "");
    xercesc::XMLString::release(&text);
  }
}

}  // namespace Questor
