#pragma once
// Assembly of Qx5 answers sent in several parts (bit 13 of the control word
// set on every part but the last). A small pool of threads collects the
// parts; all messages of one NE go to the same thread, in arrival order.
// Completed answers go to the framework's response queue; when they run,
// HandleQx5RspMessage matches them to the request that caused them and
// delivers the answers of all its commands in one adapter call.

#include <ace/Thread_Manager.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "ZetoClock.h"
#include "qx5message.h"

class TEQx5AssembleThread;

class TEQx5MsgAssembleMgr {
 public:
  static TEQx5MsgAssembleMgr* Instance();
  static void Destroy();

  // Starts "TEQx5MsgAssembleThreadNum" threads (process configuration
  // file; 4 when absent).
  void StartAssembleProcess();
  bool StopAssembleProcess();
  // 0: the queue owns the message (the caller waits while the NE's queue is
  // full); -1: refused (the caller keeps it).
  int AddQx5Msg2AssembleQue(TEQx5Message* message);
  // Asks every thread to drop answers whose first part is 900 s old.
  int HandleTimeoutQx5Mssage();
  unsigned long HandleQx5RspMessage(TEQx5Message* response);

  // Entries each running thread's queue holds before a message waits for
  // room (640,000: 10,240,000 bytes of 16-byte entries).
  void SetQueueLimit(size_t entries);
  size_t GetThreadCount();
  // Answers waiting for further parts, over all threads.
  size_t GetWaitingCount();
  // Posters (answers, sweeps) waiting for room in a full queue, over all
  // threads.
  size_t GetRoomWaiterCount();

 private:
  TEQx5MsgAssembleMgr() = default;
  ~TEQx5MsgAssembleMgr();
  std::mutex m_Lock;
  std::vector<TEQx5AssembleThread*> m_Threads;
  ACE_Thread_Manager m_ThreadMgr;  // spawns and joins the threads
  int m_nCallers = 0;  // posters (messages, sweeps) using a thread outside m_Lock
  std::condition_variable m_CallersCv;
};
