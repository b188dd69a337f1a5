#include "ProductInterfaceTolva.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "LogEvent.h"
#include "LogProcess.h"
#include "ReflValue.h"
#include "SqlNormalizer.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"
#include "ZetoProcess.h"
#include "securec.h"

namespace {

constexpr unsigned int kPluginLogCode = 0xA2C2B;
constexpr int64_t kProductErrorCode = 0x0B000013;

LocationInfo Where(const char* function, int line) { return LocationInfo("getproductinterface", function, line); }

// The data-access layer asks the plug-in in every process that opens a
// database, command-line tools included. A line written before the process
// log runs is held (the newest kHeldLines of them) and written ahead of the
// first line once it runs, with the time and the thread it was logged at;
// nothing reaches a tool's own output.
enum class Level { Error, Warn, Debug };
struct HeldLine {
  Level level;
  unsigned int code;
  std::string text;
  LocationInfo where;
  struct timeval time;
  int threadId;
};
constexpr size_t kHeldLines = 256;

std::mutex& HeldMutex() {
  static std::mutex* m = new std::mutex;  // used until the process ends
  return *m;
}
std::deque<HeldLine>& Held() {
  static std::deque<HeldLine>* d = new std::deque<HeldLine>;
  return *d;
}

void Write(const HeldLine& line, bool held) {
  std::optional<LogEventOrigin> origin;
  if (held) origin.emplace(line.time, line.threadId);
  switch (line.level) {
    case Level::Error:
      LogProcess::Error(line.code, line.text, line.where);
      break;
    case Level::Warn:
      LogProcess::Warn(line.text, line.where);
      break;
    case Level::Debug:
      LogProcess::Debug(line.text, line.where);
      break;
  }
}

void Log(Level level, unsigned int code, const std::string& text, const LocationInfo& where) {
  HeldLine line{level, code, text, where, {}, 0};
  std::deque<HeldLine> ready;
  {
    std::lock_guard<std::mutex> lock(HeldMutex());
    if (!IsLogInitialised()) {
      if (gettimeofday(&line.time, nullptr) != 0) line.time = {-1, 0};
      line.threadId = LogGetThreadId();
      if (Held().size() == kHeldLines) Held().pop_front();
      Held().push_back(std::move(line));
      return;
    }
    ready.swap(Held());
  }
  for (const HeldLine& held : ready) Write(held, true);
  Write(line, false);
}

// Overwrites a deciphered secret before its memory goes back.
void Wipe(std::string& secret) {
  SecureWipe(secret);
  secret.clear();
}

// True when `word` (with its quotes) starts at most `reach` characters after
// `from`'s key position `key`, searching from `from`.
bool QuotedWithin(const std::string& text, const char* word, size_t key, size_t from, size_t reach) {
  const size_t q = text.find(word, from);
  return q != std::string::npos && q - key <= reach;
}

CProductInterface_Tolva g_product;

}  // namespace

void CProductInterface_Tolva::LogError(const char* text) {
  Log(Level::Error, kPluginLogCode, text ? text : "", Where("LogError", __LINE__));
}

void CProductInterface_Tolva::LogWarning(const char* text) {
  Log(Level::Warn, 0, text ? text : "", Where("LogWarning", __LINE__));
}

void CProductInterface_Tolva::LogDebug(const char* text) {
  Log(Level::Debug, 0, text ? text : "", Where("LogDebug", __LINE__));
}

int64_t CProductInterface_Tolva::GetProductErrorCode(int result) { return result != 0 ? kProductErrorCode : 0; }

bool CProductInterface_Tolva::GetDBUserAndPassword(std::string& user, std::string& password,
                                                   const std::string& dbName) {
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  user = conf->getDBUserName(dbName, 0);
  const std::string enciphered = conf->getDBPassword(dbName, 0);
  std::string plain;
  // A stored password that does not decipher (written in the clear
  // included) fails both algorithms and gives none.
  int rc = ZETOAESCipher::decryptEx(enciphered, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    Log(Level::Error, static_cast<unsigned int>(rc), "[storehint] decryptEx failed Passwd",
        Where("GetDBUserAndPassword", __LINE__));
    rc = ZETOAESCipher::decryptEx(enciphered, plain, ZETOAESCipher::ALGID_AES128_ECB);
    Log(Level::Error, static_cast<unsigned int>(rc), "[storehint] decryptEx ALGID_AES128_ECB ",
        Where("GetDBUserAndPassword", __LINE__));
  }
  password = plain;
  const std::string type = conf->getDBType(dbName, 0);
  const std::string userName = conf->getDBUserName(dbName, 0);
  LogWarning(userName.c_str());
  if (type == "mysql") {
    user = userName;
  } else if (type == "sarnoth") {
    user = dbName;
  }
  Wipe(plain);
  return true;
}

bool CProductInterface_Tolva::GetDBServerAddress(std::string& address, const std::string& dbName) {
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  const std::string type = conf->getDBType(dbName, 0);
  if (type == "mysql" || type == "sarnoth") {
    address = conf->getDBAccessHost(dbName, 0) + ":" + std::to_string(conf->getDBAccessPort(dbName, 0));
  } else {
    address = conf->getDBServiceName(dbName, 0);
  }
  return true;
}

bool CProductInterface_Tolva::GetDBExtendedSettings(std::map<std::string, refl::CValue>& settings) {
  std::string name = (ZetoGetProcId() & 0xFFFF) == 4071 ? "nesvc_v8ptn" : "nemgr_trans";
  name += "DB";
  name += "_";
  name += std::to_string(ZetoGetProcHandle() & 0xFFFF);
  settings["defaultDBName"].ReadFrom(name);
  LogWarning(name.c_str());
  settings["SSLMODE"].ReadFrom(getSSLMode());
  return true;
}

bool CProductInterface_Tolva::GetDBType(std::string& type, const std::string& dbName) {
  type = ZETOcommon::SysConfReader::Instance()->getDBType(dbName, 0);
  LogError(type.c_str());
  return true;
}

void CProductInterface_Tolva::NormalizeSql(std::string& sql) {
  // A text the normaliser cannot read (a number beyond a double) throws to
  // the caller and stays as it was.
  sql = storehint::NormalizeSqlText(sql);
}

std::string getSSLMode() {
  const char* path = std::getenv("APP_CONF_FILE");
  if (path == nullptr) {
    Log(Level::Warn, 0, "[storehint] getSSLmdoe error : APP_CONF_FILE = NULL", Where("getSSLMode", __LINE__));
    return "1";
  }
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Log(Level::Warn, 0, "[storehint] Fail to read sslmode, open file error", Where("getSSLMode", __LINE__));
      return "1";
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  size_t p = text.find("\"sslmode\"");
  if (p != std::string::npos) {
    if (QuotedWithin(text, "\"disabled\"", p, p + 7, 14)) return "0";
    if (QuotedWithin(text, "\"required\"", p, p + 7, 14)) return "2";
  }
  p = text.find("\"ssl\"");
  if (p != std::string::npos) {
    if (QuotedWithin(text, "true", p, p + 5, 8)) return "2";
    if (QuotedWithin(text, "false", p, p + 5, 8)) return "0";
  }
  Log(Level::Warn, 0, "[storehint] Fail to read ssl in config file", Where("getSSLMode", __LINE__));
  return "1";
}

extern "C" impl_dao::CProductInterface* GetProductInterfaceForUDAO() { return &g_product; }
