/*
 * Creates a callback for an NE only if its owner lookup succeeds and gives the KLD type. At login
 * CheckLogin matches fixed phrases, and two flags that are never reset keep it from answering
 * twice. CheckPacketByPrompt uses neither flag and looks for the command's own text.
 */
#include "KldProtocolCallback.h"

#include "LogProcess.h"
#include "NEP.h"

namespace KLD {

CProtocolCallbackImpl::CProtocolCallbackImpl() = default;
CProtocolCallbackImpl::~CProtocolCallbackImpl() = default;

int CProtocolCallbackImpl::CheckLogin(std::string& received, std::string& reply) {
  // Tested first, so even a second question gets RECEIVE_OVER and no reply.
  if (m_bAnswered) return RECEIVE_OVER;
  if (received.find("(YES/NO):") != std::string::npos) {
    reply = "YES";
    m_bAnswered = true;
    return SEND_REPLY;
  }
  if (received.find("More ( Press 'Q' to break )") != std::string::npos) {
    reply = "Q";
    m_bAnswered = true;
    return SEND_REPLY;
  }
  // Leaves m_bAnswered alone, so a question after the banner is still answered.
  if (received.find("User last login information") != std::string::npos && !m_bBannerAcked) {
    reply = "\r\n";
    m_bBannerAcked = true;
    return SEND_REPLY;
  }
  return KEEP_READING;
}

int CProtocolCallbackImpl::CheckSendCmd(std::string&, std::string&) { return 0; }

int CProtocolCallbackImpl::CheckPacketByPrompt(const std::string& command, std::string& packet, const std::string&) {
  // With neither CR nor LF, end stays npos and substr takes the whole command.
  size_t end = command.find('\r');
  if (end == std::string::npos) end = command.find('\n');
  const std::string line = command.substr(0, end);
  // An empty line is in every packet: it would end the command before its answer.
  if (line.empty() || packet.find(line) == std::string::npos) return 0;
  LogProcess::Info("find command and return RECEIVE_OVER ! ",
                   LocationInfo("kld_protocol_callbak", "CheckPacketByPrompt", 117));
  return RECEIVE_OVER;
}

}  // namespace KLD

extern "C" __attribute__((visibility("default"))) CProtocolCallback* CreateProtocolCallback(
    const CliSessionParam& param) {
  CProcID owner;
  owner.SetProcType(0);
  owner.SetHandle(0);
  // The type is read only after a lookup that returned 0.
  if (NEP::GetDevOwner(owner, param.m_ullNeId) != 0 || owner.GetProcType() != KLD::KLD_OWNER_TYPE) return nullptr;
  LogProcess::Info("Enter Access plugin!", LocationInfo("kld_protocol_callbak", "CreateProtocolCallback", 135));
  return new KLD::CProtocolCallbackImpl();
}
