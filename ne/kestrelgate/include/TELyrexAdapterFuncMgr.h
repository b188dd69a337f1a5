#pragma once
// The NE version feature table: feature id -> NE version ranges, loaded
// from the static-description file (interpreter "lyrexadapter_interpreter")
// and switched to after each load under the data manager "te_lyrexadapter".

#include <ace/Refcounted_Auto_Ptr.h>
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <map>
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
  using DataPtr = ACE_Refcounted_Auto_Ptr<TELyrexAdapterFuncMgrImpl, ACE_Thread_Mutex>;
  // Guards the pointer object itself: a reader's copy and a switch's
  // replacement of the same counted pointer must not interleave (the count
  // has its own lock, the pointer does not).
  std::mutex m_mutex;
  DataPtr m_current;
  TELyrexAdapterFuncMgrImpl* m_pLoading = nullptr;
};

class LyrexAdapterInterpreter : public SDXMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& root) override;
};

// Registers the data manager and the interpreter (done when the library
// loads).
void RegisterLyrexAdapterFeatureTable();
