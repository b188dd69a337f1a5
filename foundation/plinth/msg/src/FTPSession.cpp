#include "FTPSession.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "LocationInfo.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "PlinthProcess.h"
#include "SFTPClient.h"
#include "StringUtils.h"

namespace Plinth {

namespace {

const int kSomeFailed = 0x42008121;
const int kConnectFailed = 0x42000052;
const int kKeyRefused = 0x45312D02;
const int kOtherFailure = 0x42000055;

LocationInfo Loc(const char* fn) { return LocationInfo("ftpsession", fn, 0); }

int NoLog(int, const char*) { return 0; }

// `fmt` takes the result, the library's last error and its description.
std::string ErrText(const char* fmt, int rc) {
  int last = SFTP_getLastError();
  return format(fmt, rc, last, SFTP_getErrorDesc(last));
}

enum class Kind { File, Dir, Other };

Kind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  return Kind::Other;
}

Kind Examine(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? KindOf(st) : Kind::Other;
}

using DirId = std::pair<dev_t, ino_t>;

// Directories come before their contents. Links are followed, but a
// directory already listed (a link back up the tree, or two links to one
// place) is listed once: a link loop would otherwise go on without end.
void PrepareUploadList(const std::string& base, const std::string& rel, std::vector<std::string>& list,
                       std::set<DirId>& listed) {
  std::string full = base + "/" + rel;
  struct stat st;
  Kind k = stat(full.c_str(), &st) == 0 ? KindOf(st) : Kind::Other;
  if (k == Kind::File) {
    list.push_back(rel);
  } else if (k == Kind::Dir) {
    if (!listed.insert(DirId(st.st_dev, st.st_ino)).second) {
      LogProcess::Warn(format("%s is a directory already listed, skip!", rel.c_str()), Loc("PrepareUploadList"));
      return;
    }
    DIR* d = opendir(full.c_str());
    if (!d) {
      LogProcess::Warn(format("Open directory %s failed!", rel.c_str()), Loc("PrepareUploadList"));
      return;
    }
    list.push_back(rel);
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat entry;
      if (stat((full + "/" + name).c_str(), &entry) == 0) PrepareUploadList(base, rel + "/" + name, list, listed);
    }
    closedir(d);
  } else {
    LogProcess::Warn(format("%s is not a symbolic link, file, or directory, skip!", rel.c_str()),
                     Loc("PrepareUploadList"));
  }
}

}  // namespace

class FTPSessionImpl : public SFTP_SessionCB {
public:
  std::string m_host;
  int m_port;
  std::string m_user, m_password;
  bool m_verify;
  std::string m_serverKey, m_privateKey, m_passPhrase;

  FTPSessionImpl(const std::string& host, int port, const std::string& user, const std::string& password,
                 bool verify, const std::string& serverKey, const std::string& privateKey,
                 const std::string& passPhrase)
      : m_host(host), m_port(port), m_user(user), m_password(password), m_verify(verify), m_serverKey(serverKey),
        m_privateKey(privateKey), m_passPhrase(passPhrase) {
    SFTP_initLibrary();
    if (SFTP_CTX* ctx = SFTP_getGlobalCTX()) {
      ctx->setOption(0, 10);
      LogGlobal* lg = LogGlobal::getInstance();
      int dev = lg ? lg->getDevLogLevel() : 3;
      ctx->setLogLevel(dev == 6 ? 1 : dev == 5 ? 2 : (dev == 1 || dev == 2) ? 4 : 3);
      ctx->setLogCallback(&NoLog);
    }
  }

  ~FTPSessionImpl() override {
    SFTP_finiLibrary();
    for (std::string* s : {&m_host, &m_user, &m_password, &m_serverKey, &m_passPhrase, &m_privateKey}) ClearPasswd(*s);
  }

  int passwordCB(SFTP_String& out) override {
    out.assign(m_password);
    return 0;
  }
  int passphraseCB(SFTP_String& out) override {
    out.assign(m_passPhrase);
    return 0;
  }
  int queryCB() override { return 1; }
  int serverKeyVerificationCB(const char* keyText) override {
    if (!m_verify) return 0;
    if (m_serverKey == (keyText ? keyText : "")) return 0;
    LogProcess::Warn("sftp KeyVerification faild.", Loc("serverKeyVerificationCB"));
    return 2;
  }
  void notifyCB(int) override {}

  SFTP_Session* GetSession() {
    SFTP_Session* s = SFTP_getNewSession();
    if (!s) {
      LogProcess::Error(0, "FTPConfMgr::testFTPFunc: SFTP_getNewSession failed", Loc("GetSession"));
      return nullptr;
    }
    s->setServer(m_host, m_port, m_user);
    s->setAlgorithms(0, {0x20008, 0x20007, 0x20006, 0x20003, 0x20002});
    s->setAlgorithms(1, {0x60006, 0x60005, 0x60002, 0x60001, 0x60004, 0x60003});
    s->setAlgorithms(2, {0x40004, 0x40003, 0x40002, 0x40001});
    s->setAlgorithms(3, {0x90004, 0x90003, 0x90001, 0x90002});
    s->setOption(0, 0);
    if (m_privateKey.empty()) {
      s->setLoginMethods({SFTP_AUTH_PASSWORD});
      s->setPassword(m_password);
    } else {
      s->setLoginMethods({SFTP_AUTH_PUBLICKEY});
      if (s->loadPrivateKey(m_privateKey, 2, m_passPhrase) != 0) {
        LogProcess::Error(0x42000086, ErrText("FTPSession::GetSession: Error=%d,lastError=%d(%s)", 0x42000086),
                          Loc("GetSession"));
      }
    }
    s->setCallback(this);
    s->setOption(1, 10);
    return s;
  }

  static void Close(SFTP_Session* s) {
    s->disconnect();
    SFTP_freeSession(s);
  }
};

FTPSession::FTPSession(const std::string& host, int port, const std::string& user, const std::string& password,
                       bool verifyServerKey, const std::string& serverKey, const std::string& privateKey,
                       const std::string& passPhrase)
    : m_pImpl(new FTPSessionImpl(host, port, user, password, verifyServerKey, serverKey, privateKey, passPhrase)) {}

FTPSession::~FTPSession() { delete m_pImpl; }

int FTPSession::Put(const std::string& localPath, const std::string& remoteDir, std::vector<std::string>& failed) {
  FTPProgressCallBack none;
  return Put(localPath, remoteDir, failed, none);
}

int FTPSession::Put(const std::string& localPath, const std::string& remoteDir, std::vector<std::string>& failed,
                    FTPProgressCallBack& progress) {
  progress.OnProgessChange(0);
  SFTP_Session* s = m_pImpl->GetSession();
  if (!s) return -1;
  int rc = s->connect();
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), ErrText("FTPSession::Put: Error=%d,lastError=%d(%s)", rc),
                      Loc("Put"));
    int last = SFTP_getLastError();
    FTPSessionImpl::Close(s);
    if (last == SFTP_ERR_CONNECT || (last == SFTP_ERR_HOSTKEY && !m_pImpl->m_verify)) return kConnectFailed;
    if (last == SFTP_ERR_HOSTKEY) return kKeyRefused;
    return kOtherFailure;
  }
  std::string path = localPath;
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    LogProcess::Warn(format("%s is not abs path", localPath.c_str()), Loc("Put"));
    FTPSessionImpl::Close(s);
    return -1;
  }
  std::string base = path.substr(0, slash), name = path.substr(slash + 1);
  if (Examine(path) == Kind::File) s->mkdir(remoteDir);
  std::vector<std::string> list;
  std::set<DirId> listed;
  PrepareUploadList(base, name, list, listed);
  progress.OnProgessChange(10);
  if (list.empty()) {
    progress.OnProgessChange(100);
    FTPSessionImpl::Close(s);
    return 0;
  }
  size_t attempted = 0, failures = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string local = base + "/" + list[i], remote = remoteDir + "/" + list[i];
    if (Examine(local) == Kind::Dir) {
      s->mkdir(remote);
    } else {
      ++attempted;
      int r = s->put(local, remote);
      if (r != 0) {
        ++failures;
        failed.push_back(local);
        LogProcess::Error(static_cast<unsigned int>(r), ErrText("FTPSession::Put: Error=%d,lastError=%d(%s)", r),
                          Loc("Put"));
      }
    }
    if (i % 100 == 0) progress.OnProgessChange(10 + static_cast<int>(90 * i / list.size()));
  }
  progress.OnProgessChange(100);
  FTPSessionImpl::Close(s);
  if (failures == 0 || attempted == 0) return 0;
  return failures < attempted ? kSomeFailed : -1;
}

}  // namespace Plinth
