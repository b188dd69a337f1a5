// One domain export with 3 client files (fixture commands first in PATH, no
// service monitor, no database) side by side with running the same commands
// through popen and writing the same document bytes with fwrite.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "CCAES.h"
#include "SkellitTestEnv.h"
#include "TestSupport.h"

namespace {

const char* kCommands[] = {"hostname -I",
                           "ls /etc/VRTSvcs/conf/",
                           "lsscsi",
                           "dmidecode | grep \"Product Name\" | head -1",
                           "hwinfo --cpu | grep -c 'Hardware Class:'",
                           "cat /proc/cpuinfo | grep \"model name\" | head -1",
                           "cat /proc/cpuinfo | grep \"model name\" | head -1 | awk '{print $NF}'",
                           "free -m | grep Mem",
                           "uname -a"};

void BM_ExportWithThreeClients(benchmark::State& state) {
  sktest::Root();
  tolva_test::TempDir out;
  for (auto _ : state) CCAES().ExportSingleDomainVerdanInfo("Zpv-B", "", out.Path(), 3);
}
BENCHMARK(BM_ExportWithThreeClients)->Unit(benchmark::kMillisecond);

void BM_SameCommandsAndFwrite(benchmark::State& state) {
  sktest::Root();
  tolva_test::TempDir out;
  StructNMInfo info;
  info.DeviceType = "Zpv-B server";
  const std::string doc = "\xEF\xBB\xBF" + BuildDataPacket(info);
  for (auto _ : state) {
    for (const char* c : kCommands) {
      std::string cmd = std::string("PATH=\"${PATH}:/usr/sbin:/sbin\"; export PATH; ") + c + " 2>/dev/null";
      FILE* p = ::popen(cmd.c_str(), "r");
      char buf[1024];
      while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) {
      }
      if (p != nullptr) ::pclose(p);
    }
    for (int n = 0; n < 4; ++n) {
      FILE* f = std::fopen(out.File("f" + std::to_string(n) + ".xml").c_str(), "wb");
      std::fwrite(doc.data(), 1, doc.size(), f);
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_SameCommandsAndFwrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
