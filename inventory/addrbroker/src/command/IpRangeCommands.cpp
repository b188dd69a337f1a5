// The five range commands: queries, configuration (add, delete, change) in
// two message forms, and the deletion pre-check. Configuration runs under
// the pool lock; both configuration forms check the caller's token and
// right, and a deletion of the client form passes the secondary
// authentication first.
#include <list>

#include "AutoPassword.h"
#include "CIPOperLockMgr.h"
#include "CIPRangeCfg.h"
#include "CIpPoolMgr.h"
#include "CmdMSG.h"
#include "InvEmfRestAgent.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "LocationInfo.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "SatchelCaller.h"
#include "SatchelSecondaryAuth.h"
#include "TRsaAlgorithm.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoCmdRegistration.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnglobal.h"
#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

namespace {

// ConvertQIPRangeList sets this code on a range that names more than five subnets; such a range
// never reaches CIPRangeCfg.
constexpr int64_t kTooManySubnets = 0x4200503E;
// The three ways in which reading the password can fail in SecondAuth share this code, so only the
// log text tells them apart.
constexpr int64_t kSecAuthDecipher = 0x4101F000;
// The deletion pre-check compares the answer of DelAffirmIPRange with this code to pick the ranges
// it lists by name.
constexpr int64_t kInUse = 0x4200503D;

// A missing resource gives an empty text, because building a std::string from a null pointer is
// undefined behaviour.
std::string ResText(const char* key) {
  const char* t = ZetoGetResString(key);
  return t != nullptr ? t : "";
}

void Trace(const AsnType* msg) { VUDO_util::AsnTrace(msg, VUDO_util::GetDefaultDebugInterface(), 1); }

// Reports the outcome of a range command to the call-chain trace (a result
// of 0 is not reported).
void ChainResult(long long code, const std::string& text, const char* handler, int line) {
  Plinth::SetCallChainReslut(static_cast<int>(code), text.c_str(), LocationInfo("iprangecfgtsk", handler, line), 4);
}

constexpr const char* kTokenRefused = "CheckTokenValid failed\n";

// Derives the code of the whole request from the results of its ranges. With three ranges, one
// failure gives IPALLOC_ERR_PART_FAILED and three failures give IPALLOC_ERR_ALL_FAILED.
int64_t OverallCode(const std::vector<CIPRangeDtlInfo>& ranges) {
  size_t failed = 0;
  for (const CIPRangeDtlInfo& r : ranges) failed += r.m_lResult != 0;
  // This test has to come first: for an empty list failed and size are both 0, and the comparison
  // below would report that everything failed.
  if (failed == 0) return 0;
  return failed == ranges.size() ? IPALLOC_ERR_ALL_FAILED : IPALLOC_ERR_PART_FAILED;
}

// Runs one operation on the whole list: 1 adds, 2 deletes, and every other value changes. The text
// is reset to the label of the operation, so callers append their range lines after this call. The
// callers then read the outcome of each range from its m_lResult.
unsigned long Apply(int64_t cfgType, std::vector<CIPRangeDtlInfo>& ranges, std::string& text) {
  const char* key = cfgType == 1 ? "IPALLOC_ADD" : cfgType == 2 ? "IPALLOC_DEL" : "IPALLOC_UPD";
  const char* res = ZetoGetResString(key);
  text = res != nullptr ? res : "";
  CIPRangeCfg* cfg = CIPRangeCfg::Instance();
  if (cfgType == 1) return cfg->AddIPRanges(ranges);
  if (cfgType == 2) return cfg->DelIPRanges(ranges);
  return cfg->UpdateIPRanges(ranges);
}

void AddLine(const CIPRangeDtlInfo& r, std::string& text) { text += IpRangeLogLine(r); }

// The secondary authentication of a deletion: 0 to go on, else the code
// (written into the answer by the caller); the outcome is logged.
int64_t SecondAuth(const AsnOcts* name, const AsnOcts* pass, int ranges, uint32_t userId, ZetoGnlTask* task) {
  std::string token;
  ZetoMsgGetToken(token, nullptr);
  // With neither name nor password the request only asks whether this deletion, with its number of
  // ranges, needs the authentication. A code of 0 lets the deletion go on, any other goes back to
  // the client. This path returns before the operation log below, which records attempts only.
  if (name == nullptr && pass == nullptr) {
    const int rc =
        ns_satchel::ChkNeedSecondaryAuth(token, "201_100", "11535411", "DelIPRange", ranges, std::list<std::string>());
    if (rc != 0) IpAllocErrFmt(rc, "[Del IP Range]ChkNeedSecondaryAuth:%d", static_cast<int>(rc));
    return rc;
  }
  int64_t rc = 0;
  AutoPassword cipher, plain;
  // The order of the tests matters: a request may carry a name without a password, and the null
  // test keeps pass from being dereferenced then.
  if (pass == nullptr || pass->Len() == 0 || cipher.Set(pass->str().data(), static_cast<uint32_t>(pass->Len())) != 0) {
    IpAllocLog("[SecondAuth::decrypt] setBuffer failed");
    rc = kSecAuthDecipher;
  } else if (TRsaAlgorithm::decrypt(cipher, plain) != 0) {
    IpAllocLog("[SecondAuth::decrypt] decrypt failed");
    rc = kSecAuthDecipher;
  } else if (plain.GetData() == nullptr || plain.GetLength() == 0) {
    IpAllocLog("[SecondAuth::decrypt] getBuffer null");
    rc = kSecAuthDecipher;
  } else {
    // The length is passed along, so the password does not depend on a terminating zero byte in
    // the decrypted buffer.
    AsnOcts password(std::string(plain.GetData(), plain.GetLength()));
    rc = ns_satchel::DoSecondaryAuth(token, name, &password);
    password.Set(std::string(password.Len(), '\0'));
  }
  IpAllocLogInput log;
  log.m_ulUserID = userId;
  if (rc != 0) {
    IpAllocErrFmt(rc, "[Del IP Range]DoSecondaryAuth:%d", static_cast<int>(rc));
    // The operation log gets the general failure code; the precise rc is kept in the error log
    // line above and in the return value.
    log.m_lResult = IPALLOC_ERR_ALL_FAILED;
    log.m_strDesc = ResText("DELIP_SECAUTH_FAIL");
  } else {
    log.m_strDesc = ResText("DELIP_SECAUTH_SUCC");
  }
  // Written here for success and failure alike, since the caller returns at once on a failure and
  // writes no entry of its own.
  LinkWriteLog(log, task);
  return rc;
}

// Subnet texts of a request range: native ids become submap ids.
void ConvertQIPRangeList(const qconcordmgripalloc::QAsnCfgIPRangeReq& req, std::vector<CIPRangeDtlInfo>& accepted,
                         std::vector<CIPRangeDtlInfo>& rejected) {
  // Each record ends up in exactly one list: accepted ranges go on to Apply, rejected ones are
  // only reported. The list sizes therefore add up to the number of records, which the overall
  // code relies on later.
  for (const qconcordmgripalloc::QAsnIPRangeDtlInfo& m : req.ipranges) {
    CIPRangeDtlInfo r;
    r.m_dwInitIP = qconcordmgripalloc::Ipv4Of(m.ipRangeInfo->startIP);
    r.m_dwEndIP = qconcordmgripalloc::Ipv4Of(m.ipRangeInfo->endIP);
    r.m_dwNetmask = qconcordmgripalloc::Ipv4Of(m.ipRangeInfo->netmask);
    // The id is optional. When it is absent, both id fields keep the values the record was
    // constructed with.
    if (m.rangeID.get() != nullptr) {
      r.m_iRangeID = static_cast<int32_t>(m.rangeID.get()->Value());
      r.m_dwReserved = static_cast<uint32_t>(r.m_iRangeID);
    }
    r.m_isAutoAlloc = static_cast<int32_t>(m.isAutoAlloc.Value());
    const std::string name = AsnOcts2String(m.rangeName);
    // Cuts the name at its first zero byte, so a name padded with zero bytes loses the padding.
    // Without such a byte find returns npos, and substr keeps the whole name.
    r.m_strName = name.substr(0, name.find('\0'));
    r.m_isOnlyCrossSubnet = static_cast<int32_t>(m.isOnlyCrossSubnet.Value());
    if (const qcommon::QAsnStrList* subnets = m.subnetList.get()) {
      IpAllocLog("the count of subnet: %d", static_cast<int>(subnets->Count()));
      // Five subnets are accepted, six are rejected. The request entries are counted before any
      // translation, so duplicates count too. The name is filled in above because the failure
      // entry for a rejected range shows it.
      if (subnets->Count() > 5) {
        r.m_lResult = kTooManySubnets;
        rejected.push_back(r);
        continue;
      }
      for (const AsnOcts& s : *subnets) {
        std::string text = AsnOcts2String(s);
        // A text with one of these three marks is taken as a native id and translated. Any other
        // text, such as "17", is used as a submap id unchanged.
        if (text.find("SN=") != std::string::npos || text.find(":101") != std::string::npos ||
            text.find('/') != std::string::npos) {
          std::string submap;
          const unsigned long rc = UMINV_util::InvEmfRestAgent::AdpNativeID2SubmapID(text, 101, submap);
          if (rc != 0) {
            IpAllocErr("AdpNativeID2SubmapID fail,subnet fdn: " + text + ",errCode: " + std::to_string(rc),
                       static_cast<long long>(rc));
            // Leaves out this subnet only; the loop goes on, and the range is still accepted with
            // the subnets that could be translated.
            continue;
          }
          text = submap;
        }
        // Every id is followed by a semicolon, so the ids 3 and 8 give "3;8;". The database code
        // splits the stored text at the same character.
        r.m_subnet += text + ";";
      }
    }
    accepted.push_back(r);
  }
}

// The way back from a submap id, for answers. When the lookup fails or the type is not 101, the
// submap id itself is returned, so the caller always gets a text to show.
std::string GetNativeIDBySubmapID(const std::string& submap) {
  std::string native;
  uint32_t type = 0;
  if (UMINV_util::InvEmfRestAgent::AdpSubmapID2NativeID(submap, native, type) == 0 && type == 101) return native;
  return submap;
}

// Replaces the ids in place with one lookup each, so the number and order of the subnets stay the
// same.
void GetNativeIDList(std::list<std::string>& ids) {
  for (std::string& id : ids) id = GetNativeIDBySubmapID(id);
}

// The ranges (the code of their read) and the count of used addresses of
// each range by its id (a failed count is logged; the ranges still answer).
unsigned long ReadRangesAndUse(std::vector<CIPRangeDtlInfo>& ranges, std::map<int, int>& counts) {
  const uint32_t crc = CIpPoolMgr::Instance()->GetRangeOccupyIPNum(counts);
  if (crc != 0) IpAllocErr("GetRangeOccupyIPNum fail", crc);
  return CIPRangeCfg::Instance()->GetIPRanges(ranges);
}

// Applies a configuration of the client form: the records of the request,
// the operation by cfgType, the ranges done into the answer and the text,
// the others as failure entries. The operation's code.
unsigned long DoCfgIPRanges(const asnkolnacommon::AsnCfgIPRangeReq& req, asnkolnacommon::AsnCfgIPRangeRsp& rsp,
                            std::vector<CIPRangeDtlInfo>& ranges, std::string& text,
                            std::list<IpAllocItemResult>& failures) {
  // The records are appended, so the caller has to pass an empty vector; it later derives the
  // overall code from the same vector.
  for (const asnkolnacommon::AsnIPRangeDtlInfo& m : req.ipranges) ranges.emplace_back(m);
  const unsigned long rc = Apply(req.cfgType.Value(), ranges, text);
  for (const CIPRangeDtlInfo& range : ranges) {
    // A failed range goes into the failure list only. It appears neither among the answered ranges
    // nor in the log text.
    if (range.m_lResult != 0) {
      failures.push_back({range.m_strName, range.m_lResult});
      continue;
    }
    asnkolnacommon::AsnIPRangeDtlInfo* m = rsp.ipranges.Append();
    FillIPRange2Asn(range, *m);
    // Configuration answers do not look up usage and send 0; the counts are read by the query
    // commands.
    m->usedIPNum.Set(0);
    AddLine(range, text);
  }
  return rc;
}

ZetoGnlTask* CreateIPRangeCfgTask(ZetoTaskMgr* mgr) { return CreateZetoGnlTask(mgr); }

}  // namespace

void OnAsnCmd_GetIPRange(AsnType*, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535412);
  auto* rsp = static_cast<asnkolnacommon::AsnGetIPRangeRsp*>(s);
  if (const uint32_t refused = IpAllocTokenStep(task, kTokenRefused); refused != 0) {
    rsp->error->result.GetOrCreate()->Set(refused);
    return;
  }
  std::map<int, int> counts;
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long rc = ReadRangesAndUse(ranges, counts);
  for (const CIPRangeDtlInfo& r : ranges) {
    asnkolnacommon::AsnIPRangeDtlInfo* m = rsp->ipranges.Append();
    FillIPRange2Asn(r, *m);
    m->isOnlyCrossSubnet.Set(r.m_isOnlyCrossSubnet);
    ::AsnStrList* list = m->subnetList.GetOrCreate();
    std::list<std::string> subnets;
    r.GetSubnetList(subnets);
    for (const std::string& t : subnets) list->Append()->Set(t);
    auto it = counts.find(r.m_iRangeID);
    // A range without an entry in counts is sent with 0 used addresses. The other query form
    // leaves its field out in this case.
    m->usedIPNum.Set(it == counts.end() ? 0 : it->second);
  }
  // A query has no failures of single ranges, so the list is empty and only the code of the range
  // read is passed on.
  FillRangeIPList2Asn({}, static_cast<int64_t>(rc), *rsp->error);
  Trace(rsp);
}

void OnAsnCmd_QCMD_QUERY_IPRANGE(AsnType* r, AsnType* s, ZetoGnlTask*) {
  OnAsnCmdRecvLog(11545997);
  Trace(r);
  auto* rsp = static_cast<qconcordmgripalloc::QAsnCfgIPRangeRsp*>(s);
  std::map<int, int> counts;
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long rc = ReadRangesAndUse(ranges, counts);
  for (const CIPRangeDtlInfo& range : ranges) {
    qconcordmgripalloc::QAsnIPRangeDtlInfo* m = rsp->ipranges.Append();
    qconcordmgripalloc::SetIpv4(m->ipRangeInfo->startIP, range.m_dwInitIP);
    qconcordmgripalloc::SetIpv4(m->ipRangeInfo->endIP, range.m_dwEndIP);
    qconcordmgripalloc::SetIpv4(m->ipRangeInfo->netmask, range.m_dwNetmask);
    m->rangeID.GetOrCreate()->Set(range.m_iRangeID);
    m->rangeName.Set(range.m_strName);
    m->isAutoAlloc.Set(range.m_isAutoAlloc);
    m->isOnlyCrossSubnet.Set(range.m_isOnlyCrossSubnet);
    auto it = counts.find(range.m_iRangeID);
    // The count is optional here and is set only when one was found, so a client can tell
    // "unknown" from 0.
    if (it != counts.end()) m->occupyCunt.GetOrCreate()->Set(it->second);
    std::list<std::string> subnets;
    range.GetSubnetList(subnets);
    // The subnet list is created only for a range that has subnets. Its ids are turned into native
    // ids first, the reverse of what the configuration form does with them.
    if (!subnets.empty()) {
      GetNativeIDList(subnets);
      qcommon::QAsnStrList* list = m->subnetList.GetOrCreate();
      for (const std::string& t : subnets) list->Append()->Set(t);
    }
  }
  rsp->error->result.Set(static_cast<int>(rc));
  Trace(rsp);
  // The fixed text is enough, because ChainResult does not report a code of 0.
  ChainResult(static_cast<long long>(rc), "query error", "OnAsnCmd_QCMD_QUERY_IPRANGE", __LINE__);
}

void OnAsnCmd_IPRangeDelAffirm(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535432);
  if (IpAllocTokenStep(task, kTokenRefused) != 0) return;
  auto* req = static_cast<asnkolnacommon::AsnIPRangeDelAffirmReq*>(r);
  auto* rsp = static_cast<asnkolnacommon::AsnIPRangeDelAffirmRsp*>(s);
  Trace(req);
  // Collects over all ranges, so one failure does not stop the check of the ranges after it.
  bool failed = false;
  for (const asnkolnacommon::AsnIPRangeDtlInfo& m : req->ipranges) {
    CIPRangeDtlInfo range(m);
    const unsigned long rc = CIPRangeCfg::Instance()->DelAffirmIPRange(range);
    // Only a range in use gets an entry of its own; any other failure shows in the overall result
    // alone.
    if (rc == static_cast<unsigned long>(kInUse)) {
      AsnErrInfo* e = rsp->error->errList.Append();
      e->strObjName.Set(range.m_strName);
      e->errCode.Set(kInUse);
    }
    failed = failed || rc != 0;
  }
  // Unlike OverallCode, this gives the partial code even when every range failed: three refusals
  // out of three still answer IPALLOC_ERR_PART_FAILED.
  rsp->error->result.GetOrCreate()->Set(failed ? static_cast<long long>(IPALLOC_ERR_PART_FAILED) : 0LL);
  Trace(rsp);
}

void OnAsnCmd_CfgIPRange(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  auto* req = static_cast<asnkolnacommon::AsnCfgIPRangeReq*>(r);
  auto* rsp = static_cast<asnkolnacommon::AsnCfgIPRangeRsp*>(s);
  if (IpAllocTokenStep(task, kTokenRefused) != 0) return;
  // Filled by the right check and needed for both log entries, that of the authentication and that
  // of the configuration.
  uint32_t user = 0;
  if (const uint32_t right = IpAllocRightStep(task, {}, &user); right != 0) {
    rsp->error->result.GetOrCreate()->Set(right);
    return;
  }
  // Only deletions set secAuthResult. The authentication runs before the lock is requested, so
  // other pool operations do not wait for it. When it fails, its code is answered here and no
  // range is touched.
  if (req->cfgType.Value() == 2) {
    rsp->secAuthResult.Set(0);
    const int64_t rc =
        SecondAuth(req->secAuthName.get(), req->secAuthPass.get(), static_cast<int>(req->ipranges.Count()), user, task);
    if (rc != 0) {
      rsp->secAuthResult.Set(rc);
      return;
    }
  }
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req->iMissionId.Value()), false);
  Trace(req);
  CIPOperLockMgr lock(2);
  // Without the lock the request ends here, before any range is read or changed.
  if (!lock.IsLocked()) {
    rsp->error->result.GetOrCreate()->Set(IPALLOC_ERR_LOCKED);
    Trace(rsp);
    return;
  }
  std::vector<CIPRangeDtlInfo> ranges;
  std::string text;
  std::list<IpAllocItemResult> failures;
  const unsigned long rc = DoCfgIPRanges(*req, *rsp, ranges, text, failures);
  IpAllocLogInput log;
  log.m_ulUserID = user;
  log.m_lResult = static_cast<int64_t>(rc);
  log.m_strDesc = text;
  LinkWriteLog(log, task);
  // The answer gets a code derived from the single ranges, while the log above gets the code of
  // the operation. With two ranges of which one fails, the answer holds one range, one failure
  // entry and the partial code.
  FillRangeIPList2Asn(failures, OverallCode(ranges), *rsp->error);
  Trace(rsp);
  ctx.SendProgress(100);
}

void OnAsnCmd_QCMD_CONFIG_IPRANGE(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  auto* req = static_cast<qconcordmgripalloc::QAsnCfgIPRangeReq*>(r);
  auto* rsp = static_cast<qconcordmgripalloc::QAsnCfgIPRangeRsp*>(s);
  Trace(req);
  const uint32_t right =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight));
  if (right != 0) {
    rsp->error->result.Set(static_cast<int>(right));
    return;
  }
  CIPOperLockMgr lock(2);
  if (!lock.IsLocked()) {
    rsp->error->result.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
    Trace(rsp);
    ChainResult(IPALLOC_ERR_LOCKED, "ip pool locked", "OnAsnCmd_QCMD_CONFIG_IPRANGE", __LINE__);
    return;
  }
  std::vector<CIPRangeDtlInfo> accepted, rejected;
  // Ranges with too many subnets are sorted out first, so Apply sees only the others; both groups
  // meet again in the failure list and in the overall code.
  ConvertQIPRangeList(*req, accepted, rejected);
  std::string text;
  Apply(req->cfgType.Value(), accepted, text);
  std::list<IpAllocItemResult> failures;
  for (const CIPRangeDtlInfo& range : accepted) {
    if (range.m_lResult != 0) {
      failures.push_back({range.m_strName, range.m_lResult});
      continue;
    }
    qconcordmgripalloc::QAsnIPRangeDtlInfo* m = rsp->ipranges.Append();
    qconcordmgripalloc::SetIpv4(m->ipRangeInfo->startIP, range.m_dwInitIP);
    qconcordmgripalloc::SetIpv4(m->ipRangeInfo->endIP, range.m_dwEndIP);
    m->rangeID.GetOrCreate()->Set(range.m_iRangeID);
    m->rangeName.Set(range.m_strName);
    m->isAutoAlloc.Set(range.m_isAutoAlloc);
    AddLine(range, text);
  }
  for (const CIPRangeDtlInfo& range : rejected) failures.push_back({range.m_strName, kTooManySubnets});
  // The rejected ranges have to count as well. With one range done and one rejected, the accepted
  // list alone would give 0, while the joined list gives the partial code.
  std::vector<CIPRangeDtlInfo> all = accepted;
  all.insert(all.end(), rejected.begin(), rejected.end());
  const int64_t overall = OverallCode(all);
  rsp->error->result.Set(static_cast<int>(overall));
  ChainResult(overall, text, "OnAsnCmd_QCMD_CONFIG_IPRANGE", __LINE__);
  for (const IpAllocItemResult& f : failures) {
    // The error list comes into being with the first failure, so an answer without failures
    // carries none.
    qcommon::QAsnErrInfo* e = rsp->error->errList.GetOrCreate()->Append();
    e->errCode.Set(static_cast<int>(f.m_lCode));
    if (!f.m_strObj.empty()) {
      *e->objName.GetOrCreate() = f.m_strObj;
      *e->strOperDesc.GetOrCreate() = std::string();
    }
  }
  Trace(rsp);
}

namespace {

// The two configuration handlers do not log the receipt of their command themselves, so these
// entries do it first and are what gets registered below. The other handlers log it on their own.
void CfgIPRangeEntry(AsnType* r, AsnType* s, ZetoGnlTask* t) {
  OnAsnCmdRecvLog(11535411);
  OnAsnCmd_CfgIPRange(r, s, t);
}
void QCfgIPRangeEntry(AsnType* r, AsnType* s, ZetoGnlTask* t) {
  OnAsnCmdRecvLog(11545996);
  OnAsnCmd_QCMD_CONFIG_IPRANGE(r, s, t);
}

}  // namespace

// Defines one static registration object per command, so the registration runs at static
// initialisation. The code is pasted into the object's name, so it must be a plain number and can
// appear only once here. Req and Rsp must be the types the handler casts to, since those are
// static casts without a check at run time.
#define IPRANGE_CMD(code, Req, Rsp, handler)                                                          \
  static CRegisterAsnCmd_WhenLoadModule g_range##code(code, &ZetoMakeAsn<Req>, &ZetoMakeAsn<Rsp>, 16, \
                                                      &CreateIPRangeCfgTask, &handler, false);           \
  ZETO_CMD_MARKER_ECHO(code)

IPRANGE_CMD(11535411, asnkolnacommon::AsnCfgIPRangeReq, asnkolnacommon::AsnCfgIPRangeRsp, CfgIPRangeEntry)
IPRANGE_CMD(11535412, asnkolnacommon::AsnGetIPRangeReq, asnkolnacommon::AsnGetIPRangeRsp, OnAsnCmd_GetIPRange)
IPRANGE_CMD(11535432, asnkolnacommon::AsnIPRangeDelAffirmReq, asnkolnacommon::AsnIPRangeDelAffirmRsp,
            OnAsnCmd_IPRangeDelAffirm)
IPRANGE_CMD(11545996, qconcordmgripalloc::QAsnCfgIPRangeReq, qconcordmgripalloc::QAsnCfgIPRangeRsp, QCfgIPRangeEntry)
IPRANGE_CMD(11545997, qconcordmgripalloc::QAsnGetIPRangeReq, qconcordmgripalloc::QAsnCfgIPRangeRsp,
            OnAsnCmd_QCMD_QUERY_IPRANGE)

std::string IpRangeLogLine(const CIPRangeDtlInfo& r) {
  // Starts with a line break so that each range gets its own line after the operation label set by
  // Apply.
  std::string line =
      "\n" + r.m_strName + " : " + VUDO_util::TEIP2Str(r.m_dwInitIP) + " - " + VUDO_util::TEIP2Str(r.m_dwEndIP);
  std::list<std::string> subnets;
  r.GetSubnetList(subnets);
  for (const std::string& id : subnets) {
    const std::string path = CIpPoolMgr::GetSubnetPathByID(id);
    // A subnet whose path comes back empty is left out of the line.
    if (!path.empty()) line += " (" + path + ") ";
  }
  return line;
}
