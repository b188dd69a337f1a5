#pragma once
// User configuration items of the management centre, read and changed over REST.
#include <list>
#include <string>

struct UserCfgName2Value {
  std::string strItemName;
  std::string strItemValue;
};

struct UserCfgItem {
  std::string strSubSystemName;
  std::string strItemName;
  std::string strItemValue;
  std::string strDefaultValue;
  std::string strDescription;
  std::string strRestartupProcessList;
  int iUpdatePolicy = -1;
  int iEditType = -1;
  std::string strfileName;
};

namespace Json {
class Value;
}

class UserCfgMgrByRest {
public:
  static int GetJsonRspByURL(const std::string& url, const Json::Value& req, Json::Value& rsp);
  static int GetUserCfgInfoRest(const std::string& subSystem, const std::string& item, std::string& value,
                                const char* file);
  static int GetUserCfgInfoListRest(const std::string& subSystem, const std::list<std::string>& items,
                                    std::list<UserCfgName2Value>& values, const char* file);
  static int GetAllUserCfgInfoRest(const std::string& subSystem, const std::string& item, const std::string& itemValue,
                                   std::list<UserCfgItem>& items);
  static int ModifyUserCfgRest(const std::string& subSystem, const std::string& item, const std::string& file,
                               const std::string& value);
};

namespace Plinth {

int GetUserCfgInfo(const std::string& subSystem, const std::string& item, std::string& value);
int GetUserCfgInfoList(const std::string& subSystem, const std::list<std::string>& items,
                       std::list<UserCfgName2Value>& values);
// The same for the items of a given file; an empty subsystem means the
// running process's own (GetSubSysName), whose failure code is returned
// before anything is sent.
int GetUserCfgInfo(std::string& value, const std::string& file, const std::string& item,
                   const std::string& subSystem);
int GetUserCfgInfoList(std::list<UserCfgName2Value>& values, const std::string& file,
                       const std::list<std::string>& items, const std::string& subSystem);
int GetAllUserCfgInfo(const std::string& subSystem, const std::string& item, const std::string& itemValue,
                      std::list<UserCfgItem>& items);
int ModifyUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                  const std::string& value);

}  // namespace Plinth
