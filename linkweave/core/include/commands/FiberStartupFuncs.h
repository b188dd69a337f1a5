#pragma once
// The module functions the start-up timers run (FiberInitTimerTask.h). Result
// codes: 0 success. The name synchronisation is TNFiberUtil::SyncNameFromNemgr
// (FiberToClient.h).

class ACE_RW_Thread_Mutex;

int RegFiberNBIRest();               // northbound: the restconf link resources
int RefreshMicroLinkLevel();         // NE side: microwave link levels
int SyncLinkWithTopoFiber();         // core: topology links against the cached fibres
int RefreshPortFDN();                // operations: FDNs of the fibre end ports
int LoadMapFiberID2FiberUUID();      // northbound: resource UUIDs of the cached fibres
int CheckCacheWithDB(bool* differ);  // core: cached against stored fibre count
int SyncFiberCache();                // core: reload of the fibre cache
// The process-wide lock of the periodic fibre synchronisation; never null.
ACE_RW_Thread_Mutex* GetFiberSyncRWMutex();
