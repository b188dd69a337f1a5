#pragma once
// The process's port pool and the next request id of each local port.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace portwell {

class CPortPool {
 public:
  static CPortPool* Instance();  // created and initialised on first use

  unsigned short GetPort();  // 0 when none is free
  void ReleasePort(unsigned short port);

  int getGroupFromMC(int requestValue);
  void addPortToQueue(int group);
  unsigned short getPort();

 private:
  CPortPool() = default;
  void init();
  bool takeFree(unsigned short& port);

  struct Port {
    uint16_t port;
    bool free;
  };
  std::mutex m_poolLock;
  std::map<int, std::vector<Port>> m_groups;
  std::mutex m_fetchLock;
  uint16_t m_usBegin = 15800;
  uint16_t m_usEnd = 15900;
  int m_nNextLocalGroup = 95;
};

class CPortReqIdTable {
 public:
  static CPortReqIdTable* Instance();
  // The next request id of the port; 1000 (and recorded) for a new port.
  long Get(unsigned short port);
  void Set(unsigned short port, long next);

 private:
  std::mutex m_lock;
  std::map<unsigned short, long> m_next;
};

}  // namespace portwell
