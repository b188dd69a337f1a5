#include "ScoutryReport.h"

#include <list>

#include "NEDectDataMgr.h"
#include "ScoutryCreate.h"
#include "ScoutryUtil.h"
#include "VUDOText.h"

namespace {
std::string Trimmed(std::string text) { return VUDO_util::Trim(text); }
}  // namespace

std::string MakeDefaultNEName(uint32_t id) {
  return "NE" + std::to_string(id >> 16) + "-" + std::to_string(id & 0xFFFFu);
}

int32_t ProcessTransMsg(const ScoutryNeReport& rep, std::vector<uint64_t>& serials) {
  if (rep.gneID == 0) {
    ScoutryTrace(1, "[TENeRecvHandler::ProcessTransMsg]gneid is null");
    return -1;
  }
  TransNERecord r;
  r.mPhyID = rep.phyID;
  r.mName = !rep.neName.empty() ? rep.neName : MakeDefaultNEName(static_cast<uint32_t>(rep.phyID));
  r.mGne.mGneType = rep.gneIp.empty() ? 3 : 1;
  r.mGne.mGneID = rep.gneID;
  r.mGne.mGneName = Trimmed(rep.gneName);
  if (r.mGne.mGneName.empty())
    r.mGne.mGneName = !rep.gneName.empty() ? rep.gneName : MakeDefaultNEName(static_cast<uint32_t>(rep.gneID));
  r.mGne.mIpAddr = rep.gneIp;
  r.mGne.mPort = rep.gnePort;
  r.mGne.mTp4GNEAddr = rep.tp4GNEAddr;
  r.mGne.mTp4GNESAP = Trimmed(rep.tp4GNESAP);
  r.mIsNewTunnel = true;
  ScoutryTrace(1, "[TENeRecvHandler::ProcessTransMsg]neRecord.mName=%s, gne %s", r.mName.c_str(),
               r.mGne.mGneName.c_str());
  const int32_t rc = NEDectDataMgr::instance().NewNE(r);
  serials.push_back(r.mSerial);
  return rc;
}

ScoutryReportAnswer HandleNEReport(const std::vector<ScoutryNeReport>& reports) {
  ScoutryReportAnswer ans;
  NEDectDataMgr& mgr = NEDectDataMgr::instance();
  if (!mgr.IsEnableDetectNew()) {
    ScoutryTrace(1, "[QCMD_NE_AUTO_CREATE] !IsEnableDetectNew \n");
    return ans;
  }
  ans.hasErrList = true;
  std::vector<uint64_t> serials;
  int64_t last = 0;
  for (const ScoutryNeReport& rep : reports) {
    const int32_t rc = ProcessTransMsg(rep, serials);
    last = rc;
    if (rc != 0) {
      ScoutryTrace(1, "[QCMD_NE_AUTO_CREATE] !ProcessTransMsg error %d\n", static_cast<int>(rep.phyID));
      ans.errList.emplace_back(rep.phyID, SCOUTRY_ERR_NOT_TAKEN);
    }
  }
  if (!mgr.IsAutoCreateNew()) {
    ScoutryTrace(1, "[QCMD_NE_AUTO_CREATE] !IsAutoCreateNew \n");
    return ans;
  }
  std::list<TENEUpdateInfo> results;
  CreateNEBatch(results, 10);
  if (!serials.empty()) {
    // Serial 0 stands for a refused report; it has no record.
    std::vector<uint64_t> known;
    for (uint64_t s : serials)
      if (s != 0) known.push_back(s);
    std::list<TransNERecord> records;
    if (!known.empty()) mgr.GetNEInfo(known, records);
    for (const TransNERecord& r : records) {
      ans.errList.emplace_back(r.mPhyID, r.mResult);
      if (last == 0) last = r.mResult;
    }
  }
  ans.result = last;
  ans.complete = true;
  return ans;
}
