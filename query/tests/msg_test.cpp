// The engine's messages: BER round trips, OPTIONAL members, the change notice
// of a table without rows, wrong list tags, and a sample checked by pyasn1.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "AsnCodec.h"
#include "CSM_Exception.h"
#include "PlinthCommon.h"
#include "QuestorMsg.h"
#include "TestSupport.h"

namespace {

// Turns messages into BER and back, and checks both the bytes and single members. RoundTrip
// encodes a message, decodes the bytes into a fresh object and encodes that again; equal bytes
// mean that nothing encoded was lost in decoding. A member skipped by encoder and decoder alike
// would still pass, so the tests also read values from the object it returns. Its checks are
// non-fatal, so that object is never null, even after a failure. The refusal tests feed
// hand-written bytes to the lists, and the last test has a foreign decoder read the encoder's
// output.
template <typename T>
std::unique_ptr<T> RoundTrip(const T& in, std::string* bytesOut = nullptr) {
  std::string bytes;
  EXPECT_TRUE(AsnEncode(in, bytes)) << in.typeName();
  if (bytesOut != nullptr) *bytesOut = bytes;
  std::unique_ptr<T> out(new T());
  EXPECT_TRUE(AsnDecode(*out, bytes)) << in.typeName();
  std::string again;
  EXPECT_TRUE(AsnEncode(*out, again));
  EXPECT_EQ(bytes, again) << in.typeName();
  return out;
}

// Builds rows times two cells, each holding its row number as text. The list is allocated even for
// rows = 0, so the member is then present but empty, not absent.
AsnKLDMemTableChgNotify ChangeNotice(int rows) {
  AsnKLDMemTableChgNotify n;
  n.poLstDataTable = new AsnMemCellDataLstLst();
  for (int r = 0; r < rows; ++r) {
    AsnMemCellDataLst* row = n.poLstDataTable->Append();
    for (const char* col : {"id", "iResult"}) {
      AsnMemCellData* cell = row->Append();
      cell->strName = col;
      cell->octCellValue = std::to_string(r);
      cell->iValueType = 14;
    }
  }
  n.strResType = "fiber";
  n.bIsNotify = true;
  return n;
}

}  // namespace

TEST(QuestorMsg, EveryClassRoundTrips) {
  AsnKLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 65535;
  h.iDeskID = 2;
  // This is 2^32 - 1. As a BER INTEGER its content is 00 FF FF FF FF: without the leading zero
  // octet it would read back as -1.
  h.iControlHandle = 4294967295LL;
  // The temporary unique_ptr lives to the end of the full expression, so the member is read before
  // the decoded object is freed.
  EXPECT_EQ(4294967295LL, static_cast<long long>(RoundTrip(h)->iControlHandle));

  AsnKLDUnifyQueryRet ret;
  ret.iStartRow = -1;
  ret.iTotalCount = 25000;
  EXPECT_EQ(-1, static_cast<long long>(RoundTrip(ret)->iStartRow));

  AsnKLDQuerySlipTableProgress p;
  EXPECT_FALSE(p.iQuerySN);
  // An unset OPTIONAL member must come back unset, not as a present 0. The client handle is
  // mandatory and can be dereferenced without being allocated first.
  auto p2 = RoundTrip(p);
  EXPECT_FALSE(p2->iQuerySN);
  EXPECT_EQ(0, static_cast<long long>(p2->oClientHandle->iControlHandle));
  p.iProgress = 55;
  p.iQuerySN = new AsnInt(9);
  auto p3 = RoundTrip(p);
  ASSERT_TRUE(p3->iQuerySN);
  EXPECT_EQ(9, static_cast<long long>(*p3->iQuerySN));

  AsnKLDQueryCommon c;
  c.iStartRow = -1;
  c.iIsQuery = 1;
  // Append hands back a pointer to the new element, and the value is assigned through it. The
  // first element is checked below, since the order must survive as well as the count.
  for (int v : {5, 6, 7}) *c.lstRowList.Append() = v;
  auto c2 = RoundTrip(c);
  EXPECT_FALSE(c2->iDevType);
  ASSERT_EQ(3u, c2->lstRowList.size());
  EXPECT_EQ(5, static_cast<long long>(*c2->lstRowList.begin()));
  EXPECT_STREQ("ASNULList", c2->lstRowList.typeName());
  c.iDevType = new AsnInt(12);
  EXPECT_EQ(12, static_cast<long long>(*RoundTrip(c)->iDevType));

  auto n = RoundTrip(ChangeNotice(2));
  ASSERT_TRUE(n->poLstDataTable);
  EXPECT_EQ(2u, n->poLstDataTable->size());
  EXPECT_EQ("fiber", n->strResType.str());
  EXPECT_TRUE(static_cast<bool>(n->bIsNotify));
  // This list reports the generic name of the template, while the row list above reports a name of
  // its own.
  EXPECT_STREQ("AsnSeqOf<T>", n->poLstDataTable->typeName());

  AsnKLDWindowHandleReq req;
  EXPECT_EQ(0, static_cast<long long>(req.oQueryClientHandle->iProcID));
  EXPECT_TRUE(req.strSessionID.empty());
  req.iCmdType = 1;
  req.strSessionID = "tok";
  EXPECT_EQ("tok", RoundTrip(req)->strSessionID.str());
  AsnKLDWindowHandleRsp rsp;
  rsp.iRegResult = 1;
  EXPECT_EQ(1, static_cast<long long>(RoundTrip(rsp)->iRegResult));
  AsnGdmIfNotifyMessage note;
  note.iDevType = -1;
  note.strInfo = "query failed";
  EXPECT_EQ(-1, static_cast<long long>(RoundTrip(note)->iDevType));
}

TEST(QuestorMsg, ChangeNoticeWithoutRowsAndCopies) {
  AsnKLDMemTableChgNotify n = ChangeNotice(0);
  auto back = RoundTrip(n);
  ASSERT_TRUE(back->poLstDataTable);
  EXPECT_EQ(0u, back->poLstDataTable->size());
  EXPECT_EQ("fiber", back->strResType.str());

  // Cloned from a temporary that is gone after this statement, so the row count below has to come
  // from the copy's own list.
  std::unique_ptr<AsnKLDMemTableChgNotify> copy(static_cast<AsnKLDMemTableChgNotify*>(ChangeNotice(1).Clone()));
  ASSERT_TRUE(copy->poLstDataTable);
  EXPECT_EQ(1u, copy->poLstDataTable->size());

  Plinth::AsnCommonResponse r;
  r.retCode = 7;
  std::unique_ptr<Plinth::AsnCommonResponse> rc(static_cast<Plinth::AsnCommonResponse*>(r.Clone()));
  EXPECT_EQ(7, static_cast<long long>(rc->retCode));
  // OPTIONAL members that were never set stay unset in the clone.
  EXPECT_FALSE(rc->retCodeEx);
  EXPECT_FALSE(rc->ver);
  EXPECT_FALSE(rc->database);
}

TEST(QuestorMsg, AListWithAnotherTagIsRefused) {
  // An INTEGER (tag 0x02) where the SEQUENCE OF belongs.
  const std::string bytes("\x02\x01\x05", 3);
  ASNULList l;
  // Starts at 0, so a decode that throws nothing fails the check for -54.
  long code = 0;
  std::string text;
  try {
    AsnBuf b(bytes.data(), bytes.size());
    l.BDec(b);
  } catch (CSM_Exception* e) {
    code = e->GetCode();
    text = e->GetText();
    delete e;
  }
  EXPECT_EQ(-54, code);
  EXPECT_EQ("AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.", text);
  // AsnDecode reports the same bad bytes by its result, and no exception reaches the caller.
  EXPECT_FALSE(AsnDecode(l, bytes));
}

// The decoding errors of the change notice's lists name the unit of the
// engine's change-notice code.
TEST(QuestorMsg, ChangeNoticeListErrorsNameTheirUnit) {
  struct Case {
    const char* name;
    std::string bytes;
    long code;
    const char* text;
  };
  // The second sample nests three SEQUENCE headers around 02 01 05. The lengths count inwards: 3
  // for the cell, 3 + 2 = 5 for the row, 5 + 2 = 7 for the list, and 9 bytes with the outer
  // header.
  const Case cases[] = {
      // An INTEGER where the list of rows belongs.
      {"wrong list tag", std::string("\x02\x01\x05", 3), -54, "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong."},
      // One row of one cell whose name is an INTEGER, not an OCTET STRING.
      {"wrong element tag", std::string("\x30\x07\x30\x05\x30\x03\x02\x01\x05", 9), -1, "Unexpected Tag"},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so nothing decoded earlier can affect the next one.
    AsnMemCellDataLstLst rows;
    long code = 0;
    std::string text, unit;
    try {
      AsnBuf b(c.bytes.data(), c.bytes.size());
      rows.BDec(b);
    } catch (CSM_Exception* e) {
      code = e->GetCode();
      text = e->GetText();
      unit = e->GetSource();
      delete e;
    }
    EXPECT_EQ(c.code, code) << c.name;
    EXPECT_EQ(c.text, text) << c.name;
    EXPECT_EQ("kld_frame_questor_dbctrl", unit) << c.name;
  }
}

// A round trip cannot notice an encoder and a decoder that share the same mistake, so a separate
// BER implementation reads the bytes here.
TEST(QuestorMsg, Pyasn1DecodesAProgressNotice) {
  AsnKLDQuerySlipTableProgress p;
  p.oClientHandle->iProcID = 3003;
  p.oClientHandle->iControlHandle = 77;
  p.iProgress = 50;
  p.iErrorCode = 0x4200003c;
  // Set so that the implicit context tag 0 appears in the bytes. iProcHandle and iDeskID are left
  // at their defaults, yet the script declares them mandatory, so they must be encoded too.
  p.iQuerySN = new AsnInt(4);
  std::string bytes;
  ASSERT_TRUE(AsnEncode(p, bytes));
  tolva_test::TempDir dir;
  std::string script = dir.File("decode.py"), out = dir.File("out.txt");
  {
    // The enclosing block closes the stream, which flushes the script to disk before Python opens
    // it.
    std::ofstream f(script);
    f << "import sys, binascii\n"
         "from pyasn1.type import univ, namedtype, tag\n"
         "from pyasn1.codec.ber import decoder\n"
         "class H(univ.Sequence):\n"
         "    componentType = namedtype.NamedTypes(*[namedtype.NamedType(n, univ.Integer()) for n in\n"
         "        ('iProcID', 'iProcHandle', 'iDeskID', 'iControlHandle')])\n"
         "class P(univ.Sequence):\n"
         "    componentType = namedtype.NamedTypes(\n"
         "        namedtype.NamedType('oClientHandle', H()),\n"
         "        namedtype.NamedType('iProgress', univ.Integer()),\n"
         "        namedtype.NamedType('iErrorCode', univ.Integer()),\n"
         "        namedtype.OptionalNamedType('iQuerySN', univ.Integer().subtype(\n"
         "            implicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatSimple, 0))))\n"
         "v, rest = decoder.decode(binascii.unhexlify(sys.argv[1]), asn1Spec=P())\n"
         "assert not rest\n"
         "print(int(v['oClientHandle']['iProcID']), int(v['oClientHandle']['iControlHandle']), int(v['iProgress']),\n"
         "      hex(int(v['iErrorCode'])), int(v['iQuerySN']))\n";
  }
  // The message travels as hex text, which the shell passes on unchanged. Standard error goes to
  // the same file, so a Python traceback shows up in the failure text below.
  std::string cmd = "/usr/bin/python3 " + script + " " + tolva_test::Hex(bytes) + " > " + out + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(out);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(0, rc) << line << " bytes " << tolva_test::Hex(bytes);
  EXPECT_EQ("3003 77 50 0x4200003c 4\n", line);
}
