// Loading MIB descriptions through the plug-in entry (200 description files
// of 50 tables, 5 columns and 2 device variants each, one operation file),
// next to Xerces parsing the same files alone; and table and operation
// lookups from 8 threads next to std::map lookups of the same keys.
//
//   build/bench/pollster_config

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "TestSupport.h"
#include "UfSnmpConfigurationMgr.h"

using namespace UFSNMP;

namespace {

const int kFiles = 200;
const int kTables = 50;

struct Fixture {
  tolva_test::TempDir dir;
  std::vector<std::string> descFiles;
  std::vector<std::string> keys;  // table names
  Fixture() {
    setenv("APP_ROOT", dir.Path().c_str(), 1);
    std::ofstream digest(dir.File("miblist.xml"));
    digest << "<r><MibDescSet>";
    for (int f = 0; f < kFiles; ++f) {
      const std::string name = "desc" + std::to_string(f) + ".xml";
      digest << "<DescFile>$(NEMGR)/" << name << "</DescFile>";
      std::ofstream out(dir.File(name));
      out << "<MibDesc>";
      for (int t = 0; t < kTables; ++t) {
        const std::string table = "t" + std::to_string(f) + "_" + std::to_string(t);
        keys.push_back(table);
        out << "<MibTable name=\"" << table << "\">";
        for (int c = 1; c <= 5; ++c)
          out << "<leaf><name>c" << c << "</name><syntax>SnmpInt32_int</syntax><accessright>READ_WRITE"
              << "</accessright><oid>1.3.6.1.4.1.8072.9999." << f << "." << t << ".1." << c << "</oid></leaf>";
        out << "<index><name>c1</name><syntax>SnmpInt32_int</syntax><oidlength>1</oidlength></index>"
            << "<devinfo><devtype>DT1</devtype><devversion>V1</devversion></devinfo>"
            << "<devinfo><devtype>DEFAULT</devtype><devversion>DEFAULT</devversion></devinfo></MibTable>";
      }
      out << "</MibDesc>";
      descFiles.push_back(dir.File(name));
    }
    digest << "</MibDescSet><OperDescSet><DescFile>$(NEMGR)/oper.xml</DescFile></OperDescSet></r>";
    std::ofstream oper(dir.File("oper.xml"));
    oper << "<r>";
    for (int i = 0; i < 500; ++i)
      oper << "<ConfigDesc mibtable=\"" << keys[static_cast<std::size_t>(i)] << "\" miboper=\"get\"><in>c1</in><out>c2</out>"
           << "<versioninfo><devtype>DT1</devtype><devversion>V1</devversion><mibtable>" << keys[static_cast<std::size_t>(i)]
           << "</mibtable><userdefinedoper>" << i + 1 << "</userdefinedoper></versioninfo></ConfigDesc>";
    oper << "</r>";
  }
};

Fixture& Files() {
  static Fixture* f = new Fixture();
  return *f;
}

void BM_UFInitGroupWareEx(benchmark::State& state) {
  Fixture& f = Files();
  UfSnmpConfigurationMgr::Instance()->InitNeMgrConfPath(f.dir.Path());
  for (auto _ : state) {
    if (UFInitGroupWareEx(f.dir.Path().c_str(), "miblist.xml") != 0) state.SkipWithError("load failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles * kTables);
}
BENCHMARK(BM_UFInitGroupWareEx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XercesParseOnly(benchmark::State& state) {
  Fixture& f = Files();
  for (auto _ : state) {
    for (const std::string& file : f.descFiles) {
      xercesc::XercesDOMParser parser;
      parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
      parser.setDoNamespaces(true);
      parser.parse(file.c_str());
      benchmark::DoNotOptimize(parser.getDocument());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles * kTables);
}
BENCHMARK(BM_XercesParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegistryLookups(benchmark::State& state) {
  Fixture& f = Files();
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  if (state.thread_index() == 0) {
    mgr->InitNeMgrConfPath(f.dir.Path());
    UFInitGroupWareEx(f.dir.Path().c_str(), "miblist.xml");
  }
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
  const LString dt("DT1"), v("V1");
  for (auto _ : state) {
    const std::string& name = f.keys[i % f.keys.size()];
    MibTable* t = mgr->GetMibTable(MibTableID(LString(name.data(), name.size()), dt, v));
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(t->GetMibOperation(static_cast<int>(i % 500) + 1));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryLookups)->Threads(8)->UseRealTime();

void BM_StdMapLookups(benchmark::State& state) {
  Fixture& f = Files();
  static std::map<std::string, const std::string*>* map = [&f] {
    auto* m = new std::map<std::string, const std::string*>();
    for (const std::string& k : f.keys) (*m)[k + "\x01" "DT1\x01" "V1"] = &k;
    return m;
  }();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    const std::string key = f.keys[i % f.keys.size()] + "\x01" "DT1\x01" "V1";
    benchmark::DoNotOptimize(map->find(key));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdMapLookups)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
