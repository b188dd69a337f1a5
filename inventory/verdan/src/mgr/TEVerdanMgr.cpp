/*
 * Creates, changes and removes NM records and keeps the topology's devices in step with them.
 * Records are read and written through the proxy, the topology is reached through the REST agent,
 * and client processes learn of a change by broadcast once it is done. Creating and destroying
 * write the record first and undo that write when the topology refuses; changing asks the topology
 * first and writes the record last. Results are 0 for success or the error code of the step that
 * failed. Room names are asked from another process with a task request.
 */
#include "TEVerdanMgr.h"

#include <json/json.h>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "InvEmfRestAgent.h"
#include "ReliableEventProxy.h"
#include "StrUID.h"
#include "TEVerdanProxy.h"
#include "VUDOClientMsg.h"
#include "VUDOTrace.h"
#include "VerdanDebug.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "asnemsif.h"
#include "asntopo.h"
#include "asnverdan.h"
#include "msg_if_verdan.h"
#include "qinventoryequipmenttree.h"
#include "qinventorynm.h"
#include "securec.h"

namespace {

constexpr uint64_t kTopoDevInUse = 0x4101F003;
constexpr uint32_t kRoomQuery = 11534695;

std::string IpText(uint64_t ip) {
  std::string t;
  TEVerdanMgr::IPToString(ip == 0 ? 0x7F000001u : static_cast<uint32_t>(ip), t);
  return t;
}

// A failed call is reported with its own code; only after a call that went through is the answer
// examined for an error.
uint64_t Answer(uint64_t rc, const Json::Value& answer) {
  return rc != 0 ? rc : UMINV_util::InvEmfRestAgentRspHandler::HanldeRestRsp(answer);
}

// Only writes a trace and returns, so callers must still handle the bad argument themselves.
void Assertion(int line, const char* condition) { verdan::Assertion("tnverdanMgr", line, condition); }

// One notification to every client process, not waiting for answers.
void Broadcast(uint32_t code, const AsnType& msg) {
  // A failed broadcast is traced and not reported back, so it cannot turn a finished change into
  // an error.
  const int rc = VUDO_util::SendClientBCMsg(code, &msg, TEVerdanMgr::kClients);
  if (rc != 0) verdan::Trace(1, "broadcast %u to the clients failed (%d)", code, rc);
}

void FillNtf(asnverdan::AsnCreateNMNtfToC& ntf, uint32_t userId, const TEVerdanRecord& r) {
  ntf.userID = userId;
  ntf.asnNMAttr->nmID = static_cast<long long>(r.m_NMID);
  ntf.asnNMAttr->isVerdan = r.m_isVerdan;
  ntf.asnNMAttr->ipAddress = static_cast<int32_t>(static_cast<uint32_t>(r.m_ipAddress));
  ntf.asnNMAttr->strName = r.m_strName;
  ntf.asnNMAttr->strMemo = r.m_strMemo;
}

}  // namespace

void TEVerdanMgr::IPToString(uint32_t ip, std::string& text) {
  // Each byte from the highest down, formatted on its own; a failed
  // formatting is traced with the line it is known by and the text goes on.
  static const char* const kFailed[4] = {"sprintf_s failed at line 308", "sprintf_s failed at line 312",
                                         "sprintf_s failed at line 316", "sprintf_s failed at line 320"};
  text.clear();
  for (int i = 0; i < 4; ++i) {
    char buf[65] = {0};
    const unsigned long byte = (ip >> (24 - 8 * i)) & 0xFFu;
    if (sprintf_s(buf, sizeof(buf), "%lu", byte) < 0) verdan::Trace(1, "%s", kFailed[i]);
    if (i != 0) text += ".";
    text += buf;
  }
}

// Only the bit of value 2 counts: masks 2 and 3 add one status entry, while 1 and 4 leave the list
// as it was. The position is 3 when i2 is set and 1 otherwise.
void TEVerdanMgr::AddTopoNodeState(int mask, const NMTopoNodeState& state, AsnTopoStatus& list) {
  if ((mask & 2) == 0) return;
  AsnSeviceState* s = list.Append();
  s->iStatus = 0;
  s->iStatusMask = 0;
  s->iPos = state.i2 != 0 ? 3 : 1;
}

// Fills the identity, type, symbol and position of a node. Label, comment and status are not
// touched here; the caller sets them afterwards.
void TEVerdanMgr::FillTopoNode(const NMCreatePara& para, const std::string& ip, uint64_t nmId, uint16_t type,
                               AsnEmsIfCreateNodeReq& node) {
  node.strParentSubmapID = para.strParentSubmapID;
  node.strDevIPAddr = ip;
  Plinth::StrUIDFactory uid;
  uid.Append("OS", static_cast<long>(nmId));
  node.oResIDList->resDN = uid.GetStr();
  node.iDevID = static_cast<long long>(nmId);
  // Only the low 16 bits of the process id are sent, so 70000 goes out as 4464.
  node.iDaemoniProcID->Set(static_cast<long long>(ZetoGetProcId() & 0xFFFF));
  // A type of 5 gives "1:5:0:NMS".
  node.strNodeType = "1:" + std::to_string(type) + ":0:NMS";
  node.strSymbolType = "image/iconM/manager.gif";
  node.iZrDevFlag = 2011;
  node.iPosX = para.sPosX;
  node.iPosY = para.sPosY;
}

// Builds a device with a single node and asks the topology to create it. Device and node carry the
// same id, address and name, so later calls can find the device by the NM's id.
uint64_t TEVerdanMgr::SendTopoCreateDevMsg(const TEVerdanRecord& r, const NMCreatePara& para,
                                           const NMTopoNodeState& state) {
  AsnEmsIfCreateDevReq req;
  req.iUserID = para.ulUserID;
  req.iDevID = static_cast<long long>(r.m_NMID);
  req.iDevTypeID = r.m_sType;
  req.iDevVersionID = 0;
  req.strDevSysOID = " ";
  req.strDevName = r.m_strName;
  const std::string ip = IpText(r.m_ipAddress);
  req.strDevIPAddr = ip;
  AsnEmsIfCreateNodeReq* node = req.aNodeList.Append();
  FillTopoNode(para, ip, r.m_NMID, r.m_sType, *node);
  node->strLabel = r.m_strName;
  node->strComment = r.m_strMemo;
  req.strSecuClass->Set("31_2");
  // The fixed mask 2 means a status entry is always added; the state only decides its position.
  AddTopoNodeState(2, state, node->oStatus);
  VUDO_util::AsnTrace(&req);
  std::string nativeId;
  uint32_t topoId = 0;
  // The parent submap's id must be translated first, as the create call needs the pair of both
  // ids. When that fails, nothing has been created yet.
  uint64_t rc = UMINV_util::InvEmfRestAgent::AdpSubmapID2NativeID(para.strParentSubmapID, nativeId, topoId);
  if (rc != 0) {
    verdan::Trace(1, "Get %s nativeid fail", para.strParentSubmapID.c_str());
    return rc;
  }
  Json::Value answer;
  rc = UMINV_util::InvEmfRestAgent::CreateDevByEms(req, {{para.strParentSubmapID, nativeId}}, answer);
  return Answer(rc, answer);
}

// Stores a new NM, creates its topology device and tells the clients. The id is chosen here and
// returned in nmId and in the record. Once an id is reserved, a failure before the record is
// stored gives it back with ResetNMID.
uint64_t TEVerdanMgr::CreateNM(ZetoGnlTask* task, TEVerdanRecord& record, const NMCreatePara& para, uint64_t& nmId) {
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  uint64_t rc = 0;
  // The conflict check of the caller ran without the lock of the write: it
  // is made again under that lock, and a conflict found there is the answer.
  // Another server on the same database may have stored the id meanwhile:
  // its record is read in and the next id taken.
  for (int attempt = 0;; ++attempt) {
    rc = proxy->GetNewNMID(nmId);
    if (rc != 0) return rc;
    record.m_NMID = nmId;
    rc = proxy->AddNMIfNoConflict(record);
    if (rc == 0) break;
    // A fresh id cannot cure these three conflicts, so they end the loop at once.
    if (rc == VERDAN_ERR_NAME_IN_USE || rc == VERDAN_ERR_SECOND_LOCAL || rc == VERDAN_ERR_IP_IN_USE) {
      proxy->ResetNMID(nmId);
      return rc;
    }
    TEVerdanRecord taken;
    // Another round is worth it only if the id now belongs to a stored record, which a non-empty
    // name shows. With attempt running from 0 to 3, there are at most four tries; any other
    // failure returns the code of the write.
    if (attempt >= 3 || proxy->GetNMByID(taken, nmId) != 0 || taken.m_strName.empty()) {
      proxy->ResetNMID(nmId);
      return rc;
    }
    proxy->ReloadAllNM();
    proxy->ResetNMID(nmId);  // stored by the other server: no longer this one's to give back
  }
  // If the topology refuses, its code is what the caller gets, whatever becomes of the clean-up.
  // The id is given back only when the record was really deleted, since otherwise it is still
  // taken.
  rc = SendTopoCreateDevMsg(record, para, NMTopoNodeState());
  if (rc != 0) {
    // No NM without its topology device: the record goes again.
    if (proxy->DeleteNM(record.m_NMID) == 0) proxy->ResetNMID(record.m_NMID);
    return rc;
  }
  asnverdan::AsnCreateNMNtfToC ntf;
  FillNtf(ntf, para.ulUserID, record);
  SendCreateNMNtfToC(task, &ntf);
  return 0;
}

// Compares the two records and sends only the fields that differ, so untouched attributes are
// absent from the request. Equal records send nothing and count as success. A null record also
// ends with 0, whereas a null task is only traced.
uint64_t TEVerdanMgr::SendTopoDevAttrChgMsg(ZetoGnlTask* task, uint64_t nmId, const TEVerdanRecord* oldNM,
                                            const TEVerdanRecord* newNM) {
  if (task == nullptr) Assertion(565, "pTask != NULL");
  if (oldNM == nullptr) Assertion(566, "pOldNM != NULL");
  if (newNM == nullptr) Assertion(567, "pNewNM != NULL");
  if (oldNM == nullptr || newNM == nullptr) {
    verdan::Trace(1, "SendTopoDevAttrChgMsg Para Invalid\n");
    return 0;
  }
  if (oldNM->m_sType == newNM->m_sType && oldNM->m_strName == newNM->m_strName &&
      oldNM->m_strMemo == newNM->m_strMemo && oldNM->m_ipAddress == newNM->m_ipAddress) {
    verdan::Trace(1, "SendTopoDevAttrChgMsg: No attrib changed\n");
    return 0;
  }
  AsnEmsIfUpdateDevReq req;
  req.iDevID = static_cast<long long>(nmId);
  if (oldNM->m_sType != newNM->m_sType) req.iDevTypeID->Set(newNM->m_sType);
  if (oldNM->m_strName != newNM->m_strName) req.strDevName->Set(newNM->m_strName);
  if (oldNM->m_ipAddress != newNM->m_ipAddress) req.strDevIPAddr->Set(IpText(newNM->m_ipAddress));
  if (oldNM->m_strMemo != newNM->m_strMemo) req.aNodeAttr->strComment->Set(newNM->m_strMemo);
  Json::Value answer;
  return Answer(UMINV_util::InvEmfRestAgent::UpdateDevByEms(req, answer), answer);
}

// Changes an existing NM. An unchanged record returns 0 early, with oldName untouched and no
// notification. In other cases oldName is filled before the topology is asked, so it is also set
// when a later step fails.
uint64_t TEVerdanMgr::SetNMAttrib(ZetoGnlTask* task, uint32_t userId, const TEVerdanRecord& record,
                                  std::string& oldName) {
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  if (proxy->IsNMUnchanged(record)) return 0;
  // This first check keeps a known conflict from reaching the topology.
  uint64_t rc = proxy->CheckNMConflict(record);
  if (rc != 0) return rc;
  TEVerdanRecord current;
  // The id is the key for GetNM; the stored values it brings back are the old side of the
  // comparison.
  current.m_NMID = record.m_NMID;
  proxy->GetNM(current);
  oldName = current.m_strName;
  rc = SendTopoDevAttrChgMsg(task, record.m_NMID, &current, &record);
  if (rc != 0) return rc;
  // Checked again under the lock of the write: a concurrent change may have
  // taken the name or address meanwhile.
  rc = proxy->UpdateNMIfNoConflict(record);
  if (rc != 0) return rc;
  asnverdan::AsnCreateNMNtfToC ntf;
  FillNtf(ntf, userId, record);
  SendSetNMAttribNtfToC(task, &ntf);
  return 0;
}

uint64_t TEVerdanMgr::SendTopoDelDevMsg(uint32_t userId, uint64_t devId) {
  AsnEmsIfDelDevReq req;
  req.iUserID = userId;
  req.iDevID = static_cast<long long>(devId);
  Json::Value answer;
  return Answer(UMINV_util::InvEmfRestAgent::DeleteDevbyEms(req, answer, UMINV_util::InvEmfRestAgent::DELETE_NORMAL),
                answer);
}

// Removes an NM from the store and the topology, then reports it by a reliable event and a client
// broadcast. A non-zero result can also come from the event alone, when the NM is already gone.
uint64_t TEVerdanMgr::DestroyNM(ZetoGnlTask* task, uint32_t userId, uint64_t nmId) {
  TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
  TEVerdanRecord r;
  uint64_t rc = proxy->GetNMByID(r, nmId);
  if (rc != 0) return rc;
  // An empty name means there is no stored record; only the topology device is deleted, and
  // neither event nor broadcast follows.
  if (r.m_strName.empty()) return SendTopoDelDevMsg(userId, nmId);
  // The record goes first and comes back when the topology keeps its
  // device: a failure of either leaves the NM with both or with neither.
  verdan::Trace(1, "START DESTROY NM....\n");
  rc = proxy->DeleteNM(nmId);
  if (rc != 0) return rc;
  verdan::Trace(1, "START SEND TOPO MSG....\n");
  rc = SendTopoDelDevMsg(userId, nmId);
  if (rc != 0) {
    // The copy read before the deletion is what gets stored again. If that fails too, it is only
    // traced, and the caller still receives the topology's error.
    if (uint64_t back = proxy->AddNM(r); back != 0)
      verdan::Trace(1, "NM %llu could not be stored again (0x%llx)", static_cast<unsigned long long>(nmId),
                    static_cast<unsigned long long>(back));
    // The topology's code for a device in use is replaced by this module's own one; other codes
    // pass unchanged.
    return rc == kTopoDevInUse ? static_cast<uint64_t>(VERDAN_ERR_TOPO_DEV_IN_USE) : rc;
  }
  qinventorynm::QAsnDelNMRpt rpt;
  rpt.userID = static_cast<int>(userId);
  rpt.nmInfo->nmID = static_cast<int>(r.m_NMID);
  rpt.nmInfo->name = r.m_strName;
  VUDO_util::ReliableEventProxy* events = VUDO_util::ReliableEventProxy::Instance();
  // Going through 32 bits keeps a negative result from being sign-extended: -1 becomes 0xFFFFFFFF.
  // Without an event proxy the result is 1, and the clients are notified in either case.
  rc = events != nullptr ? static_cast<uint64_t>(static_cast<uint32_t>(events->Send(kDelNMEvent, rpt))) : 1;
  SendDelNMNtfToC(task, userId, nmId);
  return rc;
}

uint64_t TEVerdanMgr::GetNMAttrib(TEVerdanRecord& record) { return TEVerdanProxyImpl::Instance()->GetNM(record); }

// Asks for the room name of one NM and puts it into the current entry of the response list, so the
// caller must have appended that entry first. There is no return value: on any failure the room is
// left as it was.
void TEVerdanMgr::QGetRoomInfo(const qinventorynm::QGetAsnNMInfoListReq* req, const TEVerdanRecord& record,
                               ZetoGnlTask* task, qinventorynm::QGetAsnNMInfoListRsp* rsp) {
  if (rsp == nullptr || task == nullptr || req == nullptr) {
    verdan::Trace(1, "QGetRoomInfo Para Invalid\n");
    return;
  }
  qinventoryequipmenttree::QAsnGetRoomNameReq q;
  q.userID = req->userID.Value();
  q.nmID = static_cast<int>(record.m_NMID);
  q.nmName = record.m_strName;
  qinventoryequipmenttree::QAsnGetRoomNameRsp a;
  // The process number goes at full width (3023), not cut to 8 bits.
  NSTN_verdan::SendTopoReq(task, kRoomQuery, &q, &a, 3023, 0, 90);
  // The outcome is read from the answer itself: a missing return code counts as failure, like a
  // non-zero one.
  const auto* code = a.result->retCode.get();
  if (code == nullptr || code->Value() != 0) return;
  if (rsp->nmInfoList.IsNull() || rsp->nmInfoList.get()->Curr() == nullptr) return;
  rsp->nmInfoList.get()->Curr()->room->Set(a.roomName.c_str(), a.roomName.length());
}

// A null task suppresses this broadcast, while the two notifications below ignore their task.
void TEVerdanMgr::SendCreateNMNtfToC(ZetoGnlTask* task, const asnverdan::AsnCreateNMNtfToC* ntf) {
  if (task == nullptr || ntf == nullptr) return;
  Broadcast(kCreateNtf, *ntf);
}

void TEVerdanMgr::SendSetNMAttribNtfToC(ZetoGnlTask*, const asnverdan::AsnCreateNMNtfToC* ntf) {
  if (ntf == nullptr) {
    Assertion(633, "pAsnReq");
    verdan::Trace(1, "SendSetNMAttribNtfToC Para Invalid\n");
    return;
  }
  Broadcast(kSetNtf, *ntf);
}

void TEVerdanMgr::SendDelNMNtfToC(ZetoGnlTask*, uint32_t userId, uint64_t nmId) {
  asnverdan::AsnDelNMNtfToC ntf;
  ntf.userID = userId;
  ntf.nmID = static_cast<long long>(nmId);
  Broadcast(kDelNtf, ntf);
}
