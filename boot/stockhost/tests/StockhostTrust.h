#pragma once
// The fixture of the inventory process's caller tests: the install with its
// stand-ins and the inventory process running, the install's configuration
// loaded and its security store open for reading the operation log; a table
// of write commands sent by every kind of caller.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "NoTokenCall.h"
#include "StockhostInstall.h"
#include "SysConfReader.h"
#include "ZetoSecStore.h"

namespace stockhost_test {

// The first number the answer gives a member of that name (-1 when none).
inline long Number(const std::string& answer, const std::string& member) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex("\"" + member + "\" : (-?[0-9]+)"))) return -1;
  return std::stol(m[1]);
}

constexpr long kRefused = 0x42005079;  // the caller check's refusal

// A write command of a caller table: its request and what it changes, read
// back.
struct TrustCommand {
  const char* what;
  long code;
  int tm;
  std::string req, rsp;
  std::function<std::string()> body;
  std::function<std::string()> state;              // what the command changes, read back
  std::function<long(const std::string&)> codeOf;  // the answer's result
  long notManaged;  // the refusal of a user with the right, not managing its NEs (-1: not asked)
  std::function<void(const std::string&, const std::string&, const std::string&)> served;
};

class StockhostTrust : public StockhostInstall {
 protected:
  // Each command sent by nobody (no token), by `none` (a user without the
  // right), by `half` (the right, not all the NEs: `halfWho` in the
  // messages) and by `both` (the right and the NEs): refused, refused,
  // refused with the command's notManaged, served; after every refusal the
  // state the command changes is read back unchanged, and the command's
  // `served` judges the last run.
  void SendByEveryCaller(const std::vector<TrustCommand>& commands, const std::string& none, const std::string& half,
                         const std::string& halfWho, const std::string& both) {
    for (const TrustCommand& c : commands) {
      SCOPED_TRACE(c.what);
      // Nobody: refused by the process before any handler.
      const std::string before = c.state();
      EXPECT_EQ(kRefused,
                tolva_test::CallWithoutToken(m_nats->Url(), 3023, static_cast<uint32_t>(c.code), std::string(), c.tm));
      EXPECT_EQ(before, c.state()) << "nobody";
      for (const auto& [who, token, code] : std::vector<std::tuple<std::string, std::string, long>>{
               {"no right", none, kRefused}, {halfWho, half, c.notManaged}}) {
        if (code == -1) continue;
        const std::string o = SendOn(c.tm, token, c.code, c.req, c.body(), c.rsp);
        EXPECT_EQ(code, c.codeOf(o)) << who << "\n" << o << Contents(m_dir.File("stockhost.out"));
        EXPECT_EQ(before, c.state()) << who;
      }
      const std::string o = SendOn(c.tm, both, c.code, c.req, c.body(), c.rsp);
      c.served(o, before, c.state());
    }
  }

  void TearDown() override {
    StopPeers();
    m_store.reset();
  }

  // The install with its stand-ins and the inventory process; the test
  // reads the records of the install's databases.
  void StartInstall() {
    StartWithStandIns();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
  }

  std::unique_ptr<ZetoSecStore> m_store;
};

}  // namespace stockhost_test
