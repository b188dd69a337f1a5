#pragma once
// The test installation: APP_ROOT in a temporary folder, a folder of fixture
// commands first in PATH (hostname, free, uname, lsscsi,
// rpm, and cat and ls that answer fixed text for the system files the getters
// read), and the node name "host1" in a UTS namespace of this process.
#include <string>

namespace sktest {

// The installation root (ends with "/").
const std::string& Root();
// The folder the fixture commands read their switches from.
const std::string& FixtureDir();
// Creates (text given) or removes (null) a switch file of the fixtures.
void SetSwitch(const std::string& name, const char* text);
// Writes "verdan_init.cfg" with these lines ("" removes the file).
void WriteSettings(const std::string& lines);
// True when the node name could be set to "host1".
bool HostNameIsHost1();
// The MAC address the host reports, "00-11-22-33-44-55" form, or "".
std::string RealMac();

}  // namespace sktest
