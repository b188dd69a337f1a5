#include "FingerprintCmds.h"

#include <cstring>
#include <vector>

#include "CLIFingerprintAlarm.h"
#include "CmdMSG.h"
#include "DaoHelpers.h"
#include "DaoTransaction.h"
#include "DevOperLogGuard.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "SshFingerprintStore.h"
#include "StringUtils.h"
#include "TESqlManager.h"
#include "WardenSecurity.h"
#include "ZetoLogInfo.h"
#include "ZetoTask.h"
#include "udao.h"

namespace Warden {

namespace {

dao::CParamValue Text(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }

// Lines of the save's statements in the ids the data-access layer logs them
// under.
constexpr int kCreateLine = 2336;
constexpr int kRowInsertLine = 2374;
constexpr int kDeleteLine = 2398;
constexpr int kCopyLine = 2414;

// A statement of the save as the finished text the data-access layer makes
// of it (every value a quoted literal), run on the save's own session.
int RunRendered(dao::CSqlSession& s, const char* name, const dao::CParamSet& p, int line, const char* context) {
  std::string sql;
  if (int rc =
          static_cast<int>(Plinth::GetDBErrCode(impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, name, p, sql), context));
      rc != 0)
    return rc;
  dao::CExecResult result;
  return static_cast<int>(Plinth::GetDBErrCode(impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
                                                   s, dao::AutoAssembleSqlID("warden_api", "OnAsnCmd_4193228", line),
                                                   dao::SQL_TYPE_ANY, sql, dao::no_param, result),
                                               context));
}

}  // namespace

void OnAsnCmd_4193227(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<asn_security::AsnGetSSHFingerReq*>(req);
  auto* s = dynamic_cast<asn_security::AsnGetSSHFingerRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  std::vector<int32_t> ids;
  if (r->neidList) {
    const asn_security::AsnNEIDList& list = *r->neidList.get();
    for (unsigned long i = 0; i < list.Count(); ++i) ids.push_back(static_cast<int32_t>(list.At(i)->Value()));
  }
  std::vector<SshFingerprintRecord> rows;
  int code = GetFingerprints(ids, rows);
  for (const auto& row : rows) {
    asn_security::AsnSSHFinger* f = s->fingerList.Append();
    f->neid.Set(static_cast<long long>(static_cast<int32_t>(row.key.DevID)));
    f->devip.Set(row.key.DevIP);
    f->knownFinger.Set(row.pair.Fingerprint);
    f->unknownFinger.Set(row.pair.NewFingerprint);
  }
  s->result.Set(static_cast<long long>(code));
}

namespace {

// Copies the listed fingerprints into the session's temporary table, then
// replaces the rows of those devices with them: 0 or the first failing code.
// `devices` gets the IP of every element whose row insert was run.
int ReplaceFingerprints(dao::CSqlSession& s, const asn_security::AsnSSHFingerList& list, std::string& devices) {
  for (unsigned long i = 0; i < list.Count(); ++i) {
    const asn_security::AsnSSHFinger& f = *list.At(i);
    devices += (i > 0 ? "," : "") + f.devip.str();
    const std::string unknown = f.unknownFinger.str();
    dao::CParamSet p;
    p.Set("netId", dao::CParamValue(dao::CDbValue::Int(static_cast<int32_t>(f.neid.Value()))));
    p.Set("devIp", Text(f.devip.str()));
    p.Set("in_GetAsnStr_finger_unknownFinger", Text(!unknown.empty() ? unknown : f.knownFinger.str()));
    if (int rc = RunRendered(s, "GlobalDAO::OnAsnCmd_4193228__JoinSql_2__branch_0", p, kRowInsertLine, nullptr);
        rc != 0) {
      Plinth::Trace("[FRAME_CMD_SAVE_FINGERPRINT] insert tempdb..#tbl_SshFingerprint error");
      return rc;
    }
  }
  const std::string table = SshFingerprintTable();
  const std::string deleteSql =
      format("delete from %s where DevID in (select DevID from tempdb..#tbl_SshFingerprint)", table.c_str());
  if (int rc =
          RunRendered(s, "GlobalDAO::OnAsnCmd_4193228__JoinSql_3", dao::CParamSet(), kDeleteLine, deleteSql.c_str());
      rc != 0) {
    Plinth::Trace("[FRAME_CMD_SAVE_FINGERPRINT] delete from tempdb..#tbl_SshFingerprint error");
    return rc;
  }
  const std::string copySql = format(
      "insert into %s select DevID,DevIP,Fingerprint,NewFingerprint  from tempdb..#tbl_SshFingerprint", table.c_str());
  if (int rc = RunRendered(s, "GlobalDAO::OnAsnCmd_4193228__JoinSql_4", dao::CParamSet(), kCopyLine, copySql.c_str());
      rc != 0) {
    Plinth::Trace(
        "[FRAME_CMD_SAVE_FINGERPRINT] insert into MCDB..tbl_SshFingerprint select "
        "DevID,DevIP,Fingerprint,NewFingerprint  from tempdb..#tbl_SshFingerprint");
    return rc;
  }
  return 0;
}

// The save in one transaction (a commit the server refuses stored nothing
// either), once the temporary table is made: 0 or the first failing code.
int StoreFingerprints(dao::CSqlSession& s, const asn_security::AsnSSHFingerList& list, std::string& devices) {
  const int result = dao::RunInTransaction(
      s, [&] { return ReplaceFingerprints(s, list, devices); },
      [](dao::TransactionStep step, const dao::CExecStatus& failed) {
        const bool begin = step == dao::TransactionStep::kBegin;
        const int rc = static_cast<int>(Plinth::GetDBErrCode(
            failed, begin ? "FRAME_CMD_SAVE_FINGERPRINT begin" : "FRAME_CMD_SAVE_FINGERPRINT commit"));
        Plinth::Trace(begin ? "[FRAME_CMD_SAVE_FINGERPRINT] beginTransaction() error"
                            : "[FRAME_CMD_SAVE_FINGERPRINT] commitTransaction() error");
        return rc;
      });
  if (result != 0) Plinth::Trace("[FRAME_CMD_SAVE_FINGERPRINT] rollbackTransaction()");
  std::string drop;
  if (Plinth::GetDBErrCode(
          impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, "GlobalDAO::OnAsnCmd_4193228__JoinSql_5", dao::no_param, drop),
          nullptr) == 0)
    // best effort: the drop's result is not looked at; the table ends with the session.
    Plinth::TESqlManager(&s).ExecSql(drop);
  return result;
}

}  // namespace

int SaveFingerprints(const asn_security::AsnSaveSSHFingerReq& req, CmdMSG* msg) {
  const asn_security::AsnSSHFingerList& list = req.fingerList;
  if (list.Count() == 0) return 0;
  bool saved = false;
  int result = 0;
  if (req.userID.Value() != -1) {
    std::string devices;
    {
      dao::CSqlSession s;
      result = RunRendered(s, "GlobalDAO::OnAsnCmd_4193228__JoinSql", dao::CParamSet(), kCreateLine, nullptr);
      if (result != 0) {
        Plinth::Trace("[FRAME_CMD_SAVE_FINGERPRINT] CREATE tempdb..#tbl_SshFingerprint error");
        return result;  // nothing began: no operation log, no alarm
      }
      result = StoreFingerprints(s, list, devices);
    }
    // The operation log is written once the save is committed or rolled
    // back, with its final result: its record goes through the
    // management-centre database, which may be the save's own connection,
    // so written inside the transaction it would fall with a failed save.
    { DevOperLogGuard log(msg, &result, devices); }
    // A failed save stored nothing: the alarms stay raised.
    saved = result == 0;
  }
  for (unsigned long i = 0; i < list.Count(); ++i) {
    const asn_security::AsnSSHFinger& f = *list.At(i);
    CLI::SendFingerprintAlarm(f.devip.str(), static_cast<int32_t>(f.neid.Value()), saved);
  }
  return result;
}

void OnAsnCmd_4193228(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<asn_security::AsnSaveSSHFingerReq*>(req);
  auto* s = dynamic_cast<asn_security::AsnTestFtpRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  s->result.Set(static_cast<long long>(SaveFingerprints(*r, task != nullptr ? task->GetCurReqMsg() : nullptr)));
}

}  // namespace Warden
