#include "ScoutryClientNtfer.h"

#include "AsnTrace.h"
#include "CAsnCmd.h"
#include "ScoutryUtil.h"
#include "asnscoutry.h"

namespace {
long long Low32(uint64_t v) { return static_cast<long long>(static_cast<uint32_t>(v)); }

// The notice is dumped into the log, then broadcast.
void Broadcast(const asnscoutry::AsnScoutryBroadCastInfo& msg, const char* what, int line) {
  AsnTraceParam param;
  AsnTraceULog(&msg, LocationInfo("scoutry_notify", what, line), &param);
  // A lost notice is not looked at: clients re-read with the list command.
  CAsnBcastCmd cmd(SCOUTRY_CMD_BROADCAST, msg, SCOUTRY_CLIENT_PROC_TYPE);
  cmd.Send(nullptr);
}
}  // namespace

void NERecordToAsnInfo(const TransNERecord& r, asnscoutry::AsnScoutryInfo& info) {
  info.serialNo = Low32(r.mSerial);
  info.phyID = Low32(r.mPhyID);
  info.neID = Low32(r.mNeId);
  info.neName.Set(r.mName.c_str());
  info.isGateway = r.IsGateway() ? 1 : 0;
  info.neStatus = r.mNeId != 0 ? 1 : 0;
  info.createInfo = static_cast<long long>(static_cast<int32_t>(r.mResult));
  asnscoutry::AsnGatewayInfo* g = info.asnGatewayLst.Append();
  g->gatewayAddress.Set(r.mGne.mIpAddr.c_str());
  g->gatewayName.Set(r.mGne.mGneName.c_str());
  g->protocolType = Low32(r.mGne.mGneType);
  g->portNum = Low32(r.mGne.mPort);
  g->createMode = r.mGne.mPort == 5432 ? 1 : 0;
}

void MakeRecordBroadcast(const TransNERecord& record, int msgType, asnscoutry::AsnScoutryBroadCastInfo& msg) {
  NERecordToAsnInfo(record, *msg.neInfoLst.Append());
  *msg.msgType = msgType;
}

void MakeDeleteBroadcast(const std::vector<uint64_t>& serials, asnscoutry::AsnScoutryBroadCastInfo& msg) {
  for (uint64_t s : serials) msg.neInfoLst.Append()->serialNo = Low32(s);
  *msg.msgType = 2;
}

int32_t ClientNtfer::NENew(const TransNERecord& record) {
  asnscoutry::AsnScoutryBroadCastInfo msg;
  MakeRecordBroadcast(record, 0, msg);
  Broadcast(msg, "NENew", 122);
  return 0;
}

int32_t ClientNtfer::NEUpdate(const TransNERecord& record) {
  asnscoutry::AsnScoutryBroadCastInfo msg;
  MakeRecordBroadcast(record, 1, msg);
  Broadcast(msg, "NEUpdate", 142);
  return 0;
}

int32_t ClientNtfer::NEDel(const std::vector<uint64_t>& serials) {
  asnscoutry::AsnScoutryBroadCastInfo msg;
  MakeDeleteBroadcast(serials, msg);
  Broadcast(msg, "NEDel", 167);
  return 0;
}
