// SNMPv3 user registration in both flows against the layer's user tables.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "ConfigFileParser.h"
#include "PlinthLog.h"
#include "SnmpV3User.h"
#include "TestSupport.h"

using namespace UFSNMP;

namespace {

// Every line the library traces, taken from the toolkit's log tap.
std::mutex g_logMutex;
std::string g_log;
const bool g_tapSet = [] {
  Plinth::SetLogTap([](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log += text + "\n";
  });
  return true;
}();

std::string AllLogText() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log;
}

OctetStr Hex(const char* hex) {
  std::string b;
  for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  return OctetStr(b);
}

}  // namespace

TEST(SnmpV3User, WithoutMessageProcessor) {
  EXPECT_EQ(v3MP::instance(), nullptr);
  EXPECT_EQ(addSnmpv3User(Hex("8000000001020304"), "u", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1",
                          SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            -1);
}

TEST(SnmpV3User, KeysFollowTheKnownVectors) {
  // Localisation of "maplesyrup" for engine 00..02 (the published vectors).
  OctetStr a, p;
  ASSERT_TRUE(USM::localize(SNMP_AUTHPROTOCOL_HMACMD5, SNMP_PRIVPROTOCOL_NONE, "maplesyrup", "",
                            Hex("000000000000000000000002"), a, p));
  EXPECT_EQ(a.bytes(), Hex("526f5eed9fcce26f8964c2930787d82b").bytes());
  ASSERT_TRUE(USM::localize(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "maplesyrup", "maplesyrup",
                            Hex("000000000000000000000002"), a, p));
  EXPECT_EQ(a.bytes(), Hex("6695febc9288e36282235fc7151f128497b38f3f").bytes());
  EXPECT_EQ(p.bytes(), Hex("6695febc9288e36282235fc7151f1284").bytes());
}

TEST(SnmpV3User, BothFlows) {
  int status = 0;
  v3MP mp(Hex("80001f8880aabbccdd"), 1, status);
  ASSERT_EQ(status, SNMPv3_MP_OK);
  ASSERT_EQ(v3MP::instance(), &mp);
  USM* usm = mp.get_usm();
  const OctetStr e1 = Hex("80001f8880010203"), e2 = Hex("80001f8880040506");

  // Service flow: by name first, then unchanged, then localised on a change.
  m_servicFlow = 1;
  EXPECT_EQ(addSnmpv3User(e1, "svc", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  ASSERT_NE(usm->get_user(OctetStr("svc")), nullptr);
  UsmUser* none = usm->get_user(e1, "svc");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(addSnmpv3User(e1, "svc", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  EXPECT_EQ(usm->get_user(e1, "svc"), nullptr);  // nothing changed
  EXPECT_EQ(addSnmpv3User(e1, "svc", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass2"),
            SNMPv3_USM_OK);
  UsmUser* loc = usm->get_user(e1, "svc");
  ASSERT_NE(loc, nullptr);
  usm->free_user(loc);
  EXPECT_EQ(loc, nullptr);

  // NE-manager flow: localised for each engine; a change re-localises.
  m_servicFlow = 0;
  EXPECT_EQ(addSnmpv3User(e1, "ne", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  EXPECT_EQ(addSnmpv3User(e2, "ne", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  UsmUser* u1 = usm->get_user(e1, "ne");
  UsmUser* u2 = usm->get_user(e2, "ne");
  ASSERT_NE(u1, nullptr);
  ASSERT_NE(u2, nullptr);
  EXPECT_NE(u1->authKey.bytes(), u2->authKey.bytes());
  const std::string oldKey = u1->privKey.bytes();
  usm->free_user(u1);
  usm->free_user(u2);
  EXPECT_EQ(addSnmpv3User(e1, "ne", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpassX"),
            SNMPv3_USM_OK);
  u1 = usm->get_user(e1, "ne");
  EXPECT_NE(u1->privKey.bytes(), oldKey);
  usm->free_user(u1);

  // A failing add returns the security model's code.
  auto failLines = [] {
    const std::string log = AllLogText();
    std::size_t n = 0;
    for (std::size_t at = log.find("add usm user fail"); at != std::string::npos; at = log.find("add usm user fail", at + 1))
      ++n;
    return n;
  };
  const std::size_t before = failLines();
  EXPECT_EQ(addSnmpv3User(e1, "bad", 99, "authpass1", SNMP_PRIVPROTOCOL_NONE, ""), SNMPv3_USM_UNSUPPORTED_AUTHPROTOCOL);
  EXPECT_EQ(failLines(), before + 1);
  EXPECT_EQ(usm->remove_engine_id(e1), SNMPv3_USM_OK);
  EXPECT_EQ(usm->get_user(e1, "ne"), nullptr);
}

// Service flow: pass phrases changed and then changed back to those of the
// name entry. The user localised for the engine by the change would still
// be used with the changed keys; the call localises it with the given ones.
TEST(SnmpV3User, ServiceFlowPassPhrasesChangedBack) {
  int status = 0;
  v3MP mp(Hex("80001f8880aabbccee"), 1, status);
  ASSERT_EQ(status, SNMPv3_MP_OK);
  USM* usm = mp.get_usm();
  const OctetStr e1 = Hex("80001f8880070809");
  m_servicFlow = 1;
  EXPECT_EQ(addSnmpv3User(e1, "back", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  EXPECT_EQ(addSnmpv3User(e1, "back", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass2"),
            SNMPv3_USM_OK);
  EXPECT_EQ(addSnmpv3User(e1, "back", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  OctetStr a, p;
  ASSERT_TRUE(USM::localize(SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, "authpass1", "privpass1", e1, a, p));
  UsmUser used;
  ASSERT_TRUE(usm->find_localized(e1, "back", used));
  EXPECT_EQ(used.privKey.bytes(), p.bytes()) << "the user is used with the keys of the changed pass phrase";
  EXPECT_EQ(used.authKey.bytes(), a.bytes());
  // Unchanged again: nothing more to do.
  EXPECT_EQ(addSnmpv3User(e1, "back", SNMP_AUTHPROTOCOL_HMACSHA, "authpass1", SNMP_PRIVPROTOCOL_AES128, "privpass1"),
            SNMPv3_USM_OK);
  m_servicFlow = 0;
}

TEST(SnmpV3User, BootCounterFile) {
  tolva_test::TempDir dir;
  const std::string f = dir.File("boots");
  const OctetStr a = Hex("80001f8880aabbccdd"), b = Hex("80001f8880aabbccee");
  unsigned int n = 7;
  EXPECT_EQ(getBootCounter(f.c_str(), a, n), -1);
  EXPECT_EQ(saveBootCounter(f.c_str(), a, 1), 0);
  EXPECT_EQ(saveBootCounter(f.c_str(), b, 5), 0);
  EXPECT_EQ(getBootCounter(f.c_str(), a, n), 0);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(saveBootCounter(f.c_str(), a, n + 1), 0);
  EXPECT_EQ(getBootCounter(f.c_str(), a, n), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(getBootCounter(f.c_str(), b, n), 0);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(getBootCounter(f.c_str(), Hex("0102030405"), n), -2);
}

// Runs after the others: their log lines carry flows and codes, never a
// pass phrase, a security name's keys or an engine id.
TEST(SnmpV3User, ZZNoSecretInTheLog) {
  const std::string log = AllLogText();
  ASSERT_NE(log.find("[addSnmpv3User] m_servicFlow"), std::string::npos) << "no log lines found";
  for (const char* secret : {"authpass1", "privpass1", "privpass2", "privpassX", "maplesyrup", "80001f8880",
                             "\x80\x00\x1f"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}
