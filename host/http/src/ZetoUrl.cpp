#include "ZetoUrl.h"

#include <cctype>
#include <cstdlib>

#include "ZetoServiceSeal.h"

namespace {

std::string Part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

ZetoUrl::~ZetoUrl() {
  if (m_url != nullptr) curl_url_cleanup(m_url);
}

bool ZetoUrl::Parse(const std::string& url) {
  if (m_url != nullptr) curl_url_cleanup(m_url);
  m_url = curl_url();
  if (m_url == nullptr || curl_url_set(m_url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    if (m_url != nullptr) curl_url_cleanup(m_url);
    m_url = nullptr;
    return false;
  }
  m_scheme = Part(m_url, CURLUPART_SCHEME);
  for (char& c : m_scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  m_host = Part(m_url, CURLUPART_HOST);
  for (char& c : m_host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m_host.size() >= 2 && m_host.front() == '[' && m_host.back() == ']') m_host = m_host.substr(1, m_host.size() - 2);
  char* port = nullptr;
  if (curl_url_get(m_url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port != nullptr) {
    m_port = std::atoi(port);
    curl_free(port);
  }
  m_target = Part(m_url, CURLUPART_PATH);
  if (m_target.empty()) m_target = "/";
  const std::string query = Part(m_url, CURLUPART_QUERY);
  if (!query.empty()) m_target += "?" + query;
  m_userInfo = !Part(m_url, CURLUPART_USER).empty() || !Part(m_url, CURLUPART_PASSWORD).empty() ||
               !Part(m_url, CURLUPART_OPTIONS).empty();
  if ((m_scheme != "http" && m_scheme != "https") || m_host.empty()) {
    curl_url_cleanup(m_url);
    m_url = nullptr;
    return false;
  }
  return true;
}

std::string ZetoServiceSignatureFor(const ZetoUrl& url, const std::string& method, const std::string& body) {
  if (url.Handle() == nullptr || url.HasUserInfo()) return std::string();
  return ZETOsm::SignRequestToPeer(url.Host(), url.Port(), method, url.Target(), body);
}
