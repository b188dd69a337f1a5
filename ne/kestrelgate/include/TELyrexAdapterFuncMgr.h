#pragma once
// The NE version feature table: feature id -> NE version ranges, loaded
// from the static-description file (interpreter "lyrexadapter_interpreter")
// and switched to after each load under the data manager "te_lyrexadapter".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "SDXMLInterpreter.h"
#include "VUDOStaticData.h"

class TELyrexAdapterFuncMgrImpl : public VUDO_util::SDMgrImpl {
 public:
  struct Range {
    uint64_t low, high;
  };
  std::map<uint64_t, std::vector<Range>> m_mapFunc;
};

class TELyrexAdapterFuncMgr : public VUDO_util::SDMgr {
 public:
  static TELyrexAdapterFuncMgr* Instance();
  static void Destroy();
  ~TELyrexAdapterFuncMgr() override;

  bool IsFunctionSupport(unsigned long featureId, unsigned long version);
  void AddSupportVersion(unsigned long featureId, unsigned long low, unsigned long high);
  int SwapInst() override;

 private:
  TELyrexAdapterFuncMgr() = default;
  std::mutex m_mutex;  // guards the pointer of the current data
  std::shared_ptr<TELyrexAdapterFuncMgrImpl> m_current;
  TELyrexAdapterFuncMgrImpl* m_pLoading = nullptr;
};

class LyrexAdapterInterpreter : public SDXMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& root) override;
  bool IsSupportReload() override { return false; }
};

// Registers the data manager and the interpreter (done when the library
// loads).
void RegisterLyrexAdapterFeatureTable();
