// tolva-invload: loads a network description (NEs, ONEs, boards, ports,
// links, alarms, trails) into the host inventory tables of an install.
//
//   tolva-invload [--conf FILE] [--if-empty] FILE.json
//
// --conf names the deployment file (default: APP_CONF_FILE or the install's);
// --if-empty loads nothing when the inventory already holds NEs (first start).
// Exit status 0 when loaded or skipped, 1 on a fault (reason on stderr), 2 on
// wrong arguments.

#include <cstdio>
#include <string>

#include "HostInvStore.h"
#include "ZetoLoaderArgs.h"

int main(int argc, char** argv) {
  std::string file;
  bool ifEmpty = false;
  const int args =
      ZETOcommon::ReadLoaderArgs(argc, argv, "tolva-invload", "tolva-invload [--conf FILE] [--if-empty] FILE.json",
                                 {{"--if-empty", &ifEmpty}}, file);
  if (args != 0) return args;
  int rc = ns_hostinv::EnsureTables();
  if (rc != 0) {
    std::fprintf(stderr, "tolva-invload: the inventory tables cannot be made (code 0x%08X)\n",
                 static_cast<unsigned int>(rc));
    return 1;
  }
  if (ifEmpty) {
    long count = 0;
    rc = ns_hostinv::CountNEs(count);
    if (rc != 0) {
      std::fprintf(stderr, "tolva-invload: the inventory cannot be read (code 0x%08X)\n",
                   static_cast<unsigned int>(rc));
      return 1;
    }
    if (count > 0) {
      std::printf("inventory already holds %ld NEs; %s not loaded\n", count, file.c_str());
      return 0;
    }
  }
  long nes = 0;
  std::string error;
  rc = ns_hostinv::LoadNetworkFile(file, nes, error);
  if (rc != 0) {
    std::fprintf(stderr, "tolva-invload: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  std::printf("loaded %ld NEs from %s\n", nes, file.c_str());
  return 0;
}
