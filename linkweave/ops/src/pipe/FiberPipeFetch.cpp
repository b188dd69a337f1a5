// The pipes of another management system: the pipe query (11534908) sent to
// it as a command of its own, the answered pipes taken with their fibres.
#include "FiberPipeFetch.h"

#include <cstdlib>

#include "FiberConvert.h"
#include "FiberDebug.h"
#include "NEPNECmd.h"
#include "TEReqTimeoutIF.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

// The task manager that serves the pipe commands.
constexpr unsigned char kPipeTaskMgr = 8;

// Gives the wait for the remote pipe query: the value configured for this command plus 60. Without
// a timeout service the base stays 120, so the query waits 180.
int FetchTimeout() {
  int timeout = 120;
  if (ns_satchel::TEReqTimeoutIF* timeouts = ns_satchel::TEReqTimeoutIF::Instance(); timeouts != nullptr)
    timeout = timeouts->GetReqTimeOutValueByCmdCode(static_cast<int>(FIBER_CMD_GET_ALL_DUCK), 1, 120, 60, 7200);
  return timeout + 60;
}

// Text that is empty or does not start with a number gives 0, and "12x" gives 12; nothing is
// thrown.
int AttrInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// The attribute names must match those OnGetAllDuckInfo writes, since an unknown name is passed
// over. The sender's duckID is not taken, and an absent name or attribute leaves its field as it
// was.
void TakeDuck(const qinventoryfiber::QAsnDuckInfo& duck, FetchedPipe& out) {
  TEFiberPipe& pipe = out.first;
  if (duck.duckName.get() != nullptr) pipe.m_strName = duck.duckName.get()->str();
  if (duck.poExAttrList.get() != nullptr)
    for (const qcommon::QAsnNameAndValueString& attr : *duck.poExAttrList.get()) {
      const std::string name = attr.name.str(), value = attr.value.str();
      if (name == "cMemo")
        pipe.m_strMemo = value;
      else if (name == "cBuildUser")
        pipe.m_strBuildUser = value;
      else if (name == "cBuildtime")
        pipe.m_iBuildTime = AttrInt(value);
      else if (name == "cUniqueId")
        pipe.m_strUniqueId = value;
      else if (name == "cFiberCnt")
        pipe.m_iFiberCnt = AttrInt(value);
    }
  for (const qinventoryfiber::QAsnFiberInfo& info : duck.fiberList) {
    out.second.emplace_back();
    QAsnFiber2FiberData(info, out.second.back());
  }
}

}  // namespace

// Appends to the list without clearing it. If the command itself fails, nothing is appended; if
// the other side answers with an error code, that code is returned together with whatever pipes
// came along.
uint32_t QueryPipeAndLinkweave(int emsID, std::list<FetchedPipe>& out) {
  qinventoryfiber::QAsnGetAllDuckInfoReq req;
  // With -1 the serving side does not narrow the fibres to a user.
  req.userID = -1;
  qinventoryfiber::QAsnGetAllDuckInfoRsp rsp;
  // The cast through 32 bits stops sign extension: an emsID of -1 becomes 4294967295, not 64 set
  // bits.
  const int rc = NEP::CAsnNECmd::Exec(static_cast<uint64_t>(static_cast<uint32_t>(emsID)), FIBER_CMD_GET_ALL_DUCK, req,
                                      rsp, FetchTimeout(), kPipeTaskMgr);
  if (rc != 0) {
    FiberTrace(1, "emsID %d QueryPipeAndLinkweave failed %d", emsID, rc);
    return static_cast<uint32_t>(rc);
  }
  // An answer without a retCode counts as success.
  const uint32_t result = rsp.result->retCode.get() != nullptr
                              ? static_cast<uint32_t>(static_cast<long long>(rsp.result->retCode.get()->Value()))
                              : 0;
  for (const qinventoryfiber::QAsnDuckInfo& duck : rsp.duckInfoList) {
    out.emplace_back();
    TakeDuck(duck, out.back());
  }
  return result;
}
