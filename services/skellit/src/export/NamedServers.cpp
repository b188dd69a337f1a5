// The peer and standby servers of the installation, named in the deployment
// file ("skellit.peer", "skellit.standby"), and their server files in the
// transport-domain export.
#include <arpa/inet.h>
#include <json/json.h>

#include <cctype>
#include <set>

#include "CCAES.h"
#include "LogProcess.h"
#include "SysConfReader.h"

namespace {

constexpr const char* kSource = "localInfoProcess";
// A named server whose values cannot be used; its file is not written.
constexpr unsigned int kErrNamedServer = 0x42009804;
constexpr size_t kMaxDeviceName = 63;

// A value as the log shows it: quoted, control characters as '?', long
// values cut.
std::string Shown(const std::string& value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size() && i < 80; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : value[i];
  }
  if (value.size() > 80) out += "...";
  return out + "\"";
}

bool IsIPAddress(const std::string& text) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// Six bytes of two hexadecimal digits separated by "-" or ":", written in
// the form the local record has (lower case, "-").
bool NormalMac(const std::string& text, std::string& mac) {
  if (text.size() != 17) return false;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != '-' && c != ':') return false;
      out += '-';
    } else {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  mac = out;
  return true;
}

// A host name as it may appear in a file name: letters, digits, '.', '-' and
// '_' only, so it can never name another folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxDeviceName || name == "." || name == "..") return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

bool TextMember(const Json::Value& obj, const std::string& prefix, const char* name, std::string& value,
                std::string& why) {
  if (!obj.isMember(name)) {
    why = prefix + "." + name + " is missing";
    return false;
  }
  if (!obj[name].isString()) {
    why = prefix + "." + name + " is not a text";
    return false;
  }
  value = obj[name].asString();
  return true;
}

}  // namespace

bool SkellitNamedServer(const std::string& role, NamedServer& server, std::string& why) {
  why.clear();
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue("skellit/" + role, v) || v.isNull()) return false;
  const std::string prefix = "skellit." + role;
  if (!v.isObject()) {
    why = prefix + " is not an object";
    return false;
  }
  std::string ip, mac, name;
  if (!TextMember(v, prefix, "ip", ip, why) || !TextMember(v, prefix, "mac", mac, why) ||
      !TextMember(v, prefix, "deviceName", name, why))
    return false;
  if (!IsIPAddress(ip)) {
    why = prefix + ".ip " + Shown(ip) + " is not an IP address";
    return false;
  }
  NamedServer s;
  if (!NormalMac(mac, s.mac)) {
    why = prefix + ".mac " + Shown(mac) + " is not a MAC address (six hexadecimal bytes separated by - or :)";
    return false;
  }
  if (!IsPlainName(name)) {
    why = prefix + ".deviceName " + Shown(name) + " is not a host name (letters, digits, '.', '-', '_', at most " +
          std::to_string(kMaxDeviceName) + " characters)";
    return false;
  }
  s.ip = ip;
  s.deviceName = name;
  server = s;
  return true;
}

void CCAES::exportNamedServers(const StructNMInfo& local, const std::string& domainType, const std::string& localFile,
                               const std::string& dir) {
  std::set<std::string> files = {localFile};
  std::set<std::string> maskedNames = {local.DeviceName};
  for (const char* role : {"peer", "standby"}) {
    NamedServer named;
    std::string why;
    if (!SkellitNamedServer(role, named, why)) {
      if (!why.empty())
        LogProcess::Error(kErrNamedServer, "[skellit] " + why + "; its server file is not written",
                          LocationInfo(kSource, "exportNamedServers", 0));
      continue;
    }
    const std::string file = "W_" + named.ip + "_ZpvServer_" + domainType + "_" + named.deviceName + ".xml";
    if (!files.insert(file).second) {
      LogProcess::Error(kErrNamedServer,
                        std::string("[skellit] skellit.") + role + " has the address and host name of a server " +
                            "already written (" + file + "); its server file is not written",
                        LocationInfo(kSource, "exportNamedServers", 0));
      continue;
    }
    StructNMInfo r = local;
    r.DeviceType = domainType;
    r.ServerIP = named.ip;
    r.DeviceNo = named.mac;
    MakeFuzzyMacAddress(r.DeviceNo);
    r.DeviceName = named.deviceName;
    MakeFuzzyDeviceName(r.DeviceName, true);
    // Masked names that would read alike are told apart by keeping the
    // last character.
    if (maskedNames.count(r.DeviceName) != 0) {
      r.DeviceName = named.deviceName;
      MakeFuzzyDeviceName(r.DeviceName, false);
    }
    maskedNames.insert(r.DeviceName);
    if (!exportSingleServer(r, named.deviceName, dir))
      LogProcess::Warn(std::string("LocalInfoProcess:ExportSingleServer faild (") + role + ").\n",
                       LocationInfo(kSource, "exportNamedServers", 0));
  }
}
