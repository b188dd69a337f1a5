// Take-over of private keys from the temporary key tables.
#include "PriKeyUpgrader.h"

#include "PlinthDb.h"
#include "ReflBinary.h"
#include "securec.h"
#include "StencilryLog.h"
#include "TelnetParaRecord.h"
#include "ZETOAESCipher.h"
#include "udao.h"

namespace stencilry {

namespace {
std::string Qualified(const std::string& db, const std::string& table) {
  return Plinth::CombineDbNameObject(db, table);
}

// Strips blanks at both ends, and a text of blanks alone gives an empty one. For " UserPrivateKey"
// the first other character is at 1 and the last at 14, so 14 - 1 + 1 = 14 characters are kept.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

// The temporary table's field list has to name the id column first and the key column after a
// comma, since GetTmpKeyData splits it there and reads the two columns in that order.
void NEParaPriKeyUpgrader::InitTableInfo() {
  mDbName = "MCDB";
  mTmpTbName = "tbl_TelnetPara_tmp";
  mTmpFieldName = "DevID, UserPrivateKey";
  mUpdateTbName = "tbl_TelnetPara";
  mUpdateValueFieldName = "UserPrivateKey";
  UpdateIDFieldName = "DevID";
}

void TemplatePriKeyUpgrader::InitTableInfo() {
  mDbName = "MCDB";
  mTmpTbName = "tbl_TelnetTemplate_tmp";
  mTmpFieldName = "TemplateID,UserPrivateKey";
  mUpdateTbName = "tbl_TelnetTemplate";
  mUpdateValueFieldName = "UserPrivateKey";
  UpdateIDFieldName = "TemplateID";
}

// The table names come from the derived class, so InitTableInfo has to run before the other steps,
// which all build their statements from those members. No temporary table means nothing to do and
// gives 0, a failed read gives -1. Rows that could not be written also end in 0; their only trace
// is that the temporary table stays. Working through it again is harmless, because each row sets
// the same value for the same id.
int PriKeyUpgrader::Upgrade() {
  InitTableInfo();
  if (!IsTmpTbExists()) return 0;
  std::vector<PriKeyRecord> rows;
  if (GetTmpKeyData(rows) != 0) return -1;
  // Every row is written; one that fails keeps the table for the next start.
  bool failed = false;
  for (const PriKeyRecord& r : rows)
    if (UpgradeOneRecord(r) != 0) failed = true;
  // The key texts read from the temporary table are overwritten whether or not their updates went
  // through.
  for (PriKeyRecord& r : rows) WipeText(r.m_strKey);
  if (!failed) DropTmpTable();
  return 0;
}

// A failed check counts as no table, so the take-over is passed over for this start.
bool PriKeyUpgrader::IsTmpTbExists() {
  dao::CSqlSession s;
  bool exists = false;
  if (Plinth::GetDBErrCode(s.IsTableExists(Qualified(mDbName, mTmpTbName), exists), "PriKeyUpgrader::IsTmpTbExists") !=
      0)
    return false;
  return exists;
}

// Appends one record per row of the temporary table. A field list without a comma would make the
// whole list the id column and leave the key column's name empty.
int PriKeyUpgrader::GetTmpKeyData(std::vector<PriKeyRecord>& out) {
  const size_t comma = mTmpFieldName.find(',');
  dao::CParamSet p;
  p.Set("idColumn", dao::CParamValue(dao::CDbValue::Text(Trim(mTmpFieldName.substr(0, comma)))));
  p.Set("keyColumn",
        dao::CParamValue(dao::CDbValue::Text(comma == std::string::npos ? "" : Trim(mTmpFieldName.substr(comma + 1)))));
  p.Set("tmpTable", dao::CParamValue(dao::CDbValue::Text(Qualified(mDbName, mTmpTbName))));
  dao::CSqlSession s;
  dao::CCursorTable cur;
  const int64_t code = Plinth::GetDBErrCode(s.Select("PriKeyUpgraderDAO::GetTmpKeyData__ExecSql", p, cur),
                                            "PriKeyUpgrader::GetTmpKeyData");
  if (code != 0) return static_cast<int>(code);
  while (cur.FetchNextRow()) {
    PriKeyRecord r;
    cur >> r.m_ID >> r.m_strKey;
    out.push_back(std::move(r));
  }
  return 0;
}

// Returns 0 for a skipped key as well, so a row that cannot be deciphered does not by itself keep
// the temporary table.
int PriKeyUpgrader::UpgradeOneRecord(const PriKeyRecord& record) {
  refl::CBinary key;
  // A key that does not decipher is skipped: the main table keeps its value.
  if (!DecryptKey(record.m_strKey, key)) return 0;
  dao::CParamSet p;
  p.Set("mUpdateTbName", dao::CParamValue(dao::CDbValue::Text(Qualified(mDbName, mUpdateTbName))));
  p.Set("mUpdateValueFieldName", dao::CParamValue(dao::CDbValue::Text(mUpdateValueFieldName)));
  p.Set("desKey", dao::CParamValue(dao::CDbValue::Blob(key.empty() ? std::string() : std::string(key.data(), key.length()))));
  p.Set("UpdateIDFieldName", dao::CParamValue(dao::CDbValue::Text(UpdateIDFieldName)));
  p.Set("in_record_m_ID", dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(record.m_ID))));
  dao::CSqlSession s;
  const int64_t code = Plinth::GetDBErrCode(s.Update("PriKeyUpgraderDAO::UpgradeOneRecord__WrapSql", p),
                                            "PriKeyUpgrader::UpgradeOneRecord");
  // The database code is kept first and returned afterwards, so the buffer is overwritten on
  // either outcome.
  SecureWipe(key.empty() ? nullptr : key.data(), key.length());
  return static_cast<int>(code);
}

// Tries the newer algorithm first and the older one when the first fails or yields nothing. An
// empty stored text is refused before any cipher call.
bool PriKeyUpgrader::DecryptKey(const std::string& stored, refl::CBinary& out) {
  if (stored.empty()) return false;
  std::string plain;
  int rc = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0 || plain.empty()) {
    // Whatever the first attempt left behind is overwritten and removed, so the second starts from
    // an empty text.
    WipeText(plain);
    plain.clear();
    // The fall-back's success stands even with an empty key.
    rc = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES128_ECB);
    if (rc != 0) {
      Log(1, "[PriKeyUpgrader::DecryptKey] ZETOAESCipher::Decrypt fail: ");
      return false;
    }
  }
  out.assign(plain.data(), plain.size());
  WipeText(plain);
  return true;
}

void PriKeyUpgrader::DropTmpTable() {
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("tmpTable", dao::CParamValue(dao::CDbValue::Text(Qualified(mDbName, mTmpTbName))));
  // best effort: a failed drop is not examined; the table is worked through
  // again at the next start.
  s.ExecAnySql("PriKeyUpgraderDAO::DropTmpTable__ExecSql", p);
}

// Runs the NE table first and the template table after it. Neither result is looked at, so trouble
// with the first does not keep the second from being taken over. Database kind 2 is left alone.
void UpgradePriKeys(int dbKind) {
  if (dbKind == 2) return;
  dao::CSqlSession session;  // open for the whole take-over
  {
    NEParaPriKeyUpgrader ne;
    ne.Upgrade();
  }
  {
    TemplatePriKeyUpgrader tmpl;
    tmpl.Upgrade();
  }
}

void UpgradePriKeys() { UpgradePriKeys(Plinth::GetDbType()); }

}  // namespace stencilry
