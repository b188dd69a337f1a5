#pragma once
// Posts of created and deleted fibres to the NE manager (process 178).

#include <list>

#include "UtilMibLinkweave.h"

struct FiberCreateItem;
class TNNEInfo;

constexpr unsigned long FIBER_CMD_CREATE_FIBER_POST = 0xb00569;  // 11535721
constexpr unsigned long FIBER_CMD_DELETE_FIBER_POST = 0xb0056a;  // 11535722
constexpr unsigned short FIBER_NEMGR_PROC = 178;
constexpr int FIBER_NEMGR_POST_TIMEOUT = 60;

class FiberToNEMGR {
 public:
  // The transport's code of the last answer (0 = delivered). An error list
  // in an answer with result 0 is traced and ends the wait.
  static int CreateFiberPost(const std::list<ns_utilmib::TELinkweave>& fibers);
  static int DeleteFiberPost(const std::list<ns_utilmib::TELinkweave>& fibers);
};

// Posts a fibre just stored whose source NE is virtual and whose item asks
// for it (flag byte set). A failed post deletes the fibre again from the NM
// and returns the transport's code; otherwise 0.
unsigned int CreateFiberOnNeMgr(FiberCreateItem& item, const TNNEInfo& srcNe);
