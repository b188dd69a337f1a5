// The Q-interface's server (OS) information commands.
#include <cstdlib>

#include "ReliableEventProxy.h"
#include "SatchelCaller.h"
#include "TEVerdanMgr.h"
#include "TEVerdanProxy.h"
#include "VUDOTrace.h"
#include "VerdanCommands.h"
#include "VerdanDebug.h"
#include "VerdanFacts.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventorynm.h"

namespace NSTN_verdan {

namespace {

void FillResult(qcommon::QAsnSingleReturn& r, uint64_t code) {
  r.isSuccess = code == 0;
  r.retCode->Set(static_cast<int>(static_cast<uint32_t>(code)));
}

void Pair(qcommon::QAsnNVSList& list, const std::string& name, const std::string& value) {
  qcommon::QAsnNameAndValueString* p = list.Append();
  p->name = name;
  p->value = value;
}

}  // namespace

bool QEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  // Every command here needs a known caller; writers check their right besides.
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken) != 0) {
    VUDO_util::TETrace("CheckTokenValid failed\n");
    return false;
  }
  return ::verdan::HandlerArgsGiven("q_verdantask", req, rsp, task);
}

void FillNMExAttribList(const TEVerdanRecord& r, qcommon::QAsnNVSList& list) {
  Pair(list, "nmNeCounts", GetManagedNECount());
  if (const char* size = std::getenv("MGMTSIZE")) Pair(list, "nmMaxNE", size);
  Pair(list, "state", GetVerdanMasterState());
  Pair(list, "nmCreateTm", r.m_strCreateTime);
  Pair(list, "nmCreatorName", r.m_userName);
}

void OnQGetOSInfo(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!QEntry(reqA, rspA, task)) return;
  auto* req = dynamic_cast<qinventorynm::QAsnGetOSInfoReq*>(reqA);
  auto* rsp = dynamic_cast<qinventorynm::QAsnGetOSInfoRsp*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req);
  qinventorynm::QAsnOSInfo& os = *rsp->osInfo;
  os.emsID = 0;
  TEVerdanRecord r;
  r.m_NMID = 1;
  const uint64_t code = TEVerdanMgr::GetNMAttrib(r);
  if (code == 0) os.name = r.m_strName;
  const qinventorynm::QAsnOSInfoTemplate* t = req->attrTemplate.get();
  std::string type, location, version;
  VerdanTypeAndLocation(type, location);
  GetVerdanVersionName(version);
  if (t == nullptr || !t->vendor.IsNull()) os.vendor->Set("Vornak");
  if (t == nullptr || !t->location.IsNull()) os.location->Set(location);
  if (t == nullptr || !t->type.IsNull()) os.type->Set(type);
  if (t == nullptr || !t->version.IsNull()) os.version->Set(version);
  if (t == nullptr || !t->ipAddress.IsNull()) os.ipAddress->Set("127.0.0.1");
  if (code == 0) {
    if (t == nullptr || !t->memo.IsNull()) os.memo->Set(r.m_strMemo);
    if (t == nullptr || !t->userLabel.IsNull()) os.userLabel->Set(r.m_strUserLabel);
    if (t == nullptr || !t->owner.IsNull()) os.owner->Set(r.m_strOwner);
  }
  if ((t == nullptr || !t->exAttribList.IsNull()) && os.exAttribList.IsNull())
    FillNMExAttribList(r, *os.exAttribList.GetOrCreate());
  FillResult(*rsp->result, code);
  VUDO_util::AsnTrace(rsp);
}

void OnQSetOSInfo(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  if (!QEntry(reqA, rspA, task)) return;
  auto* req = dynamic_cast<qinventorynm::QAsnSetOSInfoReq*>(reqA);
  auto* rsp = dynamic_cast<qcommon::QAsnSingleReturn*>(rspA);
  if (req == nullptr || rsp == nullptr) return;
  // A change of the server's record needs the right, as every writer does.
  const uint32_t right =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight));
  if (right != 0) return FillResult(*rsp, right);
  // Without a template nothing is stored; the request is announced all the
  // same.
  uint64_t code = 0;
  if (!req->attrTemplate.IsNull()) {
    TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
    TEVerdanRecord r;
    code = proxy->GetNMByID(r, 1);
    if (code == 0 && r.m_strName.empty()) code = VERDAN_ERR_NO_LOCAL_NM;
    if (code == 0) {
      const qinventorynm::QAsnOSInfo& os = *req->osInfo;
      if (!os.memo.IsNull()) r.m_strMemo.assign(os.memo.get()->c_str(), os.memo.get()->length());
      if (!os.userLabel.IsNull()) r.m_strUserLabel.assign(os.userLabel.get()->c_str(), os.userLabel.get()->length());
      if (!os.owner.IsNull()) r.m_strOwner.assign(os.owner.get()->c_str(), os.owner.get()->length());
      code = proxy->UpdateNM(r);
    }
  }
  if (code != 0) return FillResult(*rsp, code);
  // Announced once stored.
  if (VUDO_util::ReliableEventProxy* events = VUDO_util::ReliableEventProxy::Instance())
    events->Send(kSetOSInfoEvent, *req);
  FillResult(*rsp, 0);
}

}  // namespace NSTN_verdan
