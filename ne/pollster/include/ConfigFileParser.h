#pragma once
// Reader of the three configuration files: digest files (which description
// and operation files to load), MIB description files (tables column by
// column per device variant) and MIB operation files (numbered operations).
#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "FlatMap.h"
#include "MibModel.h"

namespace UFSNMP {

// Flow of the last description or operation file load (0 at start).
extern std::atomic<int> m_servicFlow;

struct OperVerRange {
  LString beginVer;
  LString endVer;
  MibOperation* operation = nullptr;
};

struct DevOperRecord {
  MibTableID tableId;
  FlatMap<int, MibOperation*> operations;
};

using MibTableMap = FlatMap<LString, MibTable*, LStringLess>;
using OperVerRangeMap = FlatMap<LString, std::list<OperVerRange>, LStringLess>;

class ConfigFileParser {
 public:
  ConfigFileParser() = default;
  virtual ~ConfigFileParser() = default;
  ConfigFileParser(const ConfigFileParser&) = delete;
  ConfigFileParser& operator=(const ConfigFileParser&) = delete;

  int GetFileList(const std::string& path, std::vector<LString>& descFiles, std::vector<LString>& operFiles);
  int LoadDescFile(const std::string& path, MibTableMap& tables, EServiceFlow flow);
  int LoadOperFile(const std::string& path, OperVerRangeMap& ranges, std::list<DevOperRecord>& records,
                   EServiceFlow flow);
  void GetTableIdsByName(const std::string& name, std::list<MibTableID>& ids) const;

  // Test seam: called with the loader's name after each document is parsed;
  // whatever it throws is handled like an exception of the XML library.
  static void (*s_afterParseHook)(const char* loader);

 private:
  // One ConfigDesc element (a DOM element of the XML library).
  int LoadOperConfig(void* config, OperVerRangeMap& ranges, std::list<DevOperRecord>& records, EServiceFlow flow);

  FlatMap<LString, std::list<MibTableID>, LStringLess> m_tableIndex;
};

}  // namespace UFSNMP
