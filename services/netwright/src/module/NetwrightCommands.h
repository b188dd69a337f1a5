#pragma once
// The command handlers of the netwright module and the REST factory.
#include "HandlerFactory.h"

class AsnType;
class ZetoGnlTask;

namespace NETWRIGHT {

constexpr unsigned long kCmdLocateName = 1134596;
constexpr unsigned long kCmdNmsIpByNeIp = 11534351;  // FRAMECMDCODE_GETNMSIPBYNEIP
constexpr unsigned long kCmdReadNeIpTable = 4193208;
constexpr unsigned long kCmdReplaceNeIpTable = 4193209;
constexpr unsigned long kCmdSouthIp = 4193234;
constexpr unsigned long kCmdGetUserCfg = 4193216;
constexpr unsigned long kCmdQueryUserCfg = 4193247;  // FRAMECMDCODE_QUERY_USERCFG_INFO
constexpr unsigned long kCmdModifyUserCfg = 4193248;
constexpr unsigned long kCmdSnmpPortGroup = 4193219;

extern const char* const kNatInfoPath;  // "/rest/mc/v1/getnatinfolist"

void OnAsnCmd_1134596(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_11534351(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193208(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193209(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193234(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193216(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193247(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193248(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193219(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

class NatInfoFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace NETWRIGHT
