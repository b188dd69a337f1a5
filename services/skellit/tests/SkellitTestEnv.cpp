#include "SkellitTestEnv.h"

#include <ace/OS_NS_netdb.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace sktest {
namespace {

struct Env {
  tolva_test::TempDir dir;
  std::string root, fix, bin;
  bool host1 = false;
  Env() {
    root = dir.Path() + "/root/";
    fix = dir.Path() + "/fix";
    bin = dir.Path() + "/bin";
    for (const std::string& d : {root, root + "patch", root + "common/concordmgr/conf", root + "var/export", fix, bin})
      std::system(("mkdir -p '" + d + "'").c_str());
    // The installed package tree (its command tables among it).
    tolva_test::InstallPackageTree(root);
    auto script = [&](const std::string& name, const std::string& body) {
      const std::string path = bin + "/" + name;
      tolva_test::WriteFile(path, "#!/bin/sh\nF='" + fix + "'\n" + body);
      ::chmod(path.c_str(), 0755);
    };
    script("hostname", "[ -e \"$F/no-ip\" ] && exit 1\necho '10.1.1.1 192.168.0.9 '\n");
    script("free",
           "n=$(/bin/cat \"$F/free.count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$F/free.count\"\n"
           "if [ -e \"$F/free-late\" ] && [ $n -le 2 ]; then exit 0; fi\n"
           "if [ -e \"$F/free.txt\" ]; then /bin/cat \"$F/free.txt\"; else\n"
           "printf '              total        used\\n'\nprintf 'Mem:\\t   15885   1024\\n'\nfi\n");
    script("uname",
           "if [ -e \"$F/uname.txt\" ]; then /bin/cat \"$F/uname.txt\"; else\n"
           "echo 'Linux host1 6.1.0-9-amd64 #1 SMP Debian 6.1.27-1 x86_64 GNU/Linux'\nfi\n");
    script("lsscsi",
           "printf '[0:0:0:0]    disk    ATA      SSD 860  RVT0  /dev/sda \\n'\n"
           "printf '[1:0:0:0]    cd/dvd  QEMU     DVD-ROM  2.5+  /dev/sr0 \\n'\n");
    script("rpm", "echo 'VRTSvcs-7.4.2.0000-RHEL8.x86_64'\n");
    script("cat",
           "if [ \"$1\" = /proc/cpuinfo ]; then\n"
           "printf 'processor\\t: 0\\nmodel name\\t: Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz\\n'\n"
           "else exec /bin/cat \"$@\"; fi\n");
    script("ls",
           "if [ \"$1\" = /etc/VRTSvcs/conf/ ]; then\n"
           "[ -e \"$F/dual\" ] && { echo 'config'; echo 'types.cf'; exit 0; }\n"
           "echo \"ls: cannot access '$1'\" >&2; exit 2\n"
           "else exec /bin/ls \"$@\"; fi\n");
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    // One install: its key file is the one under APP_ROOT, for this process
    // and the processes it starts.
    ::setenv("APP_ROOT", root.c_str(), 1);
    ::unsetenv("TOLVA_KEY_FILE");
    if (::unshare(CLONE_NEWUTS) == 0 && ::sethostname("host1", 5) == 0) host1 = true;
  }
};

Env& E() {
  static Env env;
  return env;
}

}  // namespace

const std::string& Root() { return E().root; }
const std::string& FixtureDir() { return E().fix; }

void SetSwitch(const std::string& name, const char* text) {
  const std::string path = E().fix + "/" + name;
  if (text == nullptr)
    std::remove(path.c_str());
  else
    tolva_test::WriteFile(path, text);
}

void WriteSettings(const std::string& lines) {
  const std::string path = E().root + "common/concordmgr/conf/verdan_init.cfg";
  if (lines.empty())
    std::remove(path.c_str());
  else
    tolva_test::WriteFile(path, lines);
}

bool HostNameIsHost1() { return E().host1; }

std::string RealMac() {
  ACE_OS::macaddr_node_t node;
  if (ACE_OS::getmacaddress(&node) != 0) return "";
  char text[18];
  std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", node.node[0], node.node[1], node.node[2],
                node.node[3], node.node[4], node.node[5]);
  return text;
}

}  // namespace sktest
