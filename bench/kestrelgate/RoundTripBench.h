#pragma once
// What the round-trip benchmarks of the Qx and TL1 roads share: the NE
// simulator on a one-GNE scenario ("9-1" on 127.0.9.1), a request through the
// adapter against raw TCP request/response of the same framed bytes to the
// same simulator port, both with 1 and 64 concurrent tasks, the two in turns
// with one task, and main(). A road that can tag its requests (the Qx road:
// the Qx5 serial) also runs 64 raw clients sharing one connection to the
// GNE, as the adapter's tasks do (BM_RawSharedRoundTrip): requests written
// under one lock, one reader handing each answer to its waiter by tag.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "NeSim.h"

namespace roundtrip {

// One road: its simulator and scenario, how the adapter side comes up and
// goes, one request through the adapter, the raw request and its answer.
struct Road {
  std::string script, scenario;
  const char* notStarted;  // the message when the simulator or the adapter does not come up
  const char* notAnswered;
  // Brings the adapter up, connected to the GNE at 127.0.9.1:port.
  std::function<bool(int port)> start;
  std::function<void()> stop;
  // One request through the adapter; 0 when answered.
  std::function<int()> request;
  // The n-th raw request on one connection (n from 1), and the reading of
  // its answer (bytes left over stay in buf).
  std::function<std::string(unsigned n)> framed;
  std::function<bool(int fd, std::string& buf)> readAnswer;
  // Optional: the n-th request on one connection carrying `tag`, and the
  // reading of the next answer with the tag it carries.
  std::function<std::string(unsigned n, uint32_t tag)> framedTagged;
  std::function<bool(int fd, std::string& buf, uint32_t& tag)> readTaggedAnswer;
};

inline const Road* g_road = nullptr;
inline tolva_test::NeSim g_sim;

inline void BM_AdapterRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    if (g_road->request() != 0) {
      state.SkipWithError(g_road->notAnswered);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// A raw TCP connection to the simulator's GNE port and its requests, numbered
// from 1; the benchmark is skipped when it cannot be made (fd < 0).
struct RawConnection {
  explicit RawConnection(benchmark::State& state) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.9.1", &sa.sin_addr);
    sa.sin_port = htons(uint16_t(g_sim.Port("9-1")));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
      close(fd);
      fd = -1;
      state.SkipWithError("no connection to the simulator");
    }
  }
  ~RawConnection() {
    if (fd >= 0) close(fd);
  }
  // The next request and its answer (bytes left over stay in buf).
  bool RoundTrip() {
    const std::string req = g_road->framed(n++);
    return send(fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size()) && g_road->readAnswer(fd, buf);
  }
  int fd = -1;
  std::string buf;
  unsigned n = 1;
};

inline void BM_RawTcpRoundTrip(benchmark::State& state) {
  RawConnection raw(state);
  if (raw.fd < 0) return;
  for (auto _ : state) {
    if (!raw.RoundTrip()) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// One connection shared by the benchmark's threads: each writes its tagged
// request under the lock and waits; the reader thread hands each answer to
// the waiter of its tag. Made by thread 0 before the timed loop and ended by
// it after (the loop starts and ends on a barrier of all threads).
struct SharedConnection {
  explicit SharedConnection(benchmark::State& state) : raw(state) {
    if (raw.fd >= 0) reader = std::thread([this] { Read(); });
  }
  ~SharedConnection() {
    if (raw.fd >= 0) shutdown(raw.fd, SHUT_RDWR);
    if (reader.joinable()) reader.join();
  }
  bool RoundTrip() {
    Slot slot;
    uint32_t tag = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (broken) return false;
      tag = nextTag++;
      waiting[tag] = &slot;
    }
    bool sent = false;
    {
      // The writes of the threads, one whole request at a time; the reader
      // goes on handing out answers meanwhile.
      std::lock_guard<std::mutex> lock(sendMutex);
      const std::string req = g_road->framedTagged(nextNumber++, tag);
      sent = send(raw.fd, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size());
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (sent) slot.cv.wait(lock, [&] { return broken || slot.done; });
    waiting.erase(tag);
    return slot.done;
  }
  void Read() {
    std::string buf;
    uint32_t tag = 0;
    while (g_road->readTaggedAnswer(raw.fd, buf, tag)) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = waiting.find(tag);
      if (it == waiting.end()) continue;
      it->second->done = true;
      it->second->cv.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex);
    broken = true;
    for (auto& w : waiting) w.second->cv.notify_one();
  }
  struct Slot {
    bool done = false;
    std::condition_variable cv;
  };
  RawConnection raw;
  std::mutex mutex;  // waiting, nextTag, broken
  std::map<uint32_t, Slot*> waiting;  // tag -> its waiter
  uint32_t nextTag = 1;
  std::mutex sendMutex;  // the socket's writes, nextNumber
  unsigned nextNumber = 1;
  bool broken = false;
  std::thread reader;
};

inline SharedConnection* g_shared = nullptr;

inline void BM_RawSharedRoundTrip(benchmark::State& state) {
  if (state.thread_index() == 0) g_shared = new SharedConnection(state);
  for (auto _ : state) {
    if (g_shared->raw.fd < 0 || !g_shared->RoundTrip()) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete g_shared;
    g_shared = nullptr;
  }
}

// One task: a raw round trip and one through the adapter in turns
// (tolva_bench::RunPaired), so that both meet the same state of the machine.
// ratio: raw time / adapter time (the adapter's rate over the raw one's);
// raw_us and adapter_us: the mean round trip of each.
inline void BM_PairedRoundTrip(benchmark::State& state) {
  RawConnection raw(state);
  if (raw.fd < 0) return;
  // A pass is kPass round trips: long enough that a road runs alone for a
  // while (the other's trailing work done), short enough for turns.
  constexpr int kPass = 100;
  tolva_bench::RunPaired(
      state,
      [&] {
        for (int i = 0; i < kPass; ++i)
          if (!raw.RoundTrip()) return std::string("no answer");
        return std::string();
      },
      [] {
        for (int i = 0; i < kPass; ++i)
          if (g_road->request() != 0) return std::string(g_road->notAnswered);
        return std::string();
      },
      "raw_us", "adapter_us", kPass);
}

inline int Main(int argc, char** argv, const Road& road) {
  g_road = &road;
  benchmark::Initialize(&argc, argv);
  if (!g_sim.Start(road.script, road.scenario, "/dev/null") || g_sim.Port("9-1") <= 0 ||
      !road.start(g_sim.Port("9-1"))) {
    std::fprintf(stderr, "%s\n", road.notStarted);
    road.stop();
    g_sim.Stop();
    return 1;
  }
  benchmark::RegisterBenchmark("BM_AdapterRoundTrip", BM_AdapterRoundTrip)->Threads(1)->Threads(64)->UseRealTime();
  benchmark::RegisterBenchmark("BM_RawTcpRoundTrip", BM_RawTcpRoundTrip)->Threads(1)->Threads(64)->UseRealTime();
  benchmark::RegisterBenchmark("BM_PairedRoundTrip", BM_PairedRoundTrip)->UseRealTime();
  if (road.framedTagged && road.readTaggedAnswer)
    benchmark::RegisterBenchmark("BM_RawSharedRoundTrip", BM_RawSharedRoundTrip)->Threads(64)->UseRealTime();
  tolva_bench::RatioReporter reporter("BM_AdapterRoundTrip", {"BM_RawTcpRoundTrip", "BM_RawSharedRoundTrip"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  road.stop();
  g_sim.Stop();
  benchmark::Shutdown();
  return 0;
}

}  // namespace roundtrip
