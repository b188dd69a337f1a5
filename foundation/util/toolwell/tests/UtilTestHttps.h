#pragma once
// Requests to an HTTPS test server on the loopback (a stand-in whose
// certificate the test trusts with CHttpClient::setTrustedCAFile).
#include <gtest/gtest.h>

#include <string>

#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"

namespace utiltest {

// One request to 127.0.0.1:port, expecting status 200; the answer's body.
inline std::string HttpsCall(int port, const std::string& path, const std::string& body, HTTPOPERATIONTYPE verb) {
  CHttpClient c;
  c.setScheme("https");
  c.setSSLSupport();
  c.setDomain("127.0.0.1");
  c.setPort(port);
  CHttpRequest r;
  r.setVerb(verb);
  r.setUrlPath(path);
  r.setContent(body);
  CHttpResponse rsp;
  EXPECT_EQ(200, c.synSendRequest(r, rsp, true)) << path;
  return rsp.getResponseBody();
}

}  // namespace utiltest
