#include "NatsLink.h"

#include "ZetoNatsIdentity.h"
#include "ZetoProcess.h"

namespace zeto_events {

namespace {

// The log lines of a connection's losses and returns name its use, from the
// connection's name.
const ZetoNatsWatchText* WatchText(const std::string& name) {
  static const ZetoNatsWatchText kTexts[] = {
      {"events", "reliable events", ": events sent meanwhile wait in the queue file"},
      {"events", "event subscriptions", ": notices sent meanwhile do not reach this process"},
      {"events", "event notices", ": notices pushed meanwhile fail"},
  };
  if (name.compare(0, 13, "tolva-events-") == 0) return &kTexts[0];
  if (name.compare(0, 15, "tolva-consumer-") == 0) return &kTexts[1];
  return &kTexts[2];
}

}  // namespace

natsStatus Connect(const std::string& url, const std::string& name, natsConnection** out, bool reconnect,
                   bool holdWhileAway) {
  *out = nullptr;
  natsOptions* opts = nullptr;
  natsStatus s = natsOptions_Create(&opts);
  // Events and notices are the system's own: the server identity.
  if (s == NATS_OK && ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server) != 0) s = NATS_NOT_PERMITTED;
  // One server or the nodes of a cluster.
  if (s == NATS_OK) s = ZetoNatsSetServers(opts, url);
  if (s == NATS_OK) s = natsOptions_SetName(opts, name.c_str());
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 3000);
  // By default never give up on the server: its restart must not end delivery.
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, reconnect ? -1 : 0);
  if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 100);
  if (s == NATS_OK) s = natsOptions_SetReconnectJitter(opts, 50, 50);
  if (s == NATS_OK) s = natsOptions_SetPingInterval(opts, 5000);
  // The library's buffer would send its messages after the reconnect, ahead
  // of earlier ones that were lost with the old connection: one byte (0
  // means its default) makes every publish fail while away.
  if (s == NATS_OK && !holdWhileAway) s = natsOptions_SetReconnectBufSize(opts, 1);
  // Posts wait for the server's acknowledgement and consumers for their
  // fetches: write at once instead of leaving each to the library's flusher,
  // which sends a millisecond later.
  if (s == NATS_OK) s = natsOptions_SetSendAsap(opts, true);
  if (s == NATS_OK && reconnect) s = ZetoNatsWatch(opts, WatchText(name));
  if (s == NATS_OK) s = ZetoNatsConnect(out, opts);
  natsOptions_Destroy(opts);
  return s;
}

std::string StatusText(natsStatus s, jsErrCode jerr) {
  std::string text = natsStatus_GetText(s);
  if (jerr != 0) {
    text += " (jetstream " + std::to_string(static_cast<int>(jerr)) + ")";
  }
  return text;
}

std::string UrlForLog(const std::string& url) { return ZetoNatsUrlForLog(url); }

std::string ProcessTag() {
  return "P" + std::to_string(ZetoGetProcId()) + "_H" + std::to_string(ZetoGetProcHandle());
}

}  // namespace zeto_events
