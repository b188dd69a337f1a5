#pragma once
// The fixture of the plug-in session tests, run once over telnet and once
// over SSH: the test NE command line and the session parameters of the
// admin login to an NE through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CliSession.h"
#include "CliSimPeer.h"
#include "TestSupport.h"

namespace clitest {

class CliSessionTest : public ::testing::TestWithParam<CliProtocol> {
 protected:
  CliSessionParam Param(uint64_t ne) {
    CliSessionParam p;
    p.m_ullNeId = ne;
    p.m_protocol = GetParam();
    p.m_iPort = GetParam() == CliProtocol::Ssh ? m_sim.SshPort() : m_sim.TelnetPort();
    p.m_strUser = "admin";
    p.m_strPassword = "secret";
    p.m_iLoginTimeoutMs = 10000;
    p.m_strKnownHostsFile = m_dir.File("known_hosts");
    return p;
  }
  tolva_test::CliSimPeer m_sim;
  tolva_test::TempDir m_dir;
};

// The name of a run: its protocol.
inline std::string ProtocolName(const ::testing::TestParamInfo<CliProtocol>& info) {
  return info.param == CliProtocol::Ssh ? "Ssh" : "Telnet";
}

}  // namespace clitest
