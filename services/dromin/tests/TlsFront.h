#pragma once
// nginx on a free loopback port terminating HTTPS (a self-signed certificate
// for 127.0.0.1 made with openssl) in front of a plain HTTP port: the
// management centre's REST access point as the frame's HTTPS clients reach it.
#include <filesystem>
#include <string>

#include "BootTestSupport.h"
#include "TestSupport.h"

namespace drtest {

class TlsFront {
 public:
  bool Start(const std::string& dir, int backendPort) {
    m_dir = dir + "/nginx";
    std::string out;
    std::filesystem::create_directories(m_dir + "/logs");
    m_cert = m_dir + "/cert.pem";
    const std::string key = m_dir + "/key.pem";
    if (tolva_test::RunToEnd(
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", m_cert},
            {}, m_dir + "/logs/openssl.log", 60000, out) != 0)
      return false;
    m_port = tolva_test::FreePort();
    return m_nginx.Start(m_dir, m_port,
                         "    listen 127.0.0.1:" + std::to_string(m_port) + " ssl;\n    ssl_certificate " + m_cert +
                             ";\n    ssl_certificate_key " + key + ";\n    location / {\n      proxy_pass http://127.0.0.1:" +
                             std::to_string(backendPort) +
                             ";\n      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n    }\n");
  }
  int Port() const { return m_port; }
  std::string CertFile() const { return m_cert; }

 private:
  std::string m_dir, m_cert;
  int m_port = 0;
  tolva_test::NginxServer m_nginx;
};

}  // namespace drtest
