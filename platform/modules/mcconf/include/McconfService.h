#pragma once
// The host module "mcconf" of the management-centre process. Init makes the
// subscription table "MCDB..tbl_ProcEventSubscribe" (one row per subscription:
// iEventID, iProcID, iProcHandle, iHandlerID, iModule, iPriority), adds the
// rows of the NE manager centre's handler 200 in process 3001 for the NE
// events 0x217005-0x217008 when they are missing, and serves the table on the
// process's web server (started by Init):
//
//   GET /rest/mc/v1/subscibeevent/query
//       200 {"ProcessEvent": [{"iEventID", "iProcID", "iProcHandle",
//                              "iHandlerID", "iModule", "iPriority"}, ...]}
//           ({"ProcessEvent": null} for an empty table)
//       500 {"detailMsg": ..., "ProcessEvent": null} for another method or
//           URI, or when the table cannot be read
//
// It also makes the user-configuration table "MCDB..tbl_usercfg_param" with
// the adapter's section "TRANS" at its defaults when missing (file
// "PUBLIC") and serves it:
//
//   POST /rest/mc/v1/usercfg/quary_usercfg
//       body {"strSubSystemName", "strItemName", "strItemVal"} (filters a
//       value must contain; the subsystem stored upper-case, the item name
//       in any case; missing or empty: all)
//       200 {"UserCfgInfoList": [{"UserCfgInfo": [{"strSubSystemName",
//            "strItemName", "strItemValue", "strDefaultValue",
//            "strDescription", "strRestartupProcessList", "iUpdatePolicy",
//            "iEditType", "strfileName"}, ...]}]}  ([null] when none)
//       500 {"detailMsg": ...} for a body that is no JSON (with the whole
//           table), or when the table cannot be read
//
// When another module of the process registered a path first (dromin),
// that module serves it and mcconf only keeps the table.
#include <cstdint>
#include <string>
#include <vector>

namespace mcconf {

struct Subscription {
  int32_t eventId = 0;
  int32_t procId = 0;
  int32_t procHandle = 0;
  int32_t handlerId = 0;
  int32_t module = 0;
  int32_t priority = 0;
};

// Makes the table and the centre's rows when missing; 0 or the database code.
int64_t CreateTables();
// Every subscription, ordered by event, process, handle and handler.
int64_t ReadSubscriptions(std::vector<Subscription>& out);
// Adds one subscription (tests and tools); 0 or the database code.
int64_t AddSubscription(const Subscription& s);

struct UserCfgRow {
  std::string subSystem, item, value, defaultValue, description, restartList, file;
  int32_t updatePolicy = 0, editType = 0;
};
// Makes the user-configuration table and its "TRANS" rows when missing.
int64_t CreateUserCfg();
// The rows whose subsystem, item name (any case) and value contain the
// filters; 0 or the database code.
int64_t ReadUserCfg(const std::string& subSystem, const std::string& item, const std::string& value,
                    std::vector<UserCfgRow>& out);
// Sets one item's value; 0 or the database code.
int64_t SetUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                   const std::string& value);

}  // namespace mcconf
