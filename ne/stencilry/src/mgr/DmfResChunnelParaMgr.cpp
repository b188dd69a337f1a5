// Batched deletion of NE parameters and its event.
#include "DmfResChunnelParaMgr.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Static_Object_Lock.h>

#include <atomic>

#include <mutex>

#include "DmfResChunnelParaDBOper.h"
#include "StencilryLog.h"
#include "TEAsnEventParam.h"
#include "TEEventMgrEx.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "qconcordmgrtelnet.h"

using namespace stencilry;

namespace {
constexpr size_t kBatch = 50;
// Made and deleted under ACE's process-wide static-object lock.
std::atomic<DmfResChunnelParaMgr*> g_instance{nullptr};
// The conditions of the deletions running now (each removed once its
// statement has run or failed), and those seen while a test records them.
std::mutex g_conditionsLock;
std::list<std::string> g_running;
bool g_recording = false;
std::list<std::string> g_recorded;
}  // namespace

DmfResChunnelParaMgr* DmfResChunnelParaMgr::Instance() {
  if (DmfResChunnelParaMgr* p = g_instance.load(std::memory_order_acquire)) return p;
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  DmfResChunnelParaMgr* p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new DmfResChunnelParaMgr();
    g_instance.store(p, std::memory_order_release);
  }
  return p;
}

void DmfResChunnelParaMgr::Destroy() {
  ACE_GUARD(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance());
  delete g_instance.exchange(nullptr);
}

std::list<std::string> DmfResChunnelParaMgr::TakeConditions() {
  std::lock_guard<std::mutex> l(g_conditionsLock);
  std::list<std::string> out;
  out.swap(g_recorded);
  return out;
}

void DmfResChunnelParaMgr::RecordConditions(bool on) {
  std::lock_guard<std::mutex> l(g_conditionsLock);
  g_recording = on;
  if (!on) g_recorded.clear();
}

size_t DmfResChunnelParaMgr::RunningConditions() {
  std::lock_guard<std::mutex> l(g_conditionsLock);
  return g_running.size();
}

int DmfResChunnelParaMgr::DeleteTelnetParaByNeID(const std::list<uint64_t>& nes) {
  if (nes.empty()) return 0;
  auto it = nes.begin();
  while (it != nes.end()) {
    std::string condition;
    if (nes.size() == 1) {
      condition = " DevID = " + std::to_string(*it++);
    } else {
      std::string ids;
      for (size_t n = 0; it != nes.end() && n < kBatch; ++it, ++n)
        ids += (ids.empty() ? "" : ",") + std::to_string(*it);
      condition = "DevID in (" + ids + ")";
    }
    std::list<std::string>::iterator running;
    {
      std::lock_guard<std::mutex> l(g_conditionsLock);
      running = g_running.insert(g_running.end(), condition);
      if (g_recording) g_recorded.push_back(condition);
    }
    const int rc = DmfResChunnelParaDBOper::DelDevTelnetlPara(condition);
    {
      std::lock_guard<std::mutex> l(g_conditionsLock);
      g_running.erase(running);
    }
    if (rc != 0) {
      LogError("DeleteTelnetParaByNeID call DelDevTelnetlPara failed!", rc);
      return rc;
    }
  }
  PostTelnetParaDeleteEvent(nes);
  return 0;
}

int DmfResChunnelParaMgr::PostTelnetParaDeleteEvent(const std::list<uint64_t>& nes) {
  if (nes.empty()) return 0;
  qconcordmgrtelnet::QAsnTelnetParmDelRpt rpt;
  rpt.userID.Set(0);
  for (uint64_t ne : nes) rpt.neIDList.Append()->Set(static_cast<long long>(static_cast<int32_t>(ne)));
  VUDO_util::AsnTrace(&rpt);
  const int rc = TEEventMgrEx::Instance()->PostEvent(UM_TELNET_PARA_DELETE, 0, new TEAsnEventParam(rpt));
  Log(1, "[UM_TELNET_PARA_DELETE]PostEvent errCode[%d]\n", rc);
  return rc;
}

void DmfResChunnelParaMgr::SetRetCode(int32_t code, refl::MayNullPointer<AsnInt>& member) {
  member.GetOrCreate()->Set(code);
}

void DmfResChunnelParaMgr::AddErrInfo(int32_t code, const std::string& objName, AsnErrInfoList& list) {
  AsnErrInfo* e = list.Append();
  if (e == nullptr) {
    LogAssert("dmf_res_chunnel_paramgr", 38, "NULL != arrInfo");
    return;
  }
  e->errCode.Set(code);
  e->strObjName.Set(objName);
}
