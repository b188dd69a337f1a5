// The export of one deployed domain: gather the record, retry the facts that
// came back empty, mask, then write the server file and the client files.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>

#include "CCAES.h"
#include "DaoHelpers.h"
#include "DaoSession.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ZetoOS.h"
#include "ZetoOutputString.h"
#include "ZetoReg.h"
#include "cstr_util.h"

namespace {

constexpr const char* kSource = "localInfoProcess";
constexpr const char* kSettingsFile = "common/concordmgr/conf/verdan_init.cfg";

void Out(const char* text) { ZetoOutputString(text, 0, 1); }

void Warn(const char* text) { LogProcess::Warn(text, LocationInfo(kSource, "ExportSingleDomainVerdanInfo", 0)); }

// Returns an empty string when the server path cannot be had; the callers then keep their built-in
// defaults. The parts are joined without a separator, so the result counts on root ending in a
// slash.
std::string SettingsPath() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) return "";
  return root + kSettingsFile;
}

// Resolves symbolic links and ".." to one absolute path. realpath needs the target to exist, so an
// empty result stands for a missing or unreachable path.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return "";
  return buffer;
}

}  // namespace

// Replaces text by its column-th blank-separated field, counted from 1. With "Mem:   7976  1200"
// and column 2, the runs of blanks shrink to one, the fields are "Mem:", "7976" and "1200", and
// text becomes "7976". A column outside the range leaves the whole line, its separating blanks now
// commas.
void getColumnText(std::string& text, unsigned column) {
  cstr_util::ReplaceAll(text, "\t", " ");
  // Runs must be single blanks before the split, or each surplus blank would count as an empty
  // field and shift the columns.
  for (size_t p = text.find("  "); p != std::string::npos; p = text.find("  ")) text.replace(p, 2, " ");
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t p = text.find(' '); p != std::string::npos; p = text.find(' ', start)) {
    fields.push_back(text.substr(start, p - start));
    text[p] = ',';
    start = p + 1;
  }
  if (start < text.size()) fields.push_back(text.substr(start));
  if (column >= 1 && column <= fields.size()) text = fields[column - 1];
}

// Adds to the list without clearing it, so a caller that tries again should do so only while the
// list is empty.
bool CCAES::getPatchVersionlst(std::list<std::string>& patches) {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    Out("DbFragParse::ParseDbFragTbl EmfGetServerPath failed");
    return false;
  }
  DIR* dir = ZETO_OS::opendir((root + "patch/").c_str(), "UTF-8");
  if (dir == nullptr) {
    Out("DbFragParse::ParseDbFragTbl Open dir failed");
    return false;
  }
  struct dirent entry;
  struct dirent* result = nullptr;
  while (ZETO_OS::readdir_r(dir, &entry, &result) == 0 && result != nullptr) {
    std::string name = result->d_name;
    // The match is anywhere in the name and only the first ".cfg" is cut out: "SP01.cfg" gives
    // "SP01". Names without it, "." and ".." among them, are passed over.
    size_t p = name.find(".cfg");
    if (p == std::string::npos) continue;
    name.erase(p, 4);
    patches.push_back(name);
  }
  ZETO_OS::closedir(dir);
  return true;
}

// Puts one entry in the list for each line that lsscsi prints. The memo serves only as a
// precondition here; its text is not used. A machine for which lsscsi prints nothing counts as a
// failure, because GetExecCmdResult rejects empty output.
bool CCAES::getDiskArrayInfo(std::list<std::string>& disks) {
  std::string memo;
  if (!getMemo(memo)) {
    Out("[CreateNMElement]getMemo failed.");
    return false;
  }
  std::string out;
  if (!GetExecCmdResult("lsscsi", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  size_t start = 0;
  for (size_t p = out.find('\n'); p != std::string::npos; p = out.find('\n', start)) {
    disks.push_back(out.substr(start, p - start));
    start = p + 1;
  }
  // Keeps a last line that has no newline after it.
  if (start < out.size()) disks.push_back(out.substr(start));
  return true;
}

bool CCAES::getMemoryMB(std::string& size) {
  std::string memo;
  if (!getMemo(memo)) {
    Out("[CreateNMElement]getMemo failed.");
    return false;
  }
  std::string out;
  if (!GetExecCmdResult("free -m | grep Mem", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  // The second column of the "Mem:" line is the total, so "Mem: 7976 1200" becomes "7976MB".
  getColumnText(out, 2);
  size = out + "MB";
  return true;
}

// Runs the version query in a session of its own; the status travels in the
// cursor table.
void execDBVersionSql(dao::CExecResult& rows) {
  dao::CSqlSession session;
  rows.SetExecStatus(session.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID(kSource, "getDBVersion__ExecSql", 867),
                                              dao::SQL_TYPE_SELECT, "select VERSION from DV_VERSION", dao::no_param,
                                              rows));
}

// Joins the first column of all rows without a separator. A query that succeeds with no rows gives
// an empty version and still true, which is why the export's retry looks at the field and not at
// the result.
bool CCAES::getDBVersion(std::string& version) {
  dao::CExecResult rows;
  execDBVersionSql(rows);
  if (!rows.IsOK()) {
    Out("dao_oRst.GetErrEnum() is not ok.\n");
    return false;
  }
  std::string text;
  while (rows.FetchNextRow()) {
    std::string v = rows.GetValue(0).AsText();
    // Cuts the value at its first zero byte; without one, find gives npos and substr keeps the
    // whole value.
    text += v.substr(0, v.find('\0'));
  }
  std::string memo;
  if (!getMemo(memo)) Out("[CreateNMElement]getMemo failed.");
  version = text;
  return true;
}

// A fact that cannot be had costs a warning, never the export: its field stays as it was and the
// files are still attempted.
void CCAES::ExportSingleDomainVerdanInfo(const std::string& domainType, const std::string&, const std::string& dir,
                                         int clientCount) {
  LogProcess::Info("LocalInfoProcess:Enter ExportSingleDomainVerdanInfo!\n",
                   LocationInfo(kSource, "ExportSingleDomainVerdanInfo", 0));
  StructNMInfo r;
  r.DeviceType = domainType;
  r.HostVerType = "HOSTVER";

  if (!getMacAddress(r.DeviceNo)) Warn("LocalInfoProcess:Error:Get mac address faild.\n");
  if (!getDeviceName(r.DeviceName)) Warn("LocalInfoProcess:Error:Get DeviceName faild.\n");
  // Taken before the masking below, because the file names carry the plain device name while the
  // record carries the masked one.
  const std::string fileDeviceName = r.DeviceName;
  if (!getServerIP(r.ServerIP, false)) Warn("LocalInfoProcess:Error:Get ServerIP faild.\n");
  if (!getMemo(r.Memo)) Warn("LocalInfoProcess:Error:Get Memo faild.\n");
  if (!getHostVersion(r.HostVer)) Warn("LocalInfoProcess:Error:Get HostVersion faild.\n");
  if (!getPatchVersionlst(r.PatchVerInfo)) Warn("LocalInfoProcess:Error:getPatchVersionlst faild.\n");
  if (!getVeritasVersion(r.VeritasVersion)) Warn("LocalInfoProcess:Error:getVeritasVersion faild.\n");
  if (!getDeployType(r.DeployType)) Warn("LocalInfoProcess:Error:getDeployType faild.\n");
  if (!getDiskArrayInfo(r.DiskArrayInfo)) Warn("LocalInfoProcess:Error:getDiskArrayInfo faild.\n");
  if (!GetVerdanVersion(r.VerdanVersion)) Warn("LocalInfoProcess:Error:GetVerdanVersion faild.\n");
  if (!getServerTypeInfo(r.ServerType)) Warn("LocalInfoProcess:Error:getServerTypeInfo faild.\n");
  if (!getCpuCount(r.CpuCount)) Warn("LocalInfoProcess:Error:getCpuCount faild.\n");
  if (!getCpuType(r.CpuType)) Warn("LocalInfoProcess:Error:getCpuType faild.\n");
  if (!getCpuConfigure(r.CpuConfigure)) Warn("LocalInfoProcess:Error:getCpuConfigure faild.\n");
  if (!getMemoryMB(r.MemorySize)) Warn("LocalInfoProcess:Error:getMemoryMB faild.\n");
  if (!getDBVersion(r.DBVersion)) Warn("LocalInfoProcess:Error:getDBVersion faild.\n");
  if (!getOSVersion(r.OSVersion)) Warn("LocalInfoProcess:Error:getOSVersion faild.\n");

  using TextGetter = bool (CCAES::*)(std::string&);
  // Calls the getter again while the field is empty, at most the given number of times, and
  // ignores its result. A field that was filled at the first attempt costs nothing here.
  auto retry = [this](std::string& field, TextGetter get, int times) {
    for (int i = 0; i < times && field.empty(); ++i) (this->*get)(field);
  };
  retry(r.ServerType, &CCAES::getServerTypeInfo, 10);
  retry(r.CpuCount, &CCAES::getCpuCount, 10);
  retry(r.CpuType, &CCAES::getCpuType, 10);
  retry(r.CpuConfigure, &CCAES::getCpuConfigure, 10);
  retry(r.MemorySize, &CCAES::getMemoryMB, 10);
  retry(r.OSVersion, &CCAES::getOSVersion, 10);
  // On a single server getVeritasVersion succeeds without setting the field, so all five rounds
  // run there.
  retry(r.VeritasVersion, &CCAES::getVeritasVersion, 5);
  retry(r.DeployType, &CCAES::getDeployType, 10);
  retry(r.DBVersion, &CCAES::getDBVersion, 10);
  retry(r.VerdanVersion, &CCAES::GetVerdanVersion, 10);
  for (int i = 0; i < 5 && r.DiskArrayInfo.empty(); ++i) getDiskArrayInfo(r.DiskArrayInfo);
  for (int i = 0; i < 5 && r.PatchVerInfo.empty(); ++i) getPatchVersionlst(r.PatchVerInfo);

  // The angle brackets become XML entities. This has to follow the retries, which would otherwise
  // bring in unescaped text.
  ReplaceAllFirstPos(r.DBVersion, "<", "&lt;");
  ReplaceAllFirstPos(r.DBVersion, ">", "&gt;");
  MakeFuzzyVerdanInfo(r);
  // A copy of the finished record, so that the named servers start from it whatever the writers
  // below do to r.
  const StructNMInfo masked = r;

  if (!exportSingleServer(r, fileDeviceName, dir)) Warn("LocalInfoProcess:ExportSingleServer faild.\n");
  // Clients are numbered from 1; a count of 0 writes no client file.
  for (int n = 1; n <= clientCount; ++n) {
    r.DeviceType = domainType;
    if (!exportSingleClient(r, fileDeviceName, dir, n)) Warn("LocalInfoProcess:ExportSingleClient faild.\n");
  }
  // The transport domain also carries the peer and the standby server the
  // deployment file names.
  if (domainType == kTransportDomain) {
    // Must be built by the same pattern as the names in exportNamedServers, which compares them to
    // notice a peer or standby that is this very server.
    const std::string localFile = "W_" + masked.ServerIP + "_ZpvServer_" + domainType + "_" + fileDeviceName + ".xml";
    exportNamedServers(masked, domainType, localFile, dir);
  }
}

// Gives the configured EXPORT_ROOT_PATH, or "var/export" when it is unset or empty. An absolute
// value is returned as it stands, a relative one is put below the server path, and an empty result
// means that no server path was found.
std::string SkellitExportRoot() {
  std::string value = "var/export";
  const std::string file = SettingsPath();
  std::string configured;
  if (!file.empty() && ZetoGetRegString("EXPORT_ROOT_PATH", configured, file) == 1 && !configured.empty())
    value = configured;
  if (value[0] == '/') return value;
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) return "";
  return root + value;
}

// Turns the requested folder into a real path at or below the export root. An empty request means
// the root itself, and a relative one is taken from the root. On failure why holds the reason and
// resolved is left untouched. The folder must already exist; nothing is created.
bool ResolveExportDir(const std::string& requested, std::string& resolved, std::string& why) {
  const std::string configuredRoot = SkellitExportRoot();
  if (configuredRoot.empty()) {
    why = "no installation root";
    return false;
  }
  const std::string root = RealPath(configuredRoot);
  if (root.empty()) {
    why = "export root " + configuredRoot + " does not exist";
    return false;
  }
  // Has to come before RealPath: c_str() ends at the first zero byte, so the path looked up would
  // be shorter than the one requested.
  if (requested.find('\0') != std::string::npos) {
    why = "folder holds a zero byte";
    return false;
  }
  const std::string candidate = requested.empty() ? root : (requested[0] == '/' ? requested : root + "/" + requested);
  const std::string real = RealPath(candidate);
  if (real.empty()) {
    why = "folder " + requested + " does not exist";
    return false;
  }
  struct stat st;
  if (ZETO_OS::stat(real.c_str(), &st, "UTF-8") != 0 || !S_ISDIR(st.st_mode)) {
    why = "folder " + requested + " is not a folder";
    return false;
  }
  // Both sides are resolved paths, so links and ".." have no part in the comparison. The added
  // slash keeps out siblings that share the prefix: for root "/a/export" the first ten characters
  // of "/a/export2" are compared with "/a/export/" and differ.
  if (real != root && real.compare(0, root.size() + 1, root + "/") != 0) {
    why = "folder " + requested + " lies outside the export root " + root;
    return false;
  }
  resolved = real;
  return true;
}

// Starts from 1 for the case that there is no settings file, and raises a configured 0 or negative
// number to 1.
int SkellitClientCount() {
  int count = 1;
  const std::string file = SettingsPath();
  if (!file.empty()) ZetoGetRegInt("CLIENT_COUNT", count, file);
  return count < 1 ? 1 : count;
}
