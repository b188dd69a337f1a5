// The credential columns of MCDB and how a column spec reads.

#include "ConcordmgrKeyChangeHandler.h"
#include "PlinthDb.h"

const std::vector<KeyChangeColumn> g_keyChangeColumns = {
    {"MCDB", "tbl_Remote_dbback_param", "taskInfo:I", "taskId"},
    {"MCDB", "tbl_Remote_dbback_param", "password:I", "taskId"},
    {"MCDB", "tbl_TelnetPara", "LoginPwd", ""},
    {"MCDB", "tbl_TelnetPara", "PrivilegePwd", ""},
    {"MCDB", "tbl_TelnetPara", "UserPrivateKey:I", "DevID"},
    {"MCDB", "tbl_TelnetPara", "UserPrivateKeyPwd", ""},
    {"MCDB", "tbl_TelnetTemplate", "LoginPwd", ""},
    {"MCDB", "tbl_TelnetTemplate", "PrivilegePwd", ""},
    {"MCDB", "tbl_TelnetTemplate", "UserPrivateKey:I", "TemplateID"},
    {"MCDB", "tbl_TelnetTemplate", "UserPrivateKeyPwd", ""},
    {"MCDB", "tbl_scoutry_para", "sPwd", ""},
};

std::string GetColumnName(const std::string& spec) {
  size_t colon = spec.find(':');
  return colon == std::string::npos ? spec : spec.substr(0, colon);
}

int GetColumnKind(const std::string& spec) {
  size_t colon = spec.find(':');
  if (colon == std::string::npos || colon + 1 >= spec.size()) return 1;
  switch (spec[colon + 1]) {
    case 'D':
      return 0;
    case 'S':
      return 1;
    case 'T':
      return 2;
    case 'I':
      return 3;
    default:
      return 1;
  }
}

std::string KeyChangeTableName(const std::string& db, const std::string& table) {
  return Plinth::CombineDbNameObject(db, table);
}
