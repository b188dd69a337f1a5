// A subnet of NEs, each on its own 127.0.0.x address: an SNMP v2c agent per
// NE (sysName, sysObjectID, physical id, gateway id and address) and, on every
// gateway, a login for the NEs behind it. See README.md.
#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Ne {
  std::string address, name, gneAddress, fault, community;
  uint32_t phyId = 0, gneId = 0;
  int udp = -1, tcp = -1;
};

// ---- BER, just what a GET needs ------------------------------------------

bool ReadTlv(const std::string& b, size_t& pos, unsigned char& tag, std::string& value) {
  if (pos + 2 > b.size()) return false;
  tag = static_cast<unsigned char>(b[pos++]);
  size_t len = static_cast<unsigned char>(b[pos++]);
  if (len & 0x80) {
    const size_t n = len & 0x7F;
    if (n == 0 || n > 3 || pos + n > b.size()) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | static_cast<unsigned char>(b[pos++]);
  }
  if (pos + len > b.size()) return false;
  value = b.substr(pos, len);
  pos += len;
  return true;
}

std::string Tlv(unsigned char tag, const std::string& value) {
  std::string out(1, static_cast<char>(tag));
  const size_t n = value.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else if (n < 0x100) {
    out += '\x81';
    out += static_cast<char>(n);
  } else {
    out += '\x82';
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  }
  return out + value;
}

std::string Unsigned(unsigned char tag, uint32_t v) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v != 0);
  if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
  return Tlv(tag, bytes);
}

std::string OidBody(const std::string& text) {
  std::vector<uint32_t> arcs;
  std::istringstream in(text);
  std::string arc;
  while (std::getline(in, arc, '.')) arcs.push_back(static_cast<uint32_t>(std::stoul(arc)));
  std::string out(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
  for (size_t i = 2; i < arcs.size(); ++i) {
    std::string chunk(1, static_cast<char>(arcs[i] & 0x7F));
    for (uint32_t v = arcs[i] >> 7; v != 0; v >>= 7) chunk.insert(chunk.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    out += chunk;
  }
  return out;
}

const std::string kSysObjectId = OidBody("1.3.6.1.2.1.1.2.0");
const std::string kSysName = OidBody("1.3.6.1.2.1.1.5.0");
const std::string kPhyId = OidBody("1.3.6.1.4.1.99999.29.2.1.0");
const std::string kGneId = OidBody("1.3.6.1.4.1.99999.29.2.2.0");
const std::string kGneAddress = OidBody("1.3.6.1.4.1.99999.29.2.3.0");
const std::string kNeType = OidBody("1.3.6.1.4.1.99999.29.1");

std::string Value(const Ne& ne, const std::string& oid) {
  if (oid == kSysObjectId) return Tlv(0x06, kNeType);
  if (oid == kSysName) return Tlv(0x04, ne.name);
  if (oid == kPhyId) return Unsigned(0x42, ne.phyId);  // Gauge32
  if (oid == kGneId) return Unsigned(0x42, ne.gneId);
  if (oid == kGneAddress) return Tlv(0x04, ne.gneAddress);
  return std::string("\x80\x00", 2);  // noSuchObject
}

// The answer to one GET, or "" when the NE does not answer it.
std::string Answer(const Ne& ne, const std::string& packet) {
  size_t pos = 0;
  unsigned char tag = 0;
  std::string msg, version, community, pdu;
  if (!ReadTlv(packet, pos, tag, msg) || tag != 0x30) return "";
  pos = 0;
  if (!ReadTlv(msg, pos, tag, version) || tag != 0x02 || version != std::string(1, '\x01')) return "";  // v2c only
  if (!ReadTlv(msg, pos, tag, community) || tag != 0x04 || community != ne.community) return "";
  if (!ReadTlv(msg, pos, tag, pdu) || tag != 0xA0) return "";
  size_t p = 0;
  std::string reqId, skip, list;
  if (!ReadTlv(pdu, p, tag, reqId) || tag != 0x02 || !ReadTlv(pdu, p, tag, skip) || !ReadTlv(pdu, p, tag, skip) ||
      !ReadTlv(pdu, p, tag, list) || tag != 0x30)
    return "";
  std::string vbs;
  for (size_t q = 0; q < list.size();) {
    std::string vb, oid;
    if (!ReadTlv(list, q, tag, vb) || tag != 0x30) return "";
    size_t r = 0;
    if (!ReadTlv(vb, r, tag, oid) || tag != 0x06) return "";
    vbs += Tlv(0x30, Tlv(0x06, oid) + Value(ne, oid));
  }
  if (ne.fault == "malformed") return std::string("\x30\x82\x7f\xff\x02\x01", 6);
  const std::string body =
      Tlv(0x02, reqId) + Tlv(0x02, std::string(1, '\0')) + Tlv(0x02, std::string(1, '\0')) + Tlv(0x30, vbs);
  return Tlv(0x30, Tlv(0x02, version) + Tlv(0x04, community) + Tlv(0xA2, body));
}

// ---- gateway login --------------------------------------------------------

std::vector<Ne> g_nes;
std::atomic<bool> g_stop{false};

std::string g_user, g_password;  // the subnet's login ("" user: any)

// "LOGIN <physical id> <user> <password>" → "OK <name>" when the NE is
// behind this gateway, takes logins and the user and password are the
// subnet's, else "DENIED".
void ServeLogin(int fd, uint32_t gateway) {
  std::string line;
  char c = 0;
  while (line.size() < 4096 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
  std::istringstream words(line);
  std::string verb, user, password;
  unsigned long phy = 0;
  std::string reply = "DENIED\n";
  if (words >> verb >> phy >> user && verb == "LOGIN") {
    std::getline(words >> std::ws, password);
    const bool credentials = g_user.empty() || (user == g_user && password == g_password);
    for (const Ne& ne : g_nes)
      if (credentials && ne.phyId == phy && ne.gneId == gateway && ne.fault != "refuse-login")
        reply = "OK " + ne.name + "\n";
  }
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  ::close(fd);
}

int Bind(int type, const std::string& address, int port) {
  const int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 64) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  std::string config, ready;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--config") == 0) config = argv[i + 1];
    if (std::strcmp(argv[i], "--ready") == 0) ready = argv[i + 1];
  }
  Json::Value root;
  {
    std::ifstream in(config);
    Json::CharReaderBuilder b;
    std::string errs;
    if (!in || !Json::parseFromStream(b, in, &root, &errs) || !root["nes"].isArray()) {
      std::cerr << "usage: tolva-sim-ne-subnet --config SUBNET.json [--ready FILE]: " << errs << "\n";
      return 2;
    }
  }
  const int snmpPort = root.get("snmpPort", 161).asInt(), loginPort = root.get("loginPort", 1400).asInt();
  const std::string community = root.get("community", "public").asString();
  g_user = root.get("user", "").asString();
  g_password = root.get("password", "").asString();
  for (const Json::Value& n : root["nes"]) {
    Ne ne;
    ne.address = n["address"].asString();
    ne.phyId = n["phyId"].asUInt();
    ne.gneId = n.get("gneId", n["phyId"]).asUInt();
    ne.name = n.get("name", "NE-" + ne.address).asString();
    ne.gneAddress = n.get("gneAddress", ne.address).asString();
    ne.fault = n.get("fault", "").asString();
    ne.community = ne.fault == "wrong-community" ? community + "-other" : community;
    ne.udp = Bind(SOCK_DGRAM, ne.address, snmpPort);
    if (ne.udp < 0) {
      std::cerr << "tolva-sim-ne-subnet: cannot bind " << ne.address << ":" << snmpPort << "/udp\n";
      return 1;
    }
    if (ne.phyId == ne.gneId) {
      ne.tcp = Bind(SOCK_STREAM, ne.address, loginPort);
      if (ne.tcp < 0) {
        std::cerr << "tolva-sim-ne-subnet: cannot listen on " << ne.address << ":" << loginPort << "\n";
        return 1;
      }
    }
    g_nes.push_back(ne);
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  if (!ready.empty()) std::ofstream(ready) << "ready\n";

  std::vector<pollfd> fds;
  std::vector<size_t> owner;
  for (size_t i = 0; i < g_nes.size(); ++i) {
    fds.push_back({g_nes[i].udp, POLLIN, 0});
    owner.push_back(i);
    if (g_nes[i].tcp >= 0) {
      fds.push_back({g_nes[i].tcp, POLLIN, 0});
      owner.push_back(i);
    }
  }
  while (!g_stop) {
    if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
    for (size_t k = 0; k < fds.size(); ++k) {
      if ((fds[k].revents & POLLIN) == 0) continue;
      const Ne& ne = g_nes[owner[k]];
      if (fds[k].fd == ne.tcp) {
        const int c = ::accept(ne.tcp, nullptr, nullptr);
        if (c >= 0) std::thread(ServeLogin, c, ne.phyId).detach();
        continue;
      }
      char buf[2048];
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const ssize_t n = ::recvfrom(ne.udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n <= 0 || ne.fault == "silence") continue;
      const std::string reply = Answer(ne, std::string(buf, static_cast<size_t>(n)));
      if (!reply.empty()) ::sendto(ne.udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
  }
  for (const Ne& ne : g_nes) {
    ::close(ne.udp);
    if (ne.tcp >= 0) ::close(ne.tcp);
  }
  return 0;
}
