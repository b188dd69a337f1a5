#pragma once
// Stand-ins for the two proxies an NE-manager module gives the adapter, for
// the tests and benchmarks that run the adapter without one: the NE-data
// proxy (NE names both ways, one version for every NE, protocol types,
// preconfigured NEs) and the login proxy. The adapter keeps their
// addresses: make them once per process and let them live.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "AppProxyTestSupport.h"
#include "LyrexAppProxy4Zeto.h"
#include "lyrexadapterpublic.h"

namespace kgtest {

// The hosting module as every stand-in has it: no use for the host's lines.
class ReadyApp : public tolva_test::QuietAppProxy<LyrexAppProxy4Zeto> {};

class TestNes : public ReadyApp {
 public:
  using LyrexAppProxy4Zeto::GetNEName;
  explicit TestNes(unsigned long version) : m_version(version) {}

  // The protocol type of each NE; without one the question goes unanswered.
  TestNes& ProtocolTypes(std::function<int(unsigned long ne)> type) {
    m_type = std::move(type);
    return *this;
  }
  // Device ids are their own physical ids too (otherwise they have none).
  TestNes& SamePhysicalIds() {
    m_samePhy = true;
    return *this;
  }
  void Add(unsigned long ne, const std::string& name) {
    std::lock_guard<std::mutex> l(m_m);
    m_byId[ne] = name;
    m_byName[name] = ne;
  }
  void AddPreconfigured(unsigned long ne) {
    std::lock_guard<std::mutex> l(m_m);
    m_preconfigured.insert(ne);
  }

  bool GetNEName(unsigned long ne, std::string& name) override {
    std::lock_guard<std::mutex> l(m_m);
    auto it = m_byId.find(ne);
    if (it == m_byId.end()) return false;
    name = it->second;
    return true;
  }
  bool GetNENeid(const char* name, unsigned long& ne) override {
    std::lock_guard<std::mutex> l(m_m);
    auto it = m_byName.find(name);
    if (it == m_byName.end()) return false;
    ne = it->second;
    return true;
  }
  bool GetNeProtocolType(unsigned long ne, int& type) override {
    if (!m_type) return false;
    type = m_type(ne);
    return true;
  }
  bool GetNEVersion(unsigned long& v, unsigned long) override {
    v = m_version;
    return true;
  }
  bool IsPreconfigNE(unsigned long ne) override {
    std::lock_guard<std::mutex> l(m_m);
    return m_preconfigured.count(ne) != 0;
  }
  unsigned long GetDevIDByPhyID(unsigned long phy, bool, unsigned long*) override { return phy; }
  unsigned long GetPhyIDByDevID(unsigned long dev, bool, unsigned long*) override { return m_samePhy ? dev : 0; }

 private:
  const unsigned long m_version;
  std::function<int(unsigned long)> m_type;
  bool m_samePhy = false;
  std::mutex m_m;
  std::map<unsigned long, std::string> m_byId;
  std::map<std::string, unsigned long> m_byName;
  std::set<unsigned long> m_preconfigured;
};

class TestLogins : public TELyrexCommuMgrProxy {
 public:
  explicit TestLogins(bool compress = false) : compress(compress) {}
  void NotifyNeMsgArrived(unsigned long) override { ++arrived; }
  void NotifyNeNotLogin(unsigned long ne) override { notLogin = ne; }
  bool IsNeLogin(unsigned long) override { return loggedIn.load(); }
  bool IsNeSupportCompress(unsigned long) override { return compress; }
  const bool compress;
  std::atomic<bool> loggedIn{true};
  std::atomic<int> arrived{0};
  std::atomic<unsigned long> notLogin{0};
};

}  // namespace kgtest
