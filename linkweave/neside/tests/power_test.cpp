// Optical power and standard power of fibre ports. The record rules first
// (port keys, conversions, extra parameters and attribute-id routing into the
// standard-power record, time texts); then the six commands as a client sends
// them to this process (the module's command table) over a private NATS
// server, with the tokens of users of a real security store on both back
// ends: two NE process stand-ins (sim/powerpeer) own the test NEs
// through the management-centre stand-in, a third NE has no owner. What the
// NEs were asked, the responses and the operation-log entries are checked.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "CmdInfoUtil.h"
#include "DbTestEnv.h"
#include "FiberOperLog.h"
#include "FiberPower.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "PowerPeerSuite.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"

namespace {

using asnfiber::AsnStdPowNew;

constexpr long kNeA = 3145729, kNeB = 3145730, kNeC = 3145731;  // C has no owner
constexpr uint16_t kSelf = 9486;
// The command numbers a client sends. The NE processes are asked under other numbers: a kQuery
// request reaches them as 11537834 and a kQueryDisplay request as 11536711, which the query tests
// check in the peers' log.
constexpr unsigned long kSupport = 11535556, kNames = 11535557, kDisplay = 11535558, kQuery = 2105606,
                        kQueryDisplay = 2105607, kSet = 2105605;

// The shelf and the subslot are not set here, so a port built by this helper has them absent, and
// its path index keeps the default. Tests that need a shelf or a path set them on the returned
// copy.
asnfiber::AsnPowerPortInfoNew PowerPort(long ne, long slot, long port, const std::string& neName = "",
                                        const std::string& portName = "") {
  asnfiber::AsnPowerPortInfoNew p;
  p.neID = ne;
  p.neName = neName;
  p.slotID = slot;
  p.portID = port;
  p.portName = portName;
  return p;
}

// The text for a port in the scripts and in the peers' log, for example "3145729:1:4" for slot 1,
// port 4 of NE A. Shelf, subslot and path do not enter it, so two ports that differ only in those
// would share one script entry.
std::string PeerKey(long ne, long slot, long port) {
  return std::to_string(ne) + ":" + std::to_string(slot) + ":" + std::to_string(port);
}

// ---- record rules ----

TEST(PowerRecord, PortKeysTreatMinusOneAsAbsent) {
  // The key has six places: NE, shelf, slot, subslot, port, path. Both -1 values must read 0 in
  // it, as an absent member does, or a port recorded with -1 would not be found again when the NE
  // answers without shelf and subslot.
  asnfiber::AsnPowerPortInfoNew withMinus = PowerPort(kNeA, 3, 4);
  withMinus.shelfID.GetOrCreate()->Set(-1);
  withMinus.subSlotID.GetOrCreate()->Set(-1);
  withMinus.pathID = 2;
  const TEPowerPortKey key = PowerPortKey(withMinus);
  EXPECT_EQ((TEPowerPortKey{static_cast<uint64_t>(kNeA), 0, 3, 0, 4, 2}), key);
  // The NE's path index without shelf matches the port recorded with -1.
  qcommon::QAsnPathIndex path;
  // The conversion itself keeps -1 in the path index; only the key function maps it to 0. The same
  // index is then compared with the two members removed, and the key must not change.
  PowerPortInt2TinyInt(withMinus, path);
  EXPECT_EQ(0, path.oneID.Value());
  ASSERT_NE(nullptr, path.shelfID.get());
  EXPECT_EQ(-1, path.shelfID.get()->Value());
  EXPECT_EQ(key, PathIndexKey(path));
  path.shelfID.reset();
  path.subSlotID.reset();
  EXPECT_EQ(key, PathIndexKey(path));
  // The counter-check: a real shelf number has to count, so the same port on shelf 2 gets another
  // key.
  path.shelfID.GetOrCreate()->Set(2);
  EXPECT_NE(key, PathIndexKey(path));

  asnfiber::AsnOptiPowerPortInfo opti;
  opti.neID = kNeA;
  opti.slotID = 3;
  opti.portID = 4;
  EXPECT_EQ((TEPowerPortKey{static_cast<uint64_t>(kNeA), 0, 3, 0, 4, 0}), OptiPowerPortKey(opti));
  // The client's port form has no path of its own and carries it in the optional extInfo. Without
  // extInfo the last place of the key is 0, with it the path index, here 5.
  opti.extInfo.GetOrCreate()->pathID = 5;
  EXPECT_EQ(5u, OptiPowerPortKey(opti)[5]);
}

TEST(PowerRecord, PortConversions) {
  // Octets are copied up to the first NUL; an absent source keeps the target.
  refl::MayNullPointer<AsnOcts> target;
  // The length 5 is given so that the string holds the NUL and the two letters behind it. Built
  // from the literal alone it would end at "ab", and the cut at the first NUL would go untested.
  AsnOcts withNul(std::string("ab\0cd", 5));
  CopyOptOcts(&withNul, target);
  ASSERT_NE(nullptr, target.get());
  EXPECT_EQ("ab", target.get()->str());
  CopyOptOcts(nullptr, target);
  EXPECT_EQ("ab", target.get()->str());

  // A power port without a port name gives an NE record without CLI name;
  // shelf -1 is sent as -1.
  asnfiber::AsnPowerPortInfoNew port = PowerPort(kNeA, 3, 4);
  port.shelfID.GetOrCreate()->Set(-1);
  port.pathID = 7;
  qinventoryfiber::QAsnOptiPowerPortInfo q;
  PowerPortInfo2OptiPowerPortInfo(port, q);
  EXPECT_EQ(nullptr, q.oneID.get());
  EXPECT_EQ(nullptr, q.cliName.get());
  EXPECT_EQ(-1, q.shelfID.get()->Value());
  EXPECT_EQ(7, q.extInfo.get()->pathID.Value());
  port.portName = "STM-4";
  // The second conversion goes into the same target, now with a port name, and the name arrives as
  // the CLI name. The first pass proved that an unnamed port leaves that member absent and does
  // not make an empty one.
  PowerPortInfo2OptiPowerPortInfo(port, q);
  EXPECT_EQ("STM-4", q.cliName.get()->str());

  // Client -> NE -> client keeps every member.
  asnfiber::AsnOptiPowerPortInfo c;
  // Each member gets a value of its own, so two members exchanged on the way to the NE form and
  // back would show. The key comparison covers the place of the port, the lines after it the
  // record id and the two names.
  c.oneID.GetOrCreate()->Set(77);
  c.neID = kNeB;
  c.shelfID.GetOrCreate()->Set(1);
  c.slotID = 2;
  c.subSlotID.GetOrCreate()->Set(3);
  c.portID = 4;
  *c.cliName.GetOrCreate() = "cli";
  c.extInfo.GetOrCreate()->pathID = 9;
  *c.extInfo.GetOrCreate()->portName.GetOrCreate() = "P4";
  qinventoryfiber::QAsnOptiPowerPortInfo ne;
  ConvertOptiPowerPortInfo(c, ne);
  asnfiber::AsnOptiPowerPortInfo back;
  ConvertQOptiPowerPortInfo(ne, back);
  EXPECT_EQ(OptiPowerPortKey(c), OptiPowerPortKey(back));
  EXPECT_EQ(77, back.oneID.get()->Value());
  EXPECT_EQ("cli", back.cliName.get()->str());
  EXPECT_EQ("P4", back.extInfo.get()->portName.get()->str());
  // An NE record without extInfo leaves the client's as it was.
  ne.extInfo.reset();
  // The target still holds path 9 from the conversion before. A source without extInfo must not
  // clear it, so the converter merges into its target, and a caller that reuses a record keeps
  // older values.
  ConvertQOptiPowerPortInfo(ne, back);
  EXPECT_EQ(9, back.extInfo.get()->pathID.Value());
}

// Appends without looking for the name, so a list can hold one name twice. The order of the calls
// is the order in the list, which the expected texts of the extra-parameter test rely on.
void AddNV(qcommon::QAsnNVSList& list, const std::string& name, const std::string& value) {
  qcommon::QAsnNameAndValueString* nv = list.Append();
  nv->name = name;
  nv->value = value;
}

TEST(PowerRecord, ExtraParametersBySide) {
  qcommon::QAsnNVSList params;
  // One list mixes names of the in side, of the out side and of both. It is applied once with side
  // 0 and once with side 1, so each name is seen both where it counts and where it has to be
  // passed over.
  for (auto [n, v] : std::vector<std::pair<std::string, std::string>>{{"inPow", "-10"},
                                                                      {"outPow", "-20"},
                                                                      {"maxWorkPow", "30"},
                                                                      {"stdInPowTime.year", "2023"},
                                                                      {"stdInPowTime.day", "7"},
                                                                      {"stdOutPowTime.month", "5"},
                                                                      {"minCFPInPow", "-40"},
                                                                      {"canminOutbeEdit", "1"},
                                                                      {"canCFPMaxBeEdit", "1"},
                                                                      {"zoomFactor", "10"},
                                                                      {"isptnne", "true"},
                                                                      {"minInPow", "x1"}}) {
    AddNV(params, n, v);
  }
  StdPowRecordMap records;
  // The fibre ids are used in the order 4, 2, 9 so that the ascending order of the final list
  // comes from the map and not from the order in which the records were made.
  AsnStdPowNew& in = StdPowRecordOf(records, 4);
  // The preset 5 makes the bad text "x1" visible: had the parameter been read as 0 or reset the
  // member, the check below would find 0 where 5 is expected.
  in.minInPow = 5;
  ApplyPowerExParams(params, in, 0);
  EXPECT_EQ(-10, in.inPow.Value());
  EXPECT_EQ(0, in.outPow.Value());  // an out-side name on the in side
  EXPECT_EQ(30, in.maxWorkPow.Value());
  EXPECT_EQ(2023, in.stdInPowTime->year.Value());
  EXPECT_EQ(7, in.stdInPowTime->day.Value());
  EXPECT_EQ(5, in.stdOutPowTime->month.Value());  // both sides
  EXPECT_EQ(-40, in.minCFPInPow.Value());
  // Each side has its own edit flags: canminOutbeEdit is ignored on side 0 and taken on side 1,
  // while canCFPMaxBeEdit is taken on side 0.
  EXPECT_EQ(0, in.canminOutbeEdit.Value());
  EXPECT_EQ(1, in.canCFPMaxBeEdit.Value());
  EXPECT_EQ(5, in.minInPow.Value()) << "a value that is no number leaves the member";
  std::vector<std::string> texts;
  for (const asnfiber::AsnNameAndValueString& nv : in.nvList) texts.push_back(nv.name.str() + "=" + nv.value.str());
  // Of the twelve parameters only these two are kept as texts, in the order they came. Side 0 puts
  // them into nvList and leaves outNvList absent; side 1 below does the reverse. The log later
  // takes the scale of each side from its own list.
  EXPECT_EQ((std::vector<std::string>{"zoomFactor=10", "isptnne=true"}), texts);
  EXPECT_EQ(nullptr, in.outNvList.get());

  AsnStdPowNew& out = StdPowRecordOf(records, 2);
  ApplyPowerExParams(params, out, 1);
  EXPECT_EQ(-20, out.outPow.Value());
  EXPECT_EQ(0, out.inPow.Value());
  EXPECT_EQ(2023, out.stdOutPowTime->year.Value()) << "the in-time names fill the out time on side 1";
  // On side 1 the year given under the in-time name goes to the out time, and the record's in time
  // stays untouched at 0. An answer for an out-port can therefore not overwrite what the in-port
  // reported.
  EXPECT_EQ(0, out.stdInPowTime->year.Value());
  EXPECT_EQ(0, out.minCFPInPow.Value());
  EXPECT_EQ(1, out.canminOutbeEdit.Value());
  ASSERT_NE(nullptr, out.outNvList.get());
  EXPECT_EQ(2u, out.outNvList.get()->size());
  EXPECT_EQ(0u, out.nvList.size());
  // An out-side list without any known text still makes outNvList.
  AsnStdPowNew& bare = StdPowRecordOf(records, 9);
  qcommon::QAsnNVSList none;
  AddNV(none, "unrelated", "1");
  ApplyPowerExParams(none, bare, 1);
  ASSERT_NE(nullptr, bare.outNvList.get());
  EXPECT_EQ(0u, bare.outNvList.get()->size());

  // Records come out by fibre id, each made with every result successful.
  asnfiber::AsnStdPowNewList list;
  // The list is built from the map, so it holds one record per fibre id, sorted by id. The result
  // codes were not set in this test, which shows that a new record counts as successful until a
  // refusal is applied to it.
  StdPowMapToList(records, list);
  std::vector<long long> ids;
  for (const AsnStdPowNew& r : list) {
    ids.push_back(r.fiberId.Value());
    EXPECT_TRUE(r.inPowErrCode->isSuccess.Value());
    EXPECT_TRUE(r.totalErrCode->isSuccess.Value());
  }
  EXPECT_EQ((std::vector<long long>{2, 4, 9}), ids);
}

TEST(PowerRecord, AttributeResultsReachTheirMembers) {
  using Member = refl::NonNullPointer<AsnSingleReturn> AsnStdPowNew::*;
  // One attribute id as an NE would refuse it, the side of the port that answered, and the record
  // members the refusal has to reach.
  struct Case {
    long id;
    int side;
    std::vector<Member> members;  // none: only the additional attribute of that id
  };
  // The first nine ids have a member on the given side, some of them two: 0x420c7 covers both
  // in-limits, so one refusal marks maximum and minimum. The last three find none, and two of
  // those show that the side decides too: 0x42059 reaches inPowErrCode on side 0 and nothing on
  // side 1.
  const std::vector<Case> cases{
      {0x42059, 0, {&AsnStdPowNew::inPowErrCode}},
      {0x20033, 0, {&AsnStdPowNew::maxWorkPowErrCode}},
      {0x420c7, 0, {&AsnStdPowNew::maxInPowErrCode, &AsnStdPowNew::minInPowErrCode}},
      {0x4222f, 0, {&AsnStdPowNew::maxCFPInPowHighErrCode, &AsnStdPowNew::maxCFPInPowLowErrCode}},
      {0x64587, 0, {&AsnStdPowNew::minInPowHighErrCode, &AsnStdPowNew::minInPowLowErrCode}},
      {0x40004, 0, {&AsnStdPowNew::pumpMaxInPowErrCode}},
      {0x420c9, 1, {&AsnStdPowNew::maxOutPowErrCode, &AsnStdPowNew::minOutPowErrCode}},
      {0x6457c, 1, {&AsnStdPowNew::maxRefOutPowErrCode}},
      {0x4282b, 1, {&AsnStdPowNew::outPowErrCode}},
      {0x42042, 0, {}},  // an out-port id on the in side
      {0x42059, 1, {}},  // an in-port id on the out side
      {0x4279f, 0, {}},
  };
  // The members that must stay successful are checked as well, not only the expected ones, so an
  // id routed to one member too many fails the test. A result member added to the record has to be
  // added here to be covered.
  const std::vector<Member> all = {
      &AsnStdPowNew::inPowErrCode,        &AsnStdPowNew::stdInPowErrCode,        &AsnStdPowNew::maxWorkPowErrCode,
      &AsnStdPowNew::minWorkPowErrCode,   &AsnStdPowNew::maxRefOutPowErrCode,    &AsnStdPowNew::minRefOutPowErrCode,
      &AsnStdPowNew::maxInPowErrCode,     &AsnStdPowNew::maxInPowHighErrCode,    &AsnStdPowNew::maxInPowLowErrCode,
      &AsnStdPowNew::minInPowErrCode,     &AsnStdPowNew::minInPowHighErrCode,    &AsnStdPowNew::minInPowLowErrCode,
      &AsnStdPowNew::maxCFPInPowErrCode,  &AsnStdPowNew::maxCFPInPowHighErrCode, &AsnStdPowNew::maxCFPInPowLowErrCode,
      &AsnStdPowNew::minCFPInPowErrCode,  &AsnStdPowNew::minCFPInPowHighErrCode, &AsnStdPowNew::minCFPInPowLowErrCode,
      &AsnStdPowNew::maxOutPowErrCode,    &AsnStdPowNew::minOutPowErrCode,       &AsnStdPowNew::pumpMinInPowErrCode,
      &AsnStdPowNew::pumpMaxInPowErrCode, &AsnStdPowNew::outPowErrCode,          &AsnStdPowNew::stdOutPowErrCode,
      &AsnStdPowNew::totalErrCode};
  for (const Case& c : cases) {
    // A new map for each case, because a refusal stays in the record and would be counted against
    // the next id.
    StdPowRecordMap records;
    AsnStdPowNew& r = StdPowRecordOf(records, 1);
    asnfiber::AsnPowerAttrResult* extra = r.aditionalAttrList.Append();
    // The additional attribute gets the same id and starts as successful. The refusal reaches it
    // only when no member takes it, so its flag at the end tells which of the two ways was used.
    extra->attrib->attribID = c.id;
    extra->result->isSuccess = true;
    qcommon::QAsnBulkReturn bulk;
    qcommon::QAsnOneReturn* one = bulk.Append();
    one->id = static_cast<int>(c.id);
    one->ret->isSuccess = false;
    one->ret->retCode.GetOrCreate()->Set(33);
    *one->ret->reason.GetOrCreate() = "refused";
    ApplyPowerAttrResults(bulk, r, c.side);
    const std::string what = std::to_string(c.id) + " side " + std::to_string(c.side);
    for (Member m : all) {
      const bool expected = std::find(c.members.begin(), c.members.end(), m) != c.members.end();
      // For 0x420c7 on side 0 this expects false for maxInPowErrCode and minInPowErrCode and true
      // for the other members. Code 33 and the reason must arrive with the flag, since the
      // operation log and the client show them.
      EXPECT_EQ(!expected, (r.*m)->isSuccess.Value()) << what;
      if (expected) {
        EXPECT_EQ(33, (r.*m)->retCode.get()->Value()) << what;
        EXPECT_EQ("refused", (r.*m)->reason.get()->str()) << what;
      }
    }
    // With members the additional attribute is still successful; with an empty member list it has
    // taken the refusal itself.
    EXPECT_EQ(!c.members.empty(), extra->result->isSuccess.Value()) << what;
  }
}

TEST(PowerRecord, TimeText) {
  // A date, its time and the whole text expected for it, label and closing comma included. An
  // empty text means that nothing may be appended, not even the label.
  struct Case {
    long y, mo, d, h, mi, s;
    const char* text;
  };
  // The first two rows show the padding to two digits and the upper end of a date. In the others
  // one part is out of range, namely year 0, month 13, day 32 or year 10000, and the whole entry
  // is dropped rather than cut or corrected.
  for (const Case& c : std::vector<Case>{{2023, 5, 7, 8, 3, 9, "T:2023-05-07 08:03:09,"},
                                         {2023, 12, 31, 23, 59, 10, "T:2023-12-31 23:59:10,"},
                                         {0, 5, 7, 8, 3, 9, ""},
                                         {2023, 13, 7, 8, 3, 9, ""},
                                         {2023, 5, 32, 8, 3, 9, ""},
                                         {10000, 5, 7, 8, 3, 9, ""}}) {
    AsnDateTimeType t;
    t.year = c.y;
    t.month = c.mo;
    t.day = c.d;
    t.hour = c.h;
    t.minute = c.mi;
    t.second = c.s;
    std::string text;
    // The function appends to its first argument. The label, the closing comma and the colon come
    // from the caller, as the log takes them from the language resource.
    AppendPowerTime(text, t, "T", ",", ":");
    EXPECT_EQ(c.text, text);
  }
  // Without a request message nothing is written and nothing fails.
  EXPECT_EQ(0u, WriteSinglePortPowerLog(nullptr, 1, "o", "d", 0));
}

// Every label the power log uses has a text in the shipped language file.
TEST(PowerRecord, ShippedLabels) {
  // The resource is shared by the whole process. It is emptied before the load so that a text set
  // by another test cannot stand in for one that the shipped file lacks.
  FiberLangRes::Release();
  FiberLangRes::Clear();
  ASSERT_EQ(
      0, FiberLangRes::Instance()->LoadFile(tolva_test::SourceDir() + "/package/common/inventory/res/en_US/fiber.txt"));
  // These two are compared exactly, because they separate label from value and item from item in a
  // log entry. For the labels below it is enough that there is a text: a missing one reads as the
  // empty string.
  EXPECT_EQ(",", FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COMMA"));
  EXPECT_EQ(":", FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COLON"));
  for (const char* k :
       {"SRC_RES",        "SNK_RES",       "INPOW",           "STDINPOW",       "STDINPOWTIME",   "MAXWORKPOW",
        "MINWORKPOW",     "MININPOW",      "MININPOWHIGH",    "MININLOW",       "MAXINPOW",       "MAXINPOWHIGH",
        "MAXINPOWLOW",    "MINCFPINPOW",   "MINCFPINPOWHigh", "MINCFPINPOWLow", "MAXCFPINPOW",    "MAXCFPINPOWHigh",
        "MAXCFPINPOWLOW", "MAXOUTPOW",     "MINOUTPOW",       "PUMPMININPOW",   "PUMPMAXINPOW",   "OUTPOW",
        "STDOUTPOW",      "STDOUTPOWTIME", "MAXREFOUTPOW",    "MINREFOUTPOW",   "CFPVALLEYINPUT", "CFPPEAKINPUT"})
    EXPECT_NE("", FiberLangRes::GetResStr(std::string("POWER_MANAGE_") + k)) << k;
  FiberLangRes::Release();
}

// The NEs that have fibres, in ascending order, after what the list held.
TEST(PowerRecord, NEsWithFibres) {
  // The list starts with an id that is no fibre end. With no fibres loaded the call must succeed
  // and leave it alone, which shows that the ids are added behind what the caller holds.
  std::vector<uint64_t> ids{1};
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({}, {}));
  EXPECT_EQ(0u, pSDHDataManager->GetAllFiberNEID(ids));
  EXPECT_EQ((std::vector<uint64_t>{1}), ids);
  // NE A is an end of both fibres and must appear once. NE C is the source of the first fibre and
  // still comes last, so the order is that of the ids and not that of the fibres, and both ends of
  // a fibre count.
  std::vector<ns_utilmib::TELinkweave> fibres(2);
  fibres[0].m_iFiberID = 1;
  fibres[0].SetSrcPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeC), -1, 1, -1, 1));
  fibres[0].SetSnkPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeA), -1, 1, -1, 1));
  fibres[1].m_iFiberID = 2;
  fibres[1].SetSrcPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeA), -1, 1, -1, 2));
  fibres[1].SetSnkPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeB), -1, 1, -1, 2));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibres, {}));
  EXPECT_EQ(0u, pSDHDataManager->GetAllFiberNEID(ids));
  EXPECT_EQ(
      (std::vector<uint64_t>{1, static_cast<uint64_t>(kNeA), static_cast<uint64_t>(kNeB), static_cast<uint64_t>(kNeC)}),
      ids);
  // The data manager is a global of the process; without this the two fibres would still be loaded
  // for the tests that follow.
  pSDHDataManager->LoadRecords({}, {});
}

// ---- the commands ----

class PowerCommands : public lwtest::PowerPeerSuite {
 protected:
  static void SetUpTestSuite() { StartSuite("power", kSelf, kNeA, kNeB); }

  void SetUp() override {
    OpenStore();
    // An ASSERT that fails inside OpenStore leaves only that function, so the failure has to be
    // asked for here. The same goes for a skipped back end: going on would create users in a store
    // that is not open.
    if (HasFatalFailure() || IsSkipped()) return;
    // The power commands are logged fibre commands (object type 201).
    ASSERT_TRUE(lwtest::InstallCommandTables());
    // User gives back the token the commands are sent with. The users differ in one point each:
    // the right on object type 201, the per-NE right, or the NEs they manage, so a refusal in a
    // test can be traced to that point.
    m_ann = User("ann", {ZetoRight{201, -1, -1, -1}}, {kNeA, kNeB, kNeC});
    m_ben = User("ben", {}, {kNeA, kNeB});                                                  // no right
    m_cid = User("cid", {ZetoRight{201, -1, -1, -1}}, {kNeA});                              // not NE B
    m_dan = User("dan", {ZetoRight{31, 2, -1, static_cast<int32_t>(kSet)}}, {kNeA, kNeB});  // per-NE right only
    // The per-NE right on NEs A and B only.
    m_eve = User("eve",
                 {ZetoRight{31, 2, static_cast<int32_t>(kNeA), static_cast<int32_t>(kSet)},
                  ZetoRight{31, 2, static_cast<int32_t>(kNeB), static_cast<int32_t>(kSet)}},
                 {kNeA, kNeB, kNeC});
    // The log texts are set to known short words so the entries can be compared whole. "Src " and
    // "Snk " end in a blank, which is why an entry without a source name reads "Src  - Snk" with
    // two blanks.
    FiberLangRes::Clear();
    for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{{"CIRCUIT_SYMBOL_COMMA", ","},
                                                                        {"CIRCUIT_SYMBOL_COLON", ":"},
                                                                        {"POWER_MANAGE_SRC_RES", "Src "},
                                                                        {"POWER_MANAGE_SNK_RES", "Snk "}})
      FiberLangRes::SetResStr(k, v);
    // Each label is its own text here, so a log item such as "INPOW:-35.50" can be looked up by
    // the label's name whatever the shipped language file says.
    for (const char* k :
         {"INPOW",           "STDINPOW",       "STDINPOWTIME", "MAXWORKPOW",      "MINWORKPOW",     "MININPOW",
          "MININPOWHIGH",    "MININLOW",       "MAXINPOW",     "MAXINPOWHIGH",    "MAXINPOWLOW",    "MINCFPINPOW",
          "MINCFPINPOWHigh", "MINCFPINPOWLow", "MAXCFPINPOW",  "MAXCFPINPOWHigh", "MAXCFPINPOWLOW", "MAXOUTPOW",
          "MINOUTPOW",       "PUMPMININPOW",   "PUMPMAXINPOW", "OUTPOW",          "STDOUTPOW",      "STDOUTPOWTIME",
          "MAXREFOUTPOW",    "MINREFOUTPOW"})
      FiberLangRes::SetResStr(std::string("POWER_MANAGE_") + k, k);
    StartLogs();
  }
  // The tokens of the users made in SetUp, renewed for each test because the store is opened anew
  // each time.
  std::string m_ann, m_ben, m_cid, m_dan, m_eve;
};

asnfiber::AsnOptiPowerPortInfo OptiPort(long ne, long slot, long port) {
  asnfiber::AsnOptiPowerPortInfo p;
  p.neID = ne;
  p.slotID = slot;
  p.portID = port;
  return p;
}

// The STM level is sent along so that a test can see it come back in the result list: the response
// entry has to keep what the client sent and not only the port.
void AddSupportPort(asnfiber::AsnGetOptiPowerSupportReq& req, long fiber, long ne, long slot, long port) {
  asnfiber::AsnOptiPowerFiberPortInfo* e = req.fiberPortList.Append();
  e->fiberID = fiber;
  *e->portInfo = OptiPort(ne, slot, port);
  e->stmLevel.GetOrCreate()->Set(16);
}

// Gives "fibre@port" texts in the order of the list and does not sort them, so the comparisons
// below also check the order in which the command lists its answers.
std::vector<std::string> FibreKeys(const asnfiber::AsnOptiPowerFiberPortInfoList& list) {
  std::vector<std::string> out;
  for (const asnfiber::AsnOptiPowerFiberPortInfo& e : list)
    out.push_back(std::to_string(e.fiberID.Value()) + "@" +
                  PeerKey(static_cast<long>(e.portInfo->neID.Value()), static_cast<long>(e.portInfo->slotID.Value()),
                          static_cast<long>(e.portInfo->portID.Value())));
  return out;
}

// Gives -1 for an absent result. That keeps "no code was set" apart from code 0, a difference the
// test of the unknown token depends on.
long ResultCode(const AsnErrInfoReturn& r) { return r.result.get() != nullptr ? r.result.get()->Value() : -1; }

TEST_P(PowerCommands, SupportQueryListsUnansweredPortsAsUnsupported) {
  Script(R"({"support": {")" + PeerKey(kNeA, 1, 1) + R"(": true, ")" + PeerKey(kNeB, 1, 2) + R"(": false}})");
  asnfiber::AsnGetOptiPowerSupportReq req;
  // The five entries cover the ways a port can end: answered yes, answered no, not mentioned by
  // its owner, on an NE without owner, and a second fibre on a port that was not mentioned. The
  // script names only the first two ports.
  AddSupportPort(req, 1, kNeA, 1, 1);  // supported
  AddSupportPort(req, 2, kNeB, 1, 2);  // unsupported
  AddSupportPort(req, 3, kNeA, 1, 3);  // not answered
  AddSupportPort(req, 4, kNeC, 1, 1);  // an NE nobody owns
  AddSupportPort(req, 5, kNeA, 1, 3);  // another fibre on the same port: both unanswered
  auto rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, req, m_ann);
  EXPECT_EQ(0, ResultCode(*rsp.result));
  EXPECT_EQ((std::vector<std::string>{"1@" + PeerKey(kNeA, 1, 1)}), FibreKeys(rsp.supportList));
  // The refused port comes first, then those without an answer. These are gathered by port and not
  // by request order: fibre 5 shares its port with fibre 3 and stands before fibre 4, although it
  // was added later.
  EXPECT_EQ((std::vector<std::string>{"2@" + PeerKey(kNeB, 1, 2), "3@" + PeerKey(kNeA, 1, 3),
                                      "5@" + PeerKey(kNeA, 1, 3), "4@" + PeerKey(kNeC, 1, 1)}),
            FibreKeys(rsp.unsupportList));
  ASSERT_EQ(1u, rsp.supportList.size());
  ASSERT_NE(nullptr, rsp.supportList.First()->stmLevel.get());
  EXPECT_EQ(16, rsp.supportList.First()->stmLevel.get()->Value());
  // Each owner was asked about its own ports, the fibre ids as text.
  std::vector<std::string> asked = PeerLines("support");
  // The two NE processes write their lines independently, so the order between them is open.
  // Sorting puts 2401 before 2402 and makes the comparison stable.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ((std::vector<std::string>{
                "2401 support 1@" + PeerKey(kNeA, 1, 1) + " 3@" + PeerKey(kNeA, 1, 3) + " 5@" + PeerKey(kNeA, 1, 3),
                "2402 support 2@" + PeerKey(kNeB, 1, 2)}),
            asked);

  // An NE's failure joins the error list; a fibre id text that is no number
  // reads as 0.
  Script(R"({"support": {")" + PeerKey(kNeB, 1, 2) + R"(": true}, "answerFiberID": "x7",
             "supportResult": {"2402": 1107296300}, "supportErrors": [{"name": "B-1-2", "code": 99, "desc": "busy"}]})");
  asnfiber::AsnGetOptiPowerSupportReq one;
  AddSupportPort(one, 8, kNeB, 1, 2);
  rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, one, m_ann);
  // The NE failed with 1107296300, yet the client gets the general code 0x42008121 for "some
  // failed"; the details travel in the error list. The supported port is still reported, so a
  // failure does not discard what was answered.
  EXPECT_EQ(0x42008121, ResultCode(*rsp.result));
  ASSERT_EQ(1u, rsp.result->errList.size());
  EXPECT_EQ("B-1-2", rsp.result->errList.First()->strObjName.str());
  EXPECT_EQ(99, rsp.result->errList.First()->errCode.Value());
  EXPECT_EQ((std::vector<std::string>{"0@" + PeerKey(kNeB, 1, 2)}), FibreKeys(rsp.supportList));
  // The port was answered, though under the fibre id 0 read from "x7", and fibre 8 is not listed
  // as unsupported in addition.
  EXPECT_EQ(0u, rsp.unsupportList.size());

  // Two fibres on one port, the NE answering for the second only: that one
  // is supported, the first is listed as unsupported.
  Script(R"({"support": {"7@)" + PeerKey(kNeA, 1, 4) + R"(": true}})");
  // The script key "7@" before the port limits the answer to fibre 7. Matching by port alone would
  // count fibre 6 as answered and drop it from both lists; the fibre id has to be matched too.
  asnfiber::AsnGetOptiPowerSupportReq shared;
  AddSupportPort(shared, 6, kNeA, 1, 4);
  AddSupportPort(shared, 7, kNeA, 1, 4);
  rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, shared, m_ann);
  EXPECT_EQ(0, ResultCode(*rsp.result));
  EXPECT_EQ((std::vector<std::string>{"7@" + PeerKey(kNeA, 1, 4)}), FibreKeys(rsp.supportList));
  EXPECT_EQ((std::vector<std::string>{"6@" + PeerKey(kNeA, 1, 4)}), FibreKeys(rsp.unsupportList));
}

TEST_P(PowerCommands, SupportQueryRefusalsAndEmptyRequests) {
  asnfiber::AsnGetOptiPowerSupportReq req;
  AddSupportPort(req, 1, kNeA, 1, 1);
  AddSupportPort(req, 2, kNeB, 1, 2);
  // A user who does not manage NE B: nothing asked, empty lists.
  auto rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, req, m_cid);
  // One NE that the user does not manage refuses the whole request. NE A is not asked either,
  // although cid manages it, as the empty peer log at the end of the test shows.
  EXPECT_EQ(0x42008136, ResultCode(*rsp.result));
  EXPECT_EQ(0u, rsp.supportList.size() + rsp.unsupportList.size());
  // No port: result 0.
  rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, asnfiber::AsnGetOptiPowerSupportReq(), m_cid);
  EXPECT_EQ(0, ResultCode(*rsp.result));
  // A token the security service does not know: the response as built.
  rsp = Call<asnfiber::AsnGetOptiPowerSupportRsp>(kSupport, req, "not-a-token");
  EXPECT_EQ(-1, ResultCode(*rsp.result));
  // Holds for the three calls together: neither the refusal, nor the empty request, nor the
  // unknown token may cause a message to an NE process.
  EXPECT_TRUE(PeerLog().empty());
}

TEST_P(PowerCommands, NameAndDisplayQueries) {
  Script(R"({"names": {")" + PeerKey(kNeA, 1, 1) + R"(": "A-1-1 OUT", ")" + PeerKey(kNeB, 2, 3) + R"(": "B-2-3 IN"},
             "displayError": {"2402": 1090611457}})");
  asnfiber::AsnGetOptiPowerNameReq req;
  // The name type is handed on to the NEs as it is and appears as "type=5" in their log lines.
  req.nameType = 5;
  *req.portInfoList.Append() = OptiPort(kNeA, 1, 1);
  asnfiber::AsnOptiPowerPortInfo b = OptiPort(kNeB, 2, 3);
  b.shelfID.GetOrCreate()->Set(1);
  *b.cliName.GetOrCreate() = "cli-b";
  *req.portInfoList.Append() = b;
  *req.portInfoList.Append() = OptiPort(kNeA, 1, 9);  // no name
  // ben holds no right and still gets the names, so this query, unlike the power query, does not
  // ask for the right on object type 201.
  auto names = Call<asnfiber::AsnGetOptiPowerNameRsp>(kNames, req, m_ben);
  EXPECT_EQ(nullptr, names.result->result.get()) << "no NE failed: no result code";
  std::map<std::string, std::string> got;
  // Collected in a map because the two NE processes may answer in either order. The port 1:9 of NE
  // A was asked for but has no name, and it is left out rather than returned with an empty one.
  for (const asnfiber::AsnOptiPowerNameAndPortInfo& p : names.portAndName)
    got[PeerKey(static_cast<long>(p.portInfo->neID.Value()), static_cast<long>(p.portInfo->slotID.Value()),
                static_cast<long>(p.portInfo->portID.Value()))] = p.name.str();
  EXPECT_EQ((std::map<std::string, std::string>{{PeerKey(kNeA, 1, 1), "A-1-1 OUT"}, {PeerKey(kNeB, 2, 3), "B-2-3 IN"}}),
            got);
  std::vector<std::string> asked = PeerLines("names");
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ((std::vector<std::string>{"2401 names type=5 " + PeerKey(kNeA, 1, 1) + " " + PeerKey(kNeA, 1, 9),
                                      "2402 names type=5 " + PeerKey(kNeB, 2, 3) + "(cli-b)"}),
            asked);

  // Display names: NE B's process fails (tolerated, skipped), NE A answers.
  asnfiber::AsnGetOptiPowerDisplayInfoReq disp;
  asnfiber::AsnOptiPowerPortInfo a = OptiPort(kNeA, 1, 1);
  a.shelfID.GetOrCreate()->Set(2);
  *disp.portInfoList.Append() = a;
  *disp.portInfoList.Append() = OptiPort(kNeB, 2, 3);
  auto shown = Call<asnfiber::AsnGetOptiPowerDisplayInfoRsp>(kDisplay, disp, m_ann);
  // The script lets process 2402 fail with 1090611457, a code the command tolerates. NE B's port
  // is missing from the answer, and the response carries no result code, just as if nothing had
  // failed.
  EXPECT_EQ(nullptr, shown.result->result.get());
  ASSERT_EQ(1u, shown.resName.size());
  const asnfiber::AsnOptiPowerResNameInfo& n = *shown.resName.First();
  EXPECT_EQ("NE" + std::to_string(kNeA), n.neName.str());
  EXPECT_EQ("1-BRD", n.slotName.str());
  EXPECT_EQ("1(P1)", n.portName.str());
  ASSERT_NE(nullptr, n.shelfidName.get());
  EXPECT_EQ("Shelf2", n.shelfidName.get()->str());
  // Only the shelf was set in the request, so only the shelf name is filled among the optional
  // names; the others stay absent instead of being empty texts.
  EXPECT_EQ(nullptr, n.oneName.get());
  EXPECT_EQ(nullptr, n.subslotName.get());
}

// The description of an entry (a failed one carries the error text first).
std::string Described(const ZetoAuditRecord& e) {
  // Takes what stands behind the last line break. If there is none, rfind gives npos, and npos + 1
  // wraps to 0, so the whole text is returned.
  return e.errCode == 0 ? e.detail : e.detail.substr(e.detail.rfind('\n') + 1);
}

// The values of a summary entry after its port text, by label.
std::map<std::string, std::string> SummaryValues(const std::string& detail, const std::string& portText) {
  std::map<std::string, std::string> out;
  EXPECT_EQ(0u, detail.find(portText)) << detail;
  // The expectation above does not end the function. Without this return the text would be cut at
  // a wrong place and the values compared would mean nothing.
  if (detail.find(portText) != 0) return out;
  std::string rest = detail.substr(portText.size());
  size_t at = 0;
  // The condition includes the end of the text: after a closing comma one more round runs with an
  // empty item, which has no colon and is dropped, and the missing comma ends the loop.
  while (at <= rest.size()) {
    const size_t comma = rest.find(',', at);
    const std::string item = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const size_t colon = item.find(':');
    // Splits at the first colon only. "STDINPOWTIME:2023-05-07 08:03:09" therefore gives the label
    // STDINPOWTIME and keeps the colons of the time in the value.
    if (colon != std::string::npos) out[item.substr(0, colon)] = item.substr(colon + 1);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

void AddPowerPort(asnfiber::AsnGetStdPowReq& req, int fiber, const asnfiber::AsnPowerPortInfoNew& in,
                  const asnfiber::AsnPowerPortInfoNew* out = nullptr) {
  asnfiber::AsnPowerPortIndexNew* e = req.portList.Append();
  e->fiberId = fiber;
  *e->inPortInfo = in;
  // A copy is made, so one port object of the caller can serve several fibres. Without an out-port
  // the member stays absent, which the command treats differently from an out-port that does not
  // answer.
  if (out != nullptr) e->outPortInfo.reset(new asnfiber::AsnPowerPortInfoNew(*out));
}

TEST_P(PowerCommands, StandardPowerQueryFillsOneRecordPerFibre) {
  const std::string a1 = PeerKey(kNeA, 1, 1), b2 = PeerKey(kNeB, 1, 2), a3 = PeerKey(kNeA, 1, 3),
                    a4 = PeerKey(kNeA, 1, 4), b5 = PeerKey(kNeB, 1, 5);
  // Two numbers have a meaning of their own here: 65535 stands for a value that was not obtained
  // and 2147483646 for one that does not apply. The pairs in errList are attribute id and error
  // code, the id in decimal: 270535 is 0x420c7, 272287 is 0x4279f, 270402 is 0x42042 and 270421 is
  // 0x42055.
  Script(R"({"powerDefault": 65535,
    "names": {")" +
         a1 + R"(": "A-1-1", ")" + b2 + R"(": "B-1-2", ")" + a4 + R"(": "A-1-4"},
    "powers": {
      ")" +
         a1 + R"(": {"inPower": -355, "stdInPow": -300, "maxRefInPow": 20, "minInPower": 2147483646,
                 "ex": {"pumpMaxoutPow": 70},
                 "errList": [[270535, 9], [272287, 11]],
                 "exPara": {"zoomFactor": "10", "stdInPowTime.year": "2023", "stdInPowTime.month": "5",
                            "stdInPowTime.day": "7", "stdInPowTime.hour": "8", "stdInPowTime.minute": "3",
                            "stdInPowTime.second": "9", "canminbeEdit": "1"}},
      ")" +
         b2 + R"(": {"outPower": -20, "stdOutPower": 2147483646, "maxOutPower": 15,
                 "ex": {"maxRefOutPow": 50, "pumpMinoutPow": 3},
                 "errList": [[270402, 12], [270421, 13]]},
      ")" +
         a4 + R"(": {"outPower": -7},
      ")" +
         b5 + R"(": {"inPower": 1}}})");
  asnfiber::AsnGetStdPowReq req;
  // A user id that is not ann's. It must not show up in the messages to the NEs, where the id
  // belonging to the token is expected.
  req.userID = 42;
  req.missionID = 7;
  const asnfiber::AsnPowerPortInfoNew inA1 = PowerPort(kNeA, 1, 1, "NE-A"), outB2 = PowerPort(kNeB, 1, 2, "NE-B"),
                                      outA4 = PowerPort(kNeA, 1, 4, "NE-A");
  // The fibre ids 7, 3, 9, 5 are out of order on purpose of the check: the response must list 3,
  // 5, 7. Fibre 9 gets no record, since its only port lies on the NE without owner.
  AddPowerPort(req, 7, inA1, &outB2);                   // both ends answer
  AddPowerPort(req, 3, PowerPort(kNeA, 1, 3), &outA4);  // only the out-port answers
  AddPowerPort(req, 9, PowerPort(kNeC, 1, 1));          // nobody owns NE C
  AddPowerPort(req, 5, PowerPort(kNeB, 1, 5));          // no out-port asked
  auto rsp = Call<asnfiber::AsnGetStdPowNewRsp>(kQuery, req, m_ann);

  // NE C's sub-command found no route: the run reports that code.
  EXPECT_FALSE(rsp.result->isSuccess.Value());
  ASSERT_NE(nullptr, rsp.result->retCode.get());
  EXPECT_NE(0, rsp.result->retCode.get()->Value());
  std::vector<long long> ids;
  for (const AsnStdPowNew& r : rsp.stdPowerList) ids.push_back(r.fiberId.Value());
  ASSERT_EQ((std::vector<long long>{3, 5, 7}), ids);
  const AsnStdPowNew& f3 = *rsp.stdPowerList.At(0);
  const AsnStdPowNew& f5 = *rsp.stdPowerList.At(1);
  const AsnStdPowNew& f7 = *rsp.stdPowerList.At(2);

  EXPECT_EQ(PowerPortKey(inA1), PowerPortKey(*f7.inPortInfo));
  EXPECT_EQ("NE-A", f7.inPortInfo->neName.str());
  EXPECT_EQ(-355, f7.inPow.Value());
  EXPECT_EQ(-300, f7.stdInPow.Value());
  // The NE's maxRefInPow lands in maxWorkPow, and its pump values arrive in the members named for
  // the in side. The names of the two messages do not match one to one.
  EXPECT_EQ(20, f7.maxWorkPow.Value());
  EXPECT_EQ(70, f7.pumpMaxInPow.Value());
  EXPECT_EQ(3, f7.pumpMinInPow.Value());  // the out-port's answer fills the pump values too
  EXPECT_EQ(1, f7.canminbeEdit.Value());
  EXPECT_EQ(2023, f7.stdInPowTime->year.Value());
  ASSERT_NE(nullptr, f7.outPortInfo.get());
  EXPECT_EQ(PowerPortKey(outB2), PowerPortKey(*f7.outPortInfo.get()));
  EXPECT_EQ(-20, f7.outPow.Value());
  // The mark for "does not apply" reaches the client unchanged; only the operation log turns it
  // into "/".
  EXPECT_EQ(2147483646, f7.stdOutPow.Value());
  EXPECT_EQ(50, f7.maxRefOutPow.Value());
  // Attribute-id routing: 0x420c7 marks both in-limits, 0x42042 the standard
  // out value; 0x42055 (an in-port id) on the out-port and 0x4279f reach no
  // member.
  EXPECT_FALSE(f7.maxInPowErrCode->isSuccess.Value());
  EXPECT_FALSE(f7.minInPowErrCode->isSuccess.Value());
  EXPECT_EQ(9, f7.minInPowErrCode->retCode.get()->Value());
  EXPECT_FALSE(f7.stdOutPowErrCode->isSuccess.Value());
  EXPECT_EQ(12, f7.stdOutPowErrCode->retCode.get()->Value());
  EXPECT_TRUE(f7.inPowErrCode->isSuccess.Value());
  EXPECT_TRUE(f7.minOutPowErrCode->isSuccess.Value());

  // Only the out-port answered: the requested in-port with its ten values not
  // obtained.
  EXPECT_EQ(PowerPortKey(PowerPort(kNeA, 1, 3)), PowerPortKey(*f3.inPortInfo));
  // The script's default plays no part here, since the in-port of fibre 3 is not in the script's
  // powers at all. The command writes 65535 itself, so a client can tell "not obtained" from a
  // measured 0.
  for (const AsnInt* v : {&f3.inPow, &f3.stdInPow, &f3.maxWorkPow, &f3.minWorkPow, &f3.maxInPow, &f3.maxInPowHigh,
                          &f3.maxInPowLow, &f3.minInPow, &f3.minInPowHigh, &f3.minInPowLow})
    EXPECT_EQ(65535, v->Value());
  EXPECT_EQ(-7, f3.outPow.Value());
  // No out-port asked: nothing made up for it.
  EXPECT_EQ(nullptr, f5.outPortInfo.get());
  EXPECT_EQ(nullptr, f5.outNvList.get());
  EXPECT_EQ(1, f5.inPow.Value());

  // One command per owner; the NE user is the caller's (the token's), not
  // the one the request names.
  ZetoSecUser ann;
  ASSERT_EQ(0, m_store->FindUser("ann", ann));
  const std::string user = " user=" + std::to_string(ann.userId) + " ";
  std::vector<std::string> asked = PeerLines("query");
  std::sort(asked.begin(), asked.end());
  // Each owner gets one message with its ports together, whether they are in-ports or out-ports:
  // NE A is asked for 1, 3 and 4, which belong to fibres 7 and 3. The port of NE C appears in
  // neither line.
  EXPECT_EQ((std::vector<std::string>{"2401 query 11537834" + user + a1 + " " + a3 + " " + a4,
                                      "2402 query 11537834" + user + b2 + " " + b5}),
            asked);

  // The log: a summary entry per record (status 0) after the entries of the
  // refused attributes.
  const std::vector<ZetoAuditRecord> audit = NewAudit();
  std::vector<std::string> refused;
  std::map<std::string, std::string> summaryOf;
  for (const ZetoAuditRecord& e : audit) {
    EXPECT_EQ("Query standard power from NEs", e.cmdName);
    EXPECT_EQ("ann", e.userName);
    EXPECT_EQ("10.1.2.3", e.clientIp);
    // Entries with a code are refusals of single attributes and are kept in their order; those
    // without are the summaries, filed under the text before the first colon, which names the two
    // ports.
    if (e.errCode != 0) {
      EXPECT_EQ(1, e.result);  // the store's mark of a failed entry (status 2)
      refused.push_back(Described(e) + "=" + std::to_string(e.errCode));
    } else {
      EXPECT_EQ(0, e.result);
      summaryOf[e.detail.substr(0, e.detail.find(':'))] = e.detail;
    }
  }
  const std::string port7 = "Src B-1-2 - Snk A-1-1:";
  // Three entries from two refusals: code 9 for 0x420c7 is logged once per limit, and 12 once for
  // the standard out value. The ids that reached no member leave no entry, so codes 11 and 13 do
  // not appear.
  EXPECT_EQ((std::vector<std::string>{port7 + "MAXINPOW=9", port7 + "MININPOW=9", port7 + "STDOUTPOW=12"}), refused);
  ASSERT_EQ(3u, summaryOf.size());
  auto v7 = SummaryValues(summaryOf["Src B-1-2 - Snk A-1-1"], port7);
  // -355 divided by the zoomFactor of 10 gives -35.50. The out side has a scale of its own: port
  // 1:2 of NE B sent no zoomFactor, so its -20 is written as -20.00.
  EXPECT_EQ("-35.50", v7["INPOW"]);  // scale 10
  EXPECT_EQ("-30.00", v7["STDINPOW"]);
  EXPECT_EQ("2023-05-07 08:03:09", v7["STDINPOWTIME"]);
  EXPECT_EQ("/", v7["MININPOW"]);  // not applicable
  EXPECT_EQ(0u, v7.count("MAXINPOW")) << "65535 leaves no trace";
  EXPECT_EQ("-20.00", v7["OUTPOW"]);  // out scale 1: no out list
  EXPECT_EQ("/", v7["STDOUTPOW"]);
  EXPECT_EQ(0u, v7.count("STDOUTPOWTIME")) << "no time after a standard value that does not apply";
  // The record filled from the out-port only is named through the requested
  // in-port (without name: unknown).
  const std::string port3 = "Src A-1-4 - Snk (UNKNOWN):";
  auto v3 = SummaryValues(summaryOf["Src A-1-4 - Snk (UNKNOWN)"], port3);
  EXPECT_EQ(0u, v3.count("INPOW"));
  EXPECT_EQ("-7.00", v3["OUTPOW"]);
  // No out-port: the source name stays empty.
  EXPECT_EQ(1u, summaryOf.count("Src  - Snk (UNKNOWN)"));
  // The object of an entry is the NE of the in-port, by the name the request gave it. A failed
  // entry whose error text stands first does not begin with the port text and is passed over here.
  for (const ZetoAuditRecord& e : audit)
    if (e.detail.find(port7) == 0) {
      EXPECT_EQ("NE-A", e.operateObject);
    }
}

// One answer fills the in side of one fibre and the out side of another.
TEST_P(PowerCommands, StandardPowerQuerySharedPort) {
  const std::string a1 = PeerKey(kNeA, 1, 1);
  Script(R"({"powers": {")" + a1 + R"(": {"inPower": 5, "outPower": 6}}})");
  asnfiber::AsnGetStdPowReq req;
  const asnfiber::AsnPowerPortInfoNew shared = PowerPort(kNeA, 1, 1);
  // The same port is the in-port of fibre 1 and the out-port of fibre 2. Fibre 1 must get the in
  // value 5 and no out side, fibre 2 the out value 6, and its own in-port, which the script does
  // not know, 65535.
  AddPowerPort(req, 1, shared);
  AddPowerPort(req, 2, PowerPort(kNeB, 1, 9), &shared);
  auto rsp = Call<asnfiber::AsnGetStdPowNewRsp>(kQuery, req, m_ann);
  ASSERT_EQ(2u, rsp.stdPowerList.size());
  const AsnStdPowNew& one = *rsp.stdPowerList.At(0);
  const AsnStdPowNew& two = *rsp.stdPowerList.At(1);
  EXPECT_EQ(5, one.inPow.Value());
  EXPECT_EQ(nullptr, one.outPortInfo.get());
  EXPECT_EQ(6, two.outPow.Value());
  EXPECT_EQ(PowerPortKey(PowerPort(kNeB, 1, 9)), PowerPortKey(*two.inPortInfo));
  EXPECT_EQ(65535, two.inPow.Value());
}

TEST_P(PowerCommands, StandardPowerQueryCodes) {
  const std::string a1 = PeerKey(kNeA, 1, 1), b2 = PeerKey(kNeB, 1, 2);
  asnfiber::AsnGetStdPowReq req;
  AddPowerPort(req, 1, PowerPort(kNeA, 1, 1));
  AddPowerPort(req, 2, PowerPort(kNeB, 1, 2));
  // A script for the two NE processes and the overall result the client must see for it.
  struct Case {
    const char* what;
    std::string script;
    bool success;
    long code;
  };
  // One failing process passes its code on, as 1107296400 does in the second case. Once another
  // answer with code 0 follows the failure, or the failure is a tolerated one, the result is the
  // general 0x42008121 instead.
  for (const Case& c : std::vector<Case>{
           {"all answered", R"({"powers": {")" + a1 + R"(": {}, ")" + b2 + R"(": {}}})", true, 0},
           {"an NE's code", R"({"queryRetCode": {"2402": 1107296400}})", false, 1107296400},
           // A later answer with code 0 leaves "some failed".
           {"an earlier NE's code", R"({"queryRetCode": {"2401": 1107296400, "2402": 0}})", false, 0x42008121},
           // Tolerated, yet the run failed somewhere.
           {"a tolerated process failure", R"({"queryError": {"2402": 1090611457}})", false, 0x42008121},
           {"a process failure", R"({"queryError": {"2402": 1107296401}})", false, 1107296401},
       }) {
    Script(c.script);
    // The peers' log is emptied for each case, so the lines checked at the end of the loop belong
    // to this case alone.
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    auto rsp = Call<asnfiber::AsnGetStdPowNewRsp>(kQueryDisplay, req, m_ann);
    EXPECT_EQ(c.success, rsp.result->isSuccess.Value()) << c.what;
    ASSERT_NE(nullptr, rsp.result->retCode.get()) << c.what;
    EXPECT_EQ(c.code, rsp.result->retCode.get()->Value()) << c.what;
    for (const std::string& l : PeerLines("query")) EXPECT_NE(std::string::npos, l.find("query 11536711 ")) << l;
  }
  // A failed run without records leaves one entry with its code (status 2).
  Script(R"({"queryError": {"2401": 1107296401, "2402": 1107296401}})");
  // Moves the mark behind the entries of the cases above; NewAudit then gives only what the next
  // call writes.
  m_auditBefore = LastAuditId();
  auto failed = Call<asnfiber::AsnGetStdPowNewRsp>(kQuery, req, m_ann);
  EXPECT_EQ(0u, failed.stdPowerList.size());
  auto audit = NewAudit();
  ASSERT_EQ(1u, audit.size());
  EXPECT_EQ(1107296401, audit[0].errCode);
  EXPECT_EQ(1, audit[0].result);
  // With no record there is no port to name, so the entry consists of the error text and its code,
  // and the object stays empty.
  EXPECT_EQ("", Described(audit[0]));
  EXPECT_EQ("", audit[0].operateObject);

  // No port: success, nothing asked, nothing logged; a user without the
  // right: its code only.
  m_auditBefore = LastAuditId();
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto empty = Call<asnfiber::AsnGetStdPowNewRsp>(kQuery, asnfiber::AsnGetStdPowReq(), m_ann);
  EXPECT_TRUE(empty.result->isSuccess.Value());
  EXPECT_EQ(0, empty.result->retCode.get()->Value());
  auto refused = Call<asnfiber::AsnGetStdPowNewRsp>(kQuery, req, m_ben);
  EXPECT_EQ(0x42005079, refused.result->retCode.get()->Value());
  EXPECT_EQ(0u, refused.stdPowerList.size());
  // Covers both calls above: the request without ports and the one refused for the missing right
  // end before an NE is asked.
  EXPECT_TRUE(PeerLines("query").empty());
}

asnfiber::AsnPowerPortIndexNew* AddSetPort(asnfiber::AsnGetStdPowReq& req, int fiber,
                                           const asnfiber::AsnPowerPortInfoNew& in,
                                           const asnfiber::AsnPowerPortInfoNew* out, int fid) {
  AddPowerPort(req, fiber, in, out);
  asnfiber::AsnPowerPortIndexNew* e = req.portList.Last();
  // 0 means that the request names no fibre; the member is then left absent. The rights test uses
  // the difference, because the ends of the named fibre can grant the setting to a user without
  // the command right.
  if (fid != 0) e->fID.GetOrCreate()->Set(fid);
  // In-values and out-values all differ, so a value sent under the wrong name shows in the peers'
  // log. The CFP limits are not set and go out as 0.
  e->stdInPow = -300;
  e->stdOutPow = -250;
  e->maxWorkPow = 10;
  e->minWorkPow = -10;
  e->maxInPow = 5;
  e->minInPow = -40;
  e->maxOutPow = 30;
  e->minOutPow = 1;
  return e;
}

TEST_P(PowerCommands, StandardPowerSetting) {
  ns_utilmib::TELinkweave f;
  // The fibre record behind fID 7 has the same two ends as the request: source NE B 1:2, sink NE A
  // 1:1. The in-port of a request is the sink of the fibre.
  f.m_iFiberID = 7;
  f.m_strName = "F7";
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeB), -1, 1, -1, 2));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeA), -1, 1, -1, 1));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {}));
  const std::string a1 = PeerKey(kNeA, 1, 1), b2 = PeerKey(kNeB, 1, 2), a7 = PeerKey(kNeA, 1, 7);
  // The NEs do not simply agree: NE A refuses one attribute of port 1, NE B holds -251 after being
  // asked for -250, port 8 answers a standard value of "abc", and port 7 answers with direction 0
  // though it was set as an out-port.
  Script(R"({"names": {")" + a1 + R"(": "A-1-1", ")" + b2 + R"(": "B-1-2"},
    "setRefuse": {")" +
         a1 + R"(": [[270421, 21, "too low"]]}, "setBadIds": true,
    "setStd": {")" +
         b2 + R"(": "-251", ")" + PeerKey(kNeA, 1, 8) + R"(": "abc"}, "setDirection": {")" + a7 + R"(": 0},
    "setTime": {"year": 2024, "month": 1, "day": 2, "hour": 3, "minute": 4, "second": 5},
    "setEx": {"zoomFactor": "10"}})");
  asnfiber::AsnGetStdPowReq req;
  req.userID = 999;  // the log names the token's user, not this
  const asnfiber::AsnPowerPortInfoNew inA1 = PowerPort(kNeA, 1, 1, "NE-A"), outB2 = PowerPort(kNeB, 1, 2, "NE-B"),
                                      outA7 = PowerPort(kNeA, 1, 7, "NE-A");
  AddSetPort(req, 7, inA1, &outB2, 7);
  // A port with NE 0 counts as not given. Fibre 8 therefore has only an out-port to set, and fibre
  // 6 has none and causes no message.
  AddSetPort(req, 8, PowerPort(0, 0, 0), &outA7, 0);       // out-port only; answered in the wrong direction
  AddSetPort(req, 6, PowerPort(0, 0, 0), nullptr, 0);      // nothing to set
  AddSetPort(req, 10, PowerPort(kNeA, 1, 8), nullptr, 0);  // the NE answers a standard value that is no number
  auto rsp = Call<asnfiber::AsnGetStdPowNewRsp>(kSet, req, m_ann);
  EXPECT_TRUE(rsp.result->isSuccess.Value());
  // The refusal of a single attribute does not make the run fail. It is found only in the result
  // member of the record and in the log.
  EXPECT_EQ(0, rsp.result->retCode.get()->Value());

  // One message per port: the in-port of a fibre with an out-port carries the
  // out values as not applicable, the out-port the in values.
  std::vector<std::string> sets = PeerLines("set");
  std::sort(sets.begin(), sets.end());
  // Two messages for fibre 7 and one each for fibres 8 and 10. After sorting, port 8 of NE A
  // stands third; it is checked and removed first, so the index 2 used further down means NE B's
  // line.
  ASSERT_EQ(4u, sets.size());
  EXPECT_EQ(0u, sets[2].find("2401 set " + PeerKey(kNeA, 1, 8) + " dir=0 std=-300 stdInPow=-300 stdOutPow=-250 "))
      << "an in-port without out-port: nothing sent as not applicable";
  sets.erase(sets.begin() + 2);
  EXPECT_EQ("2401 set " + a1 +
                " dir=0 std=-300 stdInPow=-300 stdOutPow=2147483646 maxWorkPow=10 minWorkPow=-10 maxInPow=5 "
                "minInPow=-40 maxCFPInPow=0 minCFPInPow=0 maxOutPow=2147483646 minOutPow=2147483646 "
                "maxRefOutPow=2147483646 minRefOutPow=2147483646",
            sets[0]);
  EXPECT_EQ(0u, sets[1].find("2401 set " + a7 + " dir=1 std=-250 stdInPow=2147483646")) << sets[1];
  // The in side is marked in two ways on an out-port: the standard value as not applicable,
  // 2147483646, but the limits as 65535.
  EXPECT_NE(std::string::npos, sets[1].find(" maxInPow=65535 minInPow=65535 ")) << sets[1];
  EXPECT_EQ(0u, sets[2].find("2402 set " + b2 + " dir=1 std=-250 ")) << sets[2];

  std::vector<long long> ids;
  for (const AsnStdPowNew& r : rsp.stdPowerList) ids.push_back(r.fiberId.Value());
  // Fibre 6 gets no record, since nothing was set for it. Fibre 8 gets one although its answer
  // could not be used.
  ASSERT_EQ((std::vector<long long>{7, 8, 10}), ids);
  // The standard value "abc" reads as 0 and does not leave the requested -300 in the record.
  EXPECT_EQ(0, rsp.stdPowerList.At(2)->stdInPow.Value());
  const AsnStdPowNew& f7 = *rsp.stdPowerList.At(0);
  const AsnStdPowNew& f8 = *rsp.stdPowerList.At(1);
  EXPECT_EQ(PowerPortKey(inA1), PowerPortKey(*f7.inPortInfo));
  EXPECT_EQ(-300, f7.stdInPow.Value());
  EXPECT_EQ(-251, f7.stdOutPow.Value());  // what the NE now holds
  EXPECT_EQ(2024, f7.stdInPowTime->year.Value());
  EXPECT_EQ(5, f7.stdOutPowTime->second.Value());
  // The refusal naming the in-port and 0x42055 (its minimum); the entries of
  // five and seven numbers are ignored.
  EXPECT_FALSE(f7.minInPowErrCode->isSuccess.Value());
  EXPECT_EQ(21, f7.minInPowErrCode->retCode.get()->Value());
  EXPECT_EQ("too low", f7.minInPowErrCode->reason.get()->str());
  EXPECT_TRUE(f7.maxInPowErrCode->isSuccess.Value());
  EXPECT_TRUE(f7.stdOutPowErrCode->isSuccess.Value());
  // The wrong direction makes the record but fills nothing.
  EXPECT_EQ(nullptr, f8.outPortInfo.get());
  EXPECT_EQ(0, f8.stdOutPow.Value());

  const std::vector<ZetoAuditRecord> audit = NewAudit();
  std::vector<std::string> details;
  for (const ZetoAuditRecord& e : audit) {
    EXPECT_EQ("ann", e.userName);
    details.push_back(Described(e) + "=" + std::to_string(e.errCode));
  }
  const std::string port7 = "Src B-1-2 - Snk A-1-1:";
  // Ends the test here if an entry is missing, because the next lines read the first two by index:
  // the refusal is logged before the summary of its record.
  ASSERT_LE(2u, details.size());
  EXPECT_EQ(port7 + "MININPOW=21", details[0]);
  auto v7 = SummaryValues(audit[1].detail, port7);
  // The NEs sent a zoomFactor of 10 with each answer, so both sides are scaled: -300 gives -30.00
  // and -251 gives -25.10.
  EXPECT_EQ("-30.00", v7["STDINPOW"]);   // in scale 10
  EXPECT_EQ("-25.10", v7["STDOUTPOW"]);  // the out scale of outNvList
  EXPECT_EQ("2024-01-02 03:04:05", v7["STDINPOWTIME"]);
}

TEST_P(PowerCommands, StandardPowerSettingRights) {
  ns_utilmib::TELinkweave f;
  f.m_iFiberID = 7;
  f.SetSrcPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeB), -1, 1, -1, 2));
  f.SetSnkPort(ns_utilmib::TNCPPortIndex(0, static_cast<unsigned long>(kNeA), -1, 1, -1, 1));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {}));
  const asnfiber::AsnPowerPortInfoNew inA1 = PowerPort(kNeA, 1, 1), outB2 = PowerPort(kNeB, 1, 2);
  // Four requests that differ in what the right can be drawn from: the fibre is named, not named,
  // unknown to the data manager (77), or named together with a second port on NE C.
  asnfiber::AsnGetStdPowReq named, unnamed, unknown, elsewhere;
  AddSetPort(named, 7, inA1, &outB2, 7);
  AddSetPort(elsewhere, 7, inA1, &outB2, 7);
  AddSetPort(elsewhere, 9, PowerPort(kNeC, 1, 1), nullptr, 0);
  AddSetPort(unnamed, 7, inA1, &outB2, 0);
  AddSetPort(unknown, 7, inA1, &outB2, 77);
  // The request is held by reference. The four requests above live until the end of the test, so
  // the cases can share them without copies.
  struct Case {
    const char* what;
    const asnfiber::AsnGetStdPowReq& req;
    std::string token;
    long code;
    bool sent;
  };
  // dan's right has -1 in the place where eve's has the NE id, so it holds for any NE, while eve's
  // holds for A and B only. cid has the command right and is still refused, with another code,
  // because the in-port and the out-port lie on two NEs and he manages one.
  for (const Case& c : std::vector<Case>{
           {"command right refused, no right on the fibre's ends", named, m_ben, 0x42005079, false},
           {"command right refused, no fibre named", unnamed, m_dan, 0x42005079, false},
           {"command right refused, the ends granted", named, m_dan, 0, true},
           {"command right refused, the ends granted, by NE", named, m_eve, 0, true},
           // The NEs of the ports set must grant it too, not only the fibre's ends.
           {"command right refused, a port on an NE without the right", elsewhere, m_eve, 0x42005079, false},
           {"command right refused, the named fibre unknown", unknown, m_dan, 0x42005079, false},
           // The NEs whose ports are set must be the user's, whatever the right.
           {"NE B not managed by the user", named, m_cid, 0x42008136, false},
       }) {
    tolva_test::WriteFile(s_dir->File("peers.log"), "");
    auto rsp = Call<asnfiber::AsnGetStdPowNewRsp>(kSet, c.req, c.token);
    ASSERT_NE(nullptr, rsp.result->retCode.get()) << c.what;
    EXPECT_EQ(c.code, rsp.result->retCode.get()->Value()) << c.what;
    // The refused cases must not have sent a single message: a setting that reached NE A before NE
    // B was checked would already have changed the port.
    EXPECT_EQ(c.sent, !PeerLines("set").empty()) << c.what;
  }
  // A server process (a request made in this process carries no token) is
  // served: the ports are set on the NEs.
  tolva_test::WriteFile(s_dir->File("peers.log"), "");
  auto server = Call<asnfiber::AsnGetStdPowNewRsp>(kSet, named, "");
  ASSERT_NE(nullptr, server.result->retCode.get());
  EXPECT_EQ(0, server.result->retCode.get()->Value());
  EXPECT_FALSE(PeerLines("set").empty());
}

// Runs each command test once per back end that DbBackendNames returns. The PowerRecord tests need
// no store and are not repeated.
INSTANTIATE_TEST_SUITE_P(Backends, PowerCommands, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
