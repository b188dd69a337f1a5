/*
 * Turns CParaSet trees into request and response messages and back, and checks the encoded bytes
 * of these and of the trap-server messages. A tree goes through Para2CommonReqAsn or
 * Para2CommonRspAsn into tables, Encode makes BER of the message, AsnDecode reads it into a fresh
 * one and the reverse call rebuilds a tree. Some bytes also go to openssl or to a Python script
 * through the shell, so that a mistake shared by encoder and decoder would still show. The last
 * test feeds broken bytes to the lists and checks the exception they throw.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "CSM_Exception.h"
#include "ParaSet.h"
#include "PlinthCommon.h"
#include "PlinthTrap.h"
#include "TestSupport.h"
#include "asnglobal.h"

using Plinth::CParaSet;

namespace {

// The output of a shell command, empty when it could not run or failed.
std::string CommandOutput(const std::string& cmd) {
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return std::string();
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The exit status decides: what a failed command printed is dropped, so an empty result can mean
  // a failure as well as no output.
  return pclose(f) == 0 ? out : std::string();
}

// Runs openssl asn1parse over the bytes; returns its output, empty on failure.
std::string Asn1Parse(const std::string& der) {
  tolva_test::TempDir dir;
  std::string path = dir.File("m.der");
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before openssl opens it.
  std::ofstream(path, std::ios::binary) << der;
  return CommandOutput("openssl asn1parse -inform DER -in '" + path + "' 2>&1");
}

// Decodes with pyasn1 (an independent decoder, given types made from the
// schema files) and returns its one output line.
std::string PyAsn1(const std::string& type, const std::string& der) {
  tolva_test::TempDir dir;
  std::string src = tolva_test::SourceDir();
  // The script takes one schema root, but the two schema files lie in different parts of the
  // source tree, so links gather them under s/global and s/plinth.
  std::string cmd = "mkdir -p '" + dir.Path() + "/s/global' '" + dir.Path() + "/s/plinth' && ln -s '" + src +
                    "/schemas/global/asnglobal.asn' '" + dir.Path() + "/s/global/' && ln -s '" + src +
                    "/foundation/plinth/msg/schema/PlinthTrap.asn' '" + dir.Path() + "/s/plinth/'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  // One sample is one line: the type name, a blank and the bytes in hex.
  std::ofstream(dir.File("samples")) << type << " " << tolva_test::Hex(der) << "\n";
  cmd = "/usr/bin/python3 '" + src + "/schemas/tests/pyasn1_schema_peer.py' '" + dir.Path() + "/s' '" +
        dir.File("samples") + "' 2>&1";
  return CommandOutput(cmd);
}

// Encodes a message and records a failure without ending the test. ASSERT_NE could not be used
// here, because it needs a function that returns void.
std::string Encode(const AsnType& v) {
  std::string out;
  EXPECT_NE(0, AsnEncode(v, out));
  return out;
}

}  // namespace

TEST(ParaTable, OneRowTreeToRequest) {
  CParaSet p("root");
  // Children whose names start with ## are control values and not columns, so only id and name
  // reach the schema, which has two entries.
  p["##TableCount"] = 1;
  p["##RowCount"] = 1;
  p["id"] = 5;
  p["name"] = std::string("ab");
  Plinth::AsnCommonRequest req;
  ASSERT_EQ(0, p.Para2CommonReqAsn(req));
  ASSERT_TRUE(req.tables);
  ASSERT_EQ(1u, req.tables.get()->Count());
  Plinth::AsnTable* t = req.tables.get()->At(0);
  EXPECT_FALSE(t->name);
  ASSERT_TRUE(t->schema);
  ASSERT_EQ(2u, t->schema.get()->Count());
  EXPECT_EQ("id", t->schema.get()->At(0)->name.str());
  // The int child gives column type 2 and the string child type 4; each cell then fills the
  // matching member, iVal or sVal.
  EXPECT_EQ(2, t->schema.get()->At(0)->type.Value());
  EXPECT_EQ(4, t->schema.get()->At(1)->type.Value());
  ASSERT_EQ(1u, t->rows.Count());
  EXPECT_EQ(5, t->rows.At(0)->At(0)->iVal.get()->Value());
  EXPECT_EQ("ab", t->rows.At(0)->At(1)->sVal.get()->str());
  EXPECT_EQ(-1, req.userID.Value());

  // Round trip through BER and back into a tree.
  std::string der = Encode(req);
  Plinth::AsnCommonRequest dec;
  // Encoding and decoding report success with a nonzero result, while the conversions between tree
  // and message return 0 for success.
  ASSERT_NE(0, AsnDecode(dec, der));
  CParaSet back("back");
  ASSERT_EQ(0, back.CommonReqAsn2Para(dec));
  EXPECT_EQ(1, back["##TableCount"].asInt());
  EXPECT_EQ(1, back.GetRowCount());
  // With a single row the columns come back as plain values, not as arrays of one element. Two
  // rows give arrays, as the next test shows.
  EXPECT_EQ(5, back["id"].asInt());
  EXPECT_STREQ("ab", back["name"].asString());
  EXPECT_FALSE(Asn1Parse(der).empty());
}

TEST(ParaTable, TwoRowsAndScalarColumn) {
  CParaSet p("root");
  p["##TableCount"] = 1;
  p["##RowCount"] = 2;
  p["id"][0] = 1;
  p["id"][1] = 2;
  // A column given as a single value is repeated in each row. Both rows carry ab, and after
  // decoding name is an array of two, so the round trip does not restore the scalar.
  p["name"] = std::string("ab");
  Plinth::AsnCommonResponse rsp;
  p["##retCode"] = 9;
  ASSERT_EQ(0, p.Para2CommonRspAsn(rsp));
  EXPECT_EQ(9, rsp.retCode.Value());
  ASSERT_TRUE(rsp.database);
  Plinth::AsnTable* t = rsp.database.get()->At(0);
  ASSERT_EQ(2u, t->rows.Count());
  EXPECT_EQ("ab", t->rows.At(1)->At(1)->sVal.get()->str());
  EXPECT_EQ(2, t->rows.At(1)->At(0)->iVal.get()->Value());

  std::string der = Encode(rsp);
  Plinth::AsnCommonResponse dec;
  ASSERT_NE(0, AsnDecode(dec, der));
  CParaSet back("back");
  ASSERT_EQ(0, back.CommonRspAsn2Para(dec));
  EXPECT_EQ(9, back["##retCode"].asInt());
  EXPECT_EQ(CParaSet::VT_ARRAY, back["id"].type());
  EXPECT_EQ(2, back["id"][1].asInt());
  EXPECT_STREQ("ab", back["name"][1].asString());
  std::string printed = Asn1Parse(der);
  EXPECT_NE(std::string::npos, printed.find("SEQUENCE")) << printed;
  
  // AddRow counts on from the rows the table holds.
  CParaSet row("row");
  row["id"] = 3;
  back.AddRow(2, row);
  EXPECT_EQ(3, back.GetRowCount());
  EXPECT_EQ(3, back["id"][2].asInt());
  // The ids are 1, 2, 3 before the delete and 2, 3 after it, so index 0 reads 2 and row 1 reads 3.
  back.DelRow(0);
  EXPECT_EQ(2, back.GetRowCount());
  EXPECT_EQ(2, back["id"][0].asInt());
  CParaSet got("got");
  back.GetRow(1, got);
  EXPECT_EQ(3, got["id"].asInt());  // the rows moved up after the delete
}

TEST(ParaTable, SeveralTablesAndEmptyTables) {
  Plinth::AsnCommonResponse rsp;
  // An optional member such as database is absent until GetOrCreate makes it, and an absent member
  // is left out of the encoding.
  auto* db = rsp.database.GetOrCreate();
  for (int i = 0; i < 2; ++i) {
    Plinth::AsnTable* t = db->Append();
    Plinth::AsnSchemaItem* it = t->schema.GetOrCreate()->Append();
    it->name.Set("v");
    it->type.Set(2);
    t->rows.Append()->Append()->iVal.GetOrCreate()->Set(10 + i);
  }
  CParaSet p("root");
  ASSERT_EQ(0, p.CommonRspAsn2Para(rsp));
  // Several unnamed tables get a subtree each, tab0 and tab1 by position, since their columns of
  // the same name v would collide in one node.
  EXPECT_EQ(10, p["tab0"]["v"].asInt());
  EXPECT_EQ(11, p["tab1"]["v"].asInt());

  Plinth::AsnCommonRequest req;
  Plinth::AsnTable* t1 = req.tables.GetOrCreate()->Append();
  t1->name.GetOrCreate()->Set("t1");
  Plinth::AsnSchemaItem* it = t1->schema.GetOrCreate()->Append();
  it->name.Set("v");
  it->type.Set(2);
  t1->rows.Append()->Append()->iVal.GetOrCreate()->Set(4);
  CParaSet q("root");
  ASSERT_EQ(0, q.CommonReqAsn2Para(req));
  // A named table goes into a subtree of that name even when it is the only one; a lone table
  // without a name fills the root directly.
  EXPECT_EQ(4, q["t1"]["v"].asInt());

  Plinth::AsnTable empty;
  empty.schema.GetOrCreate()->Append()->name.Set("x");
  Plinth::AsnCommonResponse one;
  one.database.GetOrCreate()->Append()->schema.GetOrCreate()->Append()->name.Set("x");
  CParaSet e("e");
  e.CommonRspAsn2Para(one);
  // A table with a schema but no rows gives -1 and not 0, so a loop or a sum over the row count
  // must allow for it.
  EXPECT_EQ(-1, e.GetRowCount());

  // A table whose row lacks a cell is reported, not passed as success.
  Plinth::AsnCommonResponse holed;
  Plinth::AsnTable* ht = holed.database.GetOrCreate()->Append();
  for (const char* n : {"x", "y"}) {
    Plinth::AsnSchemaItem* si = ht->schema.GetOrCreate()->Append();
    si->name.Set(n);
    si->type.Set(2);
  }
  // The schema names two columns but the row gets one cell, so x has a value and y has none.
  ht->rows.Append()->Append()->iVal.GetOrCreate()->Set(1);
  CParaSet h("h");
  // The error comes after the cells before the hole were stored: x already reads 1. A caller must
  // check the result and not take a filled node for success.
  EXPECT_EQ(0x45312D19, h.CommonRspAsn2Para(holed));
  EXPECT_EQ(1, h["x"].asInt());

  // An empty table encodes rows as 30 00 and leaves out name and schema.
  Plinth::AsnTable bare;
  // 30 02 is the outer SEQUENCE with two bytes of content, 30 00 the empty row list. The length 4
  // must be given, because the zero byte would end the literal early.
  EXPECT_EQ(std::string("\x30\x02\x30\x00", 4), Encode(bare));
  Plinth::AsnValue none;
  EXPECT_EQ(std::string("\x30\x00", 2), Encode(none));
  Plinth::AsnCommonResponse only;
  only.retCode.Set(0);
  // The content is the INTEGER 02 01 00 alone: retCode is written even when it is zero, while the
  // absent database leaves no bytes.
  EXPECT_EQ(std::string("\x30\x03\x02\x01\x00", 5), Encode(only));
  Plinth::AsnCommonResponse onlyBack;
  ASSERT_NE(0, AsnDecode(onlyBack, Encode(only)));
  EXPECT_FALSE(onlyBack.database);
}

TEST(TrapMessages, RoundTripsAndIndependentDecoders) {
  AsnCltToSvrGetTrapServerResp def;
  std::string d = Encode(def);
  // errorCode {lError 0, lDetail {}} then an empty server list.
  EXPECT_EQ(std::string("\x30\x09\x30\x05\x02\x01\x00\x30\x00\x30\x00", 11), d);

  AsnCltToSvrGetTrapServerResp rsp;
  // Append returns a pointer to the element inside the list, so filling it through st changes rsp
  // itself.
  AsnTrapServerState* st = rsp.lstTrapServerState.Append();
  st->sTrapServer->lServerID.Set(7);
  st->sTrapServer->strServerIP.Set("127.0.0.1");
  st->sTrapServer->lListenPort.GetOrCreate()->Set(162);
  st->lState.Set(1);
  AsnTrapServerConnState* cs = st->lstTrapServerConnState.Append();
  cs->sConnID->iRemoteProcID.Set(33);
  cs->sConnID->strRemoteProcIP.Set("10.0.0.2");
  rsp.errorCode->lDetail.Append()->Set(5);
  AsnYkalUnionError* ue = rsp.errorCode->errorList.GetOrCreate()->Append();
  ue->lErrorCode.Set(0x42000030);
  ue->strDetail.GetOrCreate()->Set("detail");
  std::string der = Encode(rsp);
  AsnCltToSvrGetTrapServerResp back;
  ASSERT_NE(0, AsnDecode(back, der));
  ASSERT_EQ(1u, back.lstTrapServerState.Count());
  AsnTrapServerState* bst = back.lstTrapServerState.At(0);
  EXPECT_EQ(7, bst->sTrapServer->lServerID.Value());
  EXPECT_EQ("127.0.0.1", bst->sTrapServer->strServerIP.str());
  ASSERT_TRUE(bst->sTrapServer->lListenPort);
  EXPECT_EQ(162, bst->sTrapServer->lListenPort.get()->Value());
  EXPECT_EQ("10.0.0.2", bst->lstTrapServerConnState.At(0)->sConnID->strRemoteProcIP.str());
  ASSERT_TRUE(back.errorCode->errorList);
  EXPECT_EQ("detail", back.errorCode->errorList.get()->At(0)->strDetail.get()->str());
  // Only errorList was created, so successList has to come back absent rather than as an empty
  // list.
  EXPECT_FALSE(back.errorCode->successList);

  std::string printed = Asn1Parse(der);
  EXPECT_NE(std::string::npos, printed.find("127.0.0.1")) << printed;
  std::string py = PyAsn1("AsnCltToSvrGetTrapServerResp", der);
  // An empty output would pass this check as well, so the searches for known values below are
  // needed to show that the script decoded the message.
  EXPECT_NE(0u, py.find("error:")) << py;
  EXPECT_NE(std::string::npos, py.find("\"strRemoteProcIP\": \"10.0.0.2\"")) << py;
  EXPECT_NE(std::string::npos, py.find("162")) << py;
  EXPECT_NE(std::string::npos, py.find("1107296304")) << py;  // 0x42000030

  AsnCltToSvrGetTrapServerReq req;
  req.iUserID.Set(100);
  EXPECT_EQ(std::string("\x30\x03\x02\x01\x64", 5), Encode(req));

  // Clones own their nested members.
  AsnTrapServerState* copy = st->Clone();
  st->sTrapServer->strServerIP.Set("changed");
  EXPECT_EQ("127.0.0.1", copy->sTrapServer->strServerIP.str());
  EXPECT_EQ(1u, copy->lstTrapServerConnState.Count());
  delete copy;
}

namespace {

// Decoding errors of the lists name their unit: "api" for the trap-server
// lists, "paraset" for the frame's common lists.
template <class List>
void ExpectListError(const char* name, const std::string& bytes, long wantCode, const char* wantText,
                     const char* wantUnit) {
  List list;
  AsnBuf b(bytes.data(), bytes.size());
  // If BDec throws nothing, the code stays 0 and the texts stay empty, so the comparisons below
  // fail instead of passing unnoticed.
  long code = 0;
  std::string text, unit;
  try {
    list.BDec(b, 0);
  } catch (CSM_Exception* e) {
    // The exception is thrown by pointer and belongs to the handler. Its code and texts are taken
    // out first, because delete ends the object.
    code = e->GetCode();
    text = e->GetText();
    unit = e->GetSource();
    delete e;
  }
  EXPECT_EQ(wantCode, code) << name;
  EXPECT_EQ(wantText, text) << name;
  EXPECT_EQ(wantUnit, unit) << name;
}

TEST(MessageLists, DecodingErrorsNameTheirUnit) {
  // a0 is a context-specific tag where the list expects 30. The empty input has no tag at all and
  // must end in the same error.
  const std::string wrongTag("\xa0\x03\x02\x01\x07", 5);
  const std::string none;
  // Indefinite length with an INTEGER where an element SEQUENCE belongs.
  const std::string wrongElement("\x30\x80\x02\x01\x07\x00\x00", 7);
  const char* listTag = "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.";
  for (const std::string& bytes : {wrongTag, none}) {
    ExpectListError<AsnTrapServerStateLst>("AsnTrapServerStateLst", bytes, -54, listTag, "api");
    ExpectListError<AsnTrapServerStateSeqOf>("AsnTrapServerStateSeqOf", bytes, -54, listTag, "api");
    ExpectListError<AsnYkalErrorSeqOf>("AsnYkalErrorSeqOf", bytes, -54, listTag, "api");
    ExpectListError<AsnYkalErrorSeqOf1>("AsnYkalErrorSeqOf1", bytes, -54, listTag, "api");
    ExpectListError<Plinth::AsnCommonRequestSeqOf>("AsnCommonRequestSeqOf", bytes, -54, listTag, "paraset");
    ExpectListError<Plinth::AsnDataRow>("AsnDataRow", bytes, -54, listTag, "paraset");
  }
  // Here the list's own tag is right, so the failure comes while the element is read, with another
  // code and text but still under the unit of the list.
  ExpectListError<AsnTrapServerStateLst>("AsnTrapServerStateLst", wrongElement, -1, "Unexpected Tag", "api");
  ExpectListError<AsnYkalErrorSeqOf1>("AsnYkalErrorSeqOf1", wrongElement, -1, "Unexpected Tag", "api");
  ExpectListError<Plinth::AsnCommonResponseSeqOf>("AsnCommonResponseSeqOf", wrongElement, -1, "Unexpected Tag", "paraset");
}

}  // namespace
