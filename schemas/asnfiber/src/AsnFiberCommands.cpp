/*
 * Maps command and notification codes to the functions that create their message objects. Two
 * constant tables hold the rows, and both lookups go through FindByCode, a binary search that
 * depends on the rows being in ascending code order. A caller finds the row for a code, then calls
 * the factory in it to get a new, empty message to fill or decode into. The tables can also be
 * walked whole through the two functions that return the first row and a count.
 */
#include "AsnFiberCommands.h"

#include <algorithm>

#include "AsnFiberCreate.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberPipe.h"
#include "AsnFiberPortIp.h"
#include "AsnFiberPower.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "asnglobal.h"

namespace asnfiber {

namespace {

// Rows must stay in ascending order of code with no code twice, or FindByCode misses entries;
// insert a new command at its numeric place, not at the end. A null second factory means the
// command has no response message, so test it before calling. Several codes may share factories:
// 2105605, 2105606 and 2105607 differ in code alone.
const AsnFiberCommand kCommands[] = {
    {2105605, &AsnGetStdPowReq::Create, &AsnGetStdPowNewRsp::Create},  // 0x202105
    {2105606, &AsnGetStdPowReq::Create, &AsnGetStdPowNewRsp::Create},  // 0x202106
    {2105607, &AsnGetStdPowReq::Create, &AsnGetStdPowNewRsp::Create},  // 0x202107
    {2172355, &AsnGetFiberAttrReq::Create, nullptr},  // 0x2125c3
    {11534860, &AsnGetPortStatusReq::Create, &AsnGetPortStatusRsp::Create},  // 0xb0020c
    {11534862, &AsnQueryAnotherEndPortReq::Create, &AsnQueryAnotherEndPortRsp::Create},  // 0xb0020e
    {11534897, &AsnModifyFiberReq::Create, &::AsnErrInfoReturn::Create},  // 0xb00231
    {11534898, &AsnQuerySomeRangeFiberlistReq::Create, &AsnQuerySomeRangeFiberlistRsp::Create},  // 0xb00232
    {11534899, &AsnRenameFiberBatchReq::Create, &AsnRenameFiberBatchRsp::Create},  // 0xb00233
    {11534900, &AsnSaveFiberRenameReq::Create, &::AsnSingleReturn::Create},  // 0xb00234
    {11534901, &::AsnNullReq::Create, nullptr},  // 0xb00235
    {11534902, &AsnCreateFiberPipeReq::Create, &AsnCreateFiberPipeRsp::Create},  // 0xb00236
    {11534903, &AsnModifFiberPipeReq::Create, &AsnModifFiberPipeRsp::Create},  // 0xb00237
    {11534904, &AsnDeleteFiberPipeReq::Create, &AsnDeleteFiberPipeRsp::Create},  // 0xb00238
    {11534905, &AsnFilterFiberPipeReq::Create, &AsnGetFiberPipeRsp::Create},  // 0xb00239
    {11534906, &AsnGetFiberPipeReq::Create, &AsnGetFiberPipeRsp::Create},  // 0xb0023a
    {11534907, &AsnAddOrRemoveFiberReq::Create, &AsnAddOrRemoveFiberRsp::Create},  // 0xb0023b
    {11534909, &AsnCreateFibersReq::Create, nullptr},  // 0xb0023d
    {11534910, &AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create},  // 0xb0023e
    {11534911, &AsnFilterFiberReq::Create, &AsnFilterFiberRsp::Create},  // 0xb0023f
    {11534912, &AsnChangeFiberReq::Create, &AsnChangeFiberRspEx::Create},  // 0xb00240
    {11534913, &AsnFiberInitReq::Create, &AsnFiberInitRsp::Create},  // 0xb00241
    {11534914, &AsnCreateJumperReq::Create, &AsnCreateJumperRsp::Create},  // 0xb00242
    {11534915, &AsnDeleteJumperReq::Create, &::AsnSingleReturn::Create},  // 0xb00243
    {11534916, &AsnChangeJumperReq::Create, &::AsnSingleReturn::Create},  // 0xb00244
    {11534917, &AsnJumperInFiberReq::Create, &AsnJumperInFiberRsp::Create},  // 0xb00245
    {11534919, &AsnGetBoardFromNeListReq::Create, &AsnGetFiberPortFromNeRsp::Create},  // 0xb00247
    {11534923, &AsnGetFiberPortFromNeReq::Create, &AsnGetFiberPortFromNeRsp::Create},  // 0xb0024b
    {11534924, &AsnGetFiberAttrReq::Create, &AsnGetFiberAttrRsp::Create},  // 0xb0024c
    {11534926, &AsnQueryFiberByPortReq::Create, &AsnQueryFiberByPortRsp::Create},  // 0xb0024e
    {11534927, &AsnSpecFiberInfoReq::Create, &AsnSpecFiberInfoRsp::Create},  // 0xb0024f
    {11534928, &AsnCreateFiberReq::Create, &AsnCreateFiberRsp::Create},  // 0xb00250
    {11534929, &AsnGetBoardFromNeListReq::Create, &AsnGetFiberPortFromNeRsp::Create},  // 0xb00251
    {11534930, &AsnCreateFiberOnNEReq::Create, &AsnCreateFiberOnNERsp::Create},  // 0xb00252
    {11534931, &AsnDeleteFiberOnNEReq::Create, &AsnDeleteFiberOnNERsp::Create},  // 0xb00253
    {11534939, &AsnCreateFibersReq::Create, &AsnCreateFibersRsp::Create},  // 0xb0025b
    {11534940, &AsnGetCreateFiberBatchResReq::Create, &AsnGetCreateFiberBatchResRsp::Create},  // 0xb0025c
    {11534941, &AsnCreateFiberBatchReq::Create, &AsnCreateFiberBatchRsp::Create},  // 0xb0025d
    {11534952, &AsnGetFiberByPortIndexReq::Create, &AsnGetFiberByPortIndexRsp::Create},  // 0xb00268
    {11534955, &AsnGetOneInfoListReq::Create, &AsnGetOneInfoListRsp::Create},  // 0xb0026b
    {11535406, &AsnQueryFiberInfoFromNeReq::Create, &AsnQueryFiberInfoFromNeRsp::Create},  // 0xb0042e
    {11535407, &AsnSetFiberLinkStyleReq::Create, &AsnSetFiberLinkStyleRsp::Create},  // 0xb0042f
    {11535408, &AsnGetDefaultLinkStyleReq::Create, &AsnGetDefaultLinkStyleRsp::Create},  // 0xb00430
    {11535409, &AsnSetDefaultLinkStyleReq::Create, &AsnSetDefaultLinkStyleRsp::Create},  // 0xb00431
    {11535413, &AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create},  // 0xb00435
    {11535434, &AsnGetFiberNameByIDReq::Create, &AsnGetFiberNameByIDRsp::Create},  // 0xb0044a
    {11535453, &AsnQueryFiberInfoFromNeReq::Create, &AsnQueryFiberInfoFromNeRsp::Create},  // 0xb0045d
    {11535514, &AsnGetFiberIDByUniqueIDReq::Create, &AsnGetFiberIDByUniqueIDRsp::Create},  // 0xb0049a
    {11535556, &AsnGetOptiPowerSupportReq::Create, &AsnGetOptiPowerSupportRsp::Create},  // 0xb004c4
    {11535557, &AsnGetOptiPowerNameReq::Create, &AsnGetOptiPowerNameRsp::Create},  // 0xb004c5
    {11535558, &AsnGetOptiPowerDisplayInfoReq::Create, &AsnGetOptiPowerDisplayInfoRsp::Create},  // 0xb004c6
    {11535559, &AsnGetPortIPDistributeReq::Create, &AsnGetPortIPDistributeRsp::Create},  // 0xb004c7
    {11535562, &AsnQueryAnotherEndPortLstReq::Create, &AsnQueryAnotherEndPortLstRsp::Create},  // 0xb004ca
    {11535582, &AsnAllotPortIpAddressReq::Create, &AsnAllotPortIpAddressRsp::Create},  // 0xb004de
    {11535583, &AsnSchedulePortIPAllotReq::Create, &AsnSchedulePortIPAllotRsp::Create},  // 0xb004df
    {11535584, &AsnApplicatePortIpReq::Create, &AsnApplicatePortIpRsp::Create},  // 0xb004e0
    {11535591, &AsnReleasePreAllotIpReq::Create, &::AsnErrInfoReturn::Create},  // 0xb004e7
    {11536197, &AsnFiberInitReq::Create, nullptr},  // 0xb00745
};

// Gives the list the same function signature as the Create functions beside it, so that it fits
// the table. Each call returns a new empty list, which the caller has to delete.
AsnType* CreateFiberList() { return new AsnFiberList(); }

// Searched by FindByCode like the commands, so the same ascending order applies here.
const AsnFiberNotification kNotifications[] = {
    {11534920, &AsnCreateFiberNty::Create},  // 0xb00248: fibres created
    {11534921, &AsnDeleteFiberNty::Create},  // 0xb00249: fibres deleted
    {11534922, &CreateFiberList},            // 0xb0024a: fibre records with their alarm fields
};

// Serves both tables, since it needs nothing of a row but a code member. N comes from the array
// itself, so the search covers the whole table however many rows are added.
template <class Row, size_t N>
const Row* FindByCode(const Row (&rows)[N], unsigned long code) {
  const Row* end = rows + N;
  // Finds the first row whose code is not below the one sought, which need not be a match:
  // 11534908 lands on the row of 11534909.
  const Row* it = std::lower_bound(rows, end, code, [](const Row& r, unsigned long c) { return r.code < c; });
  // The end test has to come first, because a code above the last row gives it == end and there is
  // no row to read. The equality test then turns a near hit such as 11534909 for 11534908 into
  // null.
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace

// Pass null for count when the number of rows is not wanted. The returned rows are static and must
// not be freed.
const AsnFiberCommand* AsnFiberCommands(size_t* count) {
  if (count) *count = sizeof(kCommands) / sizeof(kCommands[0]);
  return kCommands;
}

// Null for a code without a row, so check the result before using a factory.
const AsnFiberCommand* FindAsnFiberCommand(unsigned long code) { return FindByCode(kCommands, code); }

const AsnFiberNotification* AsnFiberNotifications(size_t* count) {
  // Same contract as AsnFiberCommands: count is optional and is the number of rows, not of bytes.
  if (count) *count = sizeof(kNotifications) / sizeof(kNotifications[0]);
  return kNotifications;
}

// Looks in the notification table alone. A command code such as 11534909 stops at the row of
// 11534920, fails the equality test and gives null.
const AsnFiberNotification* FindAsnFiberNotification(unsigned long code) { return FindByCode(kNotifications, code); }

}  // namespace asnfiber
