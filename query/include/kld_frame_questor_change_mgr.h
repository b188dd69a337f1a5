#pragma once
// Change notices to client windows (command 12637): a notifier turns the
// rows a windowed query changed into one resource-change message; a
// registry picks the notifier of a resource type, else the default one.

#include <ace/RW_Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "kld_frame_questor_dbctrl.h"

class AsnType;

namespace Questor {

constexpr uint32_t kCmdResChangeToClient = 12637;

class CKLDUnifyChangeNotifier {
 public:
  virtual ~CKLDUnifyChangeNotifier() = default;
  virtual int32_t NotifyAddTail(const std::vector<int>& rows, const Plinth::CKLDTableObject& change,
                                const KLDQueryClientHandle& handle) const;
  virtual int32_t NotifyDelete(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const;
  virtual int32_t NotifyUpdate(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const;
  virtual int32_t NotifyClient(AsnType& msg, const KLDQueryClientHandle& handle) const;
};

class CKLDUnifyQueryChangeMgr_R {
 public:
  static CKLDUnifyQueryChangeMgr_R* GetInstance();

  // Stores the notifier under the type. The registry owns it from now on; a
  // notifier may stand under several types and is destroyed when the last
  // of them is unregistered.
  int32_t Register(const std::string& resType, CKLDUnifyChangeNotifier* notifier);
  // Stores a notifier the caller keeps: unregistering never destroys it.
  int32_t RegisterShared(const std::string& resType, CKLDUnifyChangeNotifier* notifier);
  int32_t UnRegister(const std::string& resType);
  int32_t NotifyAddTail(const std::string& resType, const std::vector<int>& rows,
                        const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle);
  int32_t NotifyDelete(const std::string& resType, const Plinth::CKLDTableObject& change,
                       const KLDQueryClientHandle& handle);
  int32_t NotifyUpdate(const std::string& resType, const Plinth::CKLDTableObject& change,
                       const KLDQueryClientHandle& handle);

  static CKLDUnifyQueryChangeMgr_R* m_pInstance;

 private:
  CKLDUnifyQueryChangeMgr_R() = default;
  // The notifier registered for the type (`foundText` traced), else the
  // default one (`defaultText` traced).
  const CKLDUnifyChangeNotifier& Pick(const std::string& resType, const char* foundText, const char* defaultText);

  CKLDUnifyChangeNotifier m_oKLDUnifyChangeNotifier;
  std::map<std::string, CKLDUnifyChangeNotifier*> m_mapNotifier;
  std::set<const CKLDUnifyChangeNotifier*> m_setBorrowed;
  ACE_RW_Thread_Mutex m_lock;
};

}  // namespace Questor
