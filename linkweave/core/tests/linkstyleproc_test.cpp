// Command 11535407 for fibre type 0 against the inventory process on both
// back ends: the links of the link module (the sample network's) get the
// style through the module's interface, for a user with the command's right
// who manages both ends of the link; a user managing one end is refused and
// the link keeps its style.
#include <gtest/gtest.h>
#include <signal.h>

#include <list>
#include <string>

#include "HostInvStore.h"
#include "StockhostInstall.h"
#include "SysConfReader.h"
#include "TestSupport.h"

namespace {

class LinkStyleProcess : public stockhost_test::StockhostInstall {
 protected:
  // The style of a link of the inventory, "" when it has none.
  std::string StyleOf(unsigned long id) {
    std::list<ns_hostinv::HostLink> links;
    if (ns_hostinv::GetLinks(links) != 0) return "<unreadable>";
    for (const auto& l : links)
      if (l.linkID == id)
        return std::to_string(l.lineStyle) + "/" + std::to_string(l.lineWidth) + "/" + std::to_string(l.lineDir);
    return "";
  }
  std::string Restyle(const std::string& tokenFile, unsigned long id) {
    return SendOn(8, tokenFile, 11535407, "asnfiber::AsnSetFiberLinkStyleReq",
                  R"({"userId": 0, "missionID": 0, "fiberType": 0, "linkStyle": 3, "linkWidth": 2,
                      "linkDirection": 1, "fiberIdList": [)" +
                      std::to_string(id) + "]}",
                  "asnfiber::AsnSetFiberLinkStyleRsp");
  }
};

TEST_P(LinkStyleProcess, TypeZeroRestylesTheLinkModulesLinks) {
  MakeTables(true);
  if (HasFatalFailure()) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << stockhost_test::Contents(out);
  // Link 1 of the sample network runs between NEs 3145729 and 3145730.
  const std::string before = StyleOf(1);
  ASSERT_FALSE(before.empty());
  ASSERT_NE("3/2/1", before);

  const std::string half = User("lshalf", {11535407}, {"3145729"});
  const std::string both = User("lsboth", {11535407}, {"3145729", "3145730"});
  ASSERT_FALSE(half.empty() || both.empty());
  std::string o = Restyle(half, 1);
  EXPECT_NE(std::string::npos, o.find(std::to_string(0x42005079))) << o;
  EXPECT_EQ(before, StyleOf(1));

  o = Restyle(both, 1);
  EXPECT_NE(std::string::npos, o.find("\"isSuccess\" : true")) << o << stockhost_test::Contents(out);
  EXPECT_EQ("3/2/1", StyleOf(1));
  p.Signal(SIGTERM);
  // The inventory process's stop ends with -1.
  EXPECT_EQ(255, p.Wait(10000)) << stockhost_test::Contents(out);
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkStyleProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
