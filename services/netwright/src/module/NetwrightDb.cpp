#include "NetwrightDb.h"

#include <cstdarg>
#include <cstdio>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "Netwright.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "ZetoRes.h"
#include "quillet.h"

namespace NETWRIGHT {

bool StatementsOn() { return IsEnableXDAOCode(); }

int DbCode(const dao::CExecStatus& status, const std::string& context) {
  int64_t code = Plinth::GetDBErrCode(status, context.c_str());
  if (code == 0 && !status.IsOK()) code = kErrNoStatements;
  return DbErrorLine(static_cast<int>(code), context);
}

int DbErrorLine(int code, const std::string& context) {
  if (code != 0) LogError(static_cast<unsigned int>(code), "Call Function return Error:" + context, "DbCode", __LINE__);
  return code;
}

int NoStatements(const std::string& sql) {
  Plinth::TraceError(kErrNoStatements, "named statements are switched off: not run: %s", sql.c_str());
  return kErrNoStatements;
}

void LogWarn(const std::string& text, const char* function, int line) {
  LogProcess::Warn(text, LocationInfo("netwright", function, line));
}

void LogError(unsigned int code, const std::string& text, const char* function, int line) {
  LogProcess::Error(code, text, LocationInfo("netwright", function, line));
}

std::string ResText(const char* key, const char* fallback) {
  const char* text = ZetoGetResString(key, fallback);
  return text != nullptr ? text : fallback;
}

std::string Format(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace NETWRIGHT
