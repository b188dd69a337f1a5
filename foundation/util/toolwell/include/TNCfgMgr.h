#pragma once
// The process-wide table of typed configuration items loaded from
// "<dir>/cfgitem.cfg". Each item line names the item, the configuration file
// (relative to the package root) that holds its value under the same key, and
// a default; sections "bool", "int" (with a range) and "string".

#include <ace/RW_Thread_Mutex.h>

#include <map>
#include <memory>
#include <string>

template <class T>
void ZetoDestroyUnderStaticLock(T*& slot);

namespace ns_utility {

class TNCfgMgr {
 public:
  // Created on first use under the process-wide static-object lock; null
  // only when that lock cannot be taken. Destroy deletes it under that lock.
  static TNCfgMgr* Instance();
  static void Destroy();

  // Rebuilds the table from dir + "/cfgitem.cfg". True once rebuilt (a
  // missing file leaves it empty). A line read only in part keeps the fields
  // read and resets the rest (empty, false, 0).
  bool LoadCfgFile(const std::string& dir);
  // False for an absent item; otherwise true only when the item reads as 1.
  bool IsCfgParamEnable(const std::string& name);
  // minimum for an absent item; otherwise the item as an integer (0 when not
  // a number) bounded by GetIntCfgBetween.
  int GetCfgParam(const std::string& name, int minimum, int maximum);
  // The item's text; empty for an absent item.
  std::string GetCfgParamAsString(const std::string& name);
  // value unchanged when minimum > maximum; otherwise raised or cut to the range.
  static int GetIntCfgBetween(int value, int minimum, int maximum);

  // The installation root without trailing separators.
  std::string GetAppPackageRootPath();
  std::string GetZETOServerPath();
  // Loads APP_ROOT + relPath (e.g. "/common/inventory/conf/url_batis.json")
  // into the NE proxy's URL table.
  void LoadUrlJsonFile(const std::string& relPath);

  static TNCfgMgr* m_pInstance;

 private:
  TNCfgMgr() = default;
  ~TNCfgMgr() = default;
  friend void ::ZetoDestroyUnderStaticLock<TNCfgMgr>(TNCfgMgr*& slot);
  bool Lookup(const std::string& name, std::string& text);

  ACE_RW_Thread_Mutex m_lock;
  std::map<std::string, std::string> m_items;
};

}  // namespace ns_utility
