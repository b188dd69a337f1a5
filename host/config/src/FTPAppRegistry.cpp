// FTP applications and their accounts on the management-centre database;
// every value is a bound parameter of a catalogue statement
// (sql/zetoftpcfg.xml), passwords are stored enciphered.
#include <cstring>
#include <map>
#include <set>

#include "FTPAccountIF.h"
#include "securec.h"
#include "ZETOAESCipher.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

const char* const kComp = "ftpapp";
const char* const kDb = "MCDB";

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/zetoftpcfg.xml"));

using Params = std::map<std::string, dao::CDbValue>;
dao::CDbValue I(int64_t v) { return dao::CDbValue::Int(v); }
dao::CDbValue T(const std::string& v) { return dao::CDbValue::Text(v); }

// clear() alone only resets the length, so the characters are overwritten first.
void Wipe(std::string& s) {
  SecureWipe(s);
  s.clear();
}

// Turns a database status into this file's result codes, logging a failure with `what` as the
// step's name. Callers chain on the returned code, so the log line is the one place where the
// database's own error text is kept.
int Check(const dao::CExecStatus& st, const char* what) {
  if (st.IsOK()) return 0;
  ZetoHostLog(ZETO_HLOG_ERROR, kComp, "management-centre database: %s failed (0x%llX): %s", what,
              static_cast<unsigned long long>(st.GetErrCode()), st.GetErrMsg().c_str());
  return FTPAPP_ERR_STORE;
}

// Both public calls start here. The tables are made on every call, so a query also works on a new
// database, and the CreateTables statement has to accept tables that already exist.
int Open(dao::CSqlSession& s) {
  if (!s.GetConnectStatus().IsOK()) {
    // A server that is away is logged by the data access, once.
    if (!s.ServerAway())
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot reach the management-centre database: %s",
                  s.GetConnectStatus().GetErrMsg().c_str());
    return FTPAPP_ERR_STORE;
  }
  return Check(s.ExecAnySql("FtpAppDAO::CreateTables__ExecSql", dao::no_param), "make the FTP application tables");
}

// An empty password stays empty; others are enciphered.
int Encipher(const std::string& plain, std::string& out) {
  // An account may use just one of its three passwords. The unused ones are stored as empty text,
  // which Decipher passes through in the same way.
  out.clear();
  if (plain.empty()) return 0;
  return ZETOAESCipher::encryptEx(plain, out, ZETOAESCipher::ALGID_AES256_GCM) == 0 ? 0 : FTPAPP_ERR_CIPHER;
}

// Works in place and leaves `text` as it was when deciphering fails. After the swap `plain` holds
// the old enciphered text, and that is what gets wiped.
int Decipher(std::string& text) {
  if (text.empty()) return 0;
  std::string plain;
  if (ZETOAESCipher::decryptEx(text, plain, ZETOAESCipher::ALGID_AES256_GCM) != 0) return FTPAPP_ERR_CIPHER;
  text.swap(plain);
  Wipe(plain);
  return 0;
}

}  // namespace

// Checks the names, then replaces the application and its accounts inside one transaction. The
// length limits count bytes, so a name in UTF-8 reaches 64 with fewer characters. Two accounts of
// the same name are caught by the failed insert into `names`, before the database is opened.
int FTPAccountIF::Register(const FTPAppInfo& app) {
  if (app.appName.empty() || app.appName.size() > 64 || app.appDesc.size() > 255) return FTPAPP_ERR_PARAM;
  std::set<std::string> names;
  for (const FTPAccountInfo& a : app.accounts)
    if (a.accountName.empty() || a.accountName.size() > 128 || !names.insert(a.accountName).second)
      return FTPAPP_ERR_PARAM;
  dao::CSqlSession s(kDb);
  int rc = Open(s);
  if (rc != 0) return rc;
  dao::CCursorTable c;
  if ((rc = Check(s.Select("FtpAppDAO::GetApp__ExecSql", Params{{"appName", T(app.appName)}}, c), "read")) != 0)
    return rc;
  // No row means a first registration and goes on. With a row, its first column is taken as the
  // stored allowModify flag: an application registered with false has 0 there, and a second
  // Register ends here with the old data untouched.
  if (c.FetchNextRow() && c.GetValue(0).AsInt64() == 0) return FTPAPP_ERR_EXISTS;
  if ((rc = Check(s.BeginTransaction(), "begin")) != 0) return rc;
  const Params key{{"appName", T(app.appName)}};
  // Runs for a first registration too, where there is nothing to delete. Accounts are removed
  // before their application and added after it, so no account row is left without its application
  // between two steps.
  rc = Check(s.ExecAnySql("FtpAppDAO::DelAccounts__ExecSql", key), "replace accounts");
  if (rc == 0) rc = Check(s.ExecAnySql("FtpAppDAO::DelApp__ExecSql", key), "replace the application");
  if (rc == 0)
    rc = Check(s.Insert("FtpAppDAO::AddApp__ExecSql",
                        Params{{"appName", T(app.appName)},
                               {"appDesc", T(app.appDesc)},
                               {"allowModify", I(app.allowModify ? 1 : 0)},
                               {"allowMulti", I(app.allowMulti ? 1 : 0)}}),
               "add the application");
  // Numbers the accounts 0, 1, 2 in list order; the stored number is what lets a reader get them
  // back in registration order.
  int seq = 0;
  for (const FTPAccountInfo& a : app.accounts) {
    // Also catches a failure of the statements before the loop, so no account is added after one
    // of them failed.
    if (rc != 0) break;
    // Only the enciphered copies are bound below. If one of the three cannot be made, the loop
    // ends before this account's insert and the rollback undoes the earlier ones.
    std::string pw, spw, kpw;
    rc = Encipher(a.ftpPassword, pw);
    if (rc == 0) rc = Encipher(a.sftpPassword, spw);
    if (rc == 0) rc = Encipher(a.keyPassword, kpw);
    if (rc != 0) break;
    rc = Check(s.Insert("FtpAppDAO::AddAccount__ExecSql",
                        Params{{"appName", T(app.appName)},
                               {"seq", I(seq++)},
                               {"accountName", T(a.accountName)},
                               {"serverName", T(a.serverName)},
                               {"serverIP", T(a.serverIP)},
                               {"userName", T(a.ftpUserName)},
                               {"password", T(pw)},
                               {"sftpUserName", T(a.sftpUserName)},
                               {"sftpPassword", T(spw)},
                               {"authType", I(a.authType)},
                               {"keyPassword", T(kpw)},
                               {"privateKeyFile", T(a.privateKeyFile)},
                               {"ftpPort", I(a.ftpPort)},
                               {"sftpPort", I(a.sftpPort)},
                               {"path", T(a.path)},
                               {"workPath", T(a.workPath)},
                               {"localServer", I(a.localServer ? 1 : 0)},
                               {"allowDelete", I(a.allowDelete ? 1 : 0)}}),
               "add an account");
  }
  // Reached with the deletes possibly done, so the rollback is what brings the earlier
  // registration back.
  if (rc != 0) {
    s.Rollback();
    return rc;
  }
  if ((rc = Check(s.Commit(), "commit")) != 0) return rc;
  ZetoHostLog(ZETO_HLOG_INFO, kComp, "registered %s with %zu account(s)", app.appName.c_str(), app.accounts.size());
  return 0;
}

// Reads the application row before the accounts, because an empty account list alone could not
// tell an unknown application from one registered without accounts. The list is cleared first, so
// it is empty on every error.
int FTPAccountIF::GetFTPAccountInfoByAppName(const std::string& appName, std::list<FTPAccountInfo>& accounts,
                                             bool encrypted) {
  accounts.clear();
  dao::CSqlSession s(kDb);
  int rc = Open(s);
  if (rc != 0) return rc;
  dao::CCursorTable app;
  if ((rc = Check(s.Select("FtpAppDAO::GetApp__ExecSql", Params{{"appName", T(appName)}}, app), "read")) != 0)
    return rc;
  if (!app.FetchNextRow()) return FTPAPP_ERR_NOT_FOUND;
  dao::CCursorTable c;
  if ((rc = Check(s.Select("FtpAppDAO::GetAccounts__ExecSql", Params{{"appName", T(appName)}}, c), "read")) != 0)
    return rc;
  // Columns are read by position, 0 for accountName up to 15 for allowDelete. The select list of
  // GetAccounts must keep this order; a column put in the middle would shift all the fields after
  // it.
  while (c.FetchNextRow()) {
    FTPAccountInfo a;
    a.accountName = c.GetValue(0).AsText();
    a.serverName = c.GetValue(1).AsText();
    a.serverIP = c.GetValue(2).AsText();
    a.ftpUserName = c.GetValue(3).AsText();
    a.ftpPassword = c.GetValue(4).AsText();
    a.sftpUserName = c.GetValue(5).AsText();
    a.sftpPassword = c.GetValue(6).AsText();
    a.authType = static_cast<int>(c.GetValue(7).AsInt64());
    a.keyPassword = c.GetValue(8).AsText();
    a.privateKeyFile = c.GetValue(9).AsText();
    a.ftpPort = static_cast<int>(c.GetValue(10).AsInt64());
    a.sftpPort = static_cast<int>(c.GetValue(11).AsInt64());
    a.path = c.GetValue(12).AsText();
    a.workPath = c.GetValue(13).AsText();
    a.localServer = c.GetValue(14).AsInt64() != 0;
    a.allowDelete = c.GetValue(15).AsInt64() != 0;
    // One password that cannot be deciphered discards the accounts already collected, so a caller
    // gets the full list or none.
    if (!encrypted &&
        (Decipher(a.ftpPassword) != 0 || Decipher(a.sftpPassword) != 0 || Decipher(a.keyPassword) != 0)) {
      accounts.clear();
      return FTPAPP_ERR_CIPHER;
    }
    // The list takes a copy; the destructor of `a` then wipes the passwords of the local one at
    // the end of each pass.
    accounts.push_back(a);
  }
  return 0;
}
