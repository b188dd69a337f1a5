// The NE manager centre's message classes: every class round-trips with and
// without its OPTIONAL members and pyasn1 (an independent decoder given types
// made from the same schema files) reads a sample of each as we wrote it; the
// tag cases of the records and queries as a table of exact encodings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "HubkeepDeploy.h"
#include "HubkeepFrame.h"
#include "HubkeepPnp.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

using tolva_test::Case;
using tolva_test::Enc;
using tolva_test::Hex;
using tolva_test::WireCase;

namespace {

// The schema sources from which the types for pyasn1 are made. A schema added to the centre has to
// be named here as well, or the peer cannot decode samples of its classes.
std::vector<std::string> SchemaFiles() {
  std::vector<std::string> f;
  for (const char* n : {"HubkeepFrame", "HubkeepDeploy", "HubkeepPnp"})
    f.push_back(tolva_test::SourceDir() + "/ne/hubkeep/schemas/" + n + ".asn");
  return f;
}

}  // namespace

TEST(HubkeepSchemas, EveryClassRoundTripsWithAndWithoutOptionals) {
  // A lower bound on the table itself: the check after it walks whatever the table holds, so it
  // would also pass with a table that had lost most of its classes.
  ASSERT_GE(schematable::kClassCount, 55u);
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
}

TEST(HubkeepSchemas, Pyasn1ReadsEveryClassAsWeWroteIt) {
  std::vector<tolva_test::PeerSample> samples;
  // A fatal failure inside the helper returns from the helper alone. The macro makes it end this
  // test too, so pyasn1 is not run on an incomplete set of samples.
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  tolva_test::ExpectPyasn1Reads(SchemaFiles(), samples);
}

namespace {

using namespace asn_frame;

// Each case gives a name, a function that fills a fresh message, the exact encoding in hex and, in
// most cases, a check on the decoded message. Spaces in the hex merely group bytes. A case without
// a check, such as the empty AsnDeployed, is about the encoding.
std::vector<WireCase> Cases() {
  return {
      Case<AsnDevIDListOfNEMgr>(
          "AsnDevIDListOfNEMgr: no OPTIONAL member",
          [](AsnDevIDListOfNEMgr& m) {
            // 3010 is 0x0bc2 and takes two content bytes, so the source record is 2 + 7 = 9 bytes
            // long. With 5 bytes for the list and 3 for the integer after it, the outer length is
            // 17, or 0x11.
            m.srcProcID->procType = 3010;
            *m.devIDList.Append() = 7;
          },
          "3011 300702020bc2020100 3003020107 020100",
          [](const AsnDevIDListOfNEMgr& m) {
            // Absent members have to come back as null pointers and not as objects with default
            // values; receivers tell "not sent" from "sent as 0" by that.
            return m.procState.get() == nullptr && m.snkProcID.get() == nullptr && m.server.get() == nullptr &&
                   m.srcProcID.get() != nullptr;
          }),
      Case<AsnDevIDListOfNEMgr>(
          "AsnDevIDListOfNEMgr: procState alone under [0]", [](AsnDevIDListOfNEMgr& m) { m.procState = new AsnInt(2); },
          "3010 3006020100020100 3000 020100 800102",
          [](const AsnDevIDListOfNEMgr& m) {
            // The context tag replaces the INTEGER tag instead of wrapping it: 80 01 02 is tag
            // [0], length 1, value 2. The other two pointers must stay null, which shows that the
            // decoder went by the tag and not by position.
            return m.procState.get() != nullptr && static_cast<long long>(*m.procState.get()) == 2 &&
                   m.snkProcID.get() == nullptr && m.server.get() == nullptr;
          }),
      Case<AsnDevIDListOfNEMgr>(
          "AsnDevIDListOfNEMgr: snkProcID alone under [1]",
          [](AsnDevIDListOfNEMgr& m) {
            // A record under a context tag is constructed, so its tag byte is a1 and not 81. Its 6
            // content bytes are the two integers, here 0 and 5, without the SEQUENCE tag 30 in
            // front.
            m.snkProcID = new AsnFrameProcID();
            m.snkProcID->procHandle = 5;
          },
          "3015 3006020100020100 3000 020100 a106020100020105",
          [](const AsnDevIDListOfNEMgr& m) {
            return m.procState.get() == nullptr && m.snkProcID.get() != nullptr && m.snkProcID->procHandle == 5 &&
                   m.server.get() == nullptr;
          }),
      Case<AsnDevIDListOfNEMgr>(
          "AsnDevIDListOfNEMgr: server alone under [2]", [](AsnDevIDListOfNEMgr& m) { m.server = new AsnOcts("h"); },
          "3010 3006020100020100 3000 020100 820168",
          [](const AsnDevIDListOfNEMgr& m) {
            // A string is primitive, so tag [2] is the byte 82, followed by length 1 and 0x68, the
            // letter h.
            return m.procState.get() == nullptr && m.snkProcID.get() == nullptr && m.server.get() != nullptr &&
                   m.server->str() == "h";
          }),
      Case<AsnDevIDListOfNEMgr>(
          "AsnDevIDListOfNEMgr: all three in wire order",
          [](AsnDevIDListOfNEMgr& m) {
            // The optional parts follow the mandatory ones in tag order and add 3, 8 and 3 bytes
            // to the 13 before them: 27 in all, or 0x1b.
            m.procState = new AsnInt(1);
            m.snkProcID = new AsnFrameProcID();
            m.server = new AsnOcts("h");
          },
          "301b 3006020100020100 3000 020100 800101 a106020100020100 820168",
          [](const AsnDevIDListOfNEMgr& m) {
            return m.procState.get() != nullptr && m.snkProcID.get() != nullptr && m.server.get() != nullptr;
          }),
      Case<AsnGetEquipTypeEquNEReq>(
          "AsnGetEquipTypeEquNEReq: absent equipTypeList is an empty SEQUENCE", [](AsnGetEquipTypeEquNEReq&) {}, "3000",
          [](const AsnGetEquipTypeEquNEReq& m) { return m.equipTypeList.get() == nullptr; }),
      Case<AsnGetEquipTypeEquNEReq>(
          "AsnGetEquipTypeEquNEReq: empty equipTypeList is [0] with no element",
          [](AsnGetEquipTypeEquNEReq& m) { m.equipTypeList = new AsnDevIDList(); }, "3002a000",
          [](const AsnGetEquipTypeEquNEReq& m) {
            // An empty list takes two bytes, a0 00, while an absent one takes none. Both the
            // pointer and the count are checked so that the two meanings do not run together in
            // decoding.
            return m.equipTypeList.get() != nullptr && m.equipTypeList->Count() == 0;
          }),
      Case<AsnGetNemgrEquNEReq>(
          "AsnGetNemgrEquNEReq: without neMgrProcID", [](AsnGetNemgrEquNEReq&) {}, "3000",
          [](const AsnGetNemgrEquNEReq& m) { return m.neMgrProcID.get() == nullptr; }),
      Case<AsnGetEquNEByNERsp>(
          "AsnGetEquNEByNERsp: empty equNE is an OCTET STRING of length 0", [](AsnGetEquNEByNERsp&) {},
          "30050201000400"),
      Case<AsnGetNEMgrSupportDevTypeReq>(
          "AsnGetNEMgrSupportDevTypeReq: devType alone", [](AsnGetNEMgrSupportDevTypeReq& m) { m.devType = 61; },
          "300302013d",
          [](const AsnGetNEMgrSupportDevTypeReq& m) {
            // 61 is 0x3d. The message has three optional members, and with none of them set the
            // encoding ends right after the device type.
            return m.neID.get() == nullptr && m.ipAddr.get() == nullptr && m.nameList.get() == nullptr;
          }),
      Case<AsnGetNEMgrSupportDevTypeReq>(
          "AsnGetNEMgrSupportDevTypeReq: ipAddr alone under [1]",
          [](AsnGetNEMgrSupportDevTypeReq& m) { m.ipAddr = new AsnOcts("1.2.3.4"); }, "300c020100 81073 12e322e332e34",
          [](const AsnGetNEMgrSupportDevTypeReq& m) {
            return m.neID.get() == nullptr && m.ipAddr.get() != nullptr && m.nameList.get() == nullptr;
          }),
      Case<AsnGetNEMgrListRsp>(
          "AsnGetNEMgrListRsp: no NE manager", [](AsnGetNEMgrListRsp&) {}, "30050201003000"),
      Case<AsnDeployed>(
          "AsnDeployed: no module", [](AsnDeployed&) {}, "30023000"),
      Case<AsnGetDevOwnerReq>(
          "AsnGetDevOwnerReq: userID alone", [](AsnGetDevOwnerReq& m) { m.userID = 3; }, "3003020103",
          [](const AsnGetDevOwnerReq& m) { return m.devIDList.get() == nullptr && m.neMgrProcID.get() == nullptr; }),
      Case<AsnGetDevOwnerReq>(
          "AsnGetDevOwnerReq: neMgrProcID alone under [1]",
          [](AsnGetDevOwnerReq& m) { m.neMgrProcID = new AsnFrameProcID(); }, "300b020100a106020100020100",
          [](const AsnGetDevOwnerReq& m) { return m.devIDList.get() == nullptr && m.neMgrProcID.get() != nullptr; }),
      Case<AsnGetDevOwnerRsp>(
          "AsnGetDevOwnerRsp: without package counts", [](AsnGetDevOwnerRsp&) {}, "30050201003000",
          [](const AsnGetDevOwnerRsp& m) {
            // Neither counter leaves a trace in the encoding when unset; what remains is a result
            // of 0 and an empty list.
            return m.currentPkgCnt.get() == nullptr && m.totalPkgCnt.get() == nullptr;
          }),
      Case<AsnGetAllNeIDReq>(
          "AsnGetAllNeIDReq: without devTypeList", [](AsnGetAllNeIDReq&) {}, "3003020100",
          [](const AsnGetAllNeIDReq& m) { return m.devTypeList.get() == nullptr; }),
      Case<AsnGetDevInstReq>(
          "AsnGetDevInstReq: untagged devTypeList under its own tag",
          [](AsnGetDevInstReq& m) {
            // This optional list has no context tag and keeps the plain SEQUENCE tag: 30 03 02 01
            // 3d. The decoder can recognise it because nothing else follows the first integer
            // here.
            m.devTypeList = new AsnDevTypeList();
            *m.devTypeList->Append() = 61;
          },
          "3008020100300302013d",
          [](const AsnGetDevInstReq& m) { return m.devTypeList.get() != nullptr && m.devTypeList->Count() == 1; }),
      Case<AsnResID>(
          "AsnResID: four fields without reserve", [](AsnResID&) {}, "3009040004000a01000400",
          [](const AsnResID& m) { return m.reserve.get() == nullptr; }),
      Case<AsnResID>(
          "AsnResID: reserve last under [0]", [](AsnResID& m) { m.reserve = new AsnOcts("r"); },
          "300c040004000a01000400800172", [](const AsnResID& m) { return m.reserve.get() != nullptr; }),
      Case<q_nedeployment::QAsnSetPartitionRuleReq>(
          "QAsnSetPartitionRuleReq: empty rule list", [](q_nedeployment::QAsnSetPartitionRuleReq&) {},
          "30050201003000"),
      Case<q_nedeployment::QAsnQueryPartitionRuleRsp>(
          "QAsnQueryPartitionRuleRsp: no stored rule", [](q_nedeployment::QAsnQueryPartitionRuleRsp&) {},
          "30050201003000"),
      Case<q_nedeployment::QAsnPartitionRule>(
          "QAsnPartitionRule: NE ids 1 to 100 of extended id 1",
          [](q_nedeployment::QAsnPartitionRule& m) {
            // The bounds are 65537 = 0x010001 and 65636 = 0x010064, three content bytes each. The
            // lengths 4 + 3 + 3 + 5 + 5 give 20, the outer 0x14.
            m.procID = 3010;
            m.iRuleType = 1;
            m.iBeginValue = (1 << 16) + 1;
            m.iEndValue = (1 << 16) + 100;
          },
          "3014 02020bc2 020100 020101 0203010001 0203010064"),
  };
}

}  // namespace

TEST(HubkeepSchemas, TagCasesEncodeExactlyAndDecodeIntoTheRightMember) { tolva_test::ExpectWireCases(Cases()); }

// A copy of an NE-manager description owns its nested records.
TEST(HubkeepSchemas, CloneOfNEMgrInfoExIsIndependent) {
  // Sets values in both nested records and the list, so that a copy sharing any of them would show
  // in the checks below. The rule's endValue is left unset on purpose for the last part.
  AsnNEMgrInfoEx src;
  src.procID->procType = 3010;
  src.procID->procHandle = 2;
  src.partitionRule->ruleType = 1;
  src.partitionRule->beginValue = 10;
  *src.neTypeList.Append() = 61;
  src.balance = "0.2500";
  // Clone() returns a base-class pointer to a new object that the caller has to free, hence the
  // cast and the unique_ptr.
  std::unique_ptr<AsnNEMgrInfoEx> copy(static_cast<AsnNEMgrInfoEx*>(src.Clone()));
  ASSERT_NE(copy->procID.get(), src.procID.get());
  ASSERT_NE(copy->partitionRule.get(), src.partitionRule.get());
  // Comparing the encodings covers the whole content at once. It has to come before the changes
  // below, which make copy and source differ.
  EXPECT_EQ(Hex(Enc(*copy)), Hex(Enc(src)));
  copy->procID->procHandle = 9;
  copy->partitionRule->endValue = 99;
  *copy->neTypeList.Append() = 62;
  // After the copy was changed in each nested part, the source still has handle 2, an endValue of
  // 0, which was never set on it, and its single device type.
  EXPECT_EQ(static_cast<long long>(src.procID->procHandle), 2);
  EXPECT_EQ(static_cast<long long>(src.partitionRule->endValue), 0);
  EXPECT_EQ(src.neTypeList.Count(), 1u);
  EXPECT_STREQ(src.typeName(), "AsnNEMgrInfoEx");
}
