#pragma once
// The management server's own facts and their export as data-packet files.
// Facts come from shell commands, configuration values and the service
// monitor (command 4193243); each getter returns true when its fact is
// available and leaves its text unchanged otherwise.
#include <list>
#include <sstream>
#include <string>

namespace dao {
class CExecResult;
}

// The domain names of the export: access, IP and transport.
constexpr const char* kAccessDomain = "Zpv-B";
constexpr const char* kIPDomain = "Tolva-IP";
constexpr const char* kTransportDomain = "Tolva-T";

// Which management domains are deployed (a tag of 1 marks one).
struct struDomainNum {
  int iAccessTag = 0;
  int iAccessNum = 0;
  int iIPTag = 0;
  int iIPNum = 0;
  int iTransTag = 0;
  int iTransNum = 0;
};

// One server's facts as one data packet shows them.
struct StructNMInfo {
  std::string DeviceNo;
  std::string DeviceType;
  std::string DeviceName;
  std::string DeviceSPN;
  std::string ServerIP;
  std::string Memo;
  std::string HostVerType;
  std::string HostVer;
  std::string sDesc;
  std::list<std::string> PatchVerInfo;
  std::list<std::string> DiskArrayInfo;
  std::string DeployType;
  std::string VeritasVersion;
  std::string VerdanVersion;
  std::string ServerType;
  std::string CpuCount;
  std::string CpuType;
  std::string CpuConfigure;
  std::string MemorySize;
  std::string DBVersion;
  std::string OSVersion;
};

class CCAES {
 public:
  CCAES() = default;
  virtual ~CCAES() = default;

  bool getDeviceName(std::string& name);
  bool getServerIP(std::string& ip, bool standby);
  bool GetNmsServerIP(std::string& ip);
  bool GetVerdanVersion(std::string& version);
  bool getHostVersion(std::string& version);
  // Appends the first interface's address ("00-11-22-33-44-55").
  bool getMacAddress(std::string& mac);
  bool GetDeployDomainNum(struDomainNum& domains);
  bool getMemo(std::string& memo);
  bool getVeritasVersion(std::string& version);
  bool getDeployType(std::string& type);
  bool getServerTypeInfo(std::string& type);
  bool getCpuCount(std::string& count);
  bool getCpuType(std::string& type);
  bool getCpuConfigure(std::string& clock);
  bool getOSVersion(std::string& version);
  bool getPatchVersionlst(std::list<std::string>& patches);
  bool getDiskArrayInfo(std::list<std::string>& disks);
  bool getMemoryMB(std::string& size);
  bool getDBVersion(std::string& version);

  // Masking of identifying values, on unless the installation switches it off.
  bool getNeedFuzzy();
  void MakeFuzzyMacAddress(std::string& mac);
  void MakeFuzzyDeviceName(std::string& name, bool full);
  void MakeFuzzyVerdanInfo(StructNMInfo& info);

  std::string itoa(int n);
  std::string number2Hex(int n);

  // Gathers the facts and writes the server file and `clientCount` client
  // files of one domain into `dir` (the file name is not used).
  void ExportSingleDomainVerdanInfo(const std::string& domainType, const std::string& fileName, const std::string& dir,
                                    int clientCount);
  bool exportSingleServer(StructNMInfo& info, const std::string& deviceName, const std::string& dir);
  bool exportSingleClient(StructNMInfo& info, const std::string& deviceName, const std::string& dir, int n);
  // The server files of the peer and the standby server the deployment file
  // names ("skellit.peer", "skellit.standby"): copies of the local record
  // `local` (already masked) with their address, MAC address and host name.
  // `localFile` is the local server file; a named server whose file would
  // replace an earlier file is refused.
  void exportNamedServers(const StructNMInfo& local, const std::string& domainType, const std::string& localFile,
                          const std::string& dir);
  bool exportToXml(const StructNMInfo& info, const std::string& path, int kind);
  bool savetoUTF8File(const std::string& path, const std::stringstream& document);
};

// Runs a shell command and collects its whole standard output; false when the
// command cannot be started or prints nothing.
bool GetExecCmdResult(const std::string& command, std::string& output);
// Whether the service monitor reports the application as deployed.
bool IsDeployService(const std::string& appName);
// Normalises one line of command output and keeps its column (1-based).
void getColumnText(std::string& text, unsigned column);
void execDBVersionSql(dao::CExecResult& rows);
// The document text of a data packet (without the byte-order mark).
std::string BuildDataPacket(const StructNMInfo& info);
// The text with &, <, >, " and ' written as entity references.
// Text made safe inside a double-quoted attribute. With keepAngleEntities
// "&lt;" and "&gt;" already in the text stand as they are.
std::string XmlEscape(const std::string& text, bool keepAngleEntities = false);

// Where exports may be written: the folder of the setting "EXPORT_ROOT_PATH"
// of "common/concordmgr/conf/verdan_init.cfg" (default "var/export"; relative
// paths are under the installation root).
std::string SkellitExportRoot();
// Resolves a requested folder inside the export root: a relative folder is
// taken below the root, an absolute one must lie inside it; symbolic links are
// followed. False (with a reason) when the folder does not exist or leads out.
bool ResolveExportDir(const std::string& requested, std::string& resolved, std::string& why);
// Makes the view DV_VERSION on the configured back end; false (logged) when
// it cannot be made.
bool EnsureVersionView();
// A further server of the installation, as the deployment file names it:
// "skellit.<role>" with the members "ip", "mac" and "deviceName".
struct NamedServer {
  std::string ip;
  std::string mac;         // "00-11-22-33-44-55", lower case
  std::string deviceName;  // the unmasked host name
};
// Reads and checks "skellit.<role>" ("peer" or "standby"). False with an
// empty `why` when the member is absent; false with the reason when a value
// is not usable (an address that is no IP address, a MAC address that is not
// six bytes, a host name that is not a plain name); true otherwise.
bool SkellitNamedServer(const std::string& role, NamedServer& server, std::string& why);
// The number of client files written for each domain: the setting
// "CLIENT_COUNT" of the same file, at least 1 (default 1).
int SkellitClientCount();
