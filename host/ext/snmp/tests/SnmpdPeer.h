#pragma once
// Debian's snmpd on a free loopback UDP port with a test configuration, for
// the tests of the SNMP classes and of the port pool. It dumps every packet
// to its log (-d), so tests can see the local port a request came from.
#include <chrono>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "snmp_pp/snmp_pp.h"

namespace snmptest {

struct Snmpd {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess proc;
  int port = 0;
  std::string log;
  std::string extraConf;  // more configuration lines (v3 users, say), set before Start

  bool Start() {
    port = tolva_test::FreePort();
    log = dir.File("snmpd.log");
    std::string conf = dir.File("snmpd.conf");
    tolva_test::WriteFile(conf,
                          "rocommunity public 127.0.0.1\n"
                          "rwcommunity private 127.0.0.1 .1.3.6.1.2.1.1.6\n"
                          "sysLocation tolva-test-lab\n"
                          "sysContact tolva@example.invalid\n"
                          "sysServices 72\n" + extraConf);
    if (!proc.Start({"/usr/sbin/snmpd", "-f", "-C", "-c", conf, "-Lf", log, "-d", "-I",
                     "-smux,mteTrigger,mteTriggerConf", "udp:127.0.0.1:" + std::to_string(port)},
                    {"SNMP_PERSISTENT_DIR=" + dir.Path(), "MIBS=", "MIBDIRS=/nonexistent"}, dir.File("snmpd.out"))) {
      return false;
    }
    // Ready once it answers.
    int status = 0;
    Snmp s(status);
    if (status != SNMP_CLASS_SUCCESS) return false;
    for (int i = 0; i < 100; ++i) {
      Pdu pdu;
      pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
      if (s.get(pdu, Target()) == SNMP_CLASS_SUCCESS) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A v2c target with the read community; 0.2 s time-out, one retry.
  CTarget Target(const char* community = "public") const {
    CTarget t(UdpAddress(("127.0.0.1/" + std::to_string(port)).c_str()), community, community);
    t.set_version(version2c);
    t.set_timeout(20);
    t.set_retry(1);
    return t;
  }

  // Packets snmpd received from a local port.
  int PacketsFrom(unsigned short localPort) const {
    std::string text = tolva_test::FileExists(log) ? tolva_test::ReadFile(log) : "";
    std::string key = "[127.0.0.1]:" + std::to_string(localPort) + "->";
    int n = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      size_t line = text.rfind('\n', at);
      std::string head =
          text.substr(line == std::string::npos ? 0 : line + 1, at - (line == std::string::npos ? 0 : line + 1));
      if (head.find("Received") != std::string::npos) ++n;
    }
    return n;
  }
};

}  // namespace snmptest
