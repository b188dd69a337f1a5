#include "NoTokenCall.h"

#include <nats/nats.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "CmdMSG.h"
#include "ZetoNatsIdentity.h"

namespace tolva_test {

namespace {

struct Answer {
  std::mutex mu;
  std::condition_variable cv;
  std::string bytes;
  bool got = false;
  static void On(natsConnection*, natsSubscription*, natsMsg* m, void* closure) {
    auto* self = static_cast<Answer*>(closure);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      if (!self->got) {
        self->bytes.assign(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
        self->got = true;
      }
    }
    self->cv.notify_all();
    natsMsg_Destroy(m);
  }
};

}  // namespace

long CallWithoutToken(const std::string& natsUrl, uint16_t proc, uint32_t cmdCode, const std::string& body, int tm,
                      int timeoutMs) {
  natsOptions* opts = nullptr;
  natsConnection* nc = nullptr;
  natsStatus s = natsOptions_Create(&opts);
  if (s == NATS_OK) s = ZetoNatsSetServers(opts, natsUrl);
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
  if (s == NATS_OK && ZetoNatsApplyIdentity(opts, ZetoNatsRole::Client) != 0) s = NATS_NOT_PERMITTED;
  if (s == NATS_OK) s = ZetoNatsConnect(&nc, opts);
  natsOptions_Destroy(opts);
  if (s != NATS_OK) return -1;

  constexpr uint16_t kFrom = 5000;
  std::random_device rd;
  const uint16_t handle = static_cast<uint16_t>(50001 + rd() % 10000);
  Answer answer;
  natsSubscription* sub = nullptr;
  const std::string own = "tolva.u." + std::to_string(kFrom) + "." + std::to_string(handle);
  long result = -1;
  if (natsConnection_Subscribe(&sub, nc, own.c_str(), &Answer::On, &answer) == NATS_OK &&
      natsConnection_FlushTimeout(nc, 2000) == NATS_OK) {
    CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
    m->m_ulCmdCode = cmdCode;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    m->m_usSn = 1;
    m->m_usSrcProcId = kFrom;
    m->m_usSrcHandle = handle;
    m->m_usDstProcId = proc;
    m->m_usDstHandle = 0;
    m->m_ucDstTmId = static_cast<uint8_t>(tm);
    m->m_ucFinalTm = static_cast<uint8_t>(tm);
    m->SetFinalProcBE(proc);
    m->SetTimeoutBE(static_cast<uint16_t>(timeoutMs / 1000 + 1));
    const std::string subject = "tolva.q." + std::to_string(proc);
    const bool sent = natsConnection_Publish(nc, subject.c_str(), m->Bytes(), static_cast<int>(m->WireLen())) ==
                      NATS_OK;
    delete m;
    if (sent) {
      std::unique_lock<std::mutex> lock(answer.mu);
      if (answer.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answer.got; })) {
        const size_t len = ZetoCmdMsgOwnLen(answer.bytes.data(), answer.bytes.size());
        CmdMSG* a = len > 0 ? ZetoParseCmdMsg(answer.bytes.data(), len) : nullptr;
        if (a != nullptr) result = static_cast<long>(ZetoMsgGetErrorCode(a));
        delete a;
      }
    }
  }
  if (sub != nullptr) natsSubscription_Destroy(sub);
  natsConnection_Destroy(nc);
  return result;
}

}  // namespace tolva_test
