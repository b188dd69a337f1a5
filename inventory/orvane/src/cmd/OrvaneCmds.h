#pragma once
// Handlers of the module's command table.
class AsnType;
class ZetoGnlTask;

void OnGetAllCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllCustomerName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// The commands this build does not serve: ZETO_ERR_NOT_SUPPORTED.
void OnNotServed(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
