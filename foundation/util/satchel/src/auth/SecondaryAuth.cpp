#include "AsnOcts.h"
#include "CAsnCmd.h"
#include "CProcID.h"
#include "SatchelAuth.h"
#include "SatchelSecondaryAuth.h"
#include "SatchelTrace.h"

namespace ns_satchel {

namespace {

constexpr unsigned long kCmdIsNeedSecondaryAuth = 1668;
constexpr unsigned long kCmdSecondaryAuth = 1669;
constexpr uint16_t kSecurityProc = 52;
constexpr int kTimeoutSec = 60;

// Sends the request to the security service and waits for its answer:
// the answer's result, or -100 when the exchange fails.
template <class Rsp>
int Exchange(unsigned long cmdCode, const AsnType& req, const char* failText) {
  Rsp rsp;
  CAsnPhyCmd* cmd = new CAsnPhyCmd(cmdCode, &req, CProcID(kSecurityProc, 0), kTimeoutSec, 0, 0);
  int answer = SECONDARY_AUTH_SEND_FAILED;
  ZetoErrorCode err = 0;
  const int sent = cmd->Send(nullptr);
  if (sent != 0) {
    LogProcess::Error(static_cast<unsigned int>(sent), failText, SATCHEL_LOC);
  } else if (!cmd->Receive(err, &rsp) || err != 0) {
    // No answer within the time-out, or the transport or the service
    // reported an error instead of one.
    LogProcess::Error(static_cast<unsigned int>(err), failText, SATCHEL_LOC);
  } else {
    answer = static_cast<int>(rsp.result.Value());
  }
  cmd->Destroy();
  return answer;
}

}  // namespace

int ChkNeedSecondaryAuth(const std::string& token, const std::string& objectClass, const std::string& accessName,
                         const std::string& operationType, int number, const std::list<std::string>& fdns) {
  (void)fdns;  // not part of the request
  AsnIsNeedSecondaryAuthReq req;
  req.token.Set(token);
  req.access->objectClassName.Set(objectClass);
  req.access->accessName.Set(accessName);
  OperationCondition* cond = req.operationObj.Append();
  cond->type.Set(operationType);
  cond->number->Set(number);
  return Exchange<AsnIsNeedSecondaryAuthRsp>(kCmdIsNeedSecondaryAuth, req, "[ChkNeedSecondaryAuth]asn send failed");
}

int DoSecondaryAuth(const std::string& token, const AsnOcts* userName, const AsnOcts* password) {
  AsnSecondaryAuthReq req;
  req.token.Set(token);
  if (userName != nullptr) req.userName.Set(userName->data(), userName->length());
  if (password != nullptr) req.password.Set(password->data(), password->length());
  const int rc = Exchange<AsnSecondaryAuthRsp>(kCmdSecondaryAuth, req, "[DoSecondaryAuth]asn send failed");
  // The password copy is wiped before it is released.
  if (req.password.length() > 0) {
    std::string wipe(req.password.length(), '\0');
    req.password.Set(wipe);
  }
  return rc;
}

}  // namespace ns_satchel
