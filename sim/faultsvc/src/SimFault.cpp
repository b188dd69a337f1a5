// A boot library that makes tolva-launch the fault service (process 56) for
// the processes that report their own faults:
//   4534 (AsnOtherToSvrFaultRptReqList, no answer) on task manager 100: from
//        a server process only (its service token verified by the
//        transport); each root alarm becomes one JSON line of the record
//        file, then the sender gets 4533 (AsnSvrFaultToOtherAckRsp:
//        processStatus 0, processPercent 100, the sync indexes taken over)
//        on its task manager 1.
// A report from anyone else is recorded as {"refused": <code>, "from": <process>}
// and neither kept nor acknowledged. The record file is SIMFAULT_LOG, else
// $_APP_LOG_DIR/tolva-sim-fault.jsonl; SIMFAULT_READY is written once it
// serves. SIMFAULT_NO_ACK=1 records without acknowledging.
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "RelaywickAlarmReport.h"
#include "SatchelCaller.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint32_t kReportCmd = 4534;
constexpr uint32_t kAckCmd = 4533;

std::mutex g_mutex;

std::string RecordFile() {
  if (const char* f = std::getenv("SIMFAULT_LOG"); f != nullptr && *f != '\0') return f;
  const char* dir = std::getenv("_APP_LOG_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : ".") + "/tolva-sim-fault.jsonl";
}

void Record(const std::vector<Json::Value>& lines) {
  Json::StreamWriterBuilder wb;
  wb["indentation"] = "";
  std::lock_guard<std::mutex> l(g_mutex);
  std::ofstream out(RecordFile(), std::ios::app);
  for (const Json::Value& v : lines) out << Json::writeString(wb, v) << '\n';
}

Json::Value Line(const AsnOtherToSvrFaultRptStrc& a, const CmdMSG& from) {
  Json::Value v;
  v["from"] = from.m_usSrcProcId;
  v["sFaultID"] = static_cast<Json::Int64>(a.sFaultID.Value());
  v["sReasonID"] = static_cast<Json::Int64>(a.sReasonID.Value());
  v["cFaultFlag"] = static_cast<Json::Int64>(a.cFaultFlag.Value());
  v["cFaultLevel"] = static_cast<Json::Int64>(a.cFaultLevel.Value());
  v["cFaultClass"] = static_cast<Json::Int64>(a.cFaultClass.Value());
  v["strFdn"] = a.strFdn.str();
  v["strDetail"] = a.strDetail.str();
  v["strDevIP"] = a.strDevIP.str();
  v["strPara"] = a.strPara.str();
  const AsnYkalDateTimeStrc& t = *a.faultDateTm;
  v["faultDateTm"] = std::to_string(t.sYear.Value()) + "-" + std::to_string(t.cMonth.Value()) + "-" +
                     std::to_string(t.cDay.Value()) + " " + std::to_string(t.cHour.Value()) + ":" +
                     std::to_string(t.cMinute.Value()) + ":" + std::to_string(t.cSecond.Value());
  if (a.syncIndex) {
    v["hIndex"] = static_cast<Json::Int64>(a.syncIndex->hIndex.Value());
    v["lIndex"] = static_cast<Json::Int64>(a.syncIndex->lIndex.Value());
  }
  return v;
}

// Acknowledges the sync indexes to the sender's process.
void Acknowledge(const CmdMSG& from, const AsnSvrFaultToOtherAckRsp& ack) {
  std::string body;
  if (!AsnEncode(ack, body)) return;
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  if (m == nullptr) return;
  m->m_ulCmdCode = kAckCmd;
  m->m_usDstProcId = from.m_usSrcProcId;
  m->m_usDstHandle = from.m_usSrcHandle;
  m->m_ucDstTmId = 1;
  m->m_ucKind = ZETO_MSG_ASYN_REQ;
  ZetoAppMgr::Instance()->SendMSG(m);
}

int OnReports(CmdMSG* req, std::string&, ZetoGnlTask*) {
  const uint32_t refused = ns_satchel::CheckCaller(ns_satchel::CallerOf(req), kReportCmd, ns_satchel::CallerNeed::kServer);
  if (refused != 0) {
    Json::Value v;
    v["refused"] = refused;
    v["from"] = req->m_usSrcProcId;
    Record({v});
    return static_cast<int>(refused);
  }
  AsnOtherToSvrFaultRptReqList list;
  if (!AsnDecode(list, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  std::vector<Json::Value> lines;
  AsnSvrFaultToOtherAckRsp ack;
  ack.processStatus.Set(0);
  ack.processPercent.Set(100);
  AsnSyncIndexList* taken = ack.sucAlmSynIdxLst.GetOrCreate();
  for (const AsnOtherToSvrFaultRpt& r : list) {
    lines.push_back(Line(*r.rootAlarm, *req));
    if (r.rootAlarm->syncIndex) *taken->Append() = *r.rootAlarm->syncIndex;
  }
  Record(lines);
  const char* noAck = std::getenv("SIMFAULT_NO_ACK");
  if (noAck == nullptr || std::string(noAck) != "1") Acknowledge(*req, ack);
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(56, "simfault: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, 100, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kReportCmd, 100, nullptr, &OnReports);
  tolva_sim::WriteReadyFile("SIMFAULT_READY");
  return tolva_sim::Serve(app);
}
