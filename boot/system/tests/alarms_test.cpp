// The log archive process keeps the alarms and events it raises across a
// restart: disk-transfer events it takes from its event file on its own
// timer (two minutes after the start) are in its alarm file, and the next
// start reads them back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return pred();
}

std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(AlarmsAcrossRestart, RaisedEventsAreReadBack) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/inst/";
  ASSERT_TRUE(tolva_test::InstallPackageTree(root, {dir.Path() + "/nats"}));
  tolva_test::NatsServer nats(dir.Path() + "/nats", false);
  ASSERT_TRUE(nats.Start());
  const std::string conf = dir.File("deploy.json");
  tolva_test::WriteFile(conf, R"({"language": "en_US", "nats": {"url": ")" + nats.Url() +
                                  R"("}, "web": {"bind": "127.0.0.1", "port": 0}})");
  const std::vector<std::string> env = {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf,
                                        "_APP_LOG_DIR=" + root + "var/log"};
  const std::string alarms = root + "common/balebin/conf/nmslogalarm.cfg";
  std::remove(alarms.c_str());
  // Two disk transfers reported by the disk scripts.
  tolva_test::WriteFile(root + "common/balebin/conf/DiskTransfer_.cfg",
                        "[TRANSFER]\ntime=2026-12-01 10:00:00\ntransfer_partition=/opt\npre_free_space=5\n"
                        "post_free_space=40\ndst_path=/backup/a\n[/TRANSFER]\n"
                        "[TRANSFER]\ntime=2026-12-01 11:00:00\ntransfer_partition=/var\npre_free_space=7\n"
                        "post_free_space=38\ndst_path=/backup/b\n[/TRANSFER]\n");

  const std::string out = dir.File("balebin.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, env, out));
  // Its main loop begins: the trace in the process log. Each start writes a
  // log file of its own, named for it; the next start may move or archive
  // the earlier ones.
  const auto started = [&] {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root + "var/log", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec) && Count(Contents(it->path().string()), "Balebindm start!!!") != 0)
        files.insert(it->path().filename().string());
    return files;
  };
  ASSERT_TRUE(WaitFor([&] { return !started().empty(); }, 60000)) << Contents(out);
  ASSERT_TRUE(WaitFor([&] { return Count(Contents(alarms), "sFaultID=5014") == 2; }, 180000))
      << Contents(alarms) << Contents(out);
  p.Signal(SIGTERM);
  EXPECT_EQ(0, p.Wait(5000)) << Contents(out);
  const std::string kept = Contents(alarms);

  const std::string out2 = dir.File("balebin-2.out");
  const std::set<std::string> first = started();
  tolva_test::ChildProcess again;
  ASSERT_TRUE(again.Start({tolva_test::BinaryPath("tolva-launch"), "balebin"}, env, out2));
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& f : started())
          if (first.count(f) == 0) return true;
        return false;
      },
      60000))
      << Contents(out2);
  EXPECT_EQ(kept, Contents(alarms));
  again.Signal(SIGTERM);
  EXPECT_EQ(0, again.Wait(5000)) << Contents(out2);
}

}  // namespace
