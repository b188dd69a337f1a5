#pragma once
// The NE side of a command-line session, over any byte stream.
#include <json/json.h>

#include <functional>
#include <string>

struct NeConfig {
  std::string name, address, dialogue, auth = "user-password", user, password, enablePassword, fault;
  int port = 0;
  bool privileged = false;
};

bool LoadNes(const std::string& file, std::vector<NeConfig>& out);
NeConfig FromJson(const Json::Value& v);

// Transport of one session: read one line (false when the peer is gone),
// write a text.
struct CliIo {
  std::function<bool(std::string&)> readLine;
  std::function<void(const std::string&)> write;
};

// The login dialogue of the NE (telnet); false when the user is not let in.
bool RunLogin(const NeConfig& ne, CliIo& io);
// The command loop from the prompt until exit or the peer goes.
void RunCli(const NeConfig& ne, CliIo& io);
