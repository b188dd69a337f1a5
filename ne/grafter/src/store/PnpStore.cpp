#include "PnpStore.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "DaoTransaction.h"
#include "GrafterLog.h"
#include "GrafterPnp.h"
#include "HFS.h"
#include "HubkeepPnp.h"
#include "PlinthDb.h"
#include "ZETOCommonUtils.h"
#include "ZetoOS.h"
#include "quillet.h"

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_grafterSql(
    dao::CataloguePathBesideModule(&g_grafterSql, "sql/grafter.xml"));

namespace FramePNP {

namespace {

constexpr int kErrUnsupported = 0x42000047;
constexpr int kErrFile = 0x42000004;
constexpr int kErrMissingFile = 0x4200004C;

// The record under a parameter name: "<name>.<field>" for each field.
void SetRecord(dao::CParamSet& p, const std::string& name, const ResourceID& id) {
  p.Set(name + ".strDomain", dao::CParamValue(dao::CDbValue::Text(id.strDomain)));
  p.Set(name + ".iDevSerials", dao::CParamValue(dao::CDbValue::Text(id.iDevSerials)));
  p.Set(name + ".iResType", dao::CParamValue(dao::CDbValue::Int(id.iResType)));
  p.Set(name + ".strResName", dao::CParamValue(dao::CDbValue::Text(id.strResName)));
  p.Set(name + ".strReserve", dao::CParamValue(dao::CDbValue::Text(id.strReserve)));
}

std::string Quoted(const std::string& v) { return "'" + ZETOCommonUtils::transDBUpdateString(v) + "'"; }

// The insert of a row as SQL text, the values as escaped literals.
std::string InsertText(const std::string& table, const ResourceID& id, const std::string& last) {
  return "insert into " + Plinth::CombineDbNameObject("MCDB", table) + " values (" + Quoted(id.strDomain) + ", " +
         Quoted(id.iDevSerials) + ", " + std::to_string(id.iResType) + ", " + Quoted(id.strResName) + ", " +
         Quoted(id.strReserve) + ", " + Quoted(last) + ")";
}

int Code(const dao::CExecStatus& st, const char* context) {
  return static_cast<int>(Plinth::GetDBErrCode(st, context));
}

// A statement's status code, nothing logged: each operation writes its own
// lines, or none.
int StatusCode(const dao::CExecStatus& st) { return static_cast<int>(st.GetErrCode()); }

}  // namespace

ResourceID FromAsn(const AsnResID& r) {
  ResourceID id;
  id.strDomain = r.domain.str();
  id.iDevSerials = r.devSerials.str();
  id.iResType = static_cast<int32_t>(r.resType.Value());
  id.strResName = r.resName.str();
  id.strReserve = r.reserve.get() != nullptr ? r.reserve->str() : std::string();
  return id;
}

void ToAsn(const ResourceID& id, AsnResID& r) {
  r.domain.Set(id.strDomain);
  r.devSerials.Set(id.iDevSerials);
  r.resType.Set(id.iResType);
  r.resName.Set(id.strResName);
  r.reserve.GetOrCreate()->Set(id.strReserve);
}

int CreatePnpTables() {
  for (const char* name :
       {"FramePNP::GlobalDAO::CreatePnpFilePath__ExecSql", "FramePNP::GlobalDAO::CreatePnpUnSupport__ExecSql",
        "FramePNP::GlobalDAO::CreateDevCompatibleInfo__ExecSql"}) {
    dao::CSqlSession s;
    if (int rc = Code(s.ExecAnySql(name, dao::no_param), name); rc != 0) return rc;
  }
  return 0;
}

namespace {

int DeleteRecord(dao::CSqlSession& s, const ResourceID& id) {
  const int rc = StatusCode(s.Delete("FramePNP::GlobalDAO::DeletePNPRecord__ExecSql", id));
  if (rc != 0) LogProcess::Warn("DeletePNPRecord__ExecSql execed error.", GRAFTER_HERE);
  return rc;
}

int RecordFile(dao::CSqlSession& s, const ResourceID& id, const std::string& fileName) {
  dao::CParamSet p;
  SetRecord(p, "rID", id);
  p.Set("in_pnpFile_fileName", dao::CParamValue(dao::CDbValue::Text(fileName)));
  return StatusCode(s.Insert("FramePNP::GlobalDAO::RecordPNPFiles__ExecSql", p));
}

// Inserts every file of the list on the session, in list order: 0 or the
// first failing status.
int RecordFiles(dao::CSqlSession& s, const ResourceID& id, const AsnPnpFileList& files) {
  std::string names;
  for (const AsnPnpFile& f : files) {
    const std::string name = f.fileName.str();
    names += name;
    if (names.size() <= 200) {
      names += ",";
    } else {
      LogProcess::Debug(names, GRAFTER_HERE);
      names.clear();
    }
    if (int rc = RecordFile(s, id, name); rc != 0) {
      GRAFTER_CALL_FAILED(rc, "GlobalDAO::RecordPNPFiles__ExecSql(rID, in_pnpFile_fileName)",
                          "SQL= " + InsertText("tbl_PnpFilePath", id, name));
      return rc;
    }
  }
  if (!names.empty()) LogProcess::Debug(names, GRAFTER_HERE);
  return 0;
}

// Runs `write` on a session inside one transaction: committed when it
// returns 0, rolled back otherwise. 0 or the first failing status.
template <class Write>
int InTransaction(const char* context, Write write) {
  dao::CSqlSession s;
  return dao::RunInTransaction(
      s, write, [context](dao::TransactionStep, const dao::CExecStatus& st) { return Code(st, context); });
}

}  // namespace

void DeletePNPRecord(const ResourceID& id) {
  GRAFTER_FUNC("DeletePNPRecord");
  dao::CSqlSession s;
  DeleteRecord(s, id);
}

int DeletePnpExcludeReserve(const ResourceID& id) {
  dao::CSqlSession s;
  return StatusCode(s.Delete("FramePNP::GlobalDAO::DeletePnpExcludeReserveExecSql", id));
}

int RecordPNPFile(const ResourceID& id, const std::string& fileName) {
  dao::CSqlSession s;
  return RecordFile(s, id, fileName);
}

int RecordPNPFiles(const ResourceID& id, const AsnPnpFileList& files) {
  GRAFTER_FUNC("RecordPNPFiles");
  return InTransaction("RecordPNPFiles", [&](dao::CSqlSession& s) { return RecordFiles(s, id, files); });
}

int ReplacePNPFiles(const ResourceID& id, const AsnPnpFileList& files) {
  return InTransaction("ReplacePNPFiles", [&](dao::CSqlSession& s) {
    ::Grafter::Func("DeletePNPRecord", "ReplacePNPFiles", __LINE__);
    if (int rc = DeleteRecord(s, id); rc != 0) return rc;
    ::Grafter::Func("RecordPNPFiles", "ReplacePNPFiles", __LINE__);
    return RecordFiles(s, id, files);
  });
}

void RecordUnSupportID(const ResourceID& id, const std::string& version) {
  GRAFTER_FUNC("RecordUnSupportID");
  if (IsEnableXDAOCode()) {
    dao::CParamSet p;
    SetRecord(p, "rID", id);
    p.Set("strVersion", dao::CParamValue(dao::CDbValue::Text(version)));
    dao::CSqlSession s;
    // best effort: the outcome is not examined, the command answers the
    // failure it records here either way
    s.Insert("FramePNP::GlobalDAO::RecordUnSupportID__ExecSql", p);
    return;
  }
  Grafter::SQLWrite(InsertText("tbl_PnpUnSupport", id, version));
}

int VerifyResIdAndVersion(const ResourceID& id, const std::string& version) {
  GRAFTER_FUNC("VerifyResIdAndVersion");
  dao::CParamSet p;
  p.Set("devVersion", dao::CParamValue(dao::CDbValue::Text(version)));
  SetRecord(p, "resourceID", id);
  dao::CSqlSession s;
  dao::CCursorTable cursor;
  cursor.SetExecStatus(s.Select("FramePNP::GlobalDAO::VerifyResIdAndVersion__ExecSql", p, cursor));
  const int rc = static_cast<int>(cursor.GetErrCode());
  if (rc != 0) {
    GRAFTER_CALL_FAILED(rc, "GlobalDAO::VerifyResIdAndVersion__ExecSql(dao_dbReader, resourceID, devVersion)", "");
    return rc;
  }
  int n = 0;
  if (cursor.FetchNextRow()) {
    cursor >> n;
    LogProcess::Debug("RescoureID has " + std::to_string(n) + "PNP files", GRAFTER_HERE);
  }
  if (n > 0) {
    LogProcess::Error(kErrUnsupported, "This ResID is recorded in unsupported table!", GRAFTER_HERE);
    return kErrUnsupported;
  }
  return 0;
}

void QueryPnpInfo(const std::string& resName, dao::CCursorTable& cursor) {
  dao::CParamSet p;
  p.Set("strResName", dao::CParamValue(dao::CDbValue::Text(resName)));
  dao::CSqlSession s;
  cursor.SetExecStatus(s.Select("FramePNP::GlobalDAO::QueryPnpInfo__ExecSql", p, cursor));
}

void CutToPnpPath(std::string& path) {
  const size_t at = path.find("pnp");
  if (at != std::string::npos) path.erase(0, at);
}

}  // namespace FramePNP

namespace Grafter {

const std::string kCallError = "Call Function return Error:";

int SQLWrite(const std::string& sql) {
  GRAFTER_FUNC("Grafter::SQLWrite");
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st =
      s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID("grafter_api", "SQLWrite", __LINE__), 4, sql, dao::no_param, r);
  r.SetExecStatus(st);
  const int rc = static_cast<int>(Plinth::GetDBErrCode(r, sql.c_str()));
  if (rc != 0) LogProcess::Error(static_cast<unsigned int>(rc), "Exec sql failed! strSQL = " + sql, GRAFTER_HERE);
  return rc;
}

int SQLRead(const std::string& sql, dao::CSqlSession& session, dao::CCursorTable& cursor) {
  GRAFTER_FUNC("Grafter::SQLRead");
  LogProcess::Debug(sql, GRAFTER_HERE);
  cursor.SetExecStatus(session.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID("grafter_api", "SQLRead", __LINE__), 4, sql,
                                                    dao::no_param, cursor));
  const int rc = static_cast<int>(Plinth::GetDBErrCode(cursor, sql.c_str()));
  if (rc != 0) GRAFTER_CALL_FAILED(rc, "Plinth::GetDBErrCode(dao_dbReader, strSQL.c_str())", "SQL Failed! " + sql);
  return rc;
}

int CheckAllPNP(std::list<std::string>& dbFilesList, std::list<FramePNP::ResourceID>& resIDList,
                const std::list<std::string>& clientList) {
  GRAFTER_FUNC("Grafter::CheckAllPNP");
  std::string sql;
  {
    dao::CSqlSession s;
    impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, "FramePNP::GrafterDAO::CheckAllPNP__JoinSql", dao::no_param, sql);
  }
  const int rc = GetPNPFileBySQL(sql, dbFilesList, resIDList, clientList);
  if (rc != 0) {
    GRAFTER_CALL_FAILED(rc, "GetPNPFileBySQL(strSQL, dbFilesList, ResIDList, clientList)",
                        "Get PNP Files by SQL Failed!");
    return rc;
  }
  return 0;
}

int GetPNPFileBySQL(const std::string& sql, std::list<std::string>& dbFilesList,
                    std::list<FramePNP::ResourceID>& resIDList, const std::list<std::string>& clientList) {
  GRAFTER_FUNC("Grafter::GetPNPFileBySQL");
  dbFilesList.clear();
  resIDList.clear();
  dao::CSqlSession session;
  dao::CCursorTable cursor;
  if (int rc = SQLRead(sql, session, cursor); rc != 0) {
    GRAFTER_CALL_FAILED(rc, "SQLRead(strSQL, sqlSession, dao_dbReader)", "");
    return rc;
  }
  const std::set<std::string> held(clientList.begin(), clientList.end());
  std::set<std::string> met, missing;
  while (cursor.FetchNextRow()) {
    FramePNP::ResourceID id;
    std::string file;
    cursor >> id.strDomain >> id.iDevSerials >> id.iResType >> id.strResName >> id.strReserve >> file;
    std::string rel = file;
    FramePNP::CutToPnpPath(rel);
    if (held.count(rel) != 0) continue;
    if (met.count(file) != 0) {
      if (missing.count(file) != 0) {
        LogProcess::Error(FramePNP::kErrMissingFile, "Missing File:" + file, GRAFTER_HERE);
        resIDList.push_back(id);
      } else {
        dbFilesList.push_back(file);
      }
      continue;
    }
    met.insert(file);
    if (HFS::access(file.c_str(), 0, "UTF-8") == 0) {
      dbFilesList.push_back(file);
    } else {
      missing.insert(file);
      LogProcess::Error(FramePNP::kErrMissingFile, "Missing File:" + file, GRAFTER_HERE);
      resIDList.push_back(id);
    }
  }
  return 0;
}

int BrowseDirectory(const std::string& dir, std::list<std::string>& files, const std::string& key) {
  GRAFTER_FUNC("BrowseDirectory");
  DIR* d = ZETO_OS::opendir(dir.c_str(), "UTF-8");
  if (d == nullptr) {
    LogProcess::Error(FramePNP::kErrFile, "open dir failed:" + dir, GRAFTER_HERE);
    return FramePNP::kErrFile;
  }
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = dir + "/" + name;
    struct stat st;
    if (ZETO_OS::stat(full.c_str(), &st, "UTF-8") != 0) {
      LogProcess::Error(FramePNP::kErrFile, "Get state value failed! File:" + full, GRAFTER_HERE);
      ZETO_OS::closedir(d);
      return FramePNP::kErrFile;
    }
    if (S_ISDIR(st.st_mode)) {
      if (int rc = BrowseDirectory(full, files, key); rc != 0) {
        ZETO_OS::closedir(d);
        return rc;
      }
      continue;
    }
    const size_t at = key.empty() ? std::string::npos : full.find_first_of(key);
    files.push_back(at == std::string::npos ? full : full.substr(std::min(full.size(), at + key.size())));
  }
  ZETO_OS::closedir(d);
  return 0;
}

}  // namespace Grafter
