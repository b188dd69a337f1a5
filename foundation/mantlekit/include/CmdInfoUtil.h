#pragma once
// The command-information tables: every served command's object type and
// subtype, id and name, operation-log flag and level, and whether the
// caller's rights must be checked; plus the names of the object types. Loaded
// on first use from the "MCDB..tbl_ObjectType.bcp" and "MCDB..tbl_CmdInfo.bcp"
// files of the installed packages and the root, for the current language.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class ZetoLogInfo;

namespace ns_mantlekit {

struct ObjectTypeKey {
  int32_t iObjTypeID = 0;
  int32_t iObjSubTypeID = 0;
  bool operator<(const ObjectTypeKey& o) const;
};

struct CmdInfoKey {
  int32_t iObjTypeID = 0;
  int32_t iObjSubTypeID = 0;
  int32_t iCmdID = 0;
  CmdInfoKey() = default;
  CmdInfoKey(int32_t type, int32_t subtype, int32_t cmd) : iObjTypeID(type), iObjSubTypeID(subtype), iCmdID(cmd) {}
  bool operator<(const CmdInfoKey& o) const;
};

struct CmdInfoKeyValue {
  int32_t iObjTypeID = 0;
  int32_t iObjSubTypeID = 0;
  int32_t iCmdID = 0;
  std::string strCmdName;
  int32_t iColumn4 = 0;
  std::string strColumn5;
  int32_t iLogFlag = 0;  // 1 = write the command to the operation log
  int32_t iColumn7 = 0;
  int32_t iCheckRight = 0;  // 0 = the command needs no right check
  int32_t iLogLevel = 0;
};
typedef CmdInfoKeyValue ZetoCmdInfoEx;

struct sOperateInfoEx {
  int32_t iObjTypeID = 0;
  int32_t iObjSubTypeID = 0;
  int32_t iCmdID = 0;
  char szCmdName[129] = {0};  // at most 128 characters
  std::string strColumn5;
  uint8_t ucColumn4 = 0;
  uint8_t ucLogFlag = 0;
};

struct sOperateInfo {
  int32_t iField1 = 0;
  int32_t iField2 = 0;
  int32_t iField3 = 0;
  // -1, 0 or 1 from the first field that differs.
  static int CmpOperate(const sOperateInfo& a, const sOperateInfo& b);
  bool operator==(const sOperateInfo& o) const { return CmpOperate(*this, o) == 0; }
  bool operator<(const sOperateInfo& o) const { return CmpOperate(*this, o) < 0; }
  bool operator>(const sOperateInfo& o) const { return CmpOperate(*this, o) > 0; }
};

// Argument of ZetoRightCheck.
struct ZetoRightInfo {
  uint32_t uiUserID = 0;
  uint8_t ucObjTypeID = 0;
  int32_t iObjSubTypeID = 0;
  int32_t iObjID = 0;
  int32_t iCmdID = 0;
};

// What the operation log needs of a command.
struct CmdLogInfo {
  std::string strCmdName;
  std::string strObjTypeName;  // second name of the object type
  int32_t iLogLevel = 0;
  int32_t iLogFlag = 0;
};

class ZetoCommonDBUtility {
 public:
  static ZetoCommonDBUtility* Instance();
  static void Destroy();

  bool getCmdInfo(const CmdInfoKey& key, CmdInfoKeyValue& out);
  // Appends the records of every (type, subtype) of the command id.
  void getCmdInfo(int cmdId, std::list<CmdInfoKeyValue>& out);
  // Appends the records of the command id that the module's own package
  // table holds (the package of the module's name); none for a module
  // without one.
  void getModuleCmdInfo(const std::string& module, int cmdId, std::list<CmdInfoKeyValue>& out);
  // 1: no right check needed; 0: check needed; -1: unknown command.
  int needCheckRight(const CmdInfoKey& key);
  int GetOperateInfoEx(unsigned int cmdId, std::list<sOperateInfoEx>& out);
  void GetAllCmdInfo(std::list<ZetoCmdInfoEx>& out);
  // false makes the next query reload the table files.
  void SetCmdLoaded(bool loaded);
  // 1 when the user holds the right (or it needs no check), otherwise 0.
  int ZetoRightCheck(ZetoRightInfo* info);
  // Writes an operation-log record: 1 handed on, 0 not to be logged, -1 failure.
  int ZetoWriteLog(ZetoLogInfo* info, int reserved);

  // The command's name, object type name, log level and log flag.
  bool getCmdInfoForLog(const CmdInfoKey& key, CmdLogInfo& out);

 private:
  ZetoCommonDBUtility() = default;
  ~ZetoCommonDBUtility() = default;
};

}  // namespace ns_mantlekit
