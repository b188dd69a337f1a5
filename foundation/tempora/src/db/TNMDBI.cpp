// TNMDBI: per-thread sessions, table qualification, IN lists.

#include "TNMDBI.h"

#include <ace/Guard_T.h>
#include <algorithm>
#include <pthread.h>

#include "PlinthTrace.h"
#include "ReflDateTime.h"
#include "VUDOPath.h"
#include "VUDOText.h"
#include "ZetoProcess.h"
#include "db/DbInternal.h"
#include "udao.h"

// Guards m_Thr2DbiPointer and, in CopyTableStruct, the whole copy. It has to be recursive: the
// copy creates another TNMDBI while holding it, and that constructor locks it again.
ACE_Recursive_Thread_Mutex TNMDBI::m_thrMutex;
// Maps a thread to the TNMDBI whose session the thread's later objects share.
std::map<uint64_t, TNMDBI*> TNMDBI::m_Thr2DbiPointer;

namespace {

// The library's statements, registered when it loads.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/tempora.xml"));

uint64_t ThreadKey() { return static_cast<uint64_t>(pthread_self()); }

}  // namespace

namespace tempora_detail {

dao::CParamValue Text(const std::string& s) { return dao::CParamValue(dao::CDbValue::Text(s)); }

void SortUnique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  // std::unique drops only neighbouring repeats, so the sort must come first: {3,1,3} becomes
  // {1,3,3}, then {1,3}.
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const char* BaseName(const char* path) {
  const char* b = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

void NmlReturn(const char* file, int line, const char* info, int result) {
  Plinth::Trace("NmlTrace:return: file:%s,line:%d, Info: %s, result = %d", BaseName(file), line, info, result);
}

void NmlContinue(const char* file, int line, const char* info, int result) {
  Plinth::Trace("NmlTrace:continue: file:%s,line:%d, Info: %s, result = %d", BaseName(file), line, info, result);
}

dao::CExecStatus RunJoined(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& params,
                           const std::string& sqlId, dao::CExecResult& result) {
  std::string sql;
  dao::CExecStatus st = s.JoinAnySql(name, params, sql);
  // A failed join is returned as it is; nothing is executed.
  if (!st.IsOK()) return st;
  return s.ExecSql_OnlyForFrame(sqlId, dao::SQL_TYPE_ANY, sql, dao::no_param, result);
}

dao::CExecStatus RunText(dao::CSqlSession& s, const std::string& sqlId, const std::string& sql) {
  dao::CExecResult r;
  return s.ExecSql_OnlyForFrame(sqlId, dao::SQL_TYPE_ANY, sql, dao::no_param, r);
}

}  // namespace tempora_detail

// The first object on a thread opens a session and registers itself; others made on that thread
// while it lives borrow the session. The owner must therefore outlive its borrowers, and it has to
// be destroyed on the thread that made it, because unregistering erases the entry of the calling
// thread.
TNMDBI::TNMDBI() {
  if (CheckMdbiExist()) return;
  InitCon();
  RegistThr2Mdbi();
}

TNMDBI::~TNMDBI() {
  // Borrowers skip this block and leave the session to its owner. The entry is erased first, so
  // the map does not lead to a deleted session.
  if (m_bOwner && m_pSession != nullptr) {
    UnRegistThr2Mdbi();
    delete m_pSession;
    m_pSession = nullptr;
  }
}

bool TNMDBI::CheckMdbiExist() {
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_thrMutex);
  auto it = m_Thr2DbiPointer.find(ThreadKey());
  if (it == m_Thr2DbiPointer.end()) return false;
  m_pSession = it->second->m_pSession;
  m_bOwner = false;
  return true;
}

void TNMDBI::InitCon() {
  // During shutdown no session is opened and m_pSession stays null, which the database methods
  // test before they use it.
  if (ZetoIsExit()) {
    Plinth::Trace("Zeto is exit: file:%s,line:%d ", tempora_detail::BaseName(__FILE__), __LINE__);
    return;
  }
  if (m_pSession == nullptr) m_pSession = new dao::CSqlSession();
}

void TNMDBI::RegistThr2Mdbi() {
  // With no session there is nothing to share, so the next object on this thread tries to open one
  // itself.
  if (m_pSession == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_thrMutex);
  m_Thr2DbiPointer[ThreadKey()] = this;
}

void TNMDBI::UnRegistThr2Mdbi() {
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_thrMutex);
  m_Thr2DbiPointer.erase(ThreadKey());
}

int TNMDBI::CheckDBConnection() const {
  // Tested before the session, so shutdown is reported even while a session is still open.
  if (ZetoIsExit()) {
    Plinth::Trace("Zeto is exit: file:%s,line:%d ", tempora_detail::BaseName(__FILE__), __LINE__);
    return TNMDBI_ERR_EXIT;
  }
  return m_pSession != nullptr ? 0 : TNMDBI_ERR_DB;
}

void TNMDBI::XDAOErrorHandler(const dao::CExecStatus& status) {
  if (status.GetErrCode() == 0) return;
  std::string text;
  text += "\n-----------------DBTools.h++ error ------------------";
  text += "\n status.Message: " + status.GetErrMsg();
  text += "\n status.errorCode: " + std::to_string(status.GetErrCode());
  text += "\n ------------------ End  -----------------";
  text += "\n ";
  Plinth::Trace("%s", text.c_str());
}

std::string TNMDBI::GetProcessName() {
  std::string name;
  VUDO_util::GetProcessName(name);
  if (!name.empty()) return name;
  // Falls back to the current time as a decimal number, so the answer is not empty.
  return std::to_string(static_cast<int32_t>(refl::CDateTime::Now().As_time_t()));
}

std::string TNMDBI::CoverTableName(const std::string& table, const std::string& db) {
  int type = dao::GetDBServerType_OnlyForFrame();
  // Server types 3, 5 and 6 take one dot, the others two: table t in database d becomes "d.t" or
  // "d..t".
  bool oneDot = type == 3 || type == 5 || type == 6;
  return db + (oneDot ? "." : "..") + table;
}

std::string TNMDBI::CoverTNIPDBName(const std::string& table, const std::string& db) {
  return CoverTableName(table, db);
}

std::string TNMDBI::OID2StrFroInSql(const std::vector<int>& ids) {
  // An empty set gives an empty text, not "()", so a caller has to deal with it before splicing
  // the text into a statement.
  if (ids.empty()) return std::string();
  std::string s = " (";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) s += ",";
    s += VUDO_util::IntToStr(ids[i], false);
  }
  return s + ") ";
}

std::string TNMDBI::Str2StrFroInSql(const std::vector<std::string>& values) {
  if (values.empty()) return std::string();
  std::string s = " (";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) s += ",";
    s += "'";
    for (char c : values[i]) {
      // A quote inside a value is doubled so that it does not end the literal: it's becomes
      // 'it''s'.
      if (c == '\'') s += '\'';
      s += c;
    }
    s += "'";
  }
  return s + ") ";
}
