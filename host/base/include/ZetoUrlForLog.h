#pragma once
// A URL (or a comma-separated list of URLs) as a log line may show it: the
// user-info of each (user name, password, token) replaced by "***".
//   nats://user:secret@host:4222 -> nats://***@host:4222
// Everything else, path and query included, is kept as given.

#include <string>

std::string ZetoUrlForLog(const std::string& url);
