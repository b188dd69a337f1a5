#pragma once
// Task managers: each has an id (0..255) and its own pool of worker threads.
// Commands registered for an id, timers of its tasks and messages for its
// tasks all run on its workers; a command that arrives while one of them is
// idle and nothing is queued runs on the thread that received it, in that
// worker's place (TryTakeWorker), so no more run at once than it has workers.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class ACE_Thread_Manager;
class ZetoAppMgr;
class ZetoTask;
class ZetoGnlTask;
class CmdMSG;

class ZetoTaskMgr {
 public:
  ZetoTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount);
  // The form of managers that make their own command tasks: `threadCount`
  // workers, never more than `maxThreads`; `frameMgr` marks a manager of the
  // framework (kept for callers that ask).
  ZetoTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount, int maxThreads,
              bool frameMgr);
  virtual ~ZetoTaskMgr();
  ZetoTaskMgr(const ZetoTaskMgr&) = delete;
  ZetoTaskMgr& operator=(const ZetoTaskMgr&) = delete;

  // Starts the worker threads: 1 on success, 0 on failure.
  virtual int InitEnv();
  // Whether the worker threads were started.
  bool IsStarted();

  uint8_t TaskMgrID() const { return m_ucId; }
  ZetoAppMgr* GetAppMgr() const { return m_pAppMgr; }
  int GetThreadCount() const { return m_nThreads; }

  // Keeps a long-lived task under the number (its task id); the manager owns
  // it from then on. False when the number is taken by another task.
  bool TMInsertStaticTask(ZetoTask* task, uint16_t number);
  // Keeps a task under the id it already has; the manager owns it.
  bool TMInitInsertTask(ZetoTask* task);
  // A free task id (1000..65535), never one in use; 0 when none is free.
  uint32_t AllocReqID();
  ZetoTask* FindTaskByID(uint16_t id);
  // A new task for a message, made by the factory registered for it: the
  // event task factory of its event code, else the task factory of its
  // command registration. Null when neither exists. The caller owns it.
  ZetoGnlTask* CreateTask(CmdMSG* msg);
  // The manager's own task factory for a command addressed to it that no
  // registration serves: a new task (owned by the framework from then on,
  // which runs InitTaskCmdReqProcess and ZetoTaskCmdRecv with the message on
  // a worker and destroys it afterwards), or null to refuse the command.
  virtual ZetoTask* ZetoCreateTask(CmdMSG* msg);
  bool IsFrameMgr() const { return m_bFrameMgr; }

  // Queues work for the workers. False once the manager is stopping.
  bool Post(std::function<void()> fn);
  // Lets the calling thread stand in for one of the workers: true (and the
  // worker's place taken) when a worker is idle, nothing is queued and the
  // manager runs; the workers then never run more work at once than there
  // are of them. RunAsWorker runs the work as that worker (the current task
  // manager being this one) and gives the place back; ReleaseWorker gives it
  // back without running anything.
  bool TryTakeWorker();
  void RunAsWorker(const std::function<void()>& fn);
  void ReleaseWorker();
  // Ends the workers (after the work already queued) and waits for them.
  void ExitThreads();

  // Framework use: tasks announce themselves.
  void AddTask(ZetoTask* task);
  void RemoveTask(ZetoTask* task);
  bool ReKeyTask(ZetoTask* task, uint16_t newId);
  // Runs fn with the task of that id while it cannot be destroyed; false when
  // there is no such task.
  bool WithTask(uint16_t id, const std::function<void(ZetoTask*)>& fn);
  // Queues the handling of the next inbox message of a task.
  void PostDrain(uint16_t id);
  // Removes a task, waits until no framework thread works on it, deletes it.
  void DestroyTask(ZetoTask* task);

 private:
  static void* WorkerEntry(void* arg);
  void WorkerLoop();

  ZetoAppMgr* m_pAppMgr;
  ACE_Thread_Manager* m_pThrMgr;
  uint8_t m_ucId;
  int m_nThreads;
  bool m_bFrameMgr = false;
  int m_nGroup = -1;
  bool m_bStarted = false;

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_queue;
  bool m_bStopping = false;
  // Work running now: on the workers and on the threads standing in for them.
  int m_nRunning = 0;

  std::mutex m_taskMutex;
  std::map<uint16_t, ZetoTask*> m_tasks;
  std::vector<ZetoTask*> m_owned;
  uint32_t m_nextReqId = 1000;
};

// A task manager with its own pool of `threadCount` workers.
class ZetoGnlTaskMgr : public ZetoTaskMgr {
 public:
  ZetoGnlTaskMgr(ZetoAppMgr* appMgr, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount);
  ~ZetoGnlTaskMgr() override;
};

// Upper bound on the worker count of task managers created afterwards.
void setTaskmgrMaxThreadNum(int count);

// The task manager whose worker runs the calling thread, or null.
ZetoTaskMgr* ZetoGetCurrentTaskMgr();
