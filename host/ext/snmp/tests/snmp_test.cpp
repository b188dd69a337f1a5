// The SNMP classes against Debian's snmpd.
#include <gtest/gtest.h>

#include "SnmpdPeer.h"
#include "snmp_pp/snmp_pp.h"

namespace {

class SnmpAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent = new snmptest::Snmpd();
    ASSERT_TRUE(agent->Start()) << tolva_test::ReadFile(agent->dir.File("snmpd.out"));
  }
  static void TearDownTestSuite() {
    delete agent;
    agent = nullptr;
  }
  static snmptest::Snmpd* agent;
};
snmptest::Snmpd* SnmpAgent::agent = nullptr;

// A session whose request ids start at a chosen value.
class NumberedSnmp : public Snmp {
 public:
  NumberedSnmp(int& status, unsigned short port, unsigned long start) : Snmp(status, port) { m_ulCurrentReqId = start; }
};

TEST_F(SnmpAgent, GetFromAChosenLocalPortWithOwnRequestIds) {
  int port = tolva_test::FreePort();
  int status = -99;
  NumberedSnmp s(status, static_cast<unsigned short>(port), 1500);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  EXPECT_EQ(s.get_local_port(), port);
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.6.0"));
  pdu += Vb(Oid(".1.3.6.1.2.1.1.7.0"));
  pdu += Vb(Oid("1.3.6.1.2.1.1.2.0"));
  pdu += Vb(Oid("1.3.6.1.2.1.1.99.0"));
  ASSERT_EQ(s.get(pdu, agent->Target()), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(pdu.get_request_id(), 1501u);
  ASSERT_EQ(pdu.get_vb_count(), 4);
  OctetStr location;
  ASSERT_EQ(pdu[0].get_value(location), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(location.get_printable(), "tolva-test-lab");
  long services = 0;
  ASSERT_EQ(pdu[1].get_value(services), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(services, 72);
  Oid objectId;
  ASSERT_EQ(pdu[2].get_value(objectId), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(objectId.nCompare(6, Oid("1.3.6.1.4.1")), 0);
  EXPECT_EQ(pdu[3].get_exception_status(), sNMP_SYNTAX_NOSUCHOBJECT);
  EXPECT_EQ(pdu[3].get_value(location), SNMP_CLASS_INVALID);
  EXPECT_EQ(agent->PacketsFrom(static_cast<unsigned short>(port)), 1);

  // get_next walks on; uptime ticks are TimeTicks.
  Pdu next;
  next += Vb(Oid("1.3.6.1.2.1.1.3"));
  ASSERT_EQ(s.get_next(next, agent->Target()), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(next.get_request_id(), 1502u);
  EXPECT_EQ(next[0].get_oid(), Oid("1.3.6.1.2.1.1.3.0"));
  EXPECT_EQ(next[0].get_syntax(), sNMP_SYNTAX_TIMETICKS);
  EXPECT_EQ(s.MyMakeReqId(), 1503u);
}

TEST_F(SnmpAgent, SetErrorsAndTimeouts) {
  int status = -99;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  Pdu set;
  Vb vb(Oid("1.3.6.1.2.1.1.6.0"));
  vb.set_value(OctetStr("moved"));
  set += vb;
  // v1 with the read-only community: the agent refuses (noSuchName).
  CTarget v1 = agent->Target();
  v1.set_version(version1);
  int rc = s.set(set, v1);
  EXPECT_EQ(rc, 2) << Snmp::error_msg(rc);
  EXPECT_EQ(set.get_error_status(), 2);
  EXPECT_EQ(set.get_error_index(), 1);

  // A wrong community gets no answer at all.
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  EXPECT_EQ(s.get(pdu, agent->Target("wrong")), SNMP_CLASS_TIMEOUT);
  EXPECT_STREQ(Snmp::error_msg(SNMP_CLASS_TIMEOUT), "SNMP: Timeout");

  // Bad targets and pdus.
  CTarget bad(UdpAddress("not-an-address"));
  EXPECT_EQ(s.get(pdu, bad), SNMP_CLASS_INVALID_TARGET);
  Pdu empty;
  EXPECT_EQ(s.get(empty, agent->Target()), SNMP_CLASS_INVALID_PDU);
  Pdu badOid;
  badOid += Vb(Oid("1.3.x"));
  EXPECT_EQ(s.get(badOid, agent->Target()), SNMP_CLASS_INVALID_OID);

  // A port in use.
  int taken = -99;
  Snmp second(taken, s.get_local_port());
  EXPECT_EQ(taken, SNMP_CLASS_TL_IN_USE);
}

TEST(SnmpValues, TextsAndBindings) {
  EXPECT_EQ(Oid("1.3.6.1").get_printable(), "1.3.6.1");
  EXPECT_FALSE(Oid("1..3").valid());
  EXPECT_FALSE(Oid("1.3.").valid());
  EXPECT_LT(Oid("1.3.6"), Oid("1.3.6.1"));
  UdpAddress a("10.0.0.1/1161");
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.get_port(), 1161);
  EXPECT_EQ(a.get_printable(), "10.0.0.1/1161");
  UdpAddress b("[::1]:162");
  EXPECT_TRUE(b.is_ipv6());
  EXPECT_EQ(b.get_port(), 162);
  EXPECT_FALSE(UdpAddress("10.0.0.1/99999").valid());
  EXPECT_EQ(OctetStr(std::string("\x01\x02", 2)).get_printable(), "01 02");
  Vb vb(Oid("1.2"));
  vb.set_value(Counter64(1, 2));
  Vb copy = vb;
  Counter64 c;
  ASSERT_EQ(copy.get_value(c), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(static_cast<uint64_t>(c), (uint64_t(1) << 32) + 2);
  Pdu p;
  p += vb;
  p += vb;
  EXPECT_TRUE(p.trim());
  EXPECT_EQ(p.get_vb_count(), 1);
  EXPECT_FALSE(p.get_vb(copy, 3));
}

}  // namespace
