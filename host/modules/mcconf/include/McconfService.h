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
// When another module of the process registered the path first (dromin),
// that module serves it and mcconf only keeps the table.
#include <cstdint>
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

}  // namespace mcconf
