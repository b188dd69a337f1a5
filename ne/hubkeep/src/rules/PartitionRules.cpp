// Partition rules of the NE managers (MCDB..tbl_NEPartitionRule): the query
// and the replacement commands, their text form for the operation log, and
// the reads the NE-manager selection and overview use.
#include <array>
#include <cstring>
#include <vector>

#include "CmdMSG.h"
#include "DaoTransaction.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepDeploy.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrInfo.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "quillet.h"
#include "udao.h"

namespace Hubkeep {

namespace {

constexpr uint32_t ERR_RULE_DB = 0x42000001;
const char* const kIpFormat = "NeManager:[%d,%d]; Partition Rule:[%d]IP Address; Partition Range:%s-%s;";
const char* const kNeIdFormat =
    "NeManager:[%d,%d]; Partition Rule:[%d]NE IDs; Partition Range: Extended ID:%d-%d,NE ID:%d-%d;";

dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

// The conversions of a printf format, in order ("%%" skipped).
std::string Conversions(const char* fmt) {
  std::string out;
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
    if (*p == '\0') return out + "?";
    out += *p;
  }
  return out;
}

// The deployment's resource format when it takes the same arguments as the
// built-in one; otherwise the built-in format.
const char* FormatFor(const char* key, const char* builtIn) {
  const char* res = ZetoGetResString(key);
  if (res == nullptr || *res == '\0') return builtIn;
  if (Conversions(res) != Conversions(builtIn)) {
    Plinth::Trace("[GetPartitionRuleText] resource %s does not take the arguments of its format, not used", key);
    return builtIn;
  }
  return res;
}

std::string Dotted(uint32_t v) {
  return NumberToText(v >> 24) + "." + NumberToText((v >> 16) & 0xFF) + "." + NumberToText((v >> 8) & 0xFF) + "." +
         NumberToText(v & 0xFF);
}

void WritePartitionRuleLog(ZetoGnlTask* task, uint32_t cmdCode, const std::string& desc, uint32_t result) {
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  ZetoLogInfo info;
  Plinth::FillLogInfo(info, msg, result);
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  Plinth::GetUserIDFromToken(info.m_uiUserID);
  info.SetOperateDesc(desc.substr(0, ZetoLogInfo::DESC_LEN - 1));
  Plinth::WriteOperationLog(&info, 0);
}

}  // namespace

std::string GetPartitionRuleText(const q_nedeployment::QAsnPartitionRule& rule) {
  const int32_t type = static_cast<int32_t>(rule.procID.Value());
  const int32_t handle = static_cast<int32_t>(rule.procHandle.Value());
  const int32_t ruleType = static_cast<int32_t>(rule.iRuleType.Value());
  const int32_t begin = static_cast<int32_t>(rule.iBeginValue.Value());
  const int32_t end = static_cast<int32_t>(rule.iEndValue.Value());
  if (ruleType == 0) {
    return FormatLine(FormatFor("IP_RULE", kIpFormat), type, handle, ruleType,
                      Dotted(static_cast<uint32_t>(begin)).c_str(), Dotted(static_cast<uint32_t>(end)).c_str());
  }
  return FormatLine(FormatFor("NEID_RULE", kNeIdFormat), type, handle, ruleType, begin / 65536, end / 65536,
                    begin % 65536, end % 65536);
}

void OnAsnCmd_4193225(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193225);
  RegisterRequestSender(task);
  auto* rsp = static_cast<q_nedeployment::QAsnQueryPartitionRuleRsp*>(rspT);
  rsp->iErrorCode = 0;
  if (!IsEnableXDAOCode()) return;
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::OnAsnCmd_4193225__ExecSql", dao::no_param, r);
  int64_t err = Plinth::GetDBErrCode(st, "FRAMECMDCODE_QUERY_NEPARTITION_RULE");
  if (err != 0) {
    rsp->iErrorCode = err;
    Plinth::TraceError(static_cast<uint64_t>(err), "QUERY_NEPARTITION_RULE failed! DB OperFailed! errcode = %d",
                       static_cast<int>(err));
    return;
  }
  while (r.FetchNextRow()) {
    int64_t v[5] = {0, 0, 0, 0, 0};
    r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
    q_nedeployment::QAsnPartitionRule* rule = rsp->oRuleList.Append();
    // The stored 32-bit patterns; on the wire as signed 32-bit numbers.
    rule->procID = static_cast<int32_t>(static_cast<uint32_t>(v[0]));
    rule->procHandle = static_cast<int32_t>(static_cast<uint32_t>(v[1]));
    rule->iRuleType = static_cast<int32_t>(static_cast<uint32_t>(v[2]));
    rule->iBeginValue = static_cast<int32_t>(static_cast<uint32_t>(v[3]));
    rule->iEndValue = static_cast<int32_t>(static_cast<uint32_t>(v[4]));
  }
  rsp->iErrorCode = 0;
}

// The table is emptied and the rules inserted in one transaction: a failing
// insert leaves the rules as they were (a failed clear is only warned of).
void OnAsnCmd_4193224(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193224);
  auto* req = static_cast<q_nedeployment::QAsnSetPartitionRuleReq*>(reqT);
  auto* rsp = static_cast<q_nedeployment::QAsnSetPartitionRuleRsp*>(rspT);
  rsp->iErrorCode = 0;
  // The right of 4193224 on 201/100 with no NE, answered with that check's
  // code (0x42005076 for an unreadable token, 0x42005078 when the security
  // service cannot answer, 0x42005079 for a missing right). A message without
  // a token passes it, so the caller check still keeps out all but a server
  // process and a user with the right.
  uint32_t right = Plinth::CheckRightNotNeOper(4193224, 201, 100);
  if (right == 0) right = ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight);
  if (right != 0) {
    const std::string why = "NE Partition message check right failed. ";
    Plinth::Trace("%s", why.c_str());
    WritePartitionRuleLog(task, 4193224, why, right);
    rsp->iErrorCode = right;
    return;
  }
  if (task == nullptr || task->GetCurReqMsg() == nullptr) return;

  std::string desc;
  for (const q_nedeployment::QAsnPartitionRule& rule : req->oRuleList) desc += GetPartitionRuleText(rule);
  // Each rule as stored (32-bit patterns), traced before its insert; with the
  // statements off nothing is inserted.
  auto replace = [&] {
    ClearRuleTable();
    for (const q_nedeployment::QAsnPartitionRule& rule : req->oRuleList) {
      const std::array<uint32_t, 5> v = {
          static_cast<uint32_t>(rule.procID.Value()), static_cast<uint32_t>(rule.procHandle.Value()),
          static_cast<uint32_t>(rule.iRuleType.Value()), static_cast<uint32_t>(rule.iBeginValue.Value()),
          static_cast<uint32_t>(rule.iEndValue.Value())};
      Plinth::Trace(
          "FRAMECMDCODE_SET_NEPARTITION_RULE. procid: %u, prochandle: %u, ruletype: %u, beginvalue: %u, endvalue: %u",
          v[0], v[1], v[2], v[3], v[4]);
      if (!IsEnableXDAOCode()) continue;
      dao::CParamSet p;
      p.Set("in__unsigned_int_oPartitionRule_iBeginValue", I(v[3]));
      p.Set("in__unsigned_int_oPartitionRule_iEndValue", I(v[4]));
      p.Set("in__unsigned_int_oPartitionRule_iRuleType", I(v[2]));
      p.Set("in__unsigned_int_oPartitionRule_procHandle", I(v[1]));
      p.Set("in__unsigned_int_oPartitionRule_procID", I(v[0]));
      dao::CSqlSession s;
      if (Plinth::GetDBErrCode(s.Insert("Hubkeep::GlobalDAO::OnAsnCmd_4193224__JoinSql", p),
                               "FRAMECMDCODE_SET_NEPARTITION_RULE") != 0)
        return static_cast<int>(ERR_RULE_DB);
    }
    return 0;
  };
  int rc = 0;
  if (IsEnableXDAOCode()) {
    // The sessions of the clear and of the inserts join this one's transaction.
    dao::CSqlSession s;
    rc = dao::RunInTransaction(s, replace, [](dao::TransactionStep, const dao::CExecStatus& st) {
      Plinth::GetDBErrCode(st, "FRAMECMDCODE_SET_NEPARTITION_RULE");
      return static_cast<int>(ERR_RULE_DB);
    });
  } else {
    rc = replace();
  }
  if (rc != 0) {
    rsp->iErrorCode = ERR_RULE_DB;
    WritePartitionRuleLog(task, 4193224, desc, ERR_RULE_DB);
    return;
  }
  rsp->iErrorCode = 0;
  if (req->oRuleList.Count() == 0) Plinth::Trace("partition rules removed.");
  WritePartitionRuleLog(task, 4193224, desc, 0);
}

void GetNeMgrListByPartitionRule(std::vector<CProcID>& procs, uint32_t ruleType, uint32_t value) {
  procs.clear();
  Plinth::Trace(
      "GetNeMgrListByPartitionRule sql: %s",
      ("select distinct ProcType,ProcHandle from " + Plinth::CombineDbNameObject("MCDB", "tbl_NEPartitionRule") +
       " where RuleType=" + NumberToText(ruleType) + " and BeginValue<=" + NumberToText(value) +
       " and EndValue>=" + NumberToText(value))
          .c_str());
  if (!IsEnableXDAOCode()) return;
  dao::CParamSet p;
  p.Set("nRuleType", I(ruleType));
  p.Set("nValue", I(value));
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::GetNeMgrListByPartitionRule__ExecSql", p, r);
  if (st.GetErrCode() != 0) {
    Plinth::TraceError(static_cast<uint64_t>(st.GetErrCode()),
                       "QUERY_NEPARTITION_RULE failed in GetAllPartitionRule! DB OperFailed! errcode = %d",
                       static_cast<int>(st.GetErrCode()));
    return;
  }
  while (r.FetchNextRow()) {
    int64_t t = 0, h = 0;
    r >> t >> h;
    procs.emplace_back(static_cast<uint16_t>(t), static_cast<uint16_t>(h));
  }
}

int64_t GetNEPartitionRuleFromDB(std::vector<CNEPartitionRule>& rules) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::GetNEPartitionRuleFromDB__ExecSql", dao::no_param, r);
  if (st.GetErrCode() != 0) {
    Plinth::Trace("NETP::GetNEPartitionRuleFromDB failed!");
    return st.GetErrCode();
  }
  while (r.FetchNextRow()) {
    int64_t v[5] = {0, 0, 0, 0, 0};
    r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
    CNEPartitionRule rule;
    rule.procType = static_cast<uint16_t>(v[0]);
    rule.procHandle = static_cast<uint16_t>(v[1]);
    rule.ruleType = static_cast<uint32_t>(v[2]);
    rule.beginValue = static_cast<uint32_t>(v[3]);
    rule.endValue = static_cast<uint32_t>(v[4]);
    rules.push_back(rule);
  }
  return 0;
}

}  // namespace Hubkeep
