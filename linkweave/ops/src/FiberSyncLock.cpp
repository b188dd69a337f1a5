// The lock of the periodic fibre synchronisation: the topology link
// synchronisation holds it for writing, fibre changes for reading.
#include <ace/RW_Thread_Mutex.h>

#include "FiberStartupFuncs.h"

ACE_RW_Thread_Mutex* GetFiberSyncRWMutex() {
  static ACE_RW_Thread_Mutex* mutex = new ACE_RW_Thread_Mutex();
  return mutex;
}
