#include "ScoutryCreate.h"

#include <ctime>
#include <mutex>
#include <random>

#include "AutoPassword.h"
#include "NEDectDataMgr.h"
#include "ScoutryCommands.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryUtil.h"
#include "TRsaAlgorithm.h"
#include "VUDOText.h"
#include "ZETOSysLog.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"

namespace {

std::mutex g_senderMutex;
std::shared_ptr<ScoutryCreateSender> g_sender;

std::shared_ptr<ScoutryCreateSender> Sender() {
  std::lock_guard<std::mutex> lock(g_senderMutex);
  return g_sender;
}

// The lines of a failed step, encrypting and decrypting.
struct RsaTexts {
  const char* setBuffer;
  const char* failed;
  const char* noBuffer;
};
const RsaTexts kEncryptTexts{"[ScoutryRSA::Encrypt] setBuffer failed", "[ScoutryRSA::Encrypt] Encrypt failed",
                             "[ScoutryRSA::Encrypt] getBuffer null"};
const RsaTexts kDecryptTexts{"[ScoutryRSA::Decrypt] setBuffer failed", "[ScoutryRSA::Decrypt] Decrypt failed",
                             "[ScoutryRSA::Decrypt] getBuffer null"};

int32_t RsaStep(std::string& text, bool encrypt) {
  if (text.empty()) return 0;
  const RsaTexts& texts = encrypt ? kEncryptTexts : kDecryptTexts;
  AutoPassword in, out;
  if (in.Set(text.data(), static_cast<uint32_t>(text.size())) != 0) {
    ScoutryTrace(1, "%s", texts.setBuffer);
    WipeSecret(text);
    return SCOUTRY_ERR_RSA;
  }
  const int rc = encrypt ? TRsaAlgorithm::encrypt(in, out) : TRsaAlgorithm::decrypt(in, out);
  if (rc != 0) {
    ScoutryTrace(1, "%s", texts.failed);
    WipeSecret(text);
    return SCOUTRY_ERR_RSA;
  }
  if (out.GetData() == nullptr || out.GetLength() == 0) {
    ScoutryTrace(1, "%s", texts.noBuffer);
    WipeSecret(text);
    return SCOUTRY_ERR_RSA;
  }
  WipeSecret(text);
  text.assign(out.GetData(), out.GetLength());
  return 0;
}

int RandomPos() {
  static std::mutex m;
  static std::minstd_rand rng(std::random_device{}());
  std::lock_guard<std::mutex> lock(m);
  return static_cast<int>(rng() % 20) + 40;
}

}  // namespace

void SetScoutryCreateSender(std::shared_ptr<ScoutryCreateSender> sender) {
  std::lock_guard<std::mutex> lock(g_senderMutex);
  g_sender = std::move(sender);
}

int32_t ScoutryRSA::Encrypt(std::string& text) { return RsaStep(text, true); }
int32_t ScoutryRSA::Decrypt(std::string& text) { return RsaStep(text, false); }

// Needs the data manager's records, so it lives beside the runs.
void TENECreateTimerBuf::Requeue(const std::list<uint64_t>& serials) {
  if (serials.empty()) return;  // an empty list would read every record
  std::list<TransNERecord> records;
  NEDectDataMgr::instance().GetNEInfo(std::vector<uint64_t>(serials.begin(), serials.end()), records);
  for (const TransNERecord& r : records) Push(r.mSerial, r.IsGateway());
}

int CreateTimeout(size_t n, bool upload) { return static_cast<int>(90 * n) + (upload ? 100 : 30); }

void NEStructToQAsn(const TransNERecord& rec, const TECreatePara& para, ScoutryCreateEntry& e) {
  std::string pwd = para.mPasswd;
  if (ScoutryRSA::Encrypt(pwd) != 0) {
    ScoutryTrace(1, "[NEStructToQAsn]Encrypt fail");
    return;
  }
  e.optype = para.mUpload ? 1 : 0;
  e.isPreConfig = false;
  e.nePhyID = rec.mPhyID;
  e.neName = rec.mName;
  e.neType = 255;
  e.neUser = para.mUsrName;
  e.password = pwd;
  e.gnePhyID = rec.mGne.mGneID;
  if (rec.mGne.mGneType == 3) {
    e.gateWayType = rec.IsGateway() ? 3 : 0;
    e.hasTp4 = true;
    e.tp4GNEAddress = rec.mGne.mTp4GNEAddr;
    e.tp4GNESAP = rec.mGne.mTp4GNESAP;
  } else {
    e.gateWayType = rec.IsGateway() ? 1 : 0;
    e.hasIp = true;
    uint32_t ip = 0;
    if (!VUDO_util::TEStr2Ip(rec.mGne.mIpAddr, ip)) ip = 0;
    e.gneIP = ip;
    e.gnePort = para.mSSL ? 5432 : 1400;
  }
  e.parentSubmapID = "S102";
  e.parentViewID = "1";
  e.posX = RandomPos();
  e.posY = RandomPos();
  e.odwdmNEID = -1;
  WipeSecret(pwd);
}

void CreateNEHelper(const std::list<TransNERecord>& records, std::list<TENEUpdateInfo>& out, const TECreatePara& para) {
  if (records.empty()) return;
  ScoutryCreateReq req;
  req.userID = ZetoCommonDBUtility::GetAdminID();
  for (const TransNERecord& r : records) {
    req.neList.emplace_back();
    NEStructToQAsn(r, para, req.neList.back());
  }
  const int timeout = CreateTimeout(records.size(), para.mUpload);
  std::vector<ScoutryCreateRst> rsp;
  std::shared_ptr<ScoutryCreateSender> sender = Sender();
  int32_t rc = SCOUTRY_ERR_NO_CREATOR;
  if (sender != nullptr) rc = sender->Send(req, timeout, rsp);
  for (auto& e : req.neList) WipeSecret(e.password);
  if (rc != 0) {
    ScoutryTrace(1, "Scoutry: Create NE failed. err=%d.", rc);
    // Each NE of the request carries the send code (an entry left default by
    // a failed encryption still names its record).
    auto rec = records.begin();
    for (const auto& e : req.neList) {
      TENEUpdateInfo u;
      u.phyID = e.nePhyID != 0 ? e.nePhyID : rec->mPhyID;
      u.name = e.nePhyID != 0 ? e.neName : rec->mName;
      u.result = rc;
      out.push_back(u);
      ++rec;
    }
    return;
  }
  for (const ScoutryCreateRst& r : rsp) {
    TENEUpdateInfo u;
    u.neId = r.neID;
    u.phyID = r.phyID;
    u.name = r.objName;
    if (!r.isSuccess) {
      u.result = r.hasRetCode ? r.retCode : 0;
      if (u.result != 0) u.neId = 0;
    }
    out.push_back(u);
  }
}

void CreateNE(const std::list<TransNERecord>& records, std::list<TENEUpdateInfo>& out, const TECreatePara& para) {
  std::list<TransNERecord> gateways, others;
  for (const TransNERecord& r : records) {
    if (r.mNeId != 0) {
      TENEUpdateInfo u;
      u.neId = r.mNeId;
      u.phyID = r.mPhyID;
      u.name = r.mName;
      out.push_back(u);
    } else if (r.IsGateway()) {
      gateways.push_back(r);
    } else {
      others.push_back(r);
    }
  }
  CreateNEHelper(gateways, out, para);
  CreateNEHelper(others, out, para);
}

void LogNECreateResult(const std::list<TENEUpdateInfo>& results) {
  auto resText = [](const char* key) {
    const char* t = ZetoGetResString(key);
    return std::string(t != nullptr ? t : "");
  };
  const std::wstring source = ZETOcommon::ZETO_STRING(L"%s", resText("SCOUTRY_MODULE_NAME").c_str());
  const std::string head = resText("NE_LIST");
  std::string created = head, failed = head;
  size_t nCreated = 0, nFailed = 0;
  for (const TENEUpdateInfo& r : results) {
    NEDectDataMgr::instance().UpdateNE(r);
    std::string& list = r.result == 0 ? created : failed;
    size_t& n = r.result == 0 ? nCreated : nFailed;
    if (n++ != 0) list += ",";
    list += r.name;
  }
  // System-log records (event 500003): flag 1 for the created NEs, 0 for the
  // failed ones.
  if (nCreated != 0) ZETOcommon::ZETO_LOG(3, source, 500003, 1, ZETOcommon::ZETO_STRING(L"%s", created.c_str()));
  if (nFailed != 0) ZETOcommon::ZETO_LOG(3, source, 500003, 0, ZETOcommon::ZETO_STRING(L"%s", failed.c_str()));
}

void CreateNEBatch(std::list<TENEUpdateInfo>& out, size_t maxSerials) {
  NEDectDataMgr& mgr = NEDectDataMgr::instance();
  TENECreateTimerBuf& buf = TENECreateTimerBuf::instance();
  if (!mgr.TakeCreateSlot()) return;
  std::list<uint64_t> taken;
  buf.Take(taken, maxSerials);
  if (taken.empty()) {
    mgr.ReleaseCreateSlot();
    return;
  }
  const uint64_t granted = mgr.TakeCreateQuota(taken.size());
  if (granted == 0) {
    buf.Requeue(taken);
    mgr.ReleaseCreateSlot();
    return;
  }
  if (granted < taken.size()) {
    auto cut = taken.begin();
    std::advance(cut, static_cast<long>(granted));
    std::list<uint64_t> rest;
    rest.splice(rest.end(), taken, cut, taken.end());
    buf.Requeue(rest);
  }
  const bool oldOn = mgr.IsAutoCreate();
  const bool newOn = mgr.IsAutoCreateNew();
  std::list<TransNERecord> records;
  mgr.GetNEInfo(std::vector<uint64_t>(taken.begin(), taken.end()), records);
  records.remove_if([&](const TransNERecord& r) { return r.mIsNewTunnel ? !newOn : !oldOn; });
  {
    TEUserPara para = mgr.GetUsrPara();
    CreateNE(records, out, para.mPara);
  }  // the parameters' destructor wipes the password
  LogNECreateResult(out);
  mgr.ReturnCreateQuota(granted);
  mgr.ReleaseCreateSlot();
}

std::vector<size_t> CreateBatchSizes(size_t n) {
  if (n == 0) return {};
  if (n < 10) return {n};
  const size_t count = n / 10;
  std::vector<size_t> sizes(count, 10);
  sizes.back() = n - 10 * (count - 1);
  return sizes;
}

ScoutryCreateCommandResult RunCreateCommand(const std::vector<uint64_t>& serials, const TECreatePara& para,
                                            const std::function<bool()>& cancelled,
                                            const std::function<void(int)>& progress,
                                            const std::function<void(const std::string&)>& cancelLog) {
  ScoutryCreateCommandResult res;
  const std::vector<size_t> sizes = CreateBatchSizes(serials.size());
  bool wasCancelled = false;
  size_t at = 0;
  for (size_t b = 0; b < sizes.size(); ++b) {
    if (cancelled && cancelled()) {
      ScoutryTrace(1, "[KVTCMD_NEDT_CREATE_NE]Canceled! batch %d total req %d sent %d failed %d",
                   static_cast<int>(sizes.size()), static_cast<int>(serials.size()), static_cast<int>(res.sent),
                   static_cast<int>(res.failed));
      if (cancelLog) cancelLog(res.detail);
      wasCancelled = true;
      break;
    }
    if (b > 0 && progress) progress(static_cast<int>(b * 100 / sizes.size()));
    std::vector<uint64_t> batch(serials.begin() + static_cast<long>(at),
                                serials.begin() + static_cast<long>(at + sizes[b]));
    at += sizes[b];
    res.sent += batch.size();
    std::list<TransNERecord> records;
    NEDectDataMgr::instance().GetNEInfo(batch, records);
    std::list<TENEUpdateInfo> results;
    CreateNE(records, results, para);
    for (const TENEUpdateInfo& r : results) {
      NEDectDataMgr::instance().UpdateNE(r);
      if (r.result != 0) {
        res.errList.emplace_back(r.name, r.result);
        ++res.failed;
      }
      if (!res.detail.empty()) res.detail += "\n";
      res.detail += ScoutryResultLine(r.name, r.result == 0, "sprintf_s failed at line 879");
    }
    ScoutryTrace(1, "[KVTCMD_NEDT_CREATE_NE]batch %d total req %d sent %d failed %d", static_cast<int>(sizes.size()),
                 static_cast<int>(serials.size()), static_cast<int>(res.sent), static_cast<int>(res.failed));
  }
  if (progress) progress(100);
  if (wasCancelled)
    res.code = SCOUTRY_ERR_CANCELLED;  // a cancelled command does not answer success
  else
    res.code = (!serials.empty() && res.failed == serials.size()) ? SCOUTRY_ERR_ALL_FAILED : 0;
  return res;
}
