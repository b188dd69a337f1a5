#include "UfSnmpConfigurationMgr.h"

#include <dirent.h>
#include <pthread.h>

#include <atomic>
#include <boost/regex.hpp>
#include <mutex>
#include <set>
#include <vector>

#include "ConfigFileParser.h"
#include "MantlePaths.h"
#include "PlinthTrace.h"

namespace UFSNMP {

namespace {

// Writers are preferred: a load is not starved by a steady stream of
// lookups from request threads.
class RwLock {
 public:
  RwLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
  }
  ~RwLock() { pthread_rwlock_destroy(&m_lock); }
  void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
  void unlock_shared() { pthread_rwlock_unlock(&m_lock); }
  void lock() { pthread_rwlock_wrlock(&m_lock); }
  void unlock() { pthread_rwlock_unlock(&m_lock); }

 private:
  pthread_rwlock_t m_lock;
};

RwLock g_lock;
std::atomic<bool> g_destroyed{false};
std::string g_neMgrConfPath;
// Set while this thread holds the write lock for a load, so the table
// lookups that building operations makes do not wait for itself.
thread_local bool t_loading = false;

class ReadGuard {
 public:
  ReadGuard() : m_take(!t_loading) {
    if (m_take) g_lock.lock_shared();
  }
  ~ReadGuard() {
    if (m_take) g_lock.unlock_shared();
  }

 private:
  bool m_take;
};

class WriteGuard {
 public:
  WriteGuard() : m_take(!t_loading) {
    if (m_take) {
      g_lock.lock();
      t_loading = true;
    }
  }
  ~WriteGuard() {
    if (m_take) {
      t_loading = false;
      g_lock.unlock();
    }
  }

 private:
  bool m_take;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// The server root path without one trailing separator.
std::string EmfGetServerPath() {
  std::string root;
  ns_mantlekit::EmfGetRootPath(root);
  if (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  return root;
}

bool IsDirectory(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return false;
  closedir(d);
  return true;
}

}  // namespace

class UfSnmpConfigurationMgrImpl {
 public:
  UfSnmpConfigurationMgrImpl() : m_parser(new ConfigFileParser()) {}
  virtual ~UfSnmpConfigurationMgrImpl();

  int LoadDigests(const std::string& dir, const std::string& what, EServiceFlow flow, bool regex);
  int LoadMibDescFile(const std::string& path, EServiceFlow flow);
  int LoadMibOperFile(const std::string& path, EServiceFlow flow);
  int AddMibTable(const LString& key, MibTable* table);
  int AddOperation(const std::string& key, int operId, MibOperation* op);
  MibTable* GetMibTable(const MibTableID& id);
  MibTable* GetMibTable(const LString& key);
  MibOperation* GetMibOperation(int operId, const std::string& devType, const std::string& devVersion);
  void GetMibTableInfoByName(const std::string& name, std::list<MibTableID>& ids);
  void GetNeMgrConfPath(std::string& out) const {
    out = g_neMgrConfPath;
    Plinth::Trace("UfSnmpConfigurationMgrImpl::GetNeMgrConfPath: %s", out.c_str());
  }

 private:
  MibTable* FindLocked(const LString& key) const {
    auto it = m_tables.find(key);
    return it == m_tables.end() ? nullptr : it->second;
  }
  std::string Resolve(const LString& entry, EServiceFlow flow, std::string& base) const;

  MibTableMap m_tables;
  OperVerRangeMap m_ranges;
  ConfigFileParser* m_parser;
};

UfSnmpConfigurationMgrImpl::~UfSnmpConfigurationMgrImpl() {
  WriteGuard lock;
  g_destroyed = true;
  std::set<MibTable*> tables;
  for (auto& e : m_tables) tables.insert(e.second);
  for (MibTable* t : tables) delete t;
  m_tables.clear();
  std::set<MibOperation*> ops;
  for (auto& e : m_ranges)
    for (const OperVerRange& r : e.second) ops.insert(r.operation);
  for (MibOperation* o : ops) delete o;
  m_ranges.clear();
  delete m_parser;
  m_parser = nullptr;
}

std::string UfSnmpConfigurationMgrImpl::Resolve(const LString& entry, EServiceFlow flow, std::string& base) const {
  const std::string e(entry.data(), entry.size());
  const std::string macro = "$(NEMGR)";
  const std::size_t at = e.size() >= 8 ? e.find(macro) : std::string::npos;
  if (at != std::string::npos) {
    if (flow == NEMGR_FLOW) GetNeMgrConfPath(base);
    return base + e.substr(at + macro.size());
  }
  base = EmfGetServerPath();
  return base + e;
}

int UfSnmpConfigurationMgrImpl::LoadDigests(const std::string& dir, const std::string& what, EServiceFlow flow,
                                            bool useRegex) {
  if (g_destroyed) return 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    Plinth::Trace("error:%s", dir.c_str());
    return 1002;
  }
  boost::regex expr;
  if (useRegex) {
    const std::string text = ReplaceAll(what, "*", ".*");
    try {
      expr.assign(text, boost::regex::perl | boost::regex::icase);
    } catch (const boost::regex_error& ex) {
      Plinth::Trace(
          "[pollster] catched boost ex string regex = [%s], configfile name is [%s], boost errcode = [%d] [%s: %d]",
          text.c_str(), what.c_str(), static_cast<int>(ex.code()), "pollster_impl", __LINE__);
      closedir(d);
      return -1;
    }
  }
  while (struct dirent* ent = readdir(d)) {
    const std::string name = ent->d_name;
    const std::string full = dir + "/" + name;
    if (IsDirectory(full)) continue;
    if (useRegex) {
      try {
        if (!boost::regex_match(name, expr)) continue;
      } catch (const boost::regex_error& ex) {
        Plinth::Trace("boost::regex_match catched ex currname = [%s], errcode = [%d] [%s, %d]", name.c_str(),
                      static_cast<int>(ex.code()), "pollster_impl", __LINE__);
        continue;
      } catch (const std::runtime_error& ex) {
        Plinth::Trace("boost::regex_match catched ex currname = [%s], errcode = [%d] [%s, %d]", name.c_str(), 0,
                      "pollster_impl", __LINE__);
        continue;
      }
    } else if (name.find(what) == std::string::npos) {
      continue;
    }
    Plinth::Trace(useRegex ? "LoadConfByDigestFile() load file %s" : "LoadConfByDigestFileWithSuffix() load file %s",
                  full.c_str());
    std::vector<LString> descFiles, operFiles;
    int rc = 0;
    {
      ReadGuard lock;
      rc = m_parser != nullptr ? m_parser->GetFileList(full, descFiles, operFiles) : 0;
    }
    if (rc != 0) {
      Plinth::Trace(useRegex ? "LoadConfByDigestFile::GetFileList() return failed. %s"
                             : "LoadConfByDigestFileWithSuffix::GetFileList() return failed. %s",
                    full.c_str());
      closedir(d);
      return rc;
    }
    std::string base;
    for (const LString& entry : descFiles) {
      if (LoadMibDescFile(Resolve(entry, flow, base), flow) != 0)
        Plinth::Trace(useRegex ? "LoadConfByDigestFile::LoadMibDescFile() return failed. %s"
                               : "LoadConfByDigestFileWithSuffix::LoadMibDescFile() return failed. %s",
                      entry.c_str());
    }
    for (const LString& entry : operFiles) {
      if (LoadMibOperFile(Resolve(entry, flow, base), flow) != 0)
        Plinth::Trace(useRegex ? "LoadConfByDigestFile::LoadMibOperFile() return failed. %s"
                               : "LoadConfByDigestFileWithSuffix::LoadMibOperFile() return failed. %s",
                      entry.c_str());
    }
  }
  closedir(d);
  return 0;
}

int UfSnmpConfigurationMgrImpl::LoadMibDescFile(const std::string& path, EServiceFlow flow) {
  if (g_destroyed) return 0;
  MibTableMap loaded;
  int rc = 0;
  {
    WriteGuard lock;
    if (m_parser != nullptr) rc = m_parser->LoadDescFile(path, loaded, flow);
  }
  std::set<MibTable*> distinct;
  for (auto& e : loaded) distinct.insert(e.second);
  // A file the parser refused registers nothing.
  if (rc != 0) {
    for (MibTable* t : distinct) delete t;
    return rc;
  }
  // A table is kept when at least one of its keys was registered.
  std::set<MibTable*> kept;
  for (auto& e : loaded) {
    if (AddMibTable(e.first, e.second) == 0) kept.insert(e.second);
  }
  for (MibTable* t : distinct) {
    if (kept.count(t) == 0) delete t;
  }
  return 0;
}

int UfSnmpConfigurationMgrImpl::AddMibTable(const LString& key, MibTable* table) {
  if (g_destroyed) return 0;
  WriteGuard lock;
  return m_tables.insert(key, table).second ? 0 : 1000;
}

int UfSnmpConfigurationMgrImpl::LoadMibOperFile(const std::string& path, EServiceFlow flow) {
  if (g_destroyed) return 0;
  std::list<DevOperRecord> records;
  int rc = 0;
  {
    WriteGuard lock;
    if (m_parser == nullptr) return 0;
    rc = m_parser->LoadOperFile(path, m_ranges, records, flow);
  }
  if (rc != 0 || flow != NEMGR_FLOW) {
    for (DevOperRecord& r : records)
      for (auto& e : r.operations) delete e.second;
    return rc;
  }
  for (DevOperRecord& r : records) {
    const std::string key = r.tableId.MakeMibTableKey();
    for (auto& e : r.operations) {
      const int ret = AddOperation(key, e.first, e.second);
      if (ret != 0) {
        Plinth::Trace("[LoadMibOperFile] Add operation failure, ret=%d, tableID=%s", ret, key.c_str());
        delete e.second;
      }
    }
  }
  return 0;
}

int UfSnmpConfigurationMgrImpl::AddOperation(const std::string& key, int operId, MibOperation* op) {
  if (g_destroyed) return 0;
  MibTable* table = GetMibTable(LString(key.data(), key.size()));
  if (table == nullptr) return 1001;
  WriteGuard lock;
  table->AddMibOperation(operId, op);
  return 0;
}

MibTable* UfSnmpConfigurationMgrImpl::GetMibTable(const MibTableID& id) {
  if (g_destroyed) return nullptr;
  ReadGuard lock;
  const std::string key = id.MakeMibTableKey();
  if (MibTable* t = FindLocked(LString(key.data(), key.size()))) return t;
  const std::string dflt = MibTableID(id.m_tableName, LString("DEFAULT"), LString("DEFAULT")).MakeMibTableKey();
  return FindLocked(LString(dflt.data(), dflt.size()));
}

MibTable* UfSnmpConfigurationMgrImpl::GetMibTable(const LString& key) {
  if (g_destroyed) return nullptr;
  ReadGuard lock;
  return FindLocked(key);
}

MibOperation* UfSnmpConfigurationMgrImpl::GetMibOperation(int operId, const std::string& devType,
                                                          const std::string& devVersion) {
  if (g_destroyed) return nullptr;
  ReadGuard lock;
  const std::string key = std::to_string(operId) + "#" + devType;
  auto it = m_ranges.find(LString(key.data(), key.size()));
  if (it == m_ranges.end()) return nullptr;
  const LString ver(devVersion.data(), devVersion.size());
  const OperVerRange* choice = nullptr;
  for (const OperVerRange& r : it->second) {
    if (r.beginVer.compare(ver) > 0 || r.endVer.compare(ver) < 0) continue;
    if (choice == nullptr || r.beginVer.compare(choice->beginVer) >= 0) choice = &r;
  }
  return choice != nullptr ? choice->operation : nullptr;
}

void UfSnmpConfigurationMgrImpl::GetMibTableInfoByName(const std::string& name, std::list<MibTableID>& ids) {
  if (g_destroyed) return;
  ReadGuard lock;
  if (m_parser != nullptr) m_parser->GetTableIdsByName(name, ids);
}

UfSnmpConfigurationMgr* UfSnmpConfigurationMgr::m_pInstance = new UfSnmpConfigurationMgr();

UfSnmpConfigurationMgr* UfSnmpConfigurationMgr::Instance() { return m_pInstance; }
UfSnmpConfigurationMgr::UfSnmpConfigurationMgr() : m_impl(new UfSnmpConfigurationMgrImpl()) {}
UfSnmpConfigurationMgr::~UfSnmpConfigurationMgr() { delete m_impl; }

void UfSnmpConfigurationMgr::InitNeMgrConfPath(const std::string& path) {
  g_neMgrConfPath = path;
  Plinth::Trace("UfSnmpConfigurationMgrImpl::InitNeMgrConfPath: %s", path.c_str());
}
int UfSnmpConfigurationMgr::LoadConfByDigestFile(const std::string& dir, const std::string& pattern,
                                                 EServiceFlow flow) {
  return m_impl->LoadDigests(dir, pattern, flow, true);
}
int UfSnmpConfigurationMgr::LoadConfByDigestFileWithSuffix(const std::string& dir, const std::string& part,
                                                           EServiceFlow flow) {
  return m_impl->LoadDigests(dir, part, flow, false);
}
int UfSnmpConfigurationMgr::LoadMibDescFile(const std::string& path, EServiceFlow flow) {
  return m_impl->LoadMibDescFile(path, flow);
}
int UfSnmpConfigurationMgr::LoadMibOperFile(const std::string& path, EServiceFlow flow) {
  return m_impl->LoadMibOperFile(path, flow);
}
MibTable* UfSnmpConfigurationMgr::GetMibTable(const MibTableID& id) { return m_impl->GetMibTable(id); }
MibTable* UfSnmpConfigurationMgr::GetMibTable(const LString& key) { return m_impl->GetMibTable(key); }
MibOperation* UfSnmpConfigurationMgr::GetMibOperation(int operId, const std::string& devType,
                                                      const std::string& devVersion) {
  return m_impl->GetMibOperation(operId, devType, devVersion);
}
void UfSnmpConfigurationMgr::GetMibTableInfoByName(const std::string& name, std::list<MibTableID>& ids) {
  m_impl->GetMibTableInfoByName(name, ids);
}

}  // namespace UFSNMP

extern "C" int UFInitGroupWareEx(const char* path, const char* fileName) {
  using namespace UFSNMP;
  if (path == nullptr || fileName == nullptr) {
    Plinth::Trace("[UFInitGroupWareEx] param is invalid.");
    return -1;
  }
  Plinth::TraceInfo("[UFInitGroupWareEx] path=%s, filename=%s", path, fileName);
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("UfSnmpConfigurationMgrImpl::Instance() failed");
    return -1;
  }
  if (mgr->LoadConfByDigestFileWithSuffix(path, "miblist.xml", NEMGR_FLOW) != 0) {
    Plinth::Trace("UfSnmpConfigurationMgrImpl::LoadConfByDigestFile() failed");
    return -1;
  }
  Plinth::Trace("UFInitGroupWareEx ok.");
  return 0;
}

extern "C" int InitGroupWareEx(const char* path, const char* fileName) { return UFInitGroupWareEx(path, fileName); }
