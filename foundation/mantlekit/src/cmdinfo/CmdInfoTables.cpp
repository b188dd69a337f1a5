// The command-information tables and their queries.

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <utility>

#include "CmdInfoUtil.h"
#include "MantleLogI.h"
#include "MantlePaths.h"
#include "StringUtils.h"
#include "SysConfReader.h"
#include "ZETOCheckAccess.h"
#include "ZetoOS.h"
#include "ZetoSingleton.h"

namespace ns_mantlekit {

bool ObjectTypeKey::operator<(const ObjectTypeKey& o) const {
  if (iObjTypeID != o.iObjTypeID) return iObjTypeID < o.iObjTypeID;
  return iObjSubTypeID < o.iObjSubTypeID;
}

bool CmdInfoKey::operator<(const CmdInfoKey& o) const {
  if (iObjTypeID != o.iObjTypeID) return iObjTypeID < o.iObjTypeID;
  if (iObjSubTypeID != o.iObjSubTypeID) return iObjSubTypeID < o.iObjSubTypeID;
  return iCmdID < o.iCmdID;
}

int sOperateInfo::CmpOperate(const sOperateInfo& a, const sOperateInfo& b) {
  const int32_t x[3] = {a.iField1, a.iField2, a.iField3};
  const int32_t y[3] = {b.iField1, b.iField2, b.iField3};
  for (int i = 0; i < 3; ++i) {
    if (x[i] < y[i]) return -1;
    if (x[i] > y[i]) return 1;
  }
  return 0;
}

namespace {

const char* const kObjTypeFile = "MCDB..tbl_ObjectType.bcp";
const char* const kCmdInfoFile = "MCDB..tbl_CmdInfo.bcp";

struct Tables {
  std::shared_mutex lock;
  std::map<ObjectTypeKey, std::pair<std::string, std::string>> objTypes;
  std::map<CmdInfoKey, CmdInfoKeyValue> cmds;
  std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> cmdIds;
  // The rows of each package's own table, by package and command id.
  std::map<std::pair<std::string, int32_t>, std::vector<CmdInfoKeyValue>> packageRows;
  bool loaded = false;
};

Tables& T() {
  static Tables* t = new Tables;  // lives until the process ends
  return *t;
}

int ToInt(const std::string& s) {
  std::istringstream in(s);
  int v = 0;
  if (!(in >> v)) return 0;
  return v;
}

// Entries of a directory that are not regular files, in listing order.
std::vector<std::string> SubDirs(const std::string& dir) {
  std::vector<std::string> out;
  std::vector<ZETO_OS::DirEntry> entries;
  ZETO_OS::ListDir(dir, entries);
  for (const auto& e : entries)
    if (!e.isFile) out.push_back(e.name);
  return out;
}

std::string Normalise(std::string p) {
  p = trim(p);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// A table file and the package it belongs to (empty for the root's).
struct TableFile {
  std::string path;
  std::string package;
};

void SearchBase(const std::string& base, const std::string& package, const std::string& lang, const std::string& file,
                std::vector<TableFile>& paths) {
  std::string c = Normalise(base + lang + "/" + file);
  if (ZETO_OS::access(c.c_str(), 0, "UTF-8") == 0) {
    paths.push_back({c, package});
    detail::Info(format("loadpath %s", file.c_str()));
  }
  for (const std::string& s2 : SubDirs(base)) {
    std::string c2 = Normalise(base + s2 + "/" + lang + "/" + file);
    if (ZETO_OS::access(c2.c_str(), 0, "UTF-8") == 0) {
      paths.push_back({c2, package});
      detail::Info(format("loadpath %s:%s", s2.c_str(), file.c_str()));
    }
  }
}

std::vector<TableFile> Candidates(const std::string& file, const char* pkgSuffix, const char* rootSuffix) {
  std::vector<TableFile> paths;
  std::string lang = ZETOcommon::ZETOMsg::instance()->getLanguage();
  std::string p = GetPackageRelativePath("", "rtsp");
  if (!p.empty()) {
    for (const std::string& s : SubDirs(p)) SearchBase(p + s + pkgSuffix, s, lang, file, paths);
  }
  std::string root = GetPackageRelativePath("", "");
  if (!root.empty()) SearchBase(root + rootSuffix, "", lang, file, paths);
  return paths;
}

// The rows of one table file: line feeds removed, row and field markers
// turned into line feeds and tabs, then split.
std::vector<std::vector<std::string>> ParseRows(std::string text) {
  replaceAll(text, "\n", "");
  replaceAll(text, "\t#$#$#$#$#$#$", "\t\n");
  replaceAll(text, "\t#$#$#$\t", "\t");
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
      size_t tab = line.find('\t', start);
      if (tab == std::string::npos) {
        fields.push_back(line.substr(start));
        break;
      }
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

std::string RowText(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? "\t" : "") + f[i];
  return s;
}

bool LoadTable(Tables& t, bool cmdFile) {
  const char* file = cmdFile ? kCmdInfoFile : kObjTypeFile;
  std::vector<TableFile> paths = cmdFile ? Candidates(file, "/etc/cmdcode/", "etc/cmdcode/")
                                         : Candidates(file, "/etc/objecttype/", "etc/objecttype/");
  if (paths.empty()) {
    detail::Info(format("load %s none", file));
    return true;
  }
  for (const TableFile& table : paths) {
    const std::string& path = table.path;
    if (cmdFile) detail::Info(format("load cmdInfo filepath %s", path.c_str()));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      detail::Info(format("load %s failed", file));
      return false;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    for (const auto& f : ParseRows(buf.str())) {
      std::string row = RowText(f);
      if (!cmdFile) {
        detail::Debug(format("objTypeLine %s", row.c_str()));
        if (f.size() < 4) {
          detail::Info(format("%s load %s failed", file, row.c_str()));
          continue;
        }
        ObjectTypeKey k;
        k.iObjTypeID = ToInt(f[0]);
        k.iObjSubTypeID = ToInt(f[1]);
        t.objTypes[k] = {f[2], f[3]};
        detail::Debug(format("objType %d,%d:%s,%s", k.iObjTypeID, k.iObjSubTypeID, f[2].c_str(), f[3].c_str()));
        continue;
      }
      detail::Info(format("cmdInfoLine %s", row.c_str()));
      if (f.size() < 10) {
        detail::Info(format("%s load %s failed", file, row.c_str()));
        continue;
      }
      CmdInfoKeyValue v;
      v.iObjTypeID = ToInt(f[0]);
      v.iObjSubTypeID = ToInt(f[1]);
      v.iCmdID = ToInt(f[2]);
      v.strCmdName = f[3];
      v.iColumn4 = ToInt(f[4]);
      v.strColumn5 = f[5];
      v.iLogFlag = ToInt(f[6]);
      v.iColumn7 = ToInt(f[7]);
      v.iCheckRight = ToInt(f[8]);
      v.iLogLevel = ToInt(f[9]);
      t.cmds[CmdInfoKey(v.iObjTypeID, v.iObjSubTypeID, v.iCmdID)] = v;
      t.cmdIds[v.iCmdID].push_back({v.iObjTypeID, v.iObjSubTypeID});
      if (!table.package.empty()) t.packageRows[{table.package, v.iCmdID}].push_back(v);
      detail::Info(format("cmdInfo %d,%d,%d:%s,%d,%s,%d,%d,%d,%d", v.iObjTypeID, v.iObjSubTypeID, v.iCmdID,
                          v.strCmdName.c_str(), v.iColumn4, v.strColumn5.c_str(), v.iLogFlag, v.iColumn7, v.iCheckRight,
                          v.iLogLevel));
    }
  }
  return true;
}

void ReloadCmdInfoData() {
  Tables& t = T();
  detail::Info("reloadCmdInfoData...");
  {
    std::shared_lock<std::shared_mutex> r(t.lock);
    if (t.loaded) return;
  }
  std::unique_lock<std::shared_mutex> w(t.lock);
  t.objTypes.clear();
  t.cmds.clear();
  t.cmdIds.clear();
  t.packageRows.clear();
  bool ok = LoadTable(t, false) && LoadTable(t, true);
  t.loaded = ok;
}

std::mutex g_instanceMutex;
ZetoCommonDBUtility* g_instance = nullptr;

}  // namespace

ZetoCommonDBUtility* ZetoCommonDBUtility::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceMutex, [] { return new ZetoCommonDBUtility; });
}

void ZetoCommonDBUtility::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceMutex); }

bool ZetoCommonDBUtility::getCmdInfo(const CmdInfoKey& key, CmdInfoKeyValue& out) {
  ReloadCmdInfoData();
  Tables& t = T();
  std::shared_lock<std::shared_mutex> r(t.lock);
  auto it = t.cmds.find(key);
  if (it == t.cmds.end()) {
    detail::Error(0xFFFFFFFF, format("CmdUtil::getCmdInfo>>get cmd info main type: %d, subtype:%d, cmdID:%d not exist",
                                     key.iObjTypeID, key.iObjSubTypeID, key.iCmdID));
    return false;
  }
  out = it->second;
  return true;
}

void ZetoCommonDBUtility::getCmdInfo(int cmdId, std::list<CmdInfoKeyValue>& out) {
  ReloadCmdInfoData();
  Tables& t = T();
  std::shared_lock<std::shared_mutex> r(t.lock);
  auto it = t.cmdIds.find(cmdId);
  if (it == t.cmdIds.end()) {
    detail::Error(0xFFFFFFFF, format("ZetoCommonDBUtilityImpl::getCmdInfo>>get cmd cmdID:%d not exist", cmdId));
    return;
  }
  for (const auto& ts : it->second) {
    auto c = t.cmds.find(CmdInfoKey(ts.first, ts.second, cmdId));
    if (c != t.cmds.end()) out.push_back(c->second);
  }
}

void ZetoCommonDBUtility::getModuleCmdInfo(const std::string& module, int cmdId, std::list<CmdInfoKeyValue>& out) {
  ReloadCmdInfoData();
  Tables& t = T();
  std::shared_lock<std::shared_mutex> r(t.lock);
  auto it = t.packageRows.find({module, cmdId});
  if (it != t.packageRows.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

int ZetoCommonDBUtility::needCheckRight(const CmdInfoKey& key) {
  ReloadCmdInfoData();
  Tables& t = T();
  int flag = 0;
  {
    std::shared_lock<std::shared_mutex> r(t.lock);
    auto it = t.cmds.find(key);
    if (it == t.cmds.end()) {
      detail::Info(format("CmdUtil::needCheckRight>>OTID_OSTID %d_%d, cmdID:%d not find", key.iObjTypeID,
                          key.iObjSubTypeID, key.iCmdID));
      return -1;
    }
    flag = it->second.iCheckRight;
  }
  if (flag == 0) {
    detail::Info(format("CmdUtil::needCheckRight>>OTID_OSTID %d_%d, cmdID:%d  no need check right", key.iObjTypeID,
                        key.iObjSubTypeID, key.iCmdID));
    return 1;
  }
  return 0;
}

int ZetoCommonDBUtility::GetOperateInfoEx(unsigned int cmdId, std::list<sOperateInfoEx>& out) {
  std::list<CmdInfoKeyValue> recs;
  getCmdInfo(static_cast<int>(cmdId), recs);
  for (const auto& r : recs) {
    sOperateInfoEx o;
    o.iObjTypeID = r.iObjTypeID;
    o.iObjSubTypeID = r.iObjSubTypeID;
    o.iCmdID = r.iCmdID;
    size_t n = std::min<size_t>(r.strCmdName.size(), 128);
    r.strCmdName.copy(o.szCmdName, n);
    o.szCmdName[n] = '\0';
    o.strColumn5 = r.strColumn5;
    o.ucColumn4 = static_cast<uint8_t>(r.iColumn4);
    o.ucLogFlag = static_cast<uint8_t>(r.iLogFlag);
    out.push_back(o);
  }
  detail::Info(format("ZetoCommonDBUtilityImpl::GetOperateInfoEx>>nCmdID: %d, get total size:%d",
                      static_cast<int>(cmdId), static_cast<int>(recs.size())));
  return 0;
}

void ZetoCommonDBUtility::GetAllCmdInfo(std::list<ZetoCmdInfoEx>& out) {
  detail::Info("ZetoCommonDBUtilityImpl::GetAllCmdInfo>>Get all cmd info");
  ReloadCmdInfoData();
  {
    Tables& t = T();
    std::shared_lock<std::shared_mutex> r(t.lock);
    for (const auto& kv : t.cmds) out.push_back(kv.second);
  }
  detail::Info(
      format("ZetoCommonDBUtilityImpl::GetAllCmdInfo>>Get all cmd total size:%d", static_cast<int>(out.size())));
}

void ZetoCommonDBUtility::SetCmdLoaded(bool loaded) {
  Tables& t = T();
  std::unique_lock<std::shared_mutex> w(t.lock);
  t.loaded = loaded;
}

bool ZetoCommonDBUtility::getCmdInfoForLog(const CmdInfoKey& key, CmdLogInfo& out) {
  ReloadCmdInfoData();
  Tables& t = T();
  std::shared_lock<std::shared_mutex> r(t.lock);
  auto it = t.cmds.find(key);
  if (it == t.cmds.end()) {
    detail::Error(0xFFFFFFFF, "CmdUtil::getCmdInfoForLog>>failed");
    return false;
  }
  ObjectTypeKey ok;
  ok.iObjTypeID = key.iObjTypeID;
  ok.iObjSubTypeID = key.iObjSubTypeID;
  auto ot = t.objTypes.find(ok);
  if (ot == t.objTypes.end()) {
    detail::Error(0xFFFFFFFF,
                  format("CmdUtil::getCmdInfoForLog>>get cmd info main type: %d, subtype:%d, cmdID:%d not exist",
                         key.iObjTypeID, key.iObjSubTypeID, key.iCmdID));
    return false;
  }
  out.strCmdName = it->second.strCmdName;
  out.strObjTypeName = ot->second.second;
  out.iLogLevel = it->second.iLogLevel;
  out.iLogFlag = it->second.iLogFlag;
  return true;
}

int ZetoCommonDBUtility::ZetoRightCheck(ZetoRightInfo* info) {
  if (info == nullptr) {
    detail::Info("ZetoCommonDBUtilityImpl::ZetoRightCheck>>failed , null pointer");
    return 0;
  }
  detail::Info(format("ZetoCommonDBUtilityImpl::ZetoRightCheck>>OTID=%d, OSTID=%d, CmdID=%d.", info->ucObjTypeID,
                      info->iObjSubTypeID, info->iCmdID));
  CmdInfoKey key(info->ucObjTypeID, info->iObjSubTypeID, info->iCmdID);
  if (needCheckRight(key) == 1) {
    detail::Info(format("ZetoCommonDBUtilityImpl::ZetoRightCheck>>OTID_OSTID %d_%d, cmdID:%d not find",
                        info->ucObjTypeID, info->iObjSubTypeID, info->iCmdID));
    return 1;
  }
  std::vector<ZetoRight> rights(1);
  rights[0].OTID = info->ucObjTypeID;
  rights[0].OSTID = info->iObjSubTypeID;
  rights[0].OID = info->iObjID;
  rights[0].cmdID = info->iCmdID;
  std::vector<int> results;
  long userId = static_cast<long>(info->uiUserID);
  int r = ::ZETOCheckAccess::checkAccess("", userId, rights, results);
  if (r != 0 || results.empty()) {
    detail::Error(
        static_cast<unsigned int>(r),
        format("ZetoCommonDBUtilityImpl::ZetoRightCheck>>failed, call ::ZETOCheckAccess::checkAccess return %d", r));
    return 0;
  }
  return results[0];
}

}  // namespace ns_mantlekit
