#pragma once
// Readers of the installation's service authentication files under
// etc/authconf/jwt/ of the installation root.

#include <string>

struct ServiceConfig {
  std::string type;
  std::string service;
};

// Result codes of the readers.
enum : int {
  TOKEN_ERR_OPEN = 0x42000057,
  TOKEN_ERR_JSON = 0x42000004,
  TOKEN_ERR_EMPTY_URL = 0x4101F000,
};

// Fills the process-wide pattern cache from service_url_config.json.
int GetServiceConfigFromFile();
// The first pattern (byte-wise order, one trailing "*" cut) the URL
// contains; the output is left unchanged when none matches.
int GetServiceConfigByURL(ServiceConfig& out, const std::string& url);
// The "jwt" member of jwt_<APP_NAME>.json.
int GetjwtFromFile(std::string& token);
