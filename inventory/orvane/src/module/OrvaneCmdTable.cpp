/*
 * Binds each command code of the module to its task creator, message types and handler. A row
 * holds functions, not objects, so a fresh request and response can be made for a command. The
 * module hands the table to ZetoTaskCreator when it is loaded and takes it back in Fini, which is
 * why the table has to stay in place for that whole time.
 */
#include "OrvaneCmds.h"
#include "OrvaneModule.h"
#include "ZetoTaskCreator.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcustomer.h"

namespace {

// Turns a message type into a plain function that fits the table. Each call makes a new object,
// and the caller owns it.
template <class T>
AsnType* Make() {
  return new T();
}

ZetoGnlTask* CreateZetoGnlTask(ZetoTaskMgr* mgr) { return CreateTETask(mgr); }

using namespace asncustomer;
using namespace qcustomer;

// The types in a row have to be those the handler casts to. A mismatch compiles, but the
// dynamic_cast then gives null, and the read handlers return without filling a result.
#define ROW(code, req, rsp, handler) \
  { ORVANE_TASK_MGR, code, &CreateZetoGnlTask, &Make<req>, &Make<rsp>, 0, &handler }

// The extra element is the zero row that ends the table. ORVANE_CMD_COUNT has to change together
// with the rows: too many rows do not compile, and too few leave additional zero rows at the end.
const CmdTableEntry g_table[ORVANE_CMD_COUNT + 1] = {
    ROW(11535170, AsnGetAllCustomerReq, AsnGetAllCustomerRsp, OnGetAllCustomer),
    ROW(11535168, AsnAddCustomerReq, AsnAddCustomerRsp, OnAddCustomer),
    ROW(11535169, AsnDeleteCustomerReq, AsnDeleteCustomerRsp, OnDeleteCustomer),
    ROW(11535172, AsnAddCustomerReq, AsnDeleteCustomerRsp, OnModifyCustomer),
    ROW(11535171, AsnNullReq, AsnGetAllCustomerNameRsp, OnGetAllCustomerName),
    ROW(11535176, AsnGetCustomerReq, AsnGetCustomerRsp, OnGetCustomer),
    ROW(11535184, AsnGetCustomerNameReq, AsnGetCustomerNameRsp, OnGetCustomerName),
    ROW(2115129, QAsnAddCustomersReq, QAsnAddCustomersReq, QOnAddCustomers),
    ROW(2113934, QAsnGetCustomersInfoReq, QAsnGetCustomersInfoRsp, OnGetCustomerEx),
    ROW(2113935, QAsnGetCustomersNameReq, QAsnGetCustomersNameRsp, OnGetCustomerNameEx),
    ROW(11535674, QAsnUserAuthorizeReq, QAsnUserAuthorizeRsp, QOnUserAuthorize),
    ROW(11535675, QAsnGetCustomerAuthorizeReq, QAsnGetCustomerAuthorizeRsp, QOnGetCustomerAuthorize),
    ROW(11534723, AsnCustomerQueryReq, AsnCustomerQueryRsp, OnGetCustomerAndGroup),
    ROW(11535436, AsnCustomerGroupOperationReq, AsnCustomerGroupOperationRsp, OnAddGroup),
    ROW(11535438, AsnCustomerGroupOperationReq, AsnCustomerGroupOperationRsp, OnDelGroup),
    ROW(11535437, AsnCustomerGroupOperationReq, AsnCustomerGroupOperationRsp, OnModifyGroup),
    ROW(11534724, AsnCustomerGroupOperationReq, AsnCustomerGroupOperationRsp, OnShiftGroup),
    ROW(11534725, AsnCustomerAuthorizeReq, AsnCustomerAuthorizeRsp, OnAuthorizeCustomToUser),
    ROW(11534726, AsnUsersForCustomerQueryReq, AsnUsersForCustomerQueryRsp, OnGetUserByCustom),
    ROW(11534727, AsnCustomersForUsersQueryReq, AsnCustomersForUsersQueryRsp, OnGetCustomByUser),
    ROW(11535439, AsnCustomerOperLogReq, AsnSingleReturn, OnSaveCustomer),
    ROW(11535451, AsnCustomerOperLogReq, AsnSingleReturn, OnPrintCustomer),
    ROW(11537128, QAsnGetCustomersIDReq, QAsnGetCustomersIDRsp, QOnGetCustomerID),
    ROW(11537190, QAsnCustomerQueryReq, QAsnCustomerQueryRsp, QOnGetCustomerAndGroup),
    ROW(11535498, AsnCustomerAuthorizeReq, AsnCustomerAuthorizeRsp, OnAuthorizeCustomToUserGroup),
    ROW(11535499, AsnUsersForCustomerQueryReq, AsnUsersForCustomerQueryRsp, OnGetUsergroupByCustom),
    ROW(11535497, AsnCustomersForUsersQueryReq, AsnCustomersForUsersQueryRsp, OnGetCustomByUsergroup),
    ROW(11535537, AsnSaveAsOperLogReq, AsnSingleReturn, OnSaveAsOperLog),
    ROW(11535545, AsnSaveAsOperLogReq, AsnSingleReturn, OnSaveAsOperLog),
    {0, 0, nullptr, nullptr, nullptr, 0, nullptr},
};

#undef ROW

}  // namespace

// Gives the same static table on each call, so RegisterCmdTable and UnregisterCmdTable receive the
// same pointer.
const CmdTableEntry* GetOrvaneCmdTable() { return g_table; }
