#include "TEScoutryDBOper.h"

#include <atomic>
#include <cctype>
#include <exception>

#include "DaoHelpers.h"
#include "LogProcess.h"
#include "PlinthDb.h"
#include "ScoutryUtil.h"
#include "ZETOAESCipher.h"
#include "udao.h"

namespace {

constexpr const char* kDb = "MCDB";
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_sql(dao::CataloguePathBesideModule(&g_sql,
                                                                                               "sql/scoutry.xml"));
std::atomic<bool> sNeedInsertPara{false};

void EnsureCatalogue() { (void)g_sql.GetResult(); }

dao::CParamValue U64(uint64_t v) { return dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(v))); }
dao::CParamValue I64(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }
dao::CParamValue Txt(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }

bool IsSerialList(const std::string& s) {
  if (s.empty() || s.front() == ',' || s.back() == ',') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',') {
      if (s[i + 1] == ',') return false;
    } else if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) {
      return false;
    }
  }
  return true;
}

// The twelve stored values; the tunnel flag is not stored, so a record read
// back is an old-style one.
void ReadRecord(dao::CExecResult& r, TransNERecord& rec) {
  int64_t serial = 0, neId = 0, phy = 0, gneType = 0, gneId = 0, port = 0;
  r >> serial >> neId >> phy >> rec.mName >> gneType >> gneId >> rec.mGne.mGneName >> rec.mGne.mIpAddr >> port >>
      rec.mGne.mTp4GNEAddr >> rec.mGne.mTp4GNESAP >> rec.mResult;
  rec.mSerial = static_cast<uint64_t>(serial);
  rec.mNeId = static_cast<uint64_t>(neId);
  rec.mPhyID = static_cast<uint64_t>(phy);
  rec.mGne.mGneType = static_cast<uint32_t>(gneType);
  rec.mGne.mGneID = static_cast<uint64_t>(gneId);
  rec.mGne.mPort = static_cast<uint64_t>(port);
  rec.mIsNewTunnel = false;
}

}  // namespace

int32_t TEScoutryDBOper::CreateTables() {
  EnsureCatalogue();
  try {
    dao::CSqlSession s(kDb);
    if (Plinth::GetDBErrCode(s.ExecAnySql("TEScoutryDBOperDAO::CreateTable__ExecSql", dao::no_param),
                             "TEScoutryDBOper::CreateTables") != 0 ||
        Plinth::GetDBErrCode(s.ExecAnySql("TEScoutryDBOperDAO::CreateTable__ExecSql_2", dao::no_param),
                             "TEScoutryDBOper::CreateTables") != 0)
      return SCOUTRY_ERR_DB;
    return 0;
  } catch (const std::exception&) {
    return SCOUTRY_ERR_DB;
  }
}

int32_t TEScoutryDBOper::AddNE(const TransNERecord& rec) {
  EnsureCatalogue();
  try {
    dao::CParamSet p;
    p.Set("in_neRecord_m_Gne_m_GneID", U64(rec.mGne.mGneID));
    p.Set("in_neRecord_m_Gne_m_GneName", Txt(rec.mGne.mGneName));
    p.Set("in_neRecord_m_Gne_m_GneType", U64(rec.mGne.mGneType));
    p.Set("in_neRecord_m_Gne_m_IpAddr", Txt(rec.mGne.mIpAddr));
    p.Set("in_neRecord_m_Gne_m_Port", U64(rec.mGne.mPort));
    p.Set("in_neRecord_m_Gne_m_tp4GNEAddr", Txt(rec.mGne.mTp4GNEAddr));
    p.Set("in_neRecord_m_Gne_m_tp4GNESAP", Txt(rec.mGne.mTp4GNESAP));
    p.Set("in_neRecord_m_NEID", U64(rec.mNeId));
    p.Set("in_neRecord_m_Name", Txt(rec.mName));
    p.Set("in_neRecord_m_PhyID", U64(rec.mPhyID));
    p.Set("in_neRecord_m_Result", I64(rec.mResult));
    p.Set("in_neRecord_m_Serial", U64(rec.mSerial));
    dao::CSqlSession s(kDb);
    if (s.Insert("TEScoutryDBOperDAO::AddNE__WrapSql", p).GetErrCode() != 0) {
      ScoutryTrace(3, "TEScoutryDBOper::AddNE failed!");
      return SCOUTRY_ERR_DB;
    }
    return 0;
  } catch (const std::exception&) {
    ScoutryTrace(3, "TEScoutryDBOper::AddNE failed!");
    return SCOUTRY_ERR_DB;
  }
}

int32_t TEScoutryDBOper::UpdateNEData(const TransNERecord& rec) {
  EnsureCatalogue();
  bool ok = false;
  try {
    dao::CSqlSession s(kDb);
    ok = Plinth::GetDBErrCode(s.Update("TEScoutryDBOperDAO::UpdateNEData__ExecSql", rec),
                              "TEScoutryDBOper::UpdateNEData") == 0;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    ScoutryTrace(3, "TEScoutryDBOper::UpdateNEData failed!Serial:%d,neid:%d", static_cast<int>(rec.mSerial),
                 static_cast<int>(rec.mNeId));
    return SCOUTRY_ERR_DB;
  }
  return 0;
}

int32_t TEScoutryDBOper::DelNE(const std::vector<uint64_t>& serials) {
  if (serials.empty()) return 0;
  EnsureCatalogue();
  const std::string list = JoinIds(serials, ",");
  bool ok = false;
  try {
    if (IsSerialList(list)) {
      dao::CParamSet p;
      p.Set("serialList", Txt(list));
      dao::CSqlSession s(kDb);
      ok = Plinth::GetDBErrCode(s.Delete("TEScoutryDBOperDAO::DelNE__ExecSql", p), "TEScoutryDBOper::DelNE") == 0;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    ScoutryTrace(3, "TEScoutryDBOper::DelNE failed!");
    return SCOUTRY_ERR_DB;
  }
  return 0;
}

int32_t TEScoutryDBOper::ResetNeID(uint64_t neId, uint64_t& foundNeId, uint64_t& phyID) {
  EnsureCatalogue();
  try {
    dao::CParamSet p;
    p.Set("neId", U64(neId));
    dao::CSqlSession s(kDb);
    dao::CExecResult r;
    if (Plinth::GetDBErrCode(s.Select("TEScoutryDBOperDAO::ResetNeID__ExecSql", p, r), "ResetNeID__ExecSql_2") != 0) {
      ScoutryTrace(1, "TEScoutryDBOper::ResetNeID failed!");
      return SCOUTRY_ERR_DB;
    }
    if (!r.FetchNextRow()) {
      ScoutryTrace(1, "[TEScoutryDBOper::ResetNeID] neid[%d] not found.", static_cast<int>(neId));
      return SCOUTRY_ERR_DB;
    }
    int64_t a = 0, b = 0;
    r >> a >> b;
    foundNeId = static_cast<uint64_t>(a);
    phyID = static_cast<uint64_t>(b);
    // The update runs on a session of its own, as every statement does.
    dao::CSqlSession u(kDb);
    if (Plinth::GetDBErrCode(u.Update("TEScoutryDBOperDAO::ResetNeID__ExecSql_2", p), "TEScoutryDBOper::ResetNeID") !=
        0) {
      ScoutryTrace(1, "TEScoutryDBOper::ResetNeID failed! neid:%d", static_cast<int>(neId));
      return SCOUTRY_ERR_DB;
    }
    return 0;
  } catch (const std::exception&) {
    ScoutryTrace(1, "TEScoutryDBOper::ResetNeID failed!");
    return SCOUTRY_ERR_DB;
  }
}

bool TEScoutryDBOper::EncryptPasswd(const std::string& plain, std::string& cipher) {
  cipher.clear();
  // An empty password is stored as an empty cipher text; a longer one than
  // the limit is refused, so the stored one stays.
  if (plain.empty() || plain.size() > SCOUTRY_MAX_PASSWD) {
    ScoutryTrace(1, "[SCOUTRY::ZetoEncrypt] source text is invalid for encryption (length %zu).", plain.size());
    return plain.empty();
  }
  if (ZETOAESCipher::encryptEx(plain, cipher, ZETOAESCipher::ALGID_AES256_GCM) != 0 || cipher.empty()) {
    ScoutryTrace(1, "[SCOUTRY::ZetoEncrypt fail.");
    cipher.clear();
    return false;
  }
  return true;
}

bool TEScoutryDBOper::DecryptPasswd(const std::string& cipher, std::string& plain) {
  WipeSecret(plain);
  if (cipher.empty() || cipher.size() > SCOUTRY_MAX_PASSWD * 4) {
    ScoutryTrace(1, "[SCOUTRY::ZETODecrypt] source text is invalid for decryption.");
    return cipher.empty();
  }
  if (ZETOAESCipher::decryptEx(cipher, plain, ZETOAESCipher::ALGID_AES256_GCM) != 0) {
    ScoutryTrace(1, "[SCOUTRY::ZETODecrypt fail.");
    WipeSecret(plain);
    return false;
  }
  return true;
}

int32_t TEScoutryDBOper::LoadPara(TEUserPara& para) {
  EnsureCatalogue();
  try {
    dao::CSqlSession s(kDb);
    dao::CExecResult r;
    if (Plinth::GetDBErrCode(s.Select("TEScoutryDBOperDAO::LoadPara__ExecSql", dao::no_param, r),
                             "TEScoutryDBOper::LoadPara") != 0) {
      ScoutryTrace(3, "TEScoutryDBOper::LoadPara failed!");
      return SCOUTRY_ERR_DB;
    }
    if (r.FetchNextRow()) {
      sNeedInsertPara.store(false);
      int enable = 0, create = 0, upload = 0, ssl = 0;
      std::string user, cipher;
      r >> enable >> create >> upload >> ssl >> user >> cipher;
      para.mEnableOld = (enable & 1) != 0;
      para.mEnableNew = (enable & 2) != 0;
      para.mPara.mCreate = create != 0;
      para.mPara.mUpload = upload != 0;
      para.mPara.mSSL = ssl != 0;
      para.mPara.mUsrName = user;
      DecryptPasswd(cipher, para.mPara.mPasswd);
    } else {
      sNeedInsertPara.store(true);
      para.mEnableOld = false;
      para.mEnableNew = false;
    }
    ScoutryTrace(3, "\n===Scoutry: Enable:%d,bCreate:%d,bUpload:%d.===\n", para.mEnableOld ? 1 : 0,
                 para.mPara.mCreate ? 1 : 0, para.mPara.mUpload ? 1 : 0);
    return 0;
  } catch (const std::exception&) {
    ScoutryTrace(3, "TEScoutryDBOper::LoadPara failed!");
    return SCOUTRY_ERR_DB;
  }
}

int32_t TEScoutryDBOper::UpdatePara(const TEUserPara& para) {
  EnsureCatalogue();
  std::string cipher;
  if (!EncryptPasswd(para.mPara.mPasswd, cipher)) {
    ScoutryTrace(1, "TEScoutryDBOper::UpdatePara refused: the password cannot be stored.");
    return -1;
  }
  const int enable = (para.mEnableOld ? 1 : 0) + (para.mEnableNew ? 2 : 0);
  LogProcess::Info("UpdatePara", LocationInfo("scoutry_datamgr", "UpdatePara", __LINE__));
  const bool insert = sNeedInsertPara.load();
  bool ok = false;
  try {
    dao::CParamSet p;
    p.Set("enable", I64(enable));
    p.Set("para_mCreate", I64(para.mPara.mCreate ? 1 : 0));
    p.Set("para_mUpload", I64(para.mPara.mUpload ? 1 : 0));
    p.Set("para_mSSL", I64(para.mPara.mSSL ? 1 : 0));
    p.Set("para_mUsrName", Txt(para.mPara.mUsrName));
    p.Set("strEnyPass", Txt(cipher));
    dao::CSqlSession s(kDb);
    dao::CExecStatus st = insert ? s.Insert("TEScoutryDBOperDAO::UpdatePara__ExecSql__insert", p)
                                 : s.Update("TEScoutryDBOperDAO::UpdatePara__ExecSql__update", p);
    // An update that found no row (the row went since the last read) would
    // lose the parameters while answering success: insert them instead, on a
    // session of its own as every statement.
    if (!insert && st.IsOK() && st.GetAffectedRows() == 0) {
      dao::CSqlSession again(kDb);
      st = again.Insert("TEScoutryDBOperDAO::UpdatePara__ExecSql__insert", p);
    }
    ok = Plinth::GetDBErrCode(st, "TEScoutryDBOper::UpdatePara") == 0;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    ScoutryTrace(3, "TEScoutryDBOper::UpdatePara failed!");
    return SCOUTRY_ERR_DB;
  }
  sNeedInsertPara.store(false);
  return 0;
}

bool TEScoutryDBOper::NeedInsertPara() { return sNeedInsertPara.load(); }

int TEScoutryDBOper::FilterBranch(const TENEFilter& f) {
  const bool a = !f.gatewayAddr.empty(), g = !f.gatewayName.empty(), n = !f.neName.empty();
  const int v = f.neStatus == 0 ? 1 : (f.neStatus == 1 ? 2 : 0);
  int k = 7;
  if (a && g && n)
    k = 0;
  else if (a && g)
    k = 1;
  else if (a && n)
    k = 2;
  else if (a)
    k = 3;
  else if (g && n)
    k = 4;
  else if (g)
    k = 5;
  else if (n)
    k = 6;
  return 3 * k + v;
}

int32_t TEScoutryDBOper::FilterNE(const TENEFilter& f, std::list<TransNERecord>& out) {
  EnsureCatalogue();
  try {
    dao::CParamSet p;
    if (!f.gatewayAddr.empty()) p.Set("filter_gatewayAddr_asSimpleLike_", Txt(dao::asSimpleLike(f.gatewayAddr)));
    if (!f.gatewayName.empty()) p.Set("filter_gatewayName_asSimpleLike_", Txt(dao::asSimpleLike(f.gatewayName)));
    if (!f.neName.empty()) p.Set("filter_neName_asSimpleLike_", Txt(dao::asSimpleLike(f.neName)));
    const std::string name = "TEScoutryDBOperDAO::FilterNE__ExecSql__branch_" + std::to_string(FilterBranch(f));
    dao::CSqlSession s(kDb);
    dao::CExecResult r;
    if (Plinth::GetDBErrCode(s.Select(name, p, r), "TEScoutryDBOper::FilterNE") != 0) {
      ScoutryTrace(3, "TEScoutryDBOper::LoadNEData failed!");
      return SCOUTRY_ERR_DB;
    }
    std::list<TransNERecord> rows;
    while (r.FetchNextRow()) {
      rows.emplace_back();
      ReadRecord(r, rows.back());
    }
    out.splice(out.end(), rows);
    return 0;
  } catch (const std::exception&) {
    ScoutryTrace(3, "TEScoutryDBOper::LoadNEData failed!");
    return SCOUTRY_ERR_DB;
  }
}

int32_t TEScoutryDBOper::LoadNEData(std::list<TransNERecord>& out) { return FilterNE(TENEFilter(), out); }
