// The database-backup notifications (set and clear the backup flag through
// the NE manager centre's CMCStoreProc) and the backup time difference.
#include <ctime>
#include <string>

#include "CMCStoreProc.h"
#include "Dromin.h"
#include "DrominRest.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"
#include "ZetoRestBody.h"

namespace Dromin {

namespace {

// "YYYY-MM-DD HH:MM:SS" as seconds of a common clock; false when malformed.
bool Seconds(const std::string& text, int64_t& out) {
  std::tm tm{};
  if (text.size() < 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  out = static_cast<int64_t>(timegm(&tm));
  return true;
}

// The backup has begun: the flag is set.
void HandleNotifyBegin(Json::Value& out, int& status) {
  const uint32_t rc = CMCStoreProc::SetupDbBackupFlag();
  if (rc == 0) {
    out["backupFlag"] = 1;
    out["detailMsg"] = "success.";
    return;
  }
  status = 500;
  out["backupFlag"] = 0;
  out["detailMsg"] = "failed to set backup flag to database.";
  Plinth::TraceError(rc, "failed to set dbbackp flag.");
}

// The backup has ended: the flag is cleared (the body stays null).
void HandleNotifyFinish(int& status) {
  const uint32_t rc = CMCStoreProc::CleanDbBackupFlag();
  Plinth::TraceInfo("clear dbbackp flag, err=%d.", static_cast<int>(rc));
  if (rc == 0) return;
  status = 500;
  Plinth::TraceError(rc, "failed to clear dbbackp flag.");
}

}  // namespace

int GetTimeDiffForDbBackup(int64_t& seconds) {
  seconds = -1;
  if (!IsEnableXDAOCode()) return 0;
  dao::CExecResult r;
  dao::CExecStatus st;
  {
    dao::CSqlSession s;
    st = s.Select("CMCStoreProcDAO::GetTimeDiffForDbBackup__JoinSql", dao::no_param, r);
  }
  const int64_t rc = Plinth::GetDBErrCode(st, nullptr);
  if (rc != 0) return static_cast<int>(rc);
  if (!st.IsOK()) return static_cast<int>(kErrBadResult);
  // The last row counts; a cleared flag (or none) is no backup.
  while (r.FetchNextRow()) {
    int64_t flag = 0;
    std::string set, now;
    r >> flag >> set >> now;
    int64_t a = 0, b = 0;
    seconds = flag == 1 && Seconds(set, a) && Seconds(now, b) ? b - a : -1;
  }
  return 0;
}

void DBBackupHandler::handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  LogRequest("[DBBackupHandler] %s, %s, %s, %d, %d", req);
  Json::Value out;
  int status = 200;
  const std::string uri = req.getURI();
  ZetoRestBodyText(req);
  if ((uri == kPathBegin || uri == kPathFinish) && !Authorised(req, rsp, kCmdBackupNotify, "DBBackupHandler")) return;
  if (uri == kPathBegin) {
    HandleNotifyBegin(out, status);
  } else if (uri == kPathFinish) {
    HandleNotifyFinish(status);
  } else if (uri == kPathTimeDiff) {
    if (req.getMethod() != "GET") {
      Plinth::TraceWarn("wrong IR resquest.");
      status = 405;
      out["detailMsg"] = "method not allowed.";
    } else {
      int64_t diff = -1;
      const int rc = GetTimeDiffForDbBackup(diff);
      if (rc != 0) {
        status = 500;
        out["errorcode"] = static_cast<Json::UInt>(rc);
      } else {
        out["timeDiff"] = static_cast<Json::Int64>(diff);
      }
    }
  } else {
    Plinth::TraceWarn("wrong IR resquest.");
    status = 404;
    out["detailMsg"] = "URL NO FOUND.";
  }
  Send(rsp, status, out);
}

}  // namespace Dromin
