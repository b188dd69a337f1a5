// A clean start as installed: scripts/run on a fresh prefix, per back end,
// every process and stand-in up, and then no log of the run (the processes'
// output files, their detailed logs, the stand-ins' output) holds an error
// line or a file that "cannot be read", but for the data-access plug-in's
// line of every database-type look-up (code 0xA2C2B), which it writes by
// design.
#include <filesystem>
#include <string>
#include <vector>

#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::kProcesses;
using system_test::WaitFor;

class CleanStart : public system_test::RunTest {
 protected:
  // Every regular file below var/log, each line as "<file>: <line>"
  // (compressed backups of rotated files included).
  std::vector<std::string> AllLogLines() {
    std::vector<std::string> lines;
    const std::string logs = m_prefix + "/var/log";
    for (const LogFile& f : LogFilesBelow(logs)) {
      const std::string path = f.path.string();
      if (!f.read) lines.push_back(path + ": cannot be read");
      for (const std::string& line : tolva_test::SplitLines(f.text)) lines.push_back(path.substr(logs.size() + 1) + ": " + line);
    }
    return lines;
  }
};

// An error line of any log: the host log's level word, the detailed log's
// level field, or a file the process could not read.
bool Unclean(const std::string& line) {
  if (system_test::ErrorLineByDesign(line)) return false;
  return Has(line, " ERROR ") || Has(line, ",Error,") || Has(line, "cannot be read");
}

TEST_P(CleanStart, NoLogOfTheRunHoldsAnErrorLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitRunning());
  // The processes that read the centre's event subscriptions have read them:
  // the kolna manager (3022) and the NE-manager process (4025).
  const system_test::Process hearth{"hearth", 3022};
  EXPECT_TRUE(WaitFor([&] { return Has(DevelopLogs(hearth), "subscibeevent get success"); }, 120000))
      << DevelopLogs(hearth);
  const std::string nemgrOut = m_prefix + "/var/log/nemgrboot.out";
  EXPECT_TRUE(WaitFor([&] { return Has(Contents(nemgrOut), "start of process 4025/"); }, 120000)) << Contents(nemgrOut);
  // The sample network is in: the start's work is done.
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string run = RunOutput();
        return Has(run, "sample network: ") || Has(run, "the sample links did not all become fibres") ||
               Has(run, "no fibre loader in");
      },
      200000))
      << RunOutput();

  std::string unclean;
  int count = 0;
  for (const std::string& line : AllLogLines())
    if (Unclean(line) && ++count <= 60) unclean += line.substr(0, 400) + "\n";
  EXPECT_EQ(0, count) << count << " error lines:\n" << unclean;
  for (const auto& p : kProcesses) EXPECT_NE(0, PidOf(p.boot)) << p.boot;

  // What the start's look-ups read is installed: the labels of the error
  // texts, in the form the loader reads ("key = text" lines), and an IR
  // entry with a port for every process in the run's deployment file.
  const std::string labels = Contents(m_prefix + "/rtsp/DIVUdavu/etc/conf/ires/en_US/frame.res");
  EXPECT_TRUE(Has(labels, "\nERROR_CODE = ")) << labels;
  EXPECT_TRUE(Has(labels, "\nERROR_CAUSE = ")) << labels;
  for (const auto& p : kProcesses) {
    std::string port;
    EXPECT_EQ(0, Tool({"jq", "-e", "--arg", "p", p.boot, ".processes[$p].IR.port | numbers",
                       m_prefix + "/var/run/tolva-deploy.json"},
                      port))
        << p.boot << " " << port;
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, CleanStart, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Postgresql, CleanStart, ::testing::Values("postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
