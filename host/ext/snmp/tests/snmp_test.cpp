// The SNMP classes against Debian's snmpd.
#include <gtest/gtest.h>

#include "SnmpdPeer.h"
#include "snmp_pp/snmp_pp.h"

namespace {

// Runs the SNMP classes against one shared snmptest::Snmpd, then checks the value and address
// classes by themselves. Tests of this fixture open their own Snmp session, aim it at
// agent->Target() and can count what really arrived with PacketsFrom, which searches the agent's
// log for the session's local port. The SnmpValues and SnmpAddresses tests need no agent: they run
// tables of texts and bytes through the constructors and through Vb, comparing validity, printed
// form and octets.
class SnmpAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent = new snmptest::Snmpd();
    // Start returns true once the agent has answered a get. On failure the message shows what
    // snmpd itself printed.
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
  // The base constructor runs first, so the start value set in the body is the one that stays. The
  // field holds the last id used: a start of 1500 makes the first request 1501.
  NumberedSnmp(int& status, unsigned short port, unsigned long start) : Snmp(status, port) { m_ulCurrentReqId = start; }
};

TEST_F(SnmpAgent, GetFromAChosenLocalPortWithOwnRequestIds) {
  int port = tolva_test::FreePort();
  int status = -99;
  // The fixed local port lets PacketsFrom pick this session's packets out of the agent's log.
  NumberedSnmp s(status, static_cast<unsigned short>(port), 1500);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  EXPECT_EQ(s.get_local_port(), port);
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.6.0"));
  // The leading dot is accepted and means the same oid.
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
  // Compares the first six sub-identifiers, so any object below 1.3.6.1.4.1 will do.
  EXPECT_EQ(objectId.nCompare(6, Oid("1.3.6.1.4.1")), 0);
  // Under v2c a missing object marks its own binding and leaves the other three usable. Reading a
  // value from it is refused, as the next check shows.
  EXPECT_EQ(pdu[3].get_exception_status(), sNMP_SYNTAX_NOSUCHOBJECT);
  EXPECT_EQ(pdu[3].get_value(location), SNMP_CLASS_INVALID);
  // Exactly one packet means that no retry was sent. The count belongs here, before the get_next
  // adds another from the same port.
  EXPECT_EQ(agent->PacketsFrom(static_cast<unsigned short>(port)), 1);

  // get_next walks on; uptime ticks are TimeTicks.
  Pdu next;
  next += Vb(Oid("1.3.6.1.2.1.1.3"));
  ASSERT_EQ(s.get_next(next, agent->Target()), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(next.get_request_id(), 1502u);
  EXPECT_EQ(next[0].get_oid(), Oid("1.3.6.1.2.1.1.3.0"));
  EXPECT_EQ(next[0].get_syntax(), sNMP_SYNTAX_TIMETICKS);
  // Requests and direct callers draw from the same counter: 1501 went to the get, 1502 to the
  // get_next, and this call takes 1503.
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
  // Version 1 has its own, smaller set of error codes, so the refusal arrives as 2 and not as one
  // of the v2c access errors.
  v1.set_version(version1);
  int rc = s.set(set, v1);
  EXPECT_EQ(rc, 2) << Snmp::error_msg(rc);
  EXPECT_EQ(set.get_error_status(), 2);
  EXPECT_EQ(set.get_error_index(), 1);

  // A wrong community gets no answer at all.
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  // An agent drops a community it does not know without replying, so this waits out both tries of
  // 0.2 s.
  EXPECT_EQ(s.get(pdu, agent->Target("wrong")), SNMP_CLASS_TIMEOUT);
  EXPECT_STREQ(Snmp::error_msg(SNMP_CLASS_TIMEOUT), "SNMP: Timeout");

  // Bad targets and pdus.
  CTarget bad(UdpAddress("not-an-address"));
  // The pdu is a good one here and the target is good in the two checks that follow, so each code
  // points to a single cause.
  EXPECT_EQ(s.get(pdu, bad), SNMP_CLASS_INVALID_TARGET);
  Pdu empty;
  EXPECT_EQ(s.get(empty, agent->Target()), SNMP_CLASS_INVALID_PDU);
  Pdu badOid;
  badOid += Vb(Oid("1.3.x"));
  EXPECT_EQ(s.get(badOid, agent->Target()), SNMP_CLASS_INVALID_OID);

  // A port in use.
  int taken = -99;
  // The first session is still open and holds the port; the constructor reports the clash through
  // its status argument.
  Snmp second(taken, s.get_local_port());
  EXPECT_EQ(taken, SNMP_CLASS_TL_IN_USE);
}

// An address value that holds no address, or an IPv6 address given as an
// IpAddress, is refused by the coder: nothing reaches the agent.
TEST_F(SnmpAgent, InvalidAddressesAreNotSent) {
  int status = -99;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  // Two octets where a MAC address needs six, so this value is invalid from the start.
  const MacAddress shortMac("00:1a");
  const GenAddress none("not an address");
  // A valid address, but the SNMP IpAddress type has room for four octets and this one has
  // sixteen.
  const IpAddress v6("fe80::1");
  // The casts give the list a single element type; without them the three different pointer types
  // could not form one.
  for (const SnmpSyntax* value : {static_cast<const SnmpSyntax*>(&shortMac), static_cast<const SnmpSyntax*>(&none),
                                  static_cast<const SnmpSyntax*>(&v6)}) {
    Pdu set;
    Vb vb(Oid("1.3.6.1.2.1.1.6.0"));
    vb.set_value(*value);
    set += vb;
    // This community may write sysLocation, so access rights cannot be the reason for the refusal.
    EXPECT_EQ(s.set(set, agent->Target("private")), SNMP_CLASS_INVALID_PDU);
  }
  // The return code alone would not show that nothing was sent; the agent's log does. The session
  // sends no other request, so the count has to be zero.
  EXPECT_EQ(agent->PacketsFrom(s.get_local_port()), 0);
}

TEST(SnmpValues, TextsAndBindings) {
  EXPECT_EQ(Oid("1.3.6.1").get_printable(), "1.3.6.1");
  EXPECT_FALSE(Oid("1..3").valid());
  EXPECT_FALSE(Oid("1.3.").valid());
  // An oid that is a prefix of another sorts before it.
  EXPECT_LT(Oid("1.3.6"), Oid("1.3.6.1"));
  UdpAddress a("10.0.0.1/1161");
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.get_port(), 1161);
  // The slash form is printed whichever separator was read.
  EXPECT_EQ(a.get_printable(), "10.0.0.1/1161");
  UdpAddress b("[::1]:162");
  EXPECT_TRUE(b.is_ipv6());
  EXPECT_EQ(b.get_port(), 162);
  EXPECT_FALSE(UdpAddress("10.0.0.1/99999").valid());
  // The length is given explicitly, and octets that are not printable come out as hex pairs.
  EXPECT_EQ(OctetStr(std::string("\x01\x02", 2)).get_printable(), "01 02");
  Vb vb(Oid("1.2"));
  vb.set_value(Counter64(1, 2));
  Vb copy = vb;
  Counter64 c;
  ASSERT_EQ(copy.get_value(c), SNMP_CLASS_SUCCESS);
  // The constructor takes the high half first: 1 and 2 make 4294967296 + 2.
  EXPECT_EQ(static_cast<uint64_t>(c), (uint64_t(1) << 32) + 2);
  Pdu p;
  p += vb;
  p += vb;
  // trim drops one binding from the end, leaving one of the two.
  EXPECT_TRUE(p.trim());
  EXPECT_EQ(p.get_vb_count(), 1);
  // An index past the end is reported by the return value.
  EXPECT_FALSE(p.get_vb(copy, 3));
}

// Text forms of the address values: what each text reads as and prints.
TEST(SnmpAddresses, TextForms) {
  // One row: the text, the kind it should give, its printed form and the octet count. Rows marked
  // type_invalid expect empty text and no octets. In the tables for a single class, kind just
  // separates valid from invalid; the generic table compares it exactly.
  struct Case {
    const char* text;
    Address::addr_type kind;  // type_invalid: no such text
    const char* printable;
    size_t octets;
  };
  const Case ip[] = {{"10.1.2.3", Address::type_ip, "10.1.2.3", 4},
                     {"fe80::1", Address::type_ip, "fe80::1", 16},
                     {"10.1.2", Address::type_invalid, "", 0},
                     {"10.1.2.300", Address::type_invalid, "", 0}};
  for (const Case& c : ip) {
    SCOPED_TRACE(c.text);
    IpAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
  }
  // The octets are the address plus two for the port: 4 + 2 = 6 or 16 + 2 = 18. A text without a
  // port gets 161, and IPv6 is printed in brackets even when it was read without them.
  const Case udp[] = {{"10.1.2.3/1161", Address::type_udp, "10.1.2.3/1161", 6},
                      {"10.1.2.3:162", Address::type_udp, "10.1.2.3/162", 6},
                      {"10.1.2.3", Address::type_udp, "10.1.2.3/161", 6},
                      {"[fe80::1]:9", Address::type_udp, "[fe80::1]/9", 18},
                      {"fe80::1/70", Address::type_udp, "[fe80::1]/70", 18},
                      {"10.1.2.3/65536", Address::type_invalid, "", 0},
                      {"10.1.2.3/", Address::type_invalid, "", 0},
                      {"10.1.2.3/8x", Address::type_invalid, "", 0},
                      {"[fe80::1]x9", Address::type_invalid, "", 0},
                      {"host/161", Address::type_invalid, "", 0}};
  for (const Case& c : udp) {
    SCOPED_TRACE(c.text);
    UdpAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
  }
  // Eight hex digits of network and twelve of node give 4 + 6 = 10 octets. Digit counts are exact,
  // so short numbers are not padded, and a slash cannot separate the two parts because it
  // introduces the socket.
  const Case ipx[] = {{"0000000A:0000000000BC", Address::type_ipx, "0000000a:0000000000bc", 10},
                      {"deadbeef.00e0fc-123456", Address::type_ipx, "deadbeef:00e0fc123456", 10},
                      {"12345678-aabbccddeeff", Address::type_ipx, "12345678:aabbccddeeff", 10},
                      {"1234567:aabbccddeeff", Address::type_invalid, "", 0},
                      {"12345678:aabbccddeef", Address::type_invalid, "", 0},
                      {"12345678:aabbccddeefg", Address::type_invalid, "", 0},
                      {"12345678/aabbccddeeff", Address::type_invalid, "", 0},
                      {"12345678:aabbccddeeff/5", Address::type_invalid, "", 0}};
  for (const Case& c : ipx) {
    SCOPED_TRACE(c.text);
    IpxAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
  }
  // A socket number adds two octets to the ten. If it is left out it becomes 0, unlike the UDP
  // port, but a slash with nothing after it is refused.
  const Case sock[] = {{"0000000a:0000000000bc/1105", Address::type_ipxsock, "0000000a:0000000000bc/1105", 12},
                       {"0000000a:0000000000bc", Address::type_ipxsock, "0000000a:0000000000bc/0", 12},
                       {"0000000a:0000000000bc/65536", Address::type_invalid, "", 0},
                       {"0000000a:0000000000bc/", Address::type_invalid, "", 0},
                       {"0000000a:00000000bc/1", Address::type_invalid, "", 0}};
  for (const Case& c : sock) {
    SCOPED_TRACE(c.text);
    IpxSockAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
  }
  // Either twelve digits in a row or six groups of one or two digits with the same separator
  // throughout. The last row has twelve digits in six groups, yet fails because its first group
  // has three.
  const Case mac[] = {{"00:1A:2b:01:02:03", Address::type_mac, "00:1a:2b:01:02:03", 6},
                      {"0-1a-2b-1-2-3", Address::type_mac, "00:1a:2b:01:02:03", 6},
                      {"001a2b010203", Address::type_mac, "00:1a:2b:01:02:03", 6},
                      {"00:1a:2b", Address::type_invalid, "", 0},
                      {"00:1a:2b:01:02:03:04", Address::type_invalid, "", 0},
                      {"00:1a:2b-01:02:03", Address::type_invalid, "", 0},
                      {"00:1a:2b::02:03", Address::type_invalid, "", 0},
                      {"00:1a:2b:01:02:0g", Address::type_invalid, "", 0},
                      {"001:a2:b0:10:20:3", Address::type_invalid, "", 0}};
  for (const Case& c : mac) {
    SCOPED_TRACE(c.text);
    MacAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
  }
  // The generic address finds the kind from the text.
  const Case gen[] = {{"10.1.2.3", Address::type_ip, "10.1.2.3", 4},
                      {"::1", Address::type_ip, "::1", 16},
                      {"10.1.2.3/99", Address::type_udp, "10.1.2.3/99", 6},
                      {"[::1]:99", Address::type_udp, "[::1]/99", 18},
                      {"00:1a:2b:01:02:03", Address::type_mac, "00:1a:2b:01:02:03", 6},
                      {"0000000a:0000000000bc", Address::type_ipx, "0000000a:0000000000bc", 10},
                      {"0000000a:0000000000bc/7", Address::type_ipxsock, "0000000a:0000000000bc/7", 12},
                      {"", Address::type_invalid, "", 0},
                      {"not an address", Address::type_invalid, "", 0},
                      {"00:1a:2b", Address::type_invalid, "", 0}};
  for (const Case& c : gen) {
    SCOPED_TRACE(c.text);
    GenAddress a(c.text);
    EXPECT_EQ(a.valid(), c.kind != Address::type_invalid);
    EXPECT_EQ(a.get_type(), c.kind);
    EXPECT_EQ(a.get_printable(), c.printable);
    EXPECT_EQ(a.get_octets().size(), c.octets);
    // clone hands over a new object, which the unique_ptr frees. The copy is used through the base
    // class, so it must have kept its real kind.
    std::unique_ptr<SnmpSyntax> copy(a.clone());
    EXPECT_EQ(copy->get_printable(), c.printable);
    EXPECT_EQ(copy->get_syntax(), a.get_syntax());
  }
  // A kind given reads the text as that kind only.
  EXPECT_EQ(GenAddress("10.1.2.3", Address::type_udp).get_printable(), "10.1.2.3/161");
  EXPECT_FALSE(GenAddress("10.1.2.3", Address::type_mac).valid());
  // A null text gives an invalid address. The cast picks the text constructor, which a bare
  // nullptr might leave ambiguous.
  EXPECT_FALSE(UdpAddress(static_cast<const char*>(nullptr)).valid());
  EXPECT_FALSE(GenAddress(static_cast<const char*>(nullptr)).valid());
}

// The byte forms: values set into a binding, and received OCTET STRINGs
// read as each kind of address.
TEST(SnmpAddresses, BindingsAndBytes) {
  // Syntax and bytes of each value set into a binding.
  struct Sent {
    // Owned through the base class, so one table can hold every kind of address.
    std::unique_ptr<SnmpSyntax> value;
    int syntax;
    std::string bytes;
  };
  // Byte strings with zeros in them are built with an explicit length, since a plain literal would
  // end at the first zero. Ports and sockets follow the address high byte first: 161 is 00 a1, 258
  // is 01 02 and 4660 is 12 34. An IPv4 address without a port is the one case here with the
  // IpAddress syntax; the rest travel as OCTET STRINGs.
  Sent sent[] = {
      {std::unique_ptr<SnmpSyntax>(new UdpAddress("127.0.0.1/161")), sNMP_SYNTAX_OCTETS,
       std::string("\x7f\x00\x00\x01\x00\xa1", 6)},
      {std::unique_ptr<SnmpSyntax>(new UdpAddress("[::1]/258")), sNMP_SYNTAX_OCTETS,
       std::string(15, '\0') + std::string("\x01\x01\x02", 3)},
      {std::unique_ptr<SnmpSyntax>(new IpxAddress("0102030a:0b0c0d0e0f10")), sNMP_SYNTAX_OCTETS,
       "\x01\x02\x03\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
      {std::unique_ptr<SnmpSyntax>(new IpxSockAddress("0102030a:0b0c0d0e0f10/4660")), sNMP_SYNTAX_OCTETS,
       "\x01\x02\x03\x0a\x0b\x0c\x0d\x0e\x0f\x10\x12\x34"},
      {std::unique_ptr<SnmpSyntax>(new MacAddress("00:1a:2b:01:02:03")), sNMP_SYNTAX_OCTETS,
       std::string("\x00\x1a\x2b\x01\x02\x03", 6)},
      {std::unique_ptr<SnmpSyntax>(new GenAddress("10.0.0.9")), sNMP_SYNTAX_IPADDR, std::string("\x0a\x00\x00\x09", 4)},
      {std::unique_ptr<SnmpSyntax>(new GenAddress("fe80::1")), sNMP_SYNTAX_OCTETS,
       std::string("\xfe\x80", 2) + std::string(13, '\0') + "\x01"},
      {std::unique_ptr<SnmpSyntax>(new GenAddress("0000000a:0000000000bc/7")), sNMP_SYNTAX_OCTETS,
       std::string("\x00\x00\x00\x0a\x00\x00\x00\x00\x00\xbc\x00\x07", 12)},
  };
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.value->get_printable());
    Vb vb(Oid("1.3.6.1.4.1.99999.1"));
    vb.set_value(*s.value);
    EXPECT_EQ(vb.get_syntax(), s.syntax);
    EXPECT_EQ(vb.get_printable_value(), s.value->get_printable());
    if (s.syntax == sNMP_SYNTAX_OCTETS) {
      OctetStr o;
      ASSERT_EQ(vb.get_value(o), SNMP_CLASS_SUCCESS);
      EXPECT_EQ(o.bytes(), s.bytes);
    } else {
      // An IpAddress binding is not read as an OctetStr here; its octets come from the held value
      // itself.
      EXPECT_EQ(static_cast<const Address*>(vb.get_value())->get_octets(), s.bytes);
    }
    // The binding reads back as the same address, whatever kind it holds.
    GenAddress g;
    // The binding still knows which kind was set, so six octets set as a MAC address come back as
    // one.
    ASSERT_EQ(vb.get_value(g), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(g.get_printable(), s.value->get_printable());
    // A copy of the binding holds the same.
    Vb copy = vb;
    EXPECT_EQ(copy.get_printable_value(), s.value->get_printable());
  }

  // Received OCTET STRINGs of each length, read as each kind: the printable
  // text, or "-" when the binding holds no such address.
  struct Received {
    // Bytes as an agent would send them, with no kind attached. The length decides: 4 or 16 is IP,
    // 6 or 18 is UDP, 10 is IPX and 12 is IPX with socket. Six octets also read as a MAC address
    // when asked for, but the generic address takes them as UDP. Eight octets or none match
    // nothing.
    std::string bytes;
    const char *udp, *ip, *ipx, *sock, *mac, *gen;
  } received[] = {
      {std::string("\x7f\x00\x00\x01\x00\xa1", 6), "127.0.0.1/161", "-", "-", "-", "7f:00:00:01:00:a1",
       "127.0.0.1/161"},
      {std::string("\x0a\x00\x00\x09", 4), "-", "10.0.0.9", "-", "-", "-", "10.0.0.9"},
      {std::string("\x01\x02\x03\x0a\x0b\x0c\x0d\x0e\x0f\x10"), "-", "-", "0102030a:0b0c0d0e0f10", "-", "-",
       "0102030a:0b0c0d0e0f10"},
      {std::string("\x01\x02\x03\x0a\x0b\x0c\x0d\x0e\x0f\x10\x12\x34"), "-", "-", "-", "0102030a:0b0c0d0e0f10/4660",
       "-", "0102030a:0b0c0d0e0f10/4660"},
      {std::string(15, '\0') + "\x01\x01\x02", "[::1]/258", "-", "-", "-", "-", "[::1]/258"},
      {std::string("\xfe\x80", 2) + std::string(13, '\0') + "\x01", "-", "fe80::1", "-", "-", "-", "fe80::1"},
      {"abcdefgh", "-", "-", "-", "-", "-", "-"},
      {"", "-", "-", "-", "-", "-", "-"},
  };
  // The address comes by reference, so the text is taken after get_value has filled it, whatever
  // order the two arguments are evaluated in.
  auto text = [](int rc, const Address& a) { return rc == SNMP_CLASS_SUCCESS ? a.get_printable() : std::string("-"); };
  for (const Received& r : received) {
    SCOPED_TRACE(r.gen);
    Vb vb(Oid("1.2"));
    vb.set_value(OctetStr(r.bytes));
    // Fresh objects in each round, so no address left from the row before can pass for a result.
    UdpAddress udp;
    IpAddress ip;
    IpxAddress ipx;
    IpxSockAddress sock;
    MacAddress mac;
    GenAddress gen;
    EXPECT_EQ(text(vb.get_value(udp), udp), r.udp);
    EXPECT_EQ(text(vb.get_value(ip), ip), r.ip);
    EXPECT_EQ(text(vb.get_value(ipx), ipx), r.ipx);
    EXPECT_EQ(text(vb.get_value(sock), sock), r.sock);
    EXPECT_EQ(text(vb.get_value(mac), mac), r.mac);
    EXPECT_EQ(text(vb.get_value(gen), gen), r.gen);
  }
  // An IpAddress binding reads as a UDP address of port 0 and as itself.
  Vb ipvb(Oid("1.2"));
  ipvb.set_value(IpAddress("10.0.0.9"));
  UdpAddress udp;
  ASSERT_EQ(ipvb.get_value(udp), SNMP_CLASS_SUCCESS);
  // The binding holds no port, and it is given as 0 here; the 161 used for a text without a port
  // does not apply.
  EXPECT_EQ(udp.get_printable(), "10.0.0.9/0");
  GenAddress gen;
  ASSERT_EQ(ipvb.get_value(gen), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(gen.get_type(), Address::type_ip);
  MacAddress mac;
  // Four octets cannot make a MAC address, so the conversion is refused.
  EXPECT_EQ(ipvb.get_value(mac), SNMP_CLASS_INVALID);
  // Nothing but addresses and octets: an integer is none of them.
  Vb intvb(Oid("1.2"));
  intvb.set_value(SnmpInt32(5));
  EXPECT_EQ(intvb.get_value(gen), SNMP_CLASS_INVALID);
  EXPECT_EQ(intvb.get_value(udp), SNMP_CLASS_INVALID);
  EXPECT_EQ(intvb.get_value(mac), SNMP_CLASS_INVALID);
  // A MAC address held in a binding reads back as a MAC address.
  Vb macvb(Oid("1.2"));
  macvb.set_value(MacAddress("00:1a:2b:01:02:03"));
  ASSERT_EQ(macvb.get_value(gen), SNMP_CLASS_SUCCESS);
  // The same number of octets received as a plain OCTET STRING would read as UDP; here the kind
  // set into the binding wins.
  EXPECT_EQ(gen.get_type(), Address::type_mac);
}

}  // namespace
