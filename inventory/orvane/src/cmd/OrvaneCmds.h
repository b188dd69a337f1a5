/*
 * Declares the command handlers with one common signature, so that the command table can hold a
 * pointer to each handler it lists. Request and response arrive as AsnType base pointers. The read
 * handlers cast the response, and where they use its fields the request, to the concrete message
 * type, and return without a result when a cast or the task gives null. A new command therefore
 * needs a declaration here, a definition, and a table row whose message types match the casts in
 * the handler.
 */
#pragma once
// Handlers of the module's command table.
class AsnType;
class ZetoGnlTask;

void OnGetAllCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllCustomerName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomerName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomerNameEx(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void QOnGetCustomerID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnShiftGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomerAndGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void QOnGetCustomerAndGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void QOnAddCustomers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDeleteCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSaveCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnPrintCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// Two command codes of the table lead to this handler, with the same request and response types.
void OnSaveAsOperLog(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetUserByCustom(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetUsergroupByCustom(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomByUser(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomByUsergroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetCustomerEx(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// No command of its own: the customers of the user group in the request's
// userId, of those it names (the user-group reads of who sees what).
void OnGetCustomerandUsergroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAuthorizeCustomToUser(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAuthorizeCustomToUserGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void QOnUserAuthorize(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void QOnGetCustomerAuthorize(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
