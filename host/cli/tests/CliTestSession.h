#pragma once
// The session parameters of the tests that log in to the test NE command line.
#include "CliSession.h"
#include "CliSimPeer.h"
#include "TestSupport.h"

namespace clitest {

// A session with the sim's user on `proto`, NE 5 (outside the test
// plug-in's range: no callback), ten seconds to log in and per command, the
// test plug-in listed and the known hosts in `dir`.
inline CliSessionParam Param(const tolva_test::CliSimPeer& sim, CliProtocol proto, const tolva_test::TempDir& dir) {
  CliSessionParam p;
  p.m_ullNeId = 5;
  p.m_protocol = proto;
  p.m_iPort = proto == CliProtocol::Ssh ? sim.SshPort() : sim.TelnetPort();
  p.m_strUser = "admin";
  p.m_strPassword = "secret";
  p.m_iLoginTimeoutMs = 10000;
  p.m_iCommandTimeoutMs = 10000;
  p.m_plugins = {"clitestplugin"};
  p.m_strKnownHostsFile = dir.File("known_hosts");
  return p;
}

}  // namespace clitest
