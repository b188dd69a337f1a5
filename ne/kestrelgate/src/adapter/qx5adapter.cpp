// The Qx5 protocol adapter: send exit and receive entry of the link layer.
#include "qx5adapter.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include "ZetoAdapter.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"

namespace {
TEQx5ProtocolAdapter* g_pQx5Adapter = nullptr;
}

TEQx5ProtocolAdapter* TEQx5ProtocolAdapter::Instance() {
  if (g_pQx5Adapter == nullptr) {
    ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
    if (lock == nullptr) return nullptr;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (g_pQx5Adapter == nullptr) {
      auto* a = new TEQx5ProtocolAdapter();
      if (TEAdapterManager::Instance()->RegisterProtocolAdapter(3, a, false) != 0)
        LyrexAdapterTrace(3, "TEQx5ProtocolAdapter::Instance, protocol 3 is registered already\n");
      g_pQx5Adapter = a;
    }
  }
  return g_pQx5Adapter;
}

void TEQx5ProtocolAdapter::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  if (g_pQx5Adapter == nullptr) return;
  if (TEAdapterManager::Instance()->GetProtocolAdapter(3) == g_pQx5Adapter)
    TEAdapterManager::Instance()->UnRegisterProtocolAdapter(3);
  delete g_pQx5Adapter;
  g_pQx5Adapter = nullptr;
}

int TEQx5ProtocolAdapter::CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
  return TELyrexProtocolMgr::Instance()->HandleRecvData(handle, data, 3);
}
