#pragma once
// The dromin module ("dromin", module 1) of the management-centre process:
// REST resources of the database monitor on the process's web server:
//   /rest/mc/v1/dbbackup/begin_notify, /rest/mc/v1/dbbackup/finish_notify
//                                      set / clear the database-backup flag
//   /rest/mc/v1/dbbackuptimediff       GET: seconds since the flag was set
//   /rest/mc/v1/usercfg/quary_usercfg  user-configuration items by filter
//   /rest/mc/v1/usercfg/update_usercfg changes item values
//   /rest/mc/v1/subscibeevent/query    GET: the process-event subscriptions
// The writes (begin, finish, update) need a server process ("x-service-token")
// or a user ("x-user-token") holding the right of the command that stands for
// them: 4193281 (begin, finish) and 4193248 (update).
#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct UserCfgItem;

namespace Dromin {

constexpr uint32_t kErrInvalidArg = 0x45312D1A;
constexpr uint32_t kErrBadResult = 0xB000013;

int InitDromin();

// The user-configuration items of MCDB..tbl_usercfg_param.
class CFrameStoreProc {
 public:
  // Appends the items whose subsystem (stored upper-case), item name (any
  // case) and value (its case) contain the filters literally; empty filters
  // match all. 0 or an error code.
  static int GetAllUserCfgInfo(const std::string& subSystem, const std::string& item, const std::string& value,
                               std::list<UserCfgItem>& out);
  // Sets the value of exactly one item. 0, kErrInvalidArg (all keys empty,
  // or not exactly one item), kErrBadResult, or the database code.
  static int ModifyUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                           const std::string& value);
  // Adds an item (installation, tests).
  static int AddUserCfg(const UserCfgItem& item);
};

struct ProcessEvent {
  int eventId = 0, procId = 0, procHandle = 0, handlerId = 0, module = 0, priority = 0;
};
// All subscriptions; 0 or the database code.
int QueryAllEvents(std::vector<ProcessEvent>& out);

// Seconds between the backup flag's set time and now, or -1 when the flag
// is not set; 0 or the database code.
int GetTimeDiffForDbBackup(int64_t& seconds);

// LIKE pattern "%<text>%" in which "!", "%" and "_" stand for themselves.
std::string LikeContains(const std::string& text);

}  // namespace Dromin
