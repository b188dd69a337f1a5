#include "PlinthDb.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "DaoCursor.h"
#include "DaoHelpers.h"
#include "DaoSession.h"
#include "DaoStatus.h"
#include "LocationInfo.h"
#include "PlinthDbScript.h"
#include "PlinthLog.h"
#include "PlinthText.h"
#include "PlinthTrace.h"
#include "securec.h"
#include "SysConfigureWrap.h"

namespace Plinth {

int64_t GetDBErrCode(const dao::CExecResult& result, const char* context) {
  int64_t code = result.GetExecStatus().GetErrCode();
  if (context != nullptr && code != 0) LogWarn(context, LocationInfo("dbapi", "GetDBErrCode", 41));
  return code;
}

int64_t GetDBErrCode(const dao::CExecStatus& status, const char* context) {
  int64_t code = status.GetErrCode();
  if (context != nullptr && code != 0) LogWarn(context, LocationInfo("dbapi", "GetDBErrCode", 50));
  return code;
}

int MapDbServerType(int serverType) {
  switch (serverType) {
    case 1: return 0;
    case 2: return 1;
    case 7: return 2;
    case 3: return 3;
    case 6: return 4;
    default: return 5;
  }
}

int GetDbType() { return MapDbServerType(dao::GetDBServerType_OnlyForFrame()); }

std::string CombineDbNameObject(const std::string& dbName, const std::string& objectName) {
  if (dbName.empty()) return objectName;
  const int kind = GetDbType();
  return dbName + (kind == 2 || kind == 3 || kind == 4 ? "." : "..") + objectName;
}

s_DBUserInfo FrameGetUserInfo(const std::string& dbName) {
  s_DBUserInfo info;
  std::map<std::string, std::string> conf;
  ZETOcommonWrap::SysConfigure sys;
  int rc = sys.getDBServerInfoByDBName(dbName, conf);
  if (rc != 0) {
    Trace("[FrameGetUserInfo] sysConf.getDBServerInfoByDBName return error:%d.", rc);
    return info;
  }
  if (GetDbType() != 2) {
    info.strUser = conf["user"];
    info.strPassword = conf["password"];
  }
  for (const char* key : {"adminPassword", "adminUser", "password", "user"}) {
    SecureWipe(conf[key]);
  }
  return info;
}

unsigned int CheckFileIsUnicode(const char* path, bool* isUnicode) {
  if (path == nullptr) return 0x42000004;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0x42000004;
  unsigned char bom[2] = {0, 0};
  if (std::fread(bom, 1, 2, f) != 2) {
    Trace("[CheckFileIsUnicode] it occurs error when call fread.\n");
    std::fclose(f);
    return 0x42000004;
  }
  std::fclose(f);
  if (isUnicode != nullptr) *isUnicode = bom[0] == 0xFF && bom[1] == 0xFE;
  return 0;
}

unsigned int ExecuteForKind(dao::CSqlSession& session, const char* path, int dbKind) {
  if (path == nullptr) return 0x0B00001A;
  std::ifstream in(path);
  if (!in.good()) return 0x0B00001A;
  std::vector<std::string> batches(1);
  char line[1024];
  while (true) {
    in.getline(line, 1023);
    if (in.fail()) {
      if (in.eof() && in.gcount() == 0) break;  // end of file
      if (!in.eof()) return 0x42000004;          // a line longer than the limit
    }
    std::string t = Trim(line);
    bool last = in.eof();
    if (!t.empty()) {
      std::string upper = t;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "GO" || (t == "/" && dbKind == 2) || (t == ";" && dbKind == 3)) {
        batches.emplace_back();
      } else {
        batches.back() += t + "\n";
      }
    }
    if (last) break;
  }
  in.close();
  for (const auto& batch : batches) {
    if (batch.empty()) continue;
    std::string id = dao::AutoAssembleSqlID("dbapi", "Execute", 140);
    dao::CCursorTable cursor;
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(session, id, dao::SQL_TYPE_ANY, batch,
                                                                           dao::no_param, cursor);
    if (!st.IsOK()) {
      int64_t code = GetDBErrCode(st, batch.c_str());
      if (code != 0) return static_cast<unsigned int>(code);
    }
  }
  return 0;
}

unsigned int Execute(dao::CSqlSession& session, const char* path) {
  return ExecuteForKind(session, path, GetDbType());
}

}  // namespace Plinth
