#include "TempTableGuard.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include "OutlanderDbCommon.h"
#include "OutlanderUtil.h"
#include "PlinthDb.h"
#include "VUDOTrace.h"
#include "udao.h"

namespace {

// One counter per guard kind, each under its own mutex made when the
// library is loaded.
ACE_Thread_Mutex g_idNameMutex;
int g_idNameCounter = 0;
ACE_Thread_Mutex g_dataNameMutex;
int g_dataNameCounter = 0;

// The next name of one kind: the counter rounds after 524287.
std::string NextName(ACE_Thread_Mutex& m, int& counter, const char* format, const char* failTrace) {
  ACE_Guard<ACE_Thread_Mutex> lock(m);
  if (counter > OUTLANDER_TEMP_NAME_MAX) counter = 0;
  char buf[50];
  std::memset(buf, 0, sizeof(buf));
  int n = std::snprintf(buf, sizeof(buf), format, counter);
  if (n < 0 || n >= static_cast<int>(sizeof(buf))) VUDO_util::TETrace("%s", failTrace);
  ++counter;
  return buf;
}

// Drops a guard's table before it is made, at the guard's end and after a
// failed fill: a table that stays makes the next create of its name fail,
// and the next guard of the name drops it again.
void DropQuietly(dao::CSqlSession* s, const char* statement, const std::string& table) {
  if (s == nullptr || table.empty()) return;
  try {
    std::map<std::string, std::string> p{{"tableName", table}};
    s->ExecAnySql(statement, p);  // best effort: see above
  } catch (...) {
  }
}

}  // namespace

// ---- IDTempTableGuard ----

IDTempTableGuard::IDTempTableGuard(dao::CSqlSession* session, const std::vector<int>& ids) : mSession(session) {
  outlander_db::EnsureCatalogue();
  mRetCode = CreateTempTblByID(ids);
  mStrInCond = BuildInCond(ids);
}

IDTempTableGuard::~IDTempTableGuard() {
  DropQuietly(mSession, "IDTempTableGuardDAO::CreateTempTblByID__DropTableIfExist", mStrTempTable);
}

std::string IDTempTableGuard::MakeIdTempTableName() {
  return NextName(g_idNameMutex, g_idNameCounter, "tmp_3rdNeId_%d", "snprintf_s failed at line 619");
}

void IDTempTableGuard::SetIdNameCounter(int next) {
  ACE_Guard<ACE_Thread_Mutex> lock(g_idNameMutex);
  g_idNameCounter = next;
}

int64_t IDTempTableGuard::CreateTempTblByID(const std::vector<int>& ids) {
  if (ids.size() < OUTLANDER_ID_TABLE_MIN) return 0;
  mStrTempTable = MakeIdTempTableName();
  if (mSession == nullptr) return OUTLANDER_ERR_DB;
  try {
    DropQuietly(mSession, "IDTempTableGuardDAO::CreateTempTblByID__DropTableIfExist", mStrTempTable);
    std::map<std::string, std::string> names{{"tableName", mStrTempTable}, {"idxName", mStrTempTable + "idIndex"}};
    if (Plinth::GetDBErrCode(mSession->ExecAnySql("IDTempTableGuardDAO::CreateTempTblByID__createTbl", names),
                             "IDTempTableGuard::CreateTempTblByID") != 0)
      return OUTLANDER_ERR_DB;
    dao::CParamSet p;
    p.Set("mStrTempTable", dao::CParamValue(dao::CDbValue::Text(mStrTempTable)));
    p.Set("varvectInit", dao::detail::ToParamValue(ids));
    if (Plinth::GetDBErrCode(mSession->Insert("IDTempTableGuardDAO::CreateTempTblByID__WrapSql", p),
                             "IDTempTableGuard::CreateTempTblByID") != 0) {
      // The condition still names the table: the caller's statement fails.
      DropQuietly(mSession, "IDTempTableGuardDAO::CreateTempTblByID__DropTableIfExist", mStrTempTable);
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[IDTempTableGuard::CreateTempTblByID] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}

std::string IDTempTableGuard::BuildInCond(const std::vector<int>& ids) const {
  if (ids.empty()) return std::string();
  if (ids.size() >= OUTLANDER_ID_TABLE_MIN) return " in ( select id from " + mStrTempTable + ")";
  std::string s = " in (";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) s += ',';
    s += std::to_string(ids[i]);
  }
  s += ')';
  return s;
}

// ---- DataTempTableGuard ----

DataTempTableGuard::DataTempTableGuard(dao::CSqlSession* session, const std::list<ThirdNeDevInfo>& devs)
    : m_session(session) {
  outlander_db::EnsureCatalogue();
  m_retCode = CreateTempTblByLstData(devs);
}

DataTempTableGuard::~DataTempTableGuard() {
  DropQuietly(m_session, "DataTempTableGuardDAO::CreateTempTblByLstData__DropTableIfExist", m_strTempTable);
}

std::string DataTempTableGuard::MakeDataTempTableName() { return MakeDataTempTableName(Plinth::GetDbType()); }

std::string DataTempTableGuard::MakeDataTempTableName(int dbKind) {
  std::string name = NextName(g_dataNameMutex, g_dataNameCounter, "tmp_3rdNeData_%d", "snprintf_s failed at line 907");
  if (dbKind == Plinth::DBKIND_POSTGRESQL) name = "#" + name;
  // CombineDbNameObject by the given kind, not the running one.
  return std::string("tempdb") + (dbKind == 2 || dbKind == 3 || dbKind == 4 ? "." : "..") + name;
}

void DataTempTableGuard::SetDataNameCounter(int next) {
  ACE_Guard<ACE_Thread_Mutex> lock(g_dataNameMutex);
  g_dataNameCounter = next;
}

int64_t DataTempTableGuard::CreateTempTblByLstData(const std::list<ThirdNeDevInfo>& devs) {
  m_strTempTable = MakeDataTempTableName();
  if (m_session == nullptr) return OUTLANDER_ERR_DB;
  try {
    DropQuietly(m_session, "DataTempTableGuardDAO::CreateTempTblByLstData__DropTableIfExist", m_strTempTable);
    std::map<std::string, std::string> name{{"tableName", m_strTempTable}};
    if (Plinth::GetDBErrCode(m_session->ExecAnySql("DataTempTableGuardDAO::CreateTempTblByLstData__createTbl", name),
                             "DataTempTableGuard::CreateTempTblByLstData create") != 0)
      return OUTLANDER_ERR_DB;
    std::vector<int> ids, types;
    std::vector<std::string> ips, names;
    for (const ThirdNeDevInfo& d : devs) {
      ids.push_back(d.iDevID);
      types.push_back(d.iDevType);
      ips.push_back(std::string(d.strDevIPAddress.c_str()));
      names.push_back(std::string(d.strDevName.c_str()));
    }
    dao::CParamSet p;
    p.Set("m_strTempTable", dao::CParamValue(dao::CDbValue::Text(m_strTempTable)));
    p.Set("varvecDevIP", dao::detail::ToParamValue(ips));
    p.Set("varvecDevName", dao::detail::ToParamValue(names));
    p.Set("varvecDevID", dao::detail::ToParamValue(ids));
    p.Set("varvecDevType", dao::detail::ToParamValue(types));
    if (Plinth::GetDBErrCode(m_session->Insert("DataTempTableGuardDAO::CreateTempTblByLstData__WrapSql", p),
                             "DataTempTableGuard::CreateTempTblByLstData fill") != 0) {
      DropQuietly(m_session, "DataTempTableGuardDAO::CreateTempTblByLstData__DropTableIfExist", m_strTempTable);
      return OUTLANDER_ERR_DB;
    }
    return 0;
  } catch (const std::exception& e) {
    OutlanderTrace(1, "[DataTempTableGuard::CreateTempTblByLstData] %s", e.what());
    return OUTLANDER_ERR_DB;
  }
}
