/*
 * Works out who makes a REST request from its user and service token headers, and turns the result
 * into a log line and an error answer when the call is refused. ReadCaller does the checking;
 * ZetoRestCallerOf takes the result from the server's own request class or, for another class,
 * calls ReadCaller itself. A ServingScope marks the request being served on the current thread,
 * which lets ZetoRestCurrent find it without a parameter. ZetoRestSignature covers the other
 * direction and signs an outgoing request as this process.
 */
#include "ZetoRestCaller.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/String.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <memory>

#include "WebExchange.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoSecErrors.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"

namespace {

const char* const kLog = "web";

// How often a header comes (0, 1, 2 for twice or more) and its first value.
int HeaderOf(const Poco::Net::HTTPServerRequest& req, const char* name, std::string& value) {
  // Stays 0 when the header is absent, and value is then left as the caller passed it.
  int count = 0;
  for (const auto& field : req) {
    if (Poco::icompare(field.first, name) != 0) continue;
    if (count++ == 0) value = field.second;
    if (count > 1) break;
  }
  return count;
}

ZetoRestCaller Invalid(int error) {
  ZetoRestCaller c;
  c.kind = ZetoRestCallerKind::Invalid;
  c.error = error;
  return c;
}

// The fingerprints of the tokens a request presents, for a log line.
std::string Fingerprints(const Poco::Net::HTTPServerRequest& req) {
  std::string out;
  for (const char* name : {kZetoRestUserTokenHeader, kZetoRestServiceTokenHeader}) {
    std::string value;
    // A header sent twice shows up with its first value, since HeaderOf keeps that one.
    if (HeaderOf(req, name, value) == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + ZETOsm::TokenFingerprint(value);
  }
  return out;
}

}  // namespace

namespace zetoweb {

// A null body means the caller has none to offer: a user token can still be verified, but a
// service token then ends as Invalid, because its signature covers the body.
ZetoRestCaller ReadCaller(const Poco::Net::HTTPServerRequest& req, const std::string* body) {
  std::string user, service;
  const int users = HeaderOf(req, kZetoRestUserTokenHeader, user);
  const int services = HeaderOf(req, kZetoRestServiceTokenHeader, service);
  ZetoRestCaller c;
  if (users == 0 && services == 0) return c;
  // Two tokens of one kind leave it open who calls.
  if (users > 1 || services > 1) return Invalid(ZETO_SEC_ERR_TOKEN_FORMAT);
  if (services == 1) {
    // The signature proves this request: its method, target, body and the
    // headers that say whose call it is (the user token among them).
    if (body == nullptr) return Invalid(ZETO_SEC_ERR_TOKEN_SIGNATURE);
    ZETOsm::RequestHeaders headers;
    for (const auto& field : req) headers.emplace_back(field.first, field.second);
    ZETOsm::SealClaims claims;
    int rc = ZETOsm::VerifyRequestSignature(service, req.getMethod(), req.getURI(), *body, headers, claims);
    if (rc != ZETO_SEC_OK) return Invalid(rc);
    c.kind = ZetoRestCallerKind::Service;
    c.procId = claims.procId;
    c.handle = claims.handle;
    c.bySupervisor = claims.bySupervisor;
  }
  // Runs after the service check on purpose: with both tokens valid the kind ends as User, while
  // procId and handle keep the process that relayed the call. A bad token of either kind makes the
  // whole caller Invalid.
  if (users == 1) {
    ZETOsm::TokenClaims claims;
    int rc = ZETOsm::VerifyToken(user, claims, true);
    if (rc != ZETO_SEC_OK) return Invalid(rc);
    c.kind = ZetoRestCallerKind::User;
    c.userId = claims.userId;
    c.terminalIp = claims.terminalIp;
    c.token = std::move(user);
  }
  return c;
}

}  // namespace zetoweb

namespace zetoweb {
namespace {
// One pointer per thread, so requests served in parallel do not see each other.
thread_local Request* t_serving = nullptr;
}  // namespace

// Keeps the previous pointer and puts it back at the end, so scopes may nest but must end in
// reverse order on the thread that opened them.
ServingScope::ServingScope(Request& request) : m_previous(t_serving) { t_serving = &request; }
ServingScope::~ServingScope() { t_serving = m_previous; }

}  // namespace zetoweb

// Returns false and leaves serving untouched when no ServingScope is open on this thread.
bool ZetoRestCurrent(ZetoRestServing& serving) {
  const zetoweb::Request* req = zetoweb::t_serving;
  if (req == nullptr) return false;
  serving.caller = req->Caller();
  serving.cmdCode = req->CmdCode();
  serving.clientIp = 0;
  const Poco::Net::SocketAddress& client = req->clientAddress();
  if (client.family() == Poco::Net::SocketAddress::IPv4) {
    const auto* in = static_cast<const struct in_addr*>(client.host().addr());
    serving.clientIp = ntohl(in->s_addr);
  }
  return true;
}

void ZetoRestNoteCommand(const Poco::Net::HTTPServerRequest& req, uint32_t cmdCode) {
  // The pointer cast yields null for a request of another class, and the command code is then
  // dropped silently.
  if (auto* own = dynamic_cast<zetoweb::Request*>(const_cast<Poco::Net::HTTPServerRequest*>(&req)))
    own->SetCmdCode(cmdCode);
}

ZetoRestCaller ZetoRestCallerOf(const Poco::Net::HTTPServerRequest& req) {
  if (const auto* own = dynamic_cast<const zetoweb::Request*>(&req)) return own->Caller();
  // With no body at hand, a request carrying a service token comes out Invalid here.
  return zetoweb::ReadCaller(req, nullptr);
}

int ZetoRestRefuse(const Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) {
  const ZetoRestCaller c = ZetoRestCallerOf(req);
  // 403 stands for a caller who is known but not allowed; the None and Invalid cases below change
  // it to 401.
  int status = 403;
  const char* message = "the caller may not do this";
  std::string who;
  switch (c.kind) {
    case ZetoRestCallerKind::None:
      status = 401;
      message = "no user or service token";
      who = "no token";
      break;
    case ZetoRestCallerKind::Invalid: {
      status = 401;
      message = "invalid user or service token";
      // Room for 0x, eight hex digits and the closing null, 11 bytes in total.
      char code[16];
      std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(c.error));
      who = Fingerprints(req) + " does not verify (" + code + ")";
      break;
    }
    case ZetoRestCallerKind::User:
      who = "user " + std::to_string(c.userId) + " (" + Fingerprints(req) + ")";
      if (c.procId != 0) who += " relayed by process " + std::to_string(c.procId) + "/" + std::to_string(c.handle);
      break;
    case ZetoRestCallerKind::Service:
      who = (c.bySupervisor ? "the supervisor for process " : "process ") + std::to_string(c.procId) + "/" +
            std::to_string(c.handle);
      break;
  }
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s refused with %d: %s", req.getMethod().c_str(), req.getURI().c_str(), status,
              who.c_str());
  zetoweb::SendOwnAnswer(resp, status, message, true);
  return status;
}

std::string ZetoRestSignature(const std::string& method, const std::string& target, const std::string& body,
                              const std::vector<std::pair<std::string, std::string>>& headers) {
  const uint32_t procId = ZetoGetProcId();
  // Before registration the process has no number a signature could name.
  if (procId == 0 || procId > 0xFFFF) return std::string();
  return ZETOsm::SignRequest(method, target, body, headers, static_cast<uint16_t>(procId), ZetoGetProcHandle());
}
