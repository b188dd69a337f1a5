// Parallel reading: the thread count is fixed once per process, so each case
// runs in a child process with its own process number and configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "LoomTestEnv.h"
#include "SDXMLInterpreterMgr.h"
#include "SDXMLInterpreterThreadMgr.h"
#include "ZetoProcess.h"

using loomtest::Doc;
using loomtest::Recorder;
using loomtest::Root;
using loomtest::Write;

namespace {

// Records the order of interpretation and whether it ran in the owner thread.
class OrderRecorder : public XMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& tag) override {
    if (std::this_thread::get_id() != owner) foreign = true;
    if (tag.pChildTagList != nullptr) order.push_back(tag.pChildTagList->front()->GetItemValue("id"));
    return 0;
  }
  std::thread::id owner = std::this_thread::get_id();
  bool foreign = false;
  std::vector<std::string> order;
};

// Exit code: the thread count * 10 + 1 when the interpretation order was as
// expected, * 10 + 2 otherwise.
int RunCase(uint32_t proc, const char* cfg, const std::vector<std::string>& expected, bool interpretedInRun) {
  ZetoSetProcIdentity(proc, 1, 0);
  Write("etc/conf/ems.cfg", cfg);
  auto* rec = new OrderRecorder();
  if (!SDXMLInterpreterMgr::Instance()->RegisterInterpreter("thr_rec", rec)) return 99;
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) {
    paths.push_back(
        Write("thr/f" + std::to_string(i) + ".xml", Doc("thr_rec", "<x id=\"" + std::to_string(i) + "\"/>")));
  }
  int count = 0;
  {
    SDXMLInterpreterThreadMgr mgr;
    count = SDXMLInterpreterThreadMgr::GetThreadCount();
    mgr.addTask(paths, true);
    mgr.runTask();
    if (!interpretedInRun && !rec->order.empty()) return 98;
  }
  bool ok = rec->order == expected && !rec->foreign;
  return count * 10 + (ok ? 1 : 2);
}

const std::vector<std::string> kListOrder = {"0", "1", "2", "3", "4", "5", "6"};
const std::vector<std::string> kBucketOrder = {"0", "4", "1", "5", "2", "6", "3"};

TEST(LoomThreadsDeathTest, ThreadCountAndInterpretationOrder) {
  EXPECT_EXIT(std::exit(RunCase(4025, "# none\n", kBucketOrder, false)), testing::ExitedWithCode(41), "");
  EXPECT_EXIT(std::exit(RunCase(189, "# none\n", kBucketOrder, false)), testing::ExitedWithCode(41), "");
  EXPECT_EXIT(std::exit(RunCase(4025, "StaticDescXmlParseThreadCount = 12\n", kListOrder, false)),
              testing::ExitedWithCode(81), "");
  EXPECT_EXIT(std::exit(RunCase(4025, "StaticDescXmlParseThreadCount = 1\n", kListOrder, false)),
              testing::ExitedWithCode(11), "");
  EXPECT_EXIT(std::exit(RunCase(4025, "StaticDescXmlParseThreadCount = -3\n", kListOrder, true)),
              testing::ExitedWithCode(1), "");
  EXPECT_EXIT(std::exit(RunCase(3023, "StaticDescXmlParseThreadCount = 6\n", kListOrder, true)),
              testing::ExitedWithCode(1), "");
}

// Work-list details: patterns expand only with the flag; unreadable paths
// leave an empty tree.
int RunPatternCase(bool expand) {
  ZetoSetProcIdentity(4025, 1, 0);
  Write("etc/conf/ems.cfg", "StaticDescXmlParseThreadCount = 2\n");
  std::vector<std::string> seen;
  if (!SDXMLInterpreterMgr::Instance()->RegisterInterpreter("pat_thr", new Recorder(&seen))) return 99;
  for (const char* n : {"q1", "q2", "q3"})
    Write(std::string("thrpat/") + n + ".xml", Doc("pat_thr", "<x id=\"" + std::string(n) + "\"/>"));
  std::list<std::string> paths{Root() + "thrpat/q*.xml", Root() + "thrpat/missing.xml"};
  {
    SDXMLInterpreterThreadMgr mgr;
    mgr.addTask(paths, expand);
    mgr.runTask();
  }
  if (expand) return seen == std::vector<std::string>{"q1", "q3", "q2"} ? 1 : 2;
  return seen.empty() ? 3 : 4;
}

TEST(LoomThreadsDeathTest, PatternsAndMissingFiles) {
  EXPECT_EXIT(std::exit(RunPatternCase(true)), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(std::exit(RunPatternCase(false)), testing::ExitedWithCode(3), "");
}

}  // namespace
