// Fibre record and message conversions: the field maps in both directions,
// defaults of absent members, the round trip through BER, templates and the
// name/value reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AsnCodec.h"
#include "TransletFiber.h"
#include "TransletStream.h"
#include "UtilMibLinkweave.h"
#include "UtilTestLog.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using namespace ns_translet;
using ns_utilmib::TELinkweave;

namespace {

// A record with a distinct value in nearly every field, so that a mix-up of two members shows in
// the comparisons. The special values are spread over the ends: the source has shelf -1 and an
// empty CLI name, the sink has sub-slot -1 and ONE id 0.
TELinkweave Sample() {
  TELinkweave f;
  f.m_iFiberID = 77;
  f.m_strUniqueID = "u-77";
  f.m_strName = "north";
  f.m_llSrcOneID = 0x3E0001;
  f.m_llSrcNeID = 0x300001;
  f.m_iSrcShelfID = -1;
  f.m_llSrcSlotID = 3;
  f.m_iSrcSubSlotID = 2;
  f.m_llSrcPortID = 5;
  f.m_strSrcCliName = "";
  f.m_llSnkOneID = 0;
  f.m_llSnkNeID = 0x300002;
  f.m_iSnkShelfID = 1;
  f.m_llSnkSlotID = 4;
  f.m_iSnkSubSlotID = -1;
  f.m_llSnkPortID = 6;
  f.m_strSnkCliName = "ge-0/0/6";
  f.m_iLevel = 12;
  f.m_ucDirection = 2;
  f.m_dLength = 2.5;
  // Not exact in binary; the expected text "0.300000" depends on the six-decimal notation.
  f.m_fWane = 0.3f;
  f.m_usType = 312;
  f.m_ucMediumType = 1;
  f.m_ucState = 4;
  // Neither 0 nor 1, to show that the message carries only whether a status is set.
  f.m_usReserveStatus = 3;
  f.m_iMaintainState = 9;
  f.m_llBuildTime = 1700000000;
  f.m_llDelayTime = 25;
  f.m_strUserMarker = "mark";
  f.m_strBuildUser = "ann";
  f.m_strMaintainUser = "bob";
  f.m_strMemo = "memo text";
  f.m_strUserLabel = "label";
  f.m_strOwner = "owner";
  f.m_strSrcFDN = "NE=1,PP=5";
  f.m_strSnkFDN = "NE=2,PP=6";
  return f;
}

// The marker text keeps an absent member apart from an empty one, which would otherwise both
// compare equal to "".
std::string Text(const AsnOcts* o) { return o ? std::string(o->c_str(), o->Len()) : "<absent>"; }

// A vector of pairs rather than a map, because the tests check the order of the items and their
// repetition, and a map would lose both.
std::vector<std::pair<std::string, std::string>> Items(const qinventoryfiber::QAsnFiberInfo& m) {
  std::vector<std::pair<std::string, std::string>> out;
  if (m.exAttribList)
    for (const auto& nv : *m.exAttribList.get()) out.emplace_back(Text(&nv.name), Text(&nv.value));
  return out;
}

// A failed encoding is recorded but does not stop the calling test, which goes on with whatever is
// in the string.
std::string Encode(const AsnType& v) {
  std::string out;
  EXPECT_TRUE(AsnEncode(v, out));
  return out;
}

}  // namespace

TEST(FiberToMessage, EveryMemberFromItsAttribute) {
  // Starts out bare, so each optional member found below was created by the conversion.
  qinventoryfiber::QAsnFiberInfo m;
  Convert2QAsnFiberInfo(Sample(), m);
  EXPECT_EQ("u-77", Text(&m.fiberUniqueID));
  EXPECT_EQ(77, m.fiberPhyID.Value());
  EXPECT_EQ("north", Text(&m.name));
  EXPECT_EQ(312, m.type.Value());
  EXPECT_EQ(2, m.direction.Value());
  const qcommon::QAsnPortIndex& src = *m.srcPort.get();
  EXPECT_EQ(0x3E0001, src.oneID.Value());
  EXPECT_EQ(0x300001, src.neID.Value());
  // Asserted rather than expected, since the next line dereferences the member.
  ASSERT_TRUE(src.shelfID) << "a shelf of -1 still travels";
  EXPECT_EQ(-1, src.shelfID.get()->Value());
  EXPECT_EQ(3, src.slotID.Value());
  EXPECT_EQ(2, src.subSlotID.get()->Value());
  EXPECT_EQ(5, src.portID.Value());
  EXPECT_EQ("", Text(src.cliname.get()));
  EXPECT_EQ(-1, m.snkPort.get()->subSlotID.get()->Value());
  EXPECT_EQ("ge-0/0/6", Text(m.snkPort.get()->cliname.get()));
  EXPECT_EQ(12, m.level.get()->Value());
  EXPECT_EQ(4, m.state.get()->Value());
  EXPECT_EQ("2.500000", Text(m.length.get()));
  EXPECT_EQ("0.300000", Text(m.wane.get()));
  EXPECT_EQ(1, m.mediumType.get()->Value());
  EXPECT_EQ("mark", Text(m.usrMarker.get()));
  EXPECT_EQ("ann", Text(m.builder.get()));
  EXPECT_EQ("bob", Text(m.maintain.get()));
  EXPECT_EQ("label", Text(m.userLabel.get()));
  EXPECT_EQ("owner", Text(m.owner.get()));
  EXPECT_EQ("u-77", Text(m.uniqueid.get()));
  EXPECT_EQ("NE=1,PP=5", Text(&m.poSrcPortFDN.get()->strFDN));
  EXPECT_EQ("NE=2,PP=6", Text(&m.poSnkPortFDN.get()->strFDN));
  // The record has no influence on these two: the conversion never writes them, so they stay
  // absent in a fresh message.
  EXPECT_TRUE(m.poSpeed.IsNull());
  EXPECT_TRUE(m.weight.IsNull());
  const std::vector<std::pair<std::string, std::string>> want = {{"Memo", "memo text"},
                                                                 {"Reserve", "1"},
                                                                 {"MaintenanceState", "9"},
                                                                 {"BuildTime_t", "1700000000"},
                                                                 {"DelayTime", "25"}};
  // Compares names, values, order and count in one go; an additional item would fail here as well.
  EXPECT_EQ(want, Items(m));
}

TEST(FiberToMessage, ItemsAreAppendedBehindExistingOnesEachTime) {
  qinventoryfiber::QAsnFiberInfo m;
  m.exAttribList->Append()->name = "own";
  m.poSrcPortFDN->strMOC = "PP";
  Convert2QAsnFiberInfo(Sample(), m);
  Convert2QAsnFiberInfo(Sample(), m);
  auto items = Items(m);
  // One item of its own plus two runs of five. Index 0 is "own", 1 to 5 are the first run, and the
  // second run starts with "Memo" at 6.
  ASSERT_EQ(11u, items.size());
  EXPECT_EQ("own", items[0].first);
  EXPECT_EQ("Memo", items[6].first);
  EXPECT_EQ("PP", Text(&m.poSrcPortFDN.get()->strMOC)) << "members other than strFDN keep their contents";
}

// Each case edits a message, converts it and checks the record. The lambdas capture nothing, which
// is what lets them be stored as plain function pointers.
TEST(MessageToFiber, DefaultsOfAbsentMembers) {
  struct Case {
    const char* what;
    void (*edit)(qinventoryfiber::QAsnFiberInfo&);
    void (*check)(const TELinkweave&);
  };
  const Case cases[] = {
      {"bare message", [](qinventoryfiber::QAsnFiberInfo&) {},
       [](const TELinkweave& f) {
         // Nothing was set, so the texts "1.0" and "-0.1" were parsed in place of the members.
         EXPECT_DOUBLE_EQ(1.0, f.m_dLength);
         EXPECT_FLOAT_EQ(-0.1f, f.m_fWane);
         EXPECT_EQ(-1, f.m_iLevel);
         EXPECT_EQ(0, f.m_iWeight);
         EXPECT_EQ(0, f.m_ucMediumType);
         EXPECT_EQ(0, f.m_ucState);
         EXPECT_EQ(-1, f.m_iSrcShelfID);
         EXPECT_EQ(-1, f.m_iSnkSubSlotID);
         EXPECT_EQ(0, f.m_usReserveStatus);
         EXPECT_EQ("", f.m_strMemo);
       }},
      {"length abc, empty wane",
       [](qinventoryfiber::QAsnFiberInfo& m) {
         // Both members are present but hold no number. The result is 0 for each, which shows that
         // the defaults 1.0 and -0.1 apply to absence only.
         m.length->Set("abc");
         m.wane->Set("");
       },
       [](const TELinkweave& f) {
         EXPECT_DOUBLE_EQ(0.0, f.m_dLength);
         EXPECT_FLOAT_EQ(0.0f, f.m_fWane);
       }},
      {"length 12abc", [](qinventoryfiber::QAsnFiberInfo& m) { m.length->Set("12abc"); },
       [](const TELinkweave& f) { EXPECT_DOUBLE_EQ(12.0, f.m_dLength); }},
      {"unique id only in fiberUniqueID", [](qinventoryfiber::QAsnFiberInfo& m) { m.fiberUniqueID = "x"; },
       [](const TELinkweave& f) { EXPECT_EQ("", f.m_strUniqueID); }},
      {"two Memo items",
       [](qinventoryfiber::QAsnFiberInfo& m) {
         // Both items end up under the same key of the map, so the one appended last is what the
         // record gets.
         for (const char* v : {"first", "second"}) {
           auto* nv = m.exAttribList->Append();
           nv->name = "Memo";
           nv->value = v;
         }
       },
       [](const TELinkweave& f) { EXPECT_EQ("second", f.m_strMemo); }},
      {"Reserve 70000",
       [](qinventoryfiber::QAsnFiberInfo& m) {
         auto* nv = m.exAttribList->Append();
         nv->name = "Reserve";
         // Does not fit 16 bits: 70000 - 65536 leaves 4464.
         nv->value = "70000";
       },
       [](const TELinkweave& f) { EXPECT_EQ(4464, f.m_usReserveStatus); }},
      {"Reserve 1",
       [](qinventoryfiber::QAsnFiberInfo& m) {
         auto* nv = m.exAttribList->Append();
         nv->name = "Reserve";
         nv->value = "1";
       },
       [](const TELinkweave& f) { EXPECT_EQ(1, f.m_usReserveStatus); }},
      {"low bits of direction, type, state",
       [](qinventoryfiber::QAsnFiberInfo& m) {
         // Each value has a bit above the width of its field. 0x102 keeps 2 and 0x105 keeps 5 in a
         // byte, and 0x10137 keeps 0x137 in 16 bits.
         m.direction = 0x102;
         m.type = 0x10137;
         m.state->Set(0x105);
         m.weight->Set(8);
       },
       [](const TELinkweave& f) {
         EXPECT_EQ(2, f.m_ucDirection);
         EXPECT_EQ(0x137, f.m_usType);
         EXPECT_EQ(5, f.m_ucState);
         EXPECT_EQ(8, f.m_iWeight);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qinventoryfiber::QAsnFiberInfo m;
    // Set before the edit, so that a case can replace them, as the last one does.
    m.type = 310;
    m.direction = 1;
    c.edit(m);
    TELinkweave f;
    // Marker values for fields the conversion must not touch; they are checked again after each
    // case.
    f.m_strSrcFDN = "kept";
    f.m_llBuildTime = 5;
    f.m_iMaintainState = 6;
    f.m_llDelayTime = 7;
    Convert2Linkweave(m, f);
    c.check(f);
    EXPECT_EQ("kept", f.m_strSrcFDN);
    EXPECT_EQ(5, f.m_llBuildTime);
    EXPECT_EQ(6, f.m_iMaintainState);
    EXPECT_EQ(7, f.m_llDelayTime);
    EXPECT_EQ(0, f.m_iEmsFiberID);
  }
}

// Checks both effects of a repair: the changed value in the record and the line in the trace.
TEST(MessageToFiber, ARepairByTheRecordIsTraced) {
  qinventoryfiber::QAsnFiberInfo m;
  m.type = 310;
  m.direction = 9;  // no direction a fibre may have
  // Taken before the conversion, so the search below sees only traces written after this point.
  const size_t mark = utiltest::Mark();
  TELinkweave f;
  Convert2Linkweave(m, f);
  EXPECT_EQ(1, f.m_ucDirection);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "translet [Convert2Linkweave]FixInvalidFiberParam"));
}

// Sends a message through encoding, decoding, the record and back, and compares the bytes. This
// works although the record takes only part of the message: reserve status 3 becomes "1", is read
// as 1 and is written as "1" again, and `fiberUniqueID` is refilled from `uniqueid`.
TEST(FiberRoundTrip, MessageThroughRecordAndBackIsByteIdentical) {
  qinventoryfiber::QAsnFiberInfo first;
  Convert2QAsnFiberInfo(Sample(), first);
  const std::string bytes = Encode(first);
  qinventoryfiber::QAsnFiberInfo received;
  ASSERT_TRUE(AsnDecode(received, bytes.data(), static_cast<long>(bytes.size())));
  // The attributes the message does not carry back (end FDNs, build,
  // maintenance and delay times) stay in the record being filled.
  TELinkweave f = Sample();
  // A separate record, with only the five attributes copied in that Convert2Linkweave leaves
  // alone. All else has to come from the decoded message, so a member lost on the way would change
  // the second encoding.
  TELinkweave scratch;
  scratch.m_strSrcFDN = f.m_strSrcFDN;
  scratch.m_strSnkFDN = f.m_strSnkFDN;
  scratch.m_llBuildTime = f.m_llBuildTime;
  scratch.m_iMaintainState = f.m_iMaintainState;
  scratch.m_llDelayTime = f.m_llDelayTime;
  Convert2Linkweave(received, scratch);
  // A fresh message is needed here: converting into `first` again would append a second run of
  // items and the bytes would differ.
  qinventoryfiber::QAsnFiberInfo second;
  Convert2QAsnFiberInfo(scratch, second);
  // Compared as hex so that a failure prints readable text instead of raw bytes.
  EXPECT_EQ(tolva_test::Hex(bytes), tolva_test::Hex(Encode(second)));
}

TEST(FiberTemplate, TypeAndMembers) {
  qinventoryfiber::QAsnFiberInfoTemplate t;
  // Any value but 0 will do; it shows that the result replaces the old content instead of adding
  // to it.
  uint64_t type = 99;
  Convert2FiberInfoTemplateType(t, type);
  EXPECT_EQ(0u, type);
  // The lowest and the highest bit together, which covers both ends of the member array.
  Convert2QAsnFiberInfoTemplate(0x801, t);
  EXPECT_TRUE(t.level && t.weight);
  EXPECT_TRUE(t.userLabel.IsNull() && t.exAttribList.IsNull());
  Convert2FiberInfoTemplateType(t, type);
  EXPECT_EQ(0x801u, type);
  // Marks an existing member, so the next call would be caught if it replaced members that are
  // already present.
  t.level->strCondition = "keep";
  Convert2QAsnFiberInfoTemplate(0xFFFFF, t);  // bits above 0x800 ignored
  EXPECT_EQ("keep", Text(&t.level.get()->strCondition));
  EXPECT_EQ("", Text(&t.memo.get()->strCondition));
  Convert2FiberInfoTemplateType(t, type);
  // Twelve members give twelve bits, 0xFFF; the higher bits of the request left no mark.
  EXPECT_EQ(0xFFFu, type);
  Convert2QAsnFiberInfoTemplate(0, t);
  Convert2FiberInfoTemplateType(t, type);
  EXPECT_EQ(0xFFFu, type) << "clear bits remove nothing";
  // The ten bits between level and weight, each tied to its member by a pointer to member.
  // Converting there and back could not reveal two members swapped in both arrays of the
  // converter, but this table does.
  const std::pair<uint64_t, refl::MayNullPointer<qcommon::QAsnColumn> qinventoryfiber::QAsnFiberInfoTemplate::*>
      bits[] = {{0x002, &qinventoryfiber::QAsnFiberInfoTemplate::userLabel},
                {0x004, &qinventoryfiber::QAsnFiberInfoTemplate::owner},
                {0x008, &qinventoryfiber::QAsnFiberInfoTemplate::length},
                {0x010, &qinventoryfiber::QAsnFiberInfoTemplate::wane},
                {0x020, &qinventoryfiber::QAsnFiberInfoTemplate::name},
                {0x040, &qinventoryfiber::QAsnFiberInfoTemplate::maintain},
                {0x080, &qinventoryfiber::QAsnFiberInfoTemplate::memo},
                {0x100, &qinventoryfiber::QAsnFiberInfoTemplate::type},
                {0x200, &qinventoryfiber::QAsnFiberInfoTemplate::mediumType},
                {0x400, &qinventoryfiber::QAsnFiberInfoTemplate::exAttribList}};
  for (const auto& b : bits) {
    // A new template for each bit, so the result must be exactly that one bit.
    qinventoryfiber::QAsnFiberInfoTemplate one;
    (one.*b.second).GetOrCreate();
    Convert2FiberInfoTemplateType(one, type);
    EXPECT_EQ(b.first, type);
  }
}

TEST(NameValueList, LaterItemsWinAndTheMapIsNotCleared) {
  qcommon::QAsnNVSList list;
  auto* a = list.Append();
  a->name = "k";
  a->value = "1";
  auto* b = list.Append();
  b->name = "k";
  b->value = "2";
  // An item without a name is not skipped; it is stored under the empty key.
  list.Append();  // name and value empty
  // Filled before the call, to show that entries not named in the list survive.
  std::map<std::string, std::string> m{{"old", "x"}};
  Convert2MapKeyValue(list, m);
  const std::map<std::string, std::string> want{{"", ""}, {"k", "2"}, {"old", "x"}};
  EXPECT_EQ(want, m);
}

TEST(StreamConvert, NumbersAndTexts) {
  EXPECT_EQ("1.500000", StreamConvert<std::string>(1.5));
  EXPECT_EQ("-7", StreamConvert<std::string>(-7));
  // Reading stops at the "a" and the digits before it count, while the next line has no digit to
  // start with and falls back to 0.
  EXPECT_EQ(12, StreamConvert<int>(std::string("12abc")));
  EXPECT_EQ(0, StreamConvert<int>(std::string("abc")));
  EXPECT_EQ(0u, StreamConvert<unsigned long>(std::string("")));
  // The highest value the type can hold is still read in full.
  EXPECT_EQ(65535, StreamConvert<unsigned short>(std::string("65535")));
  // Extraction into a string ends at the first blank, so only the first word of a text comes
  // through.
  EXPECT_EQ("a", StreamConvert<std::string>(std::string("a b")));
}
