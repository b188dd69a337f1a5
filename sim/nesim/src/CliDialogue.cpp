#include "CliDialogue.h"

#include <fstream>

bool LoadNes(const std::string& file, std::vector<NeConfig>& out) {
  std::ifstream in(file);
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string errs;
  if (!in || !Json::parseFromStream(b, in, &root, &errs) || !root["nes"].isArray()) return false;
  out.clear();
  for (const Json::Value& v : root["nes"]) out.push_back(FromJson(v));
  return true;
}

NeConfig FromJson(const Json::Value& v) {
  NeConfig n;
  n.name = v.get("name", "NE").asString();
  n.address = v.get("address", "127.0.0.1").asString();
  n.port = v.get("port", 0).asInt();
  n.dialogue = v.get("dialogue", "").asString();
  n.auth = v.get("auth", "user-password").asString();
  n.user = v.get("user", "").asString();
  n.password = v.get("password", "").asString();
  n.enablePassword = v.get("enablePassword", "").asString();
  n.privileged = v.get("privileged", false).asBool();
  n.fault = v.get("fault", "").asString();
  return n;
}

bool RunLogin(const NeConfig& ne, CliIo& io) {
  if (ne.auth == "none") return true;
  const std::string userPrompt = ne.dialogue == "DLXV3R001M06B01D018" ? "Username:" : "login: ";
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string user, password;
    if (ne.auth != "password") {
      io.write("\r\n" + userPrompt);
      if (!io.readLine(user)) return false;
    }
    io.write("\r\nPassword:");
    if (!io.readLine(password)) return false;
    const bool ok =
        (ne.auth == "password" || user == ne.user) && password == ne.password && ne.fault != "wrong-password";
    if (ok) return true;
    io.write("\r\nLogin incorrect\r\n");
  }
  return false;
}

void RunCli(const NeConfig& ne, CliIo& io) {
  bool privileged = ne.privileged;
  auto prompt = [&] { io.write("\r\n" + ne.name + (privileged ? "#" : ">")); };
  prompt();
  std::string line;
  while (io.readLine(line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line == "exit" || line == "quit") return;
    if (line == "enable" || line.rfind("enable ", 0) == 0) {
      io.write("\r\nPassword:");
      std::string pw;
      if (!io.readLine(pw)) return;
      if (pw == ne.enablePassword)
        privileged = true;
      else
        io.write("\r\n% Access denied");
    } else if (!line.empty()) {
      io.write("\r\n% Unknown command");
    }
    prompt();
  }
}
