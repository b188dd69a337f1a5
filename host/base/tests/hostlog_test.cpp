#include "ZetoHostLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {
std::vector<std::string> g_lines;
void Sink(int level, const char* component, const char* text) {
  g_lines.push_back(std::to_string(level) + " " + component + " " + text);
}
}  // namespace

TEST(ZetoHostLog, ThresholdAndSink) {
  ZetoHostLogSetSink(&Sink);
  ZetoHostLogSetLevel(ZETO_HLOG_WARN);
  ZetoHostLog(ZETO_HLOG_INFO, "t", "dropped %d", 1);
  ZetoHostLog(ZETO_HLOG_ERROR, "t", "kept %s 0x%08X", "code", 0x1234u);
  ZetoHostLog(ZETO_HLOG_WARN, nullptr, "no component");
  ZetoHostLogSetSink(nullptr);
  ZetoHostLogSetLevel(ZETO_HLOG_INFO);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], "5 t kept code 0x00001234");
  EXPECT_EQ(g_lines[1], "4 host no component");
}

// Standard error on a pipe nobody reads: lines are dropped rather than waited
// for, and the first line that goes out once the pipe is read again is
// preceded by the count of those dropped.
TEST(ZetoHostLog, UnreadPipeDropsAndCountsLines) {
  int p[2];
  ASSERT_EQ(0, pipe(p));
  fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  dup2(p[1], STDERR_FILENO);
  constexpr int kLines = 300;
  const std::string filler(900, 'x');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) ZetoHostLog(ZETO_HLOG_WARN, "t", "line %d %s", i, filler.c_str());
    done = true;
  });
  const bool finished = tolva_test::WaitFor([&] { return done.load(); }, 20000, 10);
  std::string got;
  char buf[65536];
  // Read until the writer is through (it would stay blocked otherwise).
  for (;;) {
    const ssize_t n = read(p[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n <= 0 && done) break;
    if (n <= 0) tolva_test::WaitFor([&] { return done.load(); }, 10, 1);
  }
  writer.join();
  ZetoHostLog(ZETO_HLOG_WARN, "t", "after");
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(p[1]);
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(p[0]);
  EXPECT_TRUE(finished) << "logging waited for a pipe nobody read";
  int written = 0;
  unsigned long long dropped = 0;
  bool reportBeforeAfter = false;
  for (const std::string& l : tolva_test::SplitLines(got)) {
    if (l.find(" t: line ") != std::string::npos) ++written;
    const size_t at = l.find(" host: ");
    if (at != std::string::npos && l.find(" log lines dropped since ") != std::string::npos) {
      dropped = std::stoull(l.substr(at + 7));
      reportBeforeAfter = true;
    }
    if (l.find(" t: after") != std::string::npos) {
      EXPECT_TRUE(reportBeforeAfter) << got.substr(0, 400);
    }
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(static_cast<unsigned long long>(written) + dropped, static_cast<unsigned long long>(kLines));
}
