#pragma once
// A URL parsed once, with libcurl's URL API: the host and port a request is
// checked and signed for are the ones libcurl then contacts (hand the handle
// to libcurl with CURLOPT_CURLU), whatever user-info, encoding or odd form
// the text had.

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

class ZetoUrl {
 public:
  ZetoUrl() = default;
  ~ZetoUrl();
  ZetoUrl(const ZetoUrl&) = delete;
  ZetoUrl& operator=(const ZetoUrl&) = delete;

  // False when libcurl does not take the text as an http or https URL.
  bool Parse(const std::string& url);
  // The parsed URL, for CURLOPT_CURLU; null before a successful Parse.
  CURLU* Handle() const { return m_url; }

  const std::string& Scheme() const { return m_scheme; }
  // Lower case; an IPv6 address without its brackets.
  const std::string& Host() const { return m_host; }
  // The port given, else the scheme's.
  int Port() const { return m_port; }
  // Path and query as they are sent: the request target.
  const std::string& Target() const { return m_target; }
  // The URL names a user or a password.
  bool HasUserInfo() const { return m_userInfo; }

 private:
  CURLU* m_url = nullptr;
  std::string m_scheme, m_host, m_target;
  int m_port = 0;
  bool m_userInfo = false;
};

// True when (host, port) is a peer the deployment file names: a process's web
// server (web.bind, or loopback and the service address when it binds a
// loopback or wildcard address; processes.<name>.web.port or web.port), a
// resource gateway (processes.<name>.IR) or the platform's REST access point
// (rest.url). Host names are compared as written, without resolving them.
bool ZetoIsDeploymentPeer(const std::string& host, int port);

// What a server process sends as "x-service-token" with a request to `url`
// with `headers` (those that name a user, "x-user-token" among them, are
// signed with it): its signature of the request when the URL names no
// user-info and its host
// and port are a peer the deployment file names; empty otherwise (a URL that
// came from a request or a record never gets a credential).
std::string ZetoServiceSignatureFor(const ZetoUrl& url, const std::string& method, const std::string& body,
                                    const std::vector<std::pair<std::string, std::string>>& headers);

// True when (host, port) is the web server of a process of the deployment
// (processes.<name>.web.port) whose handle the host supervisor keeps in its
// application file (an element with "LaunchHandle") and none of them holds
// a handle now ("ProcessHandle" "0"): the process is not online, and
// whatever answers on its port is not it. Nothing signed is sent there.
// False for every other address, for this process's own port, and for a
// process whose application file keeps no handle (nobody tells whether it
// is online).
bool ZetoWebPeerOffline(const std::string& host, int port);

// How long a signed request waits for its peer to come online at most.
constexpr int kZetoPeerOnlineWaitMs = 10000;

// Whether a signed request to `url` may go: true at once unless its peer
// is offline (ZetoWebPeerOffline); else it waits, up to `maxWaitMs` and at
// most kZetoPeerOnlineWaitMs, and is sent once the peer is online. False
// (logged, nothing sent) when the peer is still offline then.
bool ZetoAwaitWebPeerOnline(const ZetoUrl& url, int maxWaitMs);
