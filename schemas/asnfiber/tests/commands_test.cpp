// The request and response factories of every command, and the bodies of the
// notifications, make the classes the command interface names.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "AsnFiberCommands.h"
#include "AsnFiberRecord.h"
#include "AsnType.h"

namespace {

// What one command code must produce, with the classes given by the names that typeName() reports.
struct Expected {
  unsigned long code;
  const char* request;
  const char* response;  // "": no response
};

// Written out apart from the command table, so that a wrong factory there shows up as a mismatch.
// The order is free here, but each code may appear once: the test names are built from the codes,
// and the row count is compared with the table's.
const Expected kExpected[] = {
    {11534909, "AsnCreateFibersReq", ""},
    {11534939, "AsnCreateFibersReq", "AsnCreateFibersRsp"},
    {11534928, "AsnCreateFiberReq", "AsnCreateFiberRsp"},
    {11534941, "AsnCreateFiberBatchReq", "AsnCreateFiberBatchRsp"},
    {11534940, "AsnGetCreateFiberBatchResReq", "AsnGetCreateFiberBatchResRsp"},
    {11534912, "AsnChangeFiberReq", "AsnChangeFiberRspEx"},
    {11534897, "AsnModifyFiberReq", "AsnErrInfoReturn"},
    {11534910, "AsnDeleteFiberReq", "AsnErrInfoReturn"},
    {11535413, "AsnDeleteFiberReq", "AsnErrInfoReturn"},
    {11534913, "AsnFiberInitReq", "AsnFiberInitRsp"},
    {11536197, "AsnFiberInitReq", ""},
    {11534911, "AsnFilterFiberReq", "AsnFilterFiberRsp"},
    {11534898, "AsnQuerySomeRangeFiberlistReq", "AsnQuerySomeRangeFiberlistRsp"},
    {11534924, "AsnGetFiberAttrReq", "AsnGetFiberAttrRsp"},
    {2172355, "AsnGetFiberAttrReq", ""},
    {11534952, "AsnGetFiberByPortIndexReq", "AsnGetFiberByPortIndexRsp"},
    {11535514, "AsnGetFiberIDByUniqueIDReq", "AsnGetFiberIDByUniqueIDRsp"},
    {11535434, "AsnGetFiberNameByIDReq", "AsnGetFiberNameByIDRsp"},
    {11534926, "AsnQueryFiberByPortReq", "AsnQueryFiberByPortRsp"},
    {11534862, "AsnQueryAnotherEndPortReq", "AsnQueryAnotherEndPortRsp"},
    {11535562, "AsnQueryAnotherEndPortLstReq", "AsnQueryAnotherEndPortLstRsp"},
    {11534927, "AsnSpecFiberInfoReq", "AsnSpecFiberInfoRsp"},
    {11534914, "AsnCreateJumperReq", "AsnCreateJumperRsp"},
    {11534915, "AsnDeleteJumperReq", "AsnSingleReturn"},
    {11534916, "AsnChangeJumperReq", "AsnSingleReturn"},
    {11534917, "AsnJumperInFiberReq", "AsnJumperInFiberRsp"},
    {11534902, "AsnCreateFiberPipeReq", "AsnCreateFiberPipeRsp"},
    {11534903, "AsnModifFiberPipeReq", "AsnModifFiberPipeRsp"},
    {11534904, "AsnDeleteFiberPipeReq", "AsnDeleteFiberPipeRsp"},
    {11534905, "AsnFilterFiberPipeReq", "AsnGetFiberPipeRsp"},
    {11534906, "AsnGetFiberPipeReq", "AsnGetFiberPipeRsp"},
    {11534907, "AsnAddOrRemoveFiberReq", "AsnAddOrRemoveFiberRsp"},
    {11535582, "AsnAllotPortIpAddressReq", "AsnAllotPortIpAddressRsp"},
    {11535583, "AsnSchedulePortIPAllotReq", "AsnSchedulePortIPAllotRsp"},
    {11535584, "AsnApplicatePortIpReq", "AsnApplicatePortIpRsp"},
    {11535591, "AsnReleasePreAllotIpReq", "AsnErrInfoReturn"},
    {11535559, "AsnGetPortIPDistributeReq", "AsnGetPortIPDistributeRsp"},
    {2105605, "AsnGetStdPowReq", "AsnGetStdPowNewRsp"},
    {2105606, "AsnGetStdPowReq", "AsnGetStdPowNewRsp"},
    {2105607, "AsnGetStdPowReq", "AsnGetStdPowNewRsp"},
    {11535556, "AsnGetOptiPowerSupportReq", "AsnGetOptiPowerSupportRsp"},
    {11535557, "AsnGetOptiPowerNameReq", "AsnGetOptiPowerNameRsp"},
    {11535558, "AsnGetOptiPowerDisplayInfoReq", "AsnGetOptiPowerDisplayInfoRsp"},
    {11534930, "AsnCreateFiberOnNEReq", "AsnCreateFiberOnNERsp"},
    {11534931, "AsnDeleteFiberOnNEReq", "AsnDeleteFiberOnNERsp"},
    {11535453, "AsnQueryFiberInfoFromNeReq", "AsnQueryFiberInfoFromNeRsp"},
    {11535406, "AsnQueryFiberInfoFromNeReq", "AsnQueryFiberInfoFromNeRsp"},
    {11534919, "AsnGetBoardFromNeListReq", "AsnGetFiberPortFromNeRsp"},
    {11534923, "AsnGetFiberPortFromNeReq", "AsnGetFiberPortFromNeRsp"},
    {11534929, "AsnGetBoardFromNeListReq", "AsnGetFiberPortFromNeRsp"},
    {11534860, "AsnGetPortStatusReq", "AsnGetPortStatusRsp"},
    {11534899, "AsnRenameFiberBatchReq", "AsnRenameFiberBatchRsp"},
    {11534900, "AsnSaveFiberRenameReq", "AsnSingleReturn"},
    {11534901, "AsnNullReq", ""},
    {11535407, "AsnSetFiberLinkStyleReq", "AsnSetFiberLinkStyleRsp"},
    {11535408, "AsnGetDefaultLinkStyleReq", "AsnGetDefaultLinkStyleRsp"},
    {11535409, "AsnSetDefaultLinkStyleReq", "AsnSetDefaultLinkStyleRsp"},
    {11534955, "AsnGetOneInfoListReq", "AsnGetOneInfoListRsp"},};

// Runs the test body once per row of kExpected, so a failure names the command it belongs to.
class Commands : public ::testing::TestWithParam<Expected> {};

// GoogleTest wants unique names of letters, digits and underscores, so the code gets a text
// prefix: 11534909 becomes "code11534909".
std::string CodeName(const ::testing::TestParamInfo<Expected>& p) { return "code" + std::to_string(p.param.code); }

TEST_P(Commands, FactoriesMakeTheNamedClasses) {
  const Expected& e = GetParam();
  const asnfiber::AsnFiberCommand* c = asnfiber::FindAsnFiberCommand(e.code);
  // The ASSERT forms leave the test at once, which keeps the lines below from going through a null
  // row or calling a null factory.
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->createRequest);
  std::unique_ptr<AsnType> req(c->createRequest());
  ASSERT_TRUE(req);
  EXPECT_STREQ(req->typeName(), e.request);
  std::unique_ptr<AsnType> other(c->createRequest());
  // The first message is still held here, so its address cannot have been reused; equal pointers
  // would mean a shared object.
  EXPECT_NE(req.get(), other.get());  // a new message per call
  // An empty name stands for a command without a response, and the table must then hold a null
  // factory rather than one that makes some unneeded message.
  if (!*e.response) {
    EXPECT_EQ(c->createResponse, nullptr);
    return;
  }
  ASSERT_TRUE(c->createResponse);
  std::unique_ptr<AsnType> rsp(c->createResponse());
  ASSERT_TRUE(rsp);
  EXPECT_STREQ(rsp->typeName(), e.response);
}

INSTANTIATE_TEST_SUITE_P(AsnFiber, Commands, ::testing::ValuesIn(kExpected), CodeName);

// Equal row counts, together with the test above finding each expected code, mean the table has no
// extra commands.
TEST(AsnFiberCommands, TableHoldsEachCodeOnceInOrder) {
  size_t n = 0;
  const asnfiber::AsnFiberCommand* all = asnfiber::AsnFiberCommands(&n);
  EXPECT_EQ(n, sizeof(kExpected) / sizeof(kExpected[0]));
  // The strict comparison rules out duplicates as well as disorder; the binary search in
  // FindAsnFiberCommand relies on this order.
  for (size_t i = 1; i < n; ++i) EXPECT_LT(all[i - 1].code, all[i].code);
  // The three lookups fail in different places: 0 stops at the first row, 11534908 stops at its
  // neighbour 11534909, and the largest value runs off the end of the table.
  EXPECT_EQ(asnfiber::FindAsnFiberCommand(0), nullptr);
  EXPECT_EQ(asnfiber::FindAsnFiberCommand(11534908), nullptr);  // carries messages of another schema
  EXPECT_EQ(asnfiber::FindAsnFiberCommand(~0UL), nullptr);
}

// The first two bodies are checked by type name and the third, a list, by its dynamic type.
TEST(AsnFiberCommands, NotificationBodies) {
  struct Case {
    unsigned long code;
    const char* body;
  } cases[] = {{11534920, "AsnCreateFiberNty"}, {11534921, "AsnDeleteFiberNty"}};
  for (const Case& c : cases) {
    const asnfiber::AsnFiberNotification* n = asnfiber::FindAsnFiberNotification(c.code);
    ASSERT_TRUE(n) << c.code;
    std::unique_ptr<AsnType> body(n->createBody());
    EXPECT_STREQ(body->typeName(), c.body);
  }
  // This row uses the list factory instead of a message's Create function, and its body must start
  // without elements.
  const asnfiber::AsnFiberNotification* alarms = asnfiber::FindAsnFiberNotification(11534922);
  ASSERT_TRUE(alarms);
  std::unique_ptr<AsnType> list(alarms->createBody());
  asnfiber::AsnFiberList* fibres = dynamic_cast<asnfiber::AsnFiberList*>(list.get());
  ASSERT_TRUE(fibres);
  EXPECT_EQ(fibres->Count(), 0u);
  size_t n = 0;
  // The returned rows are ignored; the call is made for the count.
  asnfiber::AsnFiberNotifications(&n);
  EXPECT_EQ(n, 3u);
  // A valid command code, but not a notification: the two tables must not be mixed.
  EXPECT_EQ(asnfiber::FindAsnFiberNotification(11534909), nullptr);
}

}  // namespace
