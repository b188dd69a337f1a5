#pragma once
// The static-data loader: data managers registered by name are filled while
// the description files are parsed (in the loading thread) and then switch
// to their new data, all at once, after each load or reload.

#include <functional>
#include <string>

namespace VUDO_util {

// Base of the data objects a manager switches between.
class SDMgrImpl {
 public:
  virtual ~SDMgrImpl() = default;
};

// Base of the data managers.
class SDMgr {
 public:
  virtual ~SDMgr() = default;
  // Installs the data loaded meanwhile: 0 when new data was installed.
  virtual int SwapInst() = 0;
};

// Registers a manager under a name (not owned); false when the name is
// taken or the manager is null.
bool InsertSDMgr(const std::string& name, SDMgr* mgr);
// Withdraws a manager.
void RemoveSDMgr(const std::string& name);
SDMgr* FindSDMgr(const std::string& name);

// Runs one load: `parse` fills the managers' new data in the calling
// thread, which counts as the data-loading thread meanwhile; then every
// registered manager switches (SwapInst). While the start mutex flag is set
// the switch is done under the start mutex held for writing.
void LoadStaticData(const std::function<void()>& parse);
// True in the thread that runs a load, while it runs.
bool IsLoadDataThID();

// Readers that must not see a switch half-way hold the start mutex for
// reading while the flag is set.
bool GetStaticdataMutexFlag();
void SetStaticdataMutexFlag(bool on);
void GetReadMute4ProcStart();
void ReleaseMute4ProcStart();

}  // namespace VUDO_util
