#pragma once
// The process-wide registry of MIB tables and operations, loaded from the
// files that digest files name.
#include <list>
#include <string>

#include "MibModel.h"

namespace UFSNMP {

class UfSnmpConfigurationMgrImpl;

class UfSnmpConfigurationMgr {
 public:
  static UfSnmpConfigurationMgr* Instance();
  UfSnmpConfigurationMgr();
  virtual ~UfSnmpConfigurationMgr();
  UfSnmpConfigurationMgr(const UfSnmpConfigurationMgr&) = delete;
  UfSnmpConfigurationMgr& operator=(const UfSnmpConfigurationMgr&) = delete;

  // Replaces "$(NEMGR)" in file lists; set before loading.
  void InitNeMgrConfPath(const std::string& path);
  // Loads every digest file of the directory whose whole name matches the
  // pattern ('*' any text, case-insensitive).
  int LoadConfByDigestFile(const std::string& dir, const std::string& pattern, EServiceFlow flow);
  // Loads every digest file of the directory whose name contains part.
  int LoadConfByDigestFileWithSuffix(const std::string& dir, const std::string& part, EServiceFlow flow);
  int LoadMibDescFile(const std::string& path, EServiceFlow flow);
  int LoadMibOperFile(const std::string& path, EServiceFlow flow);
  // The variant's table, else the table's DEFAULT/DEFAULT variant, else null.
  MibTable* GetMibTable(const MibTableID& id);
  MibTable* GetMibTable(const LString& key);
  MibOperation* GetMibOperation(int operId, const std::string& devType, const std::string& devVersion);
  void GetMibTableInfoByName(const std::string& name, std::list<MibTableID>& ids);

  static UfSnmpConfigurationMgr* m_pInstance;

 private:
  UfSnmpConfigurationMgrImpl* m_impl;
};

}  // namespace UFSNMP

extern "C" {
int UFInitGroupWareEx(const char* path, const char* fileName);
int InitGroupWareEx(const char* path, const char* fileName);
}
