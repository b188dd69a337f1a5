/*
 * Reads fingerprint rows for a list of devices or for the whole table, creates the table and
 * removes a deleted device's row. GetFingerprints splits the ids into batches and hands each to
 * SelectInto, which appends to one shared result, all on a single session and cursor. Without ids
 * the result is narrowed to devices whose new fingerprint differs from the known one.
 */
#include "SshFingerprintStore.h"

#include <string>

#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "quillet.h"
#include "udao.h"

namespace Warden {

namespace {

// Bounds the ids in one select's list.
constexpr size_t kBatch = 100;
const char* kNoValue = "--";

// Runs one select (no ids: all rows) on the get's session and cursor and
// appends what it yields; `cond` is the condition's text for the log.
int SelectInto(dao::CSqlSession& s, dao::CCursorTable& r, const std::vector<int32_t>& ids, const std::string& cond,
               bool withIds, std::vector<SshFingerprintRecord>& out) {
  const std::string context = "SELECT DevID, DevIP, Fingerprint, NewFingerprint FROM " + SshFingerprintTable() + cond;
  if (IsEnableXDAOCode()) {
    dao::CParamSet p;
    p.Set("strTblName", dao::CParamValue(dao::CDbValue::Text(SshFingerprintTable())));
    if (ids.empty()) {
      r.SetExecStatus(s.Select("GlobalDAO::OnAsnCmd_4193227__ExecSql__branch_0", p, r));
    } else {
      std::vector<dao::CDbValue> list;
      for (int32_t id : ids) list.push_back(dao::CDbValue::Int(id));
      p.Set("ids", dao::CParamValue::List(std::move(list)));
      r.SetExecStatus(s.Select("GlobalDAO::OnAsnCmd_4193227__ExecSql__branch_1", p, r));
    }
  }
  const int code = static_cast<int>(Plinth::GetDBErrCode(r, context.c_str()));
  if (code != 0) {
    Plinth::Trace("[FRAME_CMD_GET_FINGERPRINT] executeSql error");
    return code;
  }
  while (r.FetchNextRow()) {
    int64_t id = 0;
    SshFingerprintRecord rec;
    r >> id >> rec.key.DevIP >> rec.pair.Fingerprint >> rec.pair.NewFingerprint;
    // Narrowed to 32 bits without sign extension: a stored -1 becomes 4294967295, which a cast to
    // int32_t turns back into -1.
    rec.key.DevID = static_cast<uint64_t>(static_cast<uint32_t>(id));
    // The placeholder has to become empty before the test below, or "--" would count as a new
    // fingerprint.
    if (rec.pair.NewFingerprint == kNoValue) rec.pair.NewFingerprint.clear();
    if (rec.pair.Fingerprint == kNoValue) rec.pair.Fingerprint.clear();
    // With ids every row counts. Without them, known "A" and new "B" is listed, while "A" with "A"
    // or with "--" is not.
    if (withIds || (!rec.pair.NewFingerprint.empty() && rec.pair.NewFingerprint != rec.pair.Fingerprint))
      out.push_back(rec);
  }
  return 0;
}

}  // namespace

std::string SshFingerprintTable() { return Plinth::CombineDbNameObject("MCDB", "tbl_SshFingerprint"); }

int CreateSshFingerprintTable() {
  dao::CSqlSession s;
  return static_cast<int>(Plinth::GetDBErrCode(s.ExecAnySql("GlobalDAO::CreateSshFingerprint__ExecSql", dao::no_param),
                                               "CreateSshFingerprintTable"));
}

// 250 ids run as 100, 100 and 50. The first failing batch ends the loop; rows of earlier batches
// stay in `out`, and `statements`, which may be null, counts the failed run too.
int GetFingerprints(const std::vector<int32_t>& ids, std::vector<SshFingerprintRecord>& out, int* statements) {
  int runs = 0;
  int code = 0;
  // One session and one cursor for every batch of the get.
  dao::CSqlSession s;
  dao::CCursorTable r;
  if (ids.empty()) {
    ++runs;
    code = SelectInto(s, r, {}, "", false, out);
  } else {
    for (size_t from = 0; from < ids.size() && code == 0; from += kBatch) {
      std::vector<int32_t> batch;
      std::string cond = " where DevID in (";
      for (size_t i = from; i < ids.size() && i < from + kBatch; ++i) {
        cond += (i == from ? "" : ",") + std::to_string(ids[i]);
        batch.push_back(ids[i]);
      }
      cond += ")";
      ++runs;
      code = SelectInto(s, r, batch, cond, true, out);
    }
  }
  if (statements != nullptr) *statements = runs;
  return code;
}

void OnDelDev(int32_t devId) {
  // Id 0 marks rows tied to no device, so a delete by it would remove them together.
  if (devId == 0) return;
  const std::string context = format("delete from %s where DevID=%d", SshFingerprintTable().c_str(), devId);
  dao::CParamSet p;
  p.Set("DevID", dao::CParamValue(dao::CDbValue::Int(devId)));
  dao::CSqlSession s;
  // best effort: logged; the NE is already deleted, and a row left over is replaced by the next save for its id
  Plinth::GetDBErrCode(s.Delete("GlobalDAO::OnDelDev__ExecSql", p), context.c_str());
}

}  // namespace Warden
