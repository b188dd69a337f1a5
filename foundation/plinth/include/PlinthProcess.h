#pragma once
// Plain facts about the process and its host, small value helpers and the
// base URLs of the REST services the frame calls.

#include <list>
#include <string>
#include <vector>

namespace Plinth {

// Network-management scale from MGMTSIZE: 80000 when unset, at least 2000.
unsigned int GetMGMTSize();
// Worker threads of the frame task manager for a process number (0: this one).
unsigned int GetFrameTaskMgrMaxThreadNum(unsigned short procId);

// The host's IPv4 addresses (without 127.0.0.1) appended to the list; the
// list's size, 0 on failure.
size_t GetAllIP(std::list<std::string>& ips);
size_t GetAllIPEx(std::list<std::string>& ips);
// True when the address is one of this host's IPv4 addresses as GetAllIPEx
// (then GetAllIP) lists them; loopback is never local.
bool IsLocalIP(const std::string& ip);
// True when this host holds the maintenance IP of the deployment.
bool IsMasterNode();

// The running executable's full path, read once at load ("/proc/<pid>/exe");
// 0. A path that could not be read leaves `path` as it was.
int GetFullProcessName(std::string& path);
// The executable's name without folders and extension; 0.
int GetProcessName(std::string& name);
// In: an executable name, or empty for the running process. Out: the service
// tag of the service whose msgProcess/executableFile is that name, from the
// settings group "/zeto/sac/services/". 0, or the failure code. The running
// process's answer is kept once found.
int GetSubSysName(std::string& text);

bool isOpticNE(const unsigned long& neId);
bool isNormalNE(const unsigned long& neId);

// Overwrites a password buffer or text with zero bytes.
void ClearPasswd(char volatile* buf, unsigned long len);
void ClearPasswd(std::string& text);

// Doubles every single quote.
std::string EscapeQuotation(const std::string& text);
// The key field (second word) of an OpenSSH public-key line.
std::string GetPubKeyFromOPenSSH(const std::string& line);
// 16 bytes to 32 lower-case hexadecimal digits.
std::string GetGUIDBy16Bytes(const char* bytes);

struct SystemHttpParam {
  SystemHttpParam() { Init(); }
  int Init();
  std::string strUrl;
  std::string strMethod;
  std::string strContentType;
  std::string strBody;
  int iTimeout = -1;
  std::string strResult;
  std::vector<std::string> vecHeaders;
  std::vector<std::string> vecParams;
  int iRetry = 1;
};

// A key of "etc/oss_cfg/frame/isinfo.cfg" under the package directory.
bool GetIsinfoCfgInfo(const std::string& key, std::string& value);
// TOLVA_VERSION of "zod/frame/conf/frame.cfg"; empty when unknown.
std::string GetProductServerVersionName();
// Base URL of the local integration service: the IR base URL and "/rest" on
// a cloud node, else "https://127.0.0.1:" and the configured port (empty
// when the port cannot be read).
std::string GetHttpReqHeadByIsInfoCfg();
// Base URL of this process's IR service.
std::string GetIRReqHeadByAppVerJson();

}  // namespace Plinth
