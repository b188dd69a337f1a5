#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "AsnOcts.h"
#include "DaoStatus.h"
#include "InvUtil.h"
#include "PlinthDb.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"

namespace UMINV_util {

std::string AsnOcts2Str(const AsnOcts& octs) {
  if (octs.length() == 0) return std::string();
  const char* p = octs.data();
  return std::string(p, strnlen(p, octs.length()));
}

std::string LocalTime2UTCSTR(tm t) {
  int64_t seconds = 0;
  VUDO_util::TEUTC2UTC(t, seconds);
  char buf[20];
  std::memset(buf, 0, sizeof(buf));
  if (std::snprintf(buf, sizeof(buf), "%lu", static_cast<unsigned long>(seconds)) < 0)
    VUDO_util::TETrace("sprintf_s failed at line 88");
  return buf;
}

std::string GetResString(const std::string& key, const std::string& defaultText) {
  const char* text = ZetoGetResString(key.c_str());
  return text != nullptr ? std::string(text) : defaultText;
}

void PrintStatusError(const dao::CExecStatus& status, const char* sql) {
  std::string first = "Fail to executeSql \"";
  if (sql != nullptr) first += std::string(sql) + "[UMINV_util::PrintStatusError]";
  VUDO_util::TETrace("%s", first.c_str());
  std::string second = "Udao Error Code = " + std::to_string(status.GetErrCode()) + " | SQL Error Info = ";
  if (!status.GetErrMsg().empty()) second += status.GetErrMsg() + " |  [UMINV_util::PrintStatusError]";
  VUDO_util::TETrace("%s", second.c_str());
}

std::string ProcessSQLLikeSpecChar(const std::string& text) {
  return ProcessSQLLikeSpecChar(text, Plinth::GetDbType());
}

std::string ProcessSQLLikeSpecChar(const std::string& text, int dbKind) {
  std::string out = text;
  if (dbKind == 0) {
    VUDO_util::ReplaceString(out, "[", "[[]");
  } else if (dbKind == 1) {
    VUDO_util::ReplaceString(out, {{"[", "[[]"}, {"]", "[]]"}});
  }
  VUDO_util::ReplaceString(out, "%", "[%]");
  VUDO_util::ReplaceString(out, "_", "[_]");
  VUDO_util::ReplaceString(out, "^", "[^]");
  return out;
}

std::string TransSQLLikeSpecChar(const std::string& text) { return TransSQLLikeSpecChar(text, Plinth::GetDbType()); }

std::string TransSQLLikeSpecChar(const std::string& text, int dbKind) {
  std::vector<std::pair<std::string, std::string>> pairs;
  switch (dbKind) {
    case 0:
      pairs = {{"'", "''"}, {"[", "[[]"}, {"_", "[_]"}, {"%", "[%]"}};
      break;
    case 1:
      pairs = {{"'", "''"}, {"[", "[[]"}, {"]", "[]]"}, {"_", "[_]"}, {"%", "[%]"}};
      break;
    case 2:
      pairs = {{"'", "''"}};
      break;
    default:
      // With ESCAPE '\' a backslash that stands for itself is written twice.
      pairs = {{"'", "''"}, {"_", "\\_"}, {"%", "\\%"}, {"\\", "\\\\"}};
      break;
  }
  std::string out = text;
  VUDO_util::ReplaceString(out, pairs);
  return out;
}

}  // namespace UMINV_util
