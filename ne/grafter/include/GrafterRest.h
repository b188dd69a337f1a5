#pragma once
// The module's REST resources on the process's web server:
//   "/rest/gatehouse/v1/devcompatibleinfo"  GET [/<oid>] lists, POST adds
//   "/rest/gatehouse/v1/pnpfile"            GET /<resource name> lists the files
//   ".../pnpfile/action/registpnpfile"      PUT records one file
//   ".../pnpfile/action/deletepnpfile"      POST deletes a resource's files
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "DaoCursor.h"
#include "DaoSession.h"
#include "DaoStatus.h"

#include "HandlerFactory.h"
#include "PnpStore.h"

namespace Json {
class Value;
}

extern const std::string kDevCompatibleInfoPath;
extern const std::string kPnpFilePath;
extern const std::string kPnpFileRegistPath;
extern const std::string kPnpFileDeletePath;

// Registers the compatibility resource and starts the web server.
void RegInvQueryRest();
// Registers the three file paths (the server is not started here).
void RegPnpFileRest();

struct DevCompatibleInfo {
  std::string zrSysOid;
  std::string zrVersion;
  std::string zrCompatibleSysOid;
  std::string zrCompatibleVersion;
  std::string zrCompatibleVRCB;
  std::string zrProductName;
};

namespace DevCompatibleInfoMgr {
// 0, or 0x0B000013 after a database error (also when the statements are
// switched off and nothing is written).
uint32_t InsertDevCompatibleInfo(const std::list<DevCompatibleInfo>& list);
}  // namespace DevCompatibleInfoMgr

namespace FramePNP {

namespace GlobalDAO {
// The statements of the compatibility table.
dao::CExecStatus QueryDevCompatibleInfo__ExecSql(dao::CExecResult& r, const std::string& sysOid);
dao::CExecStatus QueryAllDevCompatibleInfo__ExecSql(dao::CExecResult& r);
dao::CExecStatus InsertDevCompatibleInfo__WrapSql(dao::CSqlSession& s, const DevCompatibleInfo& info,
                                                  const std::string& strTblName);
dao::CExecStatus InsertDevCompatibleInfo__WrapSql2(
    dao::CSqlSession& s, const std::string& strTblName, const std::vector<std::string>& veczrSysOid,
    const std::vector<std::string>& veczrVersion, const std::vector<std::string>& veczrCompatibleSysOid,
    const std::vector<std::string>& veczrCompatibleVersion, const std::vector<std::string>& veczrCompatibleVRCB,
    const std::vector<std::string>& veczrProductName);
uint32_t QueryDevCompatibleInfo(std::list<DevCompatibleInfo>& out, const std::string& sysOid);
uint32_t QueryAllDevCompatibleInfo(std::list<DevCompatibleInfo>& out);
}  // namespace GlobalDAO

class DevCompatibleInfoFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace FramePNP

namespace KvtPfFrame {
uint32_t QueryPnpInfo(const std::string& resName, std::list<FramePNP::ResourceID>& out);
}  // namespace KvtPfFrame

void RegisterPNPFilesInfo(const std::string& body, Json::Value& root, int& status);
void DeletePNPRecordInfo(const std::string& body, Json::Value& root, int& status);
void CheckPNPFilesInfo(const std::string& uri, Json::Value& root, int& status);

class FramePNPFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};
