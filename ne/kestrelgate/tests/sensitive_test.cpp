// The sensitive-command list: TL1 names anywhere in a text, MML names at the
// start of a Qx packet's text, configured TL1 names.
#include <gtest/gtest.h>

#include <string>

#include "TESensitiveCmdList.h"

namespace {

std::string Packet(const std::string& text, size_t at = 16) { return std::string(at, '\x01') + text; }

class Sensitive : public ::testing::Test {
 protected:
  void SetUp() override {
    TESensitiveCmdList::Destroy();
    list = TESensitiveCmdList::Instance();
    list->InitDefaultList();
  }
  void TearDown() override { TESensitiveCmdList::Destroy(); }
  TESensitiveCmdList* list = nullptr;
};

TEST_F(Sensitive, TL1Texts) {
  struct Case {
    const char* text;
    bool sensitive;
  } cases[] = {
      {"ACT-USER:NE1:admin:100::Secr3t;", true},
      {"RTRV-ALM-ALL:NE1::101;", false},
      {"XCT-USER:x;", true},  // plain substring: CT-USER
      {"REPT EVT SECU", true},
      {"ED-SSH-PASSPHRASE::::pw;", true},
      {"act-user:NE1:admin:100::Secr3t;", true},  // TL1 names in any letter case
      {"Act-User:NE1:admin:100::Secr3t;", true},
      {"ent-user-secu:NE1:u:1::pw;", true},
      {"rtrv-alm-all:NE1::101;", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sensitive, list->IsSensitiveTL1Cmd(c.text)) << c.text;
}

TEST_F(Sensitive, ConfiguredTL1NamesReplaceEachOther) {
  EXPECT_FALSE(list->IsSensitiveTL1Cmd("RTRV-ALM-ALL:NE1::101;"));
  list->SetNotPrintTL1CmdList({"rtrv-alm"});
  EXPECT_TRUE(list->IsSensitiveTL1Cmd("RTRV-ALM-ALL:NE1::101;"));
  EXPECT_TRUE(list->IsSensitiveTL1Cmd("Rtrv-Alm-All:NE1::101;"));
  list->SetNotPrintTL1CmdList({});
  EXPECT_FALSE(list->IsSensitiveTL1Cmd("RTRV-ALM-ALL:NE1::101;"));
  EXPECT_TRUE(list->IsSensitiveTL1Cmd("ACT-USER:NE1:u:1::p;"));
}

TEST_F(Sensitive, MmlPackets) {
  struct Case {
    std::string data;
    bool sensitive;
  } cases[] = {
      {std::string(16, 'x'), false},
      {Packet(":sm-edit-pass"), true},  // 29 bytes
      {Packet(":sm-edit-pass-encrypt:pw=1"), true},
      {Packet(":sm-edit-pas"), false},  // shorter than every name it begins
      {Packet(" :login:"), false},
      {Packet(":login:", 17), false},
      {Packet(":login:user,pw"), true},
      {Packet(":vrrp-set-vrrp-authentication"), true},
      {Packet(":cfg-get-ne"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sensitive, list->IsSensitiveMmlCmd(c.data.data(), c.data.size())) << c.data.substr(16);
  EXPECT_FALSE(list->IsSensitiveMmlCmd(nullptr, 40));
}

TEST(SensitiveEmpty, NothingBeforeTheBuiltInNames) {
  TESensitiveCmdList::Destroy();
  EXPECT_FALSE(TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd("ACT-USER"));
  TESensitiveCmdList::Destroy();
}

}  // namespace
