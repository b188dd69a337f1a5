// The FTP/SFTP service an NE must use: candidates from the platform service
// or the custom SFTP account, the host's addresses, and the management
// centre's mapping of the NE address.
#include "FTPAgent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>

#include "DirectoryMgr.h"
#include "FTPAccountIF.h"
#include "FTPConfigure.h"
#include "LocalIpInternal.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "securec.h"
#include "SysConfigureWrap.h"

namespace NEC {

using namespace detail;

// Finds the address, account, root path and port that an NE should use for file transfer. The
// public lookups run GetFtpInfoFromFtpWatcher with their mode: it builds candidates, one per
// south-bound address or a single one without address in list mode, asks the management centre for
// the NE's nodes, and picks a candidate by these nodes and the host's own addresses. CDirectoryMgr
// checks the root of a candidate chosen that way and shares the remembered directories between
// threads under a reader-writer lock. Each FTPSvcInfo wipes its password when destroyed, which
// covers the temporary copies in the candidate lists too.
FTPSvcInfo::~FTPSvcInfo() { SecureWipe(strPassword); }

namespace {

const LvsTexts kWatcherLvs0 = {"[GetFtpInfoFromFtpWatcher0] no support or no found LVS, errCode = %d, %d",
                               "[IsSameSub0] is same sub, vip = %s, mask = %s, target = %s",
                               "[IsSameSub0] diff sub, vip = %s, mask = %s, target = %s"};
const LvsTexts kWatcherLvs1 = {"[GetFtpInfoFromFtpWatcher1] no support or no found LVS, errCode = %d, %d",
                               "[IsSameSub1] is same sub, vip = %s, mask = %s, target = %s",
                               "[IsSameSub1] diff sub, vip = %s, mask = %s, target = %s"};
const LvsTexts kWatcherLvs2 = {"[GetFtpInfoFromFtpWatcher2] no support or no found LVS.,errCode = %d, %d",
                               "[IsSameSub2] is same sub, vip = %s, mask = %s, target = %s",
                               "[IsSameSub2] diff sub, vip = %s, mask = %s, target = %s"};

// One copy of the template per south-bound address.
void AppendPerSouthAddress(std::list<FTPSvcInfo>& list, const FTPSvcInfo& tmpl, const char* infoText, const char* func,
                           bool logRemainder) {
  const std::string south = ZETOcommonWrap::SysConfigure().getLocalSouthIP();
  LogProcess::Info(infoText + south, LocationInfo("api", func, __LINE__));
  size_t pos = 0;
  for (size_t semi = south.find(';'); semi != std::string::npos; semi = south.find(';', pos)) {
    const std::string piece = south.substr(pos, semi - pos);
    pos = semi + 1;
    if (piece.empty()) continue;
    FTPSvcInfo c = tmpl;
    c.strIPAddress = piece;
    list.push_back(c);
  }
  const std::string rest = south.substr(pos);
  if (!rest.empty()) {
    if (logRemainder) LogProcess::Info("get ftp ip" + rest, LocationInfo("api", func, __LINE__));
    FTPSvcInfo c = tmpl;
    c.strIPAddress = rest;
    list.push_back(c);
  }
}

// On -2 (no configuration object) or -1 (values not readable) the list is untouched.
// GetFtpInfoFromFtpWatcher ignores the code and recognises the failure by the empty list.
int GetFTPInfoFromDB(std::list<FTPSvcInfo>& list, int mode, bool listMode) {
  ZETOcommon::FTPConfigure* conf = ZETOcommon::FTPConfigure::instance();
  if (conf == nullptr) return -2;
  std::string user, password, root;
  int ftpPort = 0, sftpPort = 0;
  const int rc = conf->getFtpPara(user, password, root, ftpPort, sftpPort);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc),
                       "[GetFTPInfoFromDB]FTPConfigure::instance()->getFtpPara, errcode = %d", rc);
    return -1;
  }
  FTPSvcInfo tmpl;
  tmpl.strUser = user;
  tmpl.strPassword = password;
  tmpl.strPath = root;
  // Modes other than MODE_FTP take the SFTP port, including the custom mode when it falls back to
  // this function.
  tmpl.iPort = mode == FTPAgent::MODE_FTP ? ftpPort : sftpPort;
  tmpl.iLocation = 0;
  tmpl.iState = 0;
  if (listMode) {
    tmpl.strIPAddress.clear();
    list.push_back(tmpl);
  } else {
    AppendPerSouthAddress(list, tmpl, "getLocalSouthIP", "GetFTPInfoFromDB", true);
  }
  // This has to come after the candidates were added: they hold their own copies of the password
  // and stay usable.
  Plinth::ClearPasswd(password);
  Plinth::ClearPasswd(tmpl.strPassword);
  return 0;
}

int GetCUSTOMSFTPInfoFromDB(std::list<FTPSvcInfo>& list, int mode, bool listMode) {
  std::list<FTPAccountInfo> accounts;
  if (FTPAccountIF::GetAllFTPAccountInfo(accounts, false) != 0 || accounts.empty())
    return GetFTPInfoFromDB(list, mode, listMode);
  FTPSvcInfo tmpl;
  bool found = false;
  for (const FTPAccountInfo& a : accounts) {
    // The loop goes on after a match, so the last account of this name supplies the values. If
    // there is none, the platform account is used.
    if (a.accountName != "Local SFTP Account") continue;
    found = true;
    tmpl.strUser = a.sftpUserName;
    tmpl.strPassword = a.sftpPassword;
    tmpl.strPath = a.path;
    // A slash is added only when missing: path "/data" and workPath "in" give "/data/in", and an
    // empty path gives "/in".
    if (a.path.empty() || a.path.back() != '/') tmpl.strPath += "/";
    tmpl.strPath += a.workPath;
    tmpl.iPort = a.sftpPort;
    tmpl.iLocation = 0;
    tmpl.iState = 0;
  }
  if (!found) return GetFTPInfoFromDB(list, mode, listMode);
  if (listMode) {
    tmpl.strIPAddress.clear();
    list.push_back(tmpl);
  } else {
    AppendPerSouthAddress(list, tmpl, "getLocalSouthIP: ", "GetCUSTOMSFTPInfoFromDB", false);
  }
  Plinth::ClearPasswd(tmpl.strPassword);
  return 0;
}

int GetFtpInfoFromFtpWatcher(FTPSvcInfo& info, const char* neIp, int mode, bool listMode) {
  std::list<FTPSvcInfo> candidates;
  if (mode == FTPAgent::MODE_CUSTOM_SFTP)
    GetCUSTOMSFTPInfoFromDB(candidates, mode, listMode);
  else
    GetFTPInfoFromDB(candidates, mode, listMode);
  if (candidates.empty()) {
    Plinth::Trace("[GetFtpInfoFromFtpWatcher] the size of lstFtpInfo is 0");
    return -1;
  }
  std::list<std::string> hostIps;
  if (Plinth::GetAllIPEx(hostIps) == 0) Plinth::GetAllIP(hostIps);
  Plinth::Trace("[GetFtpInfoFromFtpWatcher] GetAllIP: %d", static_cast<int>(hostIps.size()));

  asn_frame::AsnFrameGetNodeIPResponse nodes;
  GetNmsIPByNEIPFromMC(nodes, neIp);
  const unsigned long n = nodes.nodeIPList.size();
  const std::string remote = neIp != nullptr ? neIp : "";

  if (listMode) {
    info = candidates.front();
    if (n > 0) {
      std::string joined;
      for (const asn_frame::AsnFrameNodeIP& node : nodes.nodeIPList) {
        if (!node.natIP) continue;
        if (!joined.empty()) joined += ",";
        joined.append(node.natIP.get()->c_str(), node.natIP.get()->Len());
      }
      info.strIPAddress = joined;
    }
    return 0;
  }
  // With no mapping, one host address and one candidate there is nothing to choose, so the host's
  // address is used even if the candidate names another.
  if (n == 0 && hostIps.size() == 1 && candidates.size() == 1) {
    info = candidates.front();
    info.strIPAddress = hostIps.front();
    ApplyLvsOverride(info.strIPAddress, remote, kWatcherLvs0);
    return 0;
  }

  // kept takes the candidates whose address exists on this host, remembered those other than
  // 0.0.0.0. If none is on the host, remembered takes over, so a south-bound address the host does
  // not list can still be chosen.
  std::list<FTPSvcInfo> remembered, kept;
  for (const FTPSvcInfo& c : candidates) {
    if (c.strIPAddress == "0.0.0.0") {
      Plinth::Trace("[GetFtpInfoFromFtpWatcher] IP: 0.0.0.0 ");
      continue;
    }
    remembered.push_back(c);
    for (const std::string& ip : hostIps) {
      if (ip == c.strIPAddress) {
        kept.push_back(c);
        break;
      }
    }
  }
  if (kept.empty()) kept.swap(remembered);
  if (kept.empty()) return 0;

  // Points into kept, so that list must not change until the fields have been copied into info.
  const FTPSvcInfo* chosen = nullptr;
  std::string local;
  int pass = 0;
  // The first pass considers servers in state 0. Without nodes GetNmsIPOrNATIP accepts any
  // address, so the first such candidate wins; with nodes, the candidate must be the NMS address
  // of one of them.
  for (const FTPSvcInfo& c : kept) {
    if (c.iState != 0) {
      Plinth::Trace("[GetFtpInfoFromFtpWatcher] State of ftp server(%s) is %d, continue.", c.strIPAddress.c_str(),
                    c.iState);
      continue;
    }
    LogProcess::Info(c.strIPAddress, LocationInfo("api", "GetFtpInfoFromFtpWatcher", __LINE__));
    if (GetNmsIPOrNATIP(local, c.strIPAddress, nodes.nodeIPList) == 0) {
      chosen = &c;
      pass = 1;
      break;
    }
  }
  if (chosen == nullptr) {
    // The second pass ignores the state, so a server in another state is preferred to none.
    for (const FTPSvcInfo& c : kept) {
      if (GetNmsIPOrNATIP(local, c.strIPAddress, nodes.nodeIPList) == 0) {
        chosen = &c;
        pass = 2;
        break;
      }
    }
  }
  if (chosen == nullptr) return -1;
  info.strIPAddress = local;
  // The load balancer override applies only without a mapping; an address that came from the
  // management centre's nodes stays as it is.
  if (n == 0 && chosen->strIPAddress == local)
    ApplyLvsOverride(info.strIPAddress, remote, pass == 1 ? kWatcherLvs1 : kWatcherLvs2);
  info.strUser = chosen->strUser;
  info.strPassword = chosen->strPassword;
  info.strPath = chosen->strPath;
  info.iLocation = chosen->iLocation;
  info.iPort = chosen->iPort;
  info.iState = chosen->iState;
  // The check does not affect the result: a root that cannot be entered is traced and still
  // returned.
  CDirectoryMgr::Instance()->CDDir(info.strPath);
  return 0;
}

}  // namespace

// The three lookups differ only in the mode, which selects the port and decides whether the custom
// SFTP account is tried first.
int FTPAgent::GetFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode) {
  return GetFtpInfoFromFtpWatcher(info, neIp, MODE_FTP, listMode);
}

int FTPAgent::GetSFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode) {
  return GetFtpInfoFromFtpWatcher(info, neIp, MODE_SFTP, listMode);
}

int FTPAgent::GetCustomSFTPSvcByNEIP(FTPSvcInfo& info, const char* neIp, bool listMode) {
  return GetFtpInfoFromFtpWatcher(info, neIp, MODE_CUSTOM_SFTP, listMode);
}

CDirectoryMgr* CDirectoryMgr::Instance() {
  static std::mutex s_mutex;
  static CDirectoryMgr* volatile s_inst = nullptr;
  if (s_inst == nullptr) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_inst == nullptr) s_inst = new CDirectoryMgr();
  }
  return s_inst;
}

bool CDirectoryMgr::HasDir(const std::string& path) {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  for (const std::string& d : m_dirs)
    if (d == path) return true;
  return false;
}

// A remembered path is not checked again, even if the directory is removed later; a failed one is
// tried again on the next call. CDAction runs outside the lock, so a slow file system does not
// hold up other threads.
void CDirectoryMgr::CDDir(const std::string& path) {
  if (HasDir(path)) {
    Plinth::Trace("[CDirectoryMgr::CDDir] The path is exist in buffer, path = %s", path.c_str());
    return;
  }
  const int rc = CDAction(path);
  if (rc != 0) {
    Plinth::Trace("[CDirectoryMgr::CDDir] cd directory failure, ret = %d, path = %s", rc, path.c_str());
    return;
  }
  AddDir(path);
}

int CDirectoryMgr::CDAction(const std::string& path) {
  // "cd" is a shell built-in with no program of its own here, so what the
  // command would do is checked directly: a path that cannot be looked up
  // is the command failing with that errno; one that is no directory or is
  // not enterable by this process is the command ending with status 1.
  const std::string strCmd = "cd " + path;
  Plinth::Trace("[CDirectoryMgr::CDAction] strCmd = %s", strCmd.c_str());
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    // errno is saved before the trace call, which could change it. For an empty path stat was not
    // called, so errno would be stale and ENOENT is used.
    const int err = path.empty() ? ENOENT : errno;
    Plinth::Trace("[CDirectoryMgr::CDAction] %s failed,  errcode=%d", strCmd.c_str(), err);
    return -1;
  }
  if (!S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    Plinth::Trace("[CDirectoryMgr::CDAction] %s failed, status = %d", strCmd.c_str(), 1);
    return -1;
  }
  return 0;
}

void CDirectoryMgr::AddDir(const std::string& path) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // The list is searched again under the exclusive lock, because two threads can both miss the
  // path in HasDir and both arrive here.
  for (const std::string& d : m_dirs) {
    if (d == path) {
      Plinth::Trace("[CDirectoryMgr::AddDir] Directory is exist, path = %s", path.c_str());
      return;
    }
  }
  m_dirs.push_back(path);
}

}  // namespace NEC
