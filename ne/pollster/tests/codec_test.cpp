// The operation base without an agent: index encoding and decoding, value
// conversion, authentication reports, result codes and rows.
#include <gtest/gtest.h>

#include "CAbstractSnmpOper.h"
#include "ConfigFileParser.h"

using namespace UFSNMP;

namespace {

// Exposes the services of the base.
class Probe : public CAbstractSnmpOper {
 public:
  // Each Probe here is built with OPER_GET and a null third argument, so the services under test
  // have to work without that object.
  explicit Probe(const SnmpOperPara& p) : CAbstractSnmpOper(OPER_GET, p, nullptr) {}
  // Does nothing and returns 0; the tests call the decoding, conversion and row services directly
  // and send no request.
  int SendSnmpRequest(int) override { return 0; }
  using CAbstractSnmpOper::AppendIndexToOid;
  using CAbstractSnmpOper::CheckAuthStatus;
  using CAbstractSnmpOper::InitTarget;
  using CAbstractSnmpOper::SetIndexValueFromOid;
  using CAbstractSnmpOper::ValueToVb;
  using CAbstractSnmpOper::VbToValue;
  // Plants the raw status that GetResult translates, so each status can be tried without a
  // request.
  void SetStatus(int s) { m_iStatus = s; }
  // Returned by reference so that a test can put in a whole result set of its own.
  std::vector<ResultColumn>& Result() { return m_VectorForResult; }
  const std::list<InPutPara>& Inputs() const { return m_inputList; }
};

// The default "?" stands for an index whose value is not given. The decoding tests leave it, as
// the value is to come from the OID; in the encoding test an index still holding "?" adds nothing,
// so i = 7 followed by an unset n gives 1.7. A length of -1 is used where the number of
// sub-identifiers is not fixed.
InPutPara Index(const char* name, int syntax, int oidLength, const TEValue& value = TEValue("?")) {
  InPutPara e;
  e.strName = name;
  e.iSyntax = syntax;
  e.iOidLength = oidLength;
  e.value = value;
  return e;
}

ResultColumn Col(const char* name) {
  ResultColumn c;
  c.strName = name;
  return c;
}

// Timeout 10 and 3 retries are what ValuesAndTargets reads back from the target, so a change here
// has to be made there as well. Version 1 is enough for the tests that build no target.
SnmpOperPara Para(int version = 1) {
  SnmpOperPara p;
  p.strDevIP = "127.0.0.1";
  p.devPara.iSnmpVersion = version;
  p.devPara.usTimeout = 10;
  p.devPara.usRetries = 3;
  return p;
}

// Runs one index decoding and returns the decoded values as text. The index list and the result
// columns are built from the same vector, so they match by name and order; the OID handed in is
// the column OID with the suffix behind it.
std::string Decoded(Probe& op, const char* column, const char* suffix, const std::vector<InPutPara>& idx) {
  op.SetIndexParaList(std::list<InPutPara>(idx.begin(), idx.end()));
  std::vector<ResultColumn> cols;
  for (const InPutPara& e : idx) cols.push_back(Col(e.strName.c_str()));
  Oid base(column);
  Oid full((std::string(column) + "." + suffix).c_str());
  op.SetIndexValueFromOid(full, base, cols);
  std::string out;
  // A column that received no value prints "-", one that received an empty value prints nothing.
  // The two must stay apart: an expected "" means that a value was stored and its text is empty.
  for (ResultColumn& c : cols) out += (out.empty() ? "" : ",") + (c.values.empty() ? "-" : c.values[0].As_std_string());
  return out;
}

TEST(OperationBase, IndexDecoding) {
  Probe op(Para());
  const char* col = "1.3.6.1.4.1.99999.5.1.2";
  // The leading 3 is the length of the string and is not part of the value. In the next case the
  // same text comes without a length, and 97 must then be read as the first character.
  EXPECT_EQ(Decoded(op, col, "3.97.98.99", {Index("n", OctetStr_string, -1)}), "abc");
  EXPECT_EQ(Decoded(op, col, "97.98.99", {Index("n", OctetStr_string, -1)}), "abc");  // implied
  // The integer takes one sub-identifier, 5, and the string starts behind it: length 3, then
  // 97.98.99. A wrong step over the first index would shift the second.
  EXPECT_EQ(Decoded(op, col, "5.3.97.98.99", {Index("i", SnmpInt32_int, 1), Index("n", OctetStr_string, -1)}), "5,abc");
  // Each sub-identifier is one byte in decimal and is printed as two hex digits: 26 is 1a, 43 is
  // 2b, and 0 keeps its leading zero.
  EXPECT_EQ(Decoded(op, col, "0.26.43.1.2.3", {Index("m", MacAddress_string, 6)}), "00:1a:2b:01:02:03");
  EXPECT_EQ(Decoded(op, col, "254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1", {Index("a", IpV6Address_string, 16)}), "fe80::1");
  EXPECT_EQ(Decoded(op, col, "10.1.2.3", {Index("a", IpAddress_string, 4)}), "10.1.2.3");
  // Eight to fifteen sub-identifiers are no address the SNMP layer prints.
  EXPECT_EQ(Decoded(op, col, "254.128.0.0.0.0.0.1", {Index("a", IpAddress_string, -1)}), "");
  // An octet string is read through a 1024-byte buffer.
  std::string longIndex = "2000";
  // The suffix becomes 2000 followed by 2000 times 97, so the length in front is true and only the
  // buffer limits the result to 1024 characters.
  for (int i = 0; i < 2000; ++i) longIndex += ".97";
  EXPECT_EQ(Decoded(op, col, longIndex.c_str(), {Index("n", OctetStr_string, -1)}), std::string(1024, 'a'));
}

TEST(OperationBase, IndexWithoutValueClassGetsANullCell) {
  Probe op(Para());
  // The suffix 4.7 below holds one sub-identifier for each index. Index x has no syntax to read
  // its 4 with, yet it must still fill a cell, or its column would be one row shorter than the
  // others.
  op.SetIndexParaList({Index("x", SYNTAX_NOT_SET, 1), Index("i", SnmpInt32_int, 1)});
  std::vector<ResultColumn> cols = {Col("x"), Col("i")};
  op.SetIndexValueFromOid(Oid("1.3.6.1.4.1.99999.5.1.2.4.7"), Oid("1.3.6.1.4.1.99999.5.1.2"), cols);
  // The row keeps its place in the index column: one null value of state 0.
  ASSERT_EQ(cols[0].values.size(), 1u);
  ASSERT_EQ(cols[0].cellStatus.size(), 1u);
  EXPECT_TRUE(cols[0].values[0].IsNull());
  EXPECT_EQ(cols[0].cellStatus[0], 0);
}

TEST(OperationBase, RowStatusLeavesTheInputsWithEachIndex) {
  InPutPara leaf = Index("v", SnmpInt32_int, 0);
  InPutPara status = Index("rs", SnmpInt32_int, 0);
  // A local object handed over by address and used by both cases, so the operation must not free
  // it.
  MibRowStatus rowStatus("rs", "1.3.6.1.4.1.99999.5.1.9", OPER_CREATE, 4);
  struct Case {
    bool withIndex;
    size_t inputsLeft;
  } cases[] = {{true, 1}, {false, 3}};  // without an index nothing is taken out
  for (const Case& c : cases) {
    Probe op(Para());
    op.SetRowStatus(&rowStatus);
    std::list<InPutPara> idx;
    if (c.withIndex) idx.push_back(Index("i", SnmpInt32_int, 1));
    op.SetIndexParaList(idx);
    // The inputs come last because they are filtered as they are set, against the row status and
    // the index list already in place. With index i, both rs and i are dropped from the three
    // inputs and v remains.
    op.SetInputParaList({leaf, status, Index("i", SnmpInt32_int, 1)});
    EXPECT_EQ(op.Inputs().size(), c.inputsLeft) << c.withIndex;
  }
}

TEST(OperationBase, IndexEncoding) {
  Probe op(Para());
  struct Case {
    std::vector<InPutPara> idx;
    // Mode 1 writes the length before each string, mode 2 leaves it out for the last index, and
    // mode 0 adds nothing. With ab and c in mode 2 the result is 1.2.97.98.99: length 2, a and b,
    // then c as 99 without its length.
    int mode;
    const char* oid;
  } cases[] = {
      {{Index("n", OctetStr_string, -1, TEValue("abc"))}, 1, "1.3.97.98.99"},
      {{Index("n", OctetStr_string, -1, TEValue("abc"))}, 2, "1.97.98.99"},
      {{Index("n", OctetStr_string, -1, TEValue("abc"))}, 0, "1"},
      {{Index("n", OctetStr_string, -1, TEValue("ab")), Index("m", OctetStr_string, -1, TEValue("c"))},
       2,
       "1.2.97.98.99"},
      {{Index("i", SnmpInt32_int, 1, TEValue(7)), Index("n", OctetStr_string, -1)}, 1, "1.7"},
      {{Index("m", MacAddress_string, 6, TEValue("00:1a:2B"))}, 1, "1.0.26.43"},
      {{Index("a", IpAddress_string, 4, TEValue("10.0.0.9"))}, 1, "1.10.0.0.9"},
  };
  // One Probe serves all cases, so SetIndexParaList has to replace the list of the case before.
  // The OID starts afresh at 1, and the index is appended behind it.
  for (const Case& c : cases) {
    op.SetIndexParaList(std::list<InPutPara>(c.idx.begin(), c.idx.end()));
    Oid o("1");
    op.AppendIndexToOid(o, c.mode);
    EXPECT_EQ(o.get_printable(), c.oid);
  }
}

TEST(OperationBase, ResultCodesAndReports) {
  Probe op(Para());
  struct {
    // Statuses 2 and 5 fit 0x2120e360 plus the status; 6 and 18 fit 0x2400001a plus the status, as
    // 0x1a + 18 is 0x2c. Status -5 has a code of its own, while 0 and -1 come back unchanged.
    int status, result;
  } codes[] = {{2, 0x2120e362}, {5, 0x2120e365}, {6, 0x24000020}, {18, 0x2400002c}, {-5, 0x2400002e}, {0, 0}, {-1, -1}};
  for (auto c : codes) {
    op.SetStatus(c.status);
    EXPECT_EQ(op.GetResult(), c.result) << c.status;
  }
  // The reply OID is judged against the one asked for: below it gives 0, a report counter of the
  // SNMPv3 security or dispatch MIB gives 103, and an OID that is neither gives -1.
  const Oid asked("1.3.6.1.2.1.2.2.1.2");
  EXPECT_EQ(op.CheckAuthStatus(Oid("1.3.6.1.2.1.2.2.1.2.7"), asked), 0);
  EXPECT_EQ(op.CheckAuthStatus(Oid("1.3.6.1.6.3.15.1.1.4.0"), asked), 103);
  EXPECT_EQ(op.CheckAuthStatus(Oid("1.3.6.1.6.3.11.2.1.3.0"), asked), 103);
  EXPECT_EQ(op.CheckAuthStatus(Oid("1.3.6.1.2.1.3.1"), asked), -1);
}

TEST(OperationBase, ValuesAndTargets) {
  Probe op(Para(2));
  // The target has to be initialised before GetTarget is used. Version 2 must yield a community
  // target, which the cast below checks before the pointer is read.
  ASSERT_TRUE(op.InitTarget());
  const CTarget* t = dynamic_cast<const CTarget*>(op.GetTarget());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_version(), version2c);
  // The 10 set in Para becomes 1000, a factor of 100, because SNMP++ keeps target timeouts in
  // hundredths of a second.
  EXPECT_EQ(t->get_timeout(), 1000u);
  EXPECT_EQ(t->get_retry(), 3);

  // This variable lives outside the Probe, so the test sets it and does not depend on a value left
  // by an earlier test.
  m_servicFlow = 0;
  Vb vb(Oid("1.2"));
  // One class gives two syntaxes, chosen by the text: an IPv6 address goes out as a string of 16
  // octets, an IPv4 address as an IpAddress.
  op.ValueToVb(VC_IPADDRESS, TEValue("fe80::1"), vb);
  EXPECT_EQ(vb.get_syntax(), sNMP_SYNTAX_OCTETS);
  OctetStr s;
  ASSERT_EQ(vb.get_value(s), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(s.len(), 16u);
  op.ValueToVb(VC_IPADDRESS, TEValue("10.1.1.1"), vb);
  EXPECT_EQ(vb.get_syntax(), sNMP_SYNTAX_IPADDR);
  op.ValueToVb(VC_UINT32, TEValue(7u), vb);
  EXPECT_EQ(vb.get_syntax(), 0x42);
  // The number is 2^32 + 1, so both 32-bit halves are needed; without the high half it would read
  // back as 1. A double holds it exactly, which makes the comparison below sound.
  op.ValueToVb(VC_COUNTER64, TEValue("4294967297"), vb);
  TEValue v;
  op.VbToValue(VC_COUNTER64, v, vb);
  EXPECT_DOUBLE_EQ(static_cast<double>(v), 4294967297.0);
  // A number beyond 64 bits, or none, is not sent as a counter at all.
  for (const char* bad : {"99999999999999999999", "x1"}) {
    // The binding still holds the Counter64 from above when the first bad text arrives. The NULL
    // syntax thus shows that a failed conversion clears the old number, which would otherwise be
    // sent under the new name.
    op.ValueToVb(VC_COUNTER64, TEValue(bad), vb);
    EXPECT_EQ(vb.get_syntax(), sNMP_SYNTAX_NULL) << bad;
  }
  op.ValueToVb(VC_MACADDRESS, TEValue("00:1a:2b:01:02:03"), vb);
  op.VbToValue(VC_MACADDRESS, v, vb);
  EXPECT_EQ(v.As_std_string(), "00:1a:2b:01:02:03");
  // Class 13: neither sent nor read.
  Vb untouched(Oid("1.2"));
  op.ValueToVb(VC_NONE, TEValue(5), untouched);
  EXPECT_EQ(untouched.get_syntax(), sNMP_SYNTAX_NULL);
}

// Address classes: what each reads from a binding (the value stays "?" when
// the binding holds no such address) and what each writes.
TEST(OperationBase, AddressValues) {
  Probe op(Para());
  // The length is given because the bytes contain zeros, and a plain C string would end after
  // 0x7f. The last two bytes are the port, high byte first: 0x00a1 is 161. The same six bytes also
  // serve as a MAC address.
  const std::string udp("\x7f\x00\x00\x01\x00\xa1", 6);
  const std::string ipx("\x01\x02\x03\x0a\x0b\x0c\x0d\x0e\x0f\x10");
  // Two leading bytes, 13 zeros and a final 1 make the 16 bytes of fe80::1.
  const std::string v6 = std::string("\xfe\x80", 2) + std::string(13, '\0') + "\x01";
  struct Read {
    int cls;
    std::shared_ptr<SnmpSyntax> value;  // null: an endOfMibView exception
    const char* text;
  } reads[] = {
      {VC_UDPADDRESS, std::make_shared<OctetStr>(udp), "127.0.0.1/161"},
      {VC_UDPADDRESS, std::make_shared<IpAddress>("10.0.0.9"), "10.0.0.9/0"},
      {VC_UDPADDRESS, std::make_shared<OctetStr>(udp.substr(0, 4)), "?"},
      {VC_IPADDRESS, std::make_shared<IpAddress>("10.0.0.9"), "10.0.0.9"},
      {VC_IPADDRESS, std::make_shared<OctetStr>(v6), "fe80::1"},
      {VC_IPADDRESS, std::make_shared<OctetStr>(udp), "?"},
      {VC_IPX, std::make_shared<OctetStr>(ipx), "0102030a:0b0c0d0e0f10"},
      {VC_IPX, std::make_shared<OctetStr>(ipx + "\x12\x34"), "?"},
      {VC_MACADDRESS, std::make_shared<OctetStr>(udp), "7f:00:00:01:00:a1"},
      {VC_MACADDRESS, std::make_shared<OctetStr>(ipx), "?"},
      {VC_GENADDRESS, std::make_shared<OctetStr>(ipx + "\x12\x34"), "0102030a:0b0c0d0e0f10/4660"},
      {VC_GENADDRESS, std::make_shared<OctetStr>(udp), "127.0.0.1/161"},
      {VC_GENADDRESS, std::make_shared<OctetStr>(std::string("abcdefg")), ""},
      {VC_GENADDRESS, std::make_shared<SnmpInt32>(4), ""},
      {VC_GENADDRESS, nullptr, ""},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(std::to_string(r.cls) + " " + (r.value ? r.value->get_printable() : "exception"));
    Vb vb(Oid("1.2"));
    if (r.value) {
      vb.set_value(*r.value);
    } else {
      vb.set_exception(sNMP_SYNTAX_ENDOFMIBVIEW);
    }
    TEValue v("?");
    op.VbToValue(r.cls, v, vb);
    EXPECT_EQ(v.As_std_string(), r.text);
  }

  struct Write {
    int cls;
    const char* text;
    int syntax;
    // Refused text still yields the syntax of a named class, with an invalid address behind it;
    // only the general class falls back to NULL. A missing IPX socket is filled with two zero
    // bytes in the IPX class, giving 12 bytes, while the general class writes the bare 10.
    std::string bytes;  // empty: the value is no address and is not sent
  } writes[] = {
      {VC_UDPADDRESS, "127.0.0.1:161", sNMP_SYNTAX_OCTETS, udp},
      {VC_UDPADDRESS, "[fe80::1]/161", sNMP_SYNTAX_OCTETS, v6 + std::string("\x00\xa1", 2)},
      {VC_UDPADDRESS, "127.0.0.1/x", sNMP_SYNTAX_OCTETS, ""},
      {VC_IPX, "0102030a:0b0c0d0e0f10/4660", sNMP_SYNTAX_OCTETS, ipx + "\x12\x34"},
      {VC_IPX, "0102030a:0b0c0d0e0f10", sNMP_SYNTAX_OCTETS, ipx + std::string(2, '\0')},
      {VC_IPX, "00:1a:2b", sNMP_SYNTAX_OCTETS, ""},
      {VC_MACADDRESS, "7F-0-0-1-0-A1", sNMP_SYNTAX_OCTETS, udp},
      {VC_MACADDRESS, "7f:00:00:01:00", sNMP_SYNTAX_OCTETS, ""},
      {VC_GENADDRESS, "10.0.0.9", sNMP_SYNTAX_IPADDR, std::string("\x0a\x00\x00\x09", 4)},
      {VC_GENADDRESS, "fe80::1", sNMP_SYNTAX_OCTETS, v6},
      {VC_GENADDRESS, "7f:00:00:01:00:a1", sNMP_SYNTAX_OCTETS, udp},
      {VC_GENADDRESS, "0102030a:0b0c0d0e0f10", sNMP_SYNTAX_OCTETS, ipx},
      {VC_GENADDRESS, "no address", sNMP_SYNTAX_NULL, ""},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(std::to_string(w.cls) + " " + w.text);
    Vb vb(Oid("1.2"));
    op.ValueToVb(w.cls, TEValue(std::string(w.text)), vb);
    EXPECT_EQ(vb.get_syntax(), w.syntax);
    // Points into vb and is valid only as long as vb is. The cast must succeed for refused values
    // too, so the converter has to store an invalid address object and not leave the binding
    // without one.
    const Address* a = dynamic_cast<const Address*>(vb.get_value());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->valid(), !w.bytes.empty());
    EXPECT_EQ(a->get_octets(), w.bytes);
  }
}

TEST(OperationBase, Rows) {
  Probe op(Para());
  // Column a gets three rows and b one, so the order of the two columns decides the row count
  // below.
  ResultColumn a = Col("a"), b = Col("b");
  for (int i = 0; i < 3; ++i) {
    a.values.push_back(TEValue(i));
    a.cellStatus.push_back(0);
  }
  b.values.push_back(TEValue("x"));
  b.cellStatus.push_back(2);
  op.Result() = {a, b};
  EXPECT_EQ(op.GetRowCount(), 1);  // the last column's values
  op.Result() = {b, a};
  EXPECT_EQ(op.GetRowCount(), 3);
  ZetoParaList row;
  // Rows count from 0, so 2 is the last row while a stands last. Only a reaches it, and the row is
  // still delivered, with one cell.
  ASSERT_TRUE(op.GetRow(row, 2));
  EXPECT_EQ(row.Count(), 1u);  // b is shorter than row 2
  TEValue v;
  // Starts at a value that no cell here holds, so the 2 below must have come from the status list
  // of b.
  int st = -1;
  EXPECT_TRUE(op.GetCellValue("b", v, st, 0));
  EXPECT_EQ(st, 2);
  EXPECT_FALSE(op.GetCellValue("b", v, st, 1));  // beyond the column
  EXPECT_FALSE(op.GetCellValue("zz", v, st, 0));
  EXPECT_FALSE(op.GetRow(row, 3));
}

}  // namespace
