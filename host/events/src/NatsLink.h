#pragma once
// Connection set-up shared by the reliable-event proxy and the event
// consumer: the server of the deployment file, reconnecting for ever.

#include <nats/nats.h>

#include <string>

namespace zeto_events {

// Connects to `url`, naming the connection `name`. Returns the status; the
// connection is in *out on success.
// `reconnect` false: the connection ends when the server goes away.
// `holdWhileAway` false: what is published while the connection is being
// made again fails at once instead of waiting in the library's buffer; for a
// caller that queues such messages itself and must keep their order.
natsStatus Connect(const std::string& url, const std::string& name, natsConnection** out, bool reconnect = true,
                   bool holdWhileAway = true);

// "status text (jetstream code)" for logs.
std::string StatusText(natsStatus s, jsErrCode jerr = static_cast<jsErrCode>(0));

// The server URL without user or password, for logs.
std::string UrlForLog(const std::string& url);

// An identity of this process for names on the server: "P<number>_H<handle>".
std::string ProcessTag();

}  // namespace zeto_events
