// tolva-neamload: records, in the IS service's tables of an install, which
// NE-manager process owns which NE and which device types each NE manager
// takes, as an installation does when it places NEs and starts NE managers.
//
//   tolva-neamload [--conf FILE] FILE.json
//
//   {"nes": [{"neID": n, "devType": t, "ownerType": p, "ownerHandle": h}],
//    "managers": [{"ownerType": p, "ownerHandle": h, "devTypes": [t, ...]}],
//    "phyIds": [{"neID": n, "phyID": p}]}
//
// "phyIds" (optional) gives NEs their physical ids, replacing earlier ones.
// An NE already recorded gets the new record; the device types of a listed NE
// manager replace those of every earlier instance of its process number (a
// restarted manager has a new handle); the file is recorded whole or not at
// all. --conf names the deployment file (default: APP_CONF_FILE or the
// install's). Exit status 0 when recorded, 1 on a fault (reason on stderr,
// nothing recorded), 2 on wrong arguments.
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "NeamService.h"
#include "ZetoLoaderArgs.h"

namespace {

using Manager = neam::MgrDevTypes;

bool Number(const Json::Value& v, uint64_t max, uint64_t& out) {
  if (!v.isUInt64() || v.asUInt64() > max) return false;
  out = v.asUInt64();
  return true;
}

bool Proc(const Json::Value& v, uint16_t& type, uint16_t& handle) {
  uint64_t t = 0, h = 0;
  if (!Number(v["ownerType"], 0xFFFF, t) || !Number(v["ownerHandle"], 0xFFFF, h)) return false;
  type = static_cast<uint16_t>(t);
  handle = static_cast<uint16_t>(h);
  return true;
}

// The file's records; false with the reason when it does not fit.
bool Read(const std::string& file, std::vector<neam::NeRecord>& nes, std::vector<Manager>& mgrs,
          std::vector<neam::PhyID>& phys, std::string& why) {
  std::ifstream in(file);
  if (!in) {
    why = "cannot be read";
    return false;
  }
  Json::Value root;
  Json::CharReaderBuilder b;
  if (!Json::parseFromStream(b, in, &root, &why)) return false;
  if (!root.isObject() || !root.get("nes", Json::arrayValue).isArray() ||
      !root.get("managers", Json::arrayValue).isArray() || !root.get("phyIds", Json::arrayValue).isArray()) {
    why = "\"nes\", \"managers\" and \"phyIds\" must be lists";
    return false;
  }
  for (const Json::Value& n : root.get("nes", Json::arrayValue)) {
    neam::NeRecord r;
    uint64_t id = 0, type = 0;
    if (!n.isObject() || !Number(n["neID"], 0xFFFFFFFEull, id) || id == 0 ||
        !Number(n["devType"], 0xFFFFFFFFull, type) || !Proc(n, r.ownerType, r.ownerHandle)) {
      why = "an NE needs a neID (1..4294967294), a devType and its owner's ownerType and ownerHandle";
      return false;
    }
    r.neID = id;
    r.devType = type;
    nes.push_back(r);
  }
  for (const Json::Value& m : root.get("managers", Json::arrayValue)) {
    Manager g;
    if (!m.isObject() || !Proc(m, g.ownerType, g.ownerHandle) || g.ownerType == 0 || !m["devTypes"].isArray()) {
      why = "an NE manager needs ownerType (not 0), ownerHandle and a devTypes list";
      return false;
    }
    for (const Json::Value& t : m["devTypes"]) {
      uint64_t type = 0;
      if (!Number(t, 0xFFFFFFFFull, type)) {
        why = "device types are whole numbers";
        return false;
      }
      g.devTypes.push_back(type);
    }
    mgrs.push_back(g);
  }
  for (const Json::Value& p : root.get("phyIds", Json::arrayValue)) {
    neam::PhyID r;
    if (!p.isObject() || !Number(p["neID"], 0xFFFFFFFEull, r.neID) || r.neID == 0 ||
        !Number(p["phyID"], 0xFFFFFFFFull, r.phyID)) {
      why = "a physical id needs a neID (1..4294967294) and a phyID (0..4294967295)";
      return false;
    }
    phys.push_back(r);
  }
  return true;
}

int Fault(const char* what, int64_t code) {
  std::fprintf(stderr, "tolva-neamload: %s (code 0x%08llX)\n", what, static_cast<unsigned long long>(code));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  const int args =
      ZETOcommon::ReadLoaderArgs(argc, argv, "tolva-neamload", "tolva-neamload [--conf FILE] FILE.json", {}, file);
  if (args != 0) return args;
  std::vector<neam::NeRecord> nes;
  std::vector<Manager> mgrs;
  std::vector<neam::PhyID> phys;
  std::string why;
  if (!Read(file, nes, mgrs, phys, why)) {
    std::fprintf(stderr, "tolva-neamload: %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  if (int64_t rc = neam::CreateTables(); rc != 0) return Fault("the NE tables cannot be made", rc);
  if (int64_t rc = neam::RecordOwners(nes, mgrs, phys); rc != 0)
    return Fault("the NE owners, NE managers and physical ids cannot be recorded (nothing was)", rc);
  std::printf("recorded %zu NEs, %zu NE managers and %zu physical ids from %s\n", nes.size(), mgrs.size(),
              phys.size(), file.c_str());
  return 0;
}
