// tolva-rekey on an installed kolna-manager process (3022), on each back
// end: credentials stored by the product (a telnet template added by a user
// holding the command's right, its passwords sent RSA-protected as clients
// send them) are re-enciphered under a new key and still read back by the
// process; a run whose database write fails leaves the key and every stored
// value as they were. Also: the address pool table's indexes exist where the
// table is, as the installation makes them.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <json/json.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "AutoPassword.h"
#include "HearthInstall.h"
#include "TRsaAlgorithm.h"
#include "TestDatabase.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "qconcordmgrtelnet.h"
#include "udao.h"

namespace {

using hearth_test::Contents;
using hearth_test::FirstAnswer;

// The system RSA key pair's parts (hexadecimal), from a PEM file.
bool ReadRsaKey(const std::string& pem, RsaKey& key) {
  FILE* f = std::fopen(pem.c_str(), "r");
  if (f == nullptr) return false;
  EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (k == nullptr) return false;
  auto hex = [&](const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(k, name, &bn) != 1) return std::string();
    char* h = BN_bn2hex(bn);
    std::string out = h != nullptr ? h : "";
    OPENSSL_free(h);
    BN_clear_free(bn);
    return out;
  };
  key.m_strModulus = hex(OSSL_PKEY_PARAM_RSA_N);
  key.m_strPublicExponent = hex(OSSL_PKEY_PARAM_RSA_E);
  key.m_strPrivateExponent = hex(OSSL_PKEY_PARAM_RSA_D);
  key.m_bLoaded = true;
  EVP_PKEY_free(k);
  return !key.m_strModulus.empty() && !key.m_strPrivateExponent.empty();
}

// One line "name=value" of the key file (the current key's id).
std::string KeyFileEntry(const std::string& file, const std::string& name) {
  std::istringstream in(Contents(file));
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
  return std::string();
}

// Every master key of the key file in its hexadecimal form.
std::vector<std::string> MasterKeys(const std::string& file) {
  std::vector<std::string> out;
  std::istringstream in(Contents(file));
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 4, "key.") == 0 && line.find('=') != std::string::npos)
      out.push_back(line.substr(line.find('=') + 1));
  return out;
}

class RekeyTool : public hearth_test::HearthInstall {
 protected:
  // The credentials of the template: column → plain value.
  const std::map<std::string, std::string> kPlain = {
      {"LoginPwd", "Tmpl-L0gin-Secret"},
      {"PrivilegePwd", "Tmpl-Pr1v-Secret"},
      {"UserPrivateKey", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAAtest\n-----END OPENSSH "
                         "PRIVATE KEY-----\n"},
      {"UserPrivateKeyPwd", "Tmpl-K3y-Secret"},
  };
  const std::string kTemplate = "rekey-template";

  // The transport form clients send (RSA with the system key pair, hex).
  std::string ToTransport(const std::string& plain) {
    AutoPassword in, out;
    EXPECT_EQ(0, in.Set(plain.data(), static_cast<uint32_t>(plain.size())));
    EXPECT_EQ(0, TRsaAlgorithm::encrypt(in, out, &m_rsa));
    return out.GetData() != nullptr ? std::string(out.GetData(), out.GetLength()) : std::string();
  }
  std::string FromTransport(const std::string& text) {
    if (text.empty()) return text;
    AutoPassword in, out;
    EXPECT_EQ(0, in.Set(text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(0, TRsaAlgorithm::decrypt(in, out, &m_rsa));
    return out.GetData() != nullptr ? std::string(out.GetData(), out.GetLength()) : std::string();
  }

  // The template's credentials as the process reads them back for a server
  // process (11537293: deciphered from the table, RSA-protected on the way).
  std::map<std::string, std::string> ReadBack() {
    qconcordmgrtelnet::QAsnGetAllTelnetTemplRsp rsp;
    std::string body;
    EXPECT_EQ(0, AsServer(3022, 1, 11537293, std::string(), body));
    EXPECT_TRUE(AsnDecode(rsp, body.data(), static_cast<long>(body.size())));
    EXPECT_EQ(0, rsp.oResult->iCode.Value());
    std::map<std::string, std::string> out;
    for (unsigned long i = 0; i < rsp.oTelenetTmplLst.Count(); ++i) {
      if (rsp.oTelenetTmplLst.At(i)->strTemplName.str() != kTemplate) continue;
      qconcordmgrtelnet::QAsnResTelnetPara& p = *rsp.oTelenetTmplLst.At(i)->oResTelnetPara;
      out["LoginPwd"] = FromTransport(p.strLoginPwd.str());
      out["PrivilegePwd"] = FromTransport(p.strPrivilegePwd.str());
      out["UserPrivateKey"] = FromTransport(p.strUsePrivateKey.str());
      out["UserPrivateKeyPwd"] = FromTransport(p.strUsePrivateKeyPwd.str());
    }
    return out;
  }

  // The stored form of every template's credentials: "id column" → value.
  std::map<std::string, std::string> Stored() {
    dao::CSqlSession s;
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame(
        "test", 0,
        "select TemplateID, TemplateName, LoginPwd, PrivilegePwd, UserPrivateKey, UserPrivateKeyPwd from "
        "MCDB..tbl_TelnetTemplate order by TemplateID",
        dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
    std::map<std::string, std::string> out;
    const char* cols[] = {"LoginPwd", "PrivilegePwd", "UserPrivateKey", "UserPrivateKeyPwd"};
    while (st.IsOK() && r.FetchNextRow()) {
      const std::string name = r.GetValue(1).AsText() == kTemplate ? "ours" : r.GetValue(0).AsText();
      for (int i = 0; i < 4; ++i) out[name + " " + cols[i]] = r.GetValue(i + 2).Bytes();
    }
    return out;
  }

  // tolva-rekey against this install: its status, its output in `output`.
  int Rekey(std::string& output) {
    return Tool({tolva_test::BinaryPath("tolva-rekey"), "--key-file", KeyFile(), "--conf", m_conf}, Env(), output);
  }

  // Nothing secret in a text: no credential, no master key.
  void ExpectNoSecret(const std::string& text, const std::string& what) {
    for (const auto& [col, plain] : kPlain)
      EXPECT_EQ(std::string::npos, text.find(plain.substr(0, 12))) << what << " shows " << col;
    for (const std::string& k : MasterKeys(KeyFile()))
      EXPECT_EQ(std::string::npos, text.find(k.substr(0, 16))) << what << " shows a key";
  }

  RsaKey m_rsa;
};

TEST_P(RekeyTool, StoredCredentialsMoveToTheNewKeyAndAFailedRunChangesNothing) {
  // The management centre's system key pair, with which the process reads
  // the transport form of credentials.
  const std::string pem = m_dir.File("rsa.pem");
  std::string out;
  ASSERT_EQ(0,
            Tool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}, {}, out))
      << out;
  ASSERT_TRUE(ReadRsaKey(pem, m_rsa));
  ASSERT_TRUE(Peer("mcstandin", "mcstandin", "MCSTANDIN_READY", {"MCSTANDIN_RSA_PEM=" + pem})) << Output("mcstandin");
  ASSERT_TRUE(Launch("hearth", "3022")) << Output("hearth");
  ASSERT_TRUE(JoinAsServer(2301));

  // A user holding the template commands' right adds the template.
  std::string why;
  const std::string token = UserTokenFile("rekey-" + GetParam(), {{"201", "100", "-1", "-1"}}, {}, why);
  ASSERT_FALSE(token.empty()) << why;
  const std::string request =
      R"({"iUserID": 0, "oResTelnetTmpl": {"iTemplID": 0, "strTemplName": ")" + kTemplate +
      R"(", "iTemplType": 1, "oResTelnetPara": {"iProctocolType": 0, "strUsePrivateKey": ")" +
      ToTransport(kPlain.at("UserPrivateKey")) + R"(", "strUsePrivateKeyPwd": ")" +
      ToTransport(kPlain.at("UserPrivateKeyPwd")) + R"(", "iAuthMode": 4, "strLoginUser": "ops", "strLoginPwd": ")" +
      ToTransport(kPlain.at("LoginPwd")) + R"(", "iProtocolVersion": 1, "iIsEnable": 0, "iPrivilegeLevel": 15,
      "strPrivilegePwd": ")" +
      ToTransport(kPlain.at("PrivilegePwd")) + R"(", "iLoginTimeout": 30, "iResponseTimeout": 30, "iPort": 23}}})";
  ASSERT_EQ(0, Call(token, {"3022", "47876", "dmf_res_asn::AsnResConfTelnetTmplReq", request,
                            "dmf_res_asn::AsnResParaTmplResp"},
                    out))
      << out;
  ASSERT_EQ(0, FirstAnswer(out)["answer"]["oResult"]["iCode"].asInt64()) << out;
  ASSERT_EQ(kPlain, ReadBack());

  // A database password of the deployment file, stored by tolva-token.
  ASSERT_EQ(0, Tool({"sh", "-c",
                     "jq '.databases.SPAREDB = [{\"type\": \"sqlite\"}]' \"$0\" > \"$0.new\" && mv \"$0.new\" \"$0\"",
                     m_conf},
                    {}, out))
      << out;
  ASSERT_EQ(0, Tool({"sh", "-c",
                     "printf 'spare-db-secret\\n' | \"$0\" --key-file \"$1\" --conf \"$2\" set-db-password SPAREDB",
                     tolva_test::BinaryPath("tolva-token"), KeyFile(), m_conf},
                    Env(), out))
      << out;
  auto dbPassword = [&] {
    std::smatch m;
    const std::string conf = Contents(m_conf);
    return std::regex_search(conf, m, std::regex("\"password\": \"(Z19\\$[^\"]*)\"")) ? m[1].str() : std::string();
  };
  auto deciphered = [&](const std::string& stored) {
    std::string plain;
    ZetoKeyStore::Instance().SetPath(KeyFile());
    ZetoKeyStore::Instance().Forget();
    return ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM) == 0 ? plain : std::string();
  };
  const std::string firstKey = KeyFileEntry(KeyFile(), "current");
  const std::string passwordBefore = dbPassword(), confBefore = Contents(m_conf);
  ASSERT_EQ("Z19$" + firstKey + "$", passwordBefore.substr(0, 13)) << Contents(m_conf);
  const std::map<std::string, std::string> before = Stored();
  for (const auto& [col, plain] : kPlain)
    ASSERT_EQ("Z19$" + firstKey + "$", before.at("ours " + col).substr(0, 13)) << col;

  // The change: a new current key, every credential under it, placeholders
  // (the built-in template's " ") as they were.
  ASSERT_EQ(0, Rekey(out)) << out;
  const std::string secondKey = KeyFileEntry(KeyFile(), "current");
  EXPECT_NE(firstKey, secondKey);
  EXPECT_EQ("tolva-rekey: current key " + secondKey + " replaces " + firstKey + "; stored credentials re-enciphered\n",
            out);
  const std::map<std::string, std::string> after = Stored();
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [cell, value] : before) {
    if (cell.compare(0, 5, "ours ") == 0) {
      EXPECT_NE(value, after.at(cell)) << cell;
      EXPECT_EQ("Z19$" + secondKey + "$", after.at(cell).substr(0, 13)) << cell;
    } else {
      EXPECT_EQ(value, after.at(cell)) << cell << ": not a stored credential";
    }
  }
  EXPECT_EQ(kPlain, ReadBack()) << "the process reads them under the new key";
  // The deployment file's password with them, nothing else of the file changed.
  const std::string passwordAfter = dbPassword();
  EXPECT_EQ("Z19$" + secondKey + "$", passwordAfter.substr(0, 13)) << Contents(m_conf);
  EXPECT_EQ("spare-db-secret", deciphered(passwordAfter));
  const std::string confAfter = Contents(m_conf);
  std::string was = confAfter;
  was.replace(was.find(passwordAfter), passwordAfter.size(), passwordBefore);
  EXPECT_EQ(confBefore, was);
  ExpectNoSecret(out, "the result line");
  const std::string log = Contents(m_root + "var/log/tolva-rekey.log");
  EXPECT_FALSE(log.empty());
  ExpectNoSecret(log, "the tool's log");

  // A failing run: the template's privilege password cannot be written (its
  // login password, written before it, is put back); the key stays.
  const tolva_test::FailTriggerTarget target = tolva_test::DbTestTriggerTarget(GetParam(), m_root + "var/db", "MCDB");
  const std::string changed = GetParam() == "postgresql" ? "new.PrivilegePwd is distinct from old.PrivilegePwd"
                                                         : "new.PrivilegePwd is not old.PrivilegePwd";
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_TelnetTemplate", "update", changed, true, &why)) << why;
  const int failed = Rekey(out);
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_TelnetTemplate", "update", "", false, &why)) << why;
  EXPECT_EQ(1, failed) << out;
  EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n')) << out;
  EXPECT_NE(std::string::npos, out.find("key " + secondKey + " is current again; the stored values are unchanged"))
      << out;
  EXPECT_EQ(secondKey, KeyFileEntry(KeyFile(), "current"));
  EXPECT_EQ(after, Stored());
  EXPECT_EQ(confAfter, Contents(m_conf)) << "the deployment file put back";
  EXPECT_EQ(kPlain, ReadBack());
  ExpectNoSecret(out, "the failure line");
  ExpectNoSecret(Contents(m_root + "var/log/tolva-rekey.log"), "the tool's log");

  // Run again, it goes through.
  ASSERT_EQ(0, Rekey(out)) << out;
  const std::string thirdKey = KeyFileEntry(KeyFile(), "current");
  EXPECT_NE(secondKey, thirdKey);
  for (const auto& [col, plain] : kPlain)
    EXPECT_EQ("Z19$" + thirdKey + "$", Stored().at("ours " + col).substr(0, 13)) << col;
  EXPECT_EQ(kPlain, ReadBack());
}

// The used-address table of the address pool (MCDB..nw_usedIPInfo) has its
// four indexes in the database that holds it, as tolva-dbinit makes them.
TEST_P(RekeyTool, AddressPoolTableHasItsIndexes) {
  const std::set<std::string> want = {"idx_usedipinfo_ip", "idx_usedipinfo_portfdn", "idx_usedipinfo_range",
                                      "idx_usedipinfo_range_ip"};
  std::set<std::string> got;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const tolva_test::FailTriggerTarget mcdb = tolva_test::DbTestTriggerTarget(GetParam(), m_root + "var/db", "MCDB");
  if (GetParam() == "postgresql") {
    PGconn* c = PQconnectdb(mcdb.pgConnInfo.c_str());
    ASSERT_EQ(CONNECTION_OK, PQstatus(c)) << PQerrorMessage(c);
    const char* params[] = {mcdb.schema.c_str()};
    PGresult* r = PQexecParams(
        c, "select indexname from pg_indexes where schemaname = $1 and tablename = 'nw_usedipinfo'", 1, nullptr,
        params, nullptr, nullptr, 0);
    ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(r)) << PQerrorMessage(c);
    for (int i = 0; i < PQntuples(r); ++i) got.insert(lower(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQfinish(c);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(mcdb.sqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr))
        << mcdb.sqliteFile;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            "select name from sqlite_master where type = 'index' and "
                                            "lower(tbl_name) = 'nw_usedipinfo'",
                                            -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW)
      got.insert(lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  for (const std::string& idx : want) EXPECT_EQ(1u, got.count(idx)) << idx << " on " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Backends, RekeyTool, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
