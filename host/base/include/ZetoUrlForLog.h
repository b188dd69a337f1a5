#pragma once
// URLs as a log line may show them: the user-info of each (user name,
// password, token) replaced by "***".
//   nats://user:secret@host:4222 -> nats://***@host:4222
// Everything else, path and query included, is kept as given.

#include <string>

// A URL, or a comma-separated list of URLs (with or without a scheme).
std::string ZetoUrlForLog(const std::string& url);

// Every URL with a scheme ("...://") in a line of text, masked in place;
// the log writers pass each line through it, so that no line shows a
// password a URL carried. The authority ends at the first '/', '?', '#',
// blank, quote, '<', '>', ',', ';' or ')'. False when nothing was masked.
bool ZetoMaskUrlsInText(std::string& text);
