#pragma once
// The equivalent-NE-number resource "/rest/mc/v1/equalnenum" of the NE
// manager centre: POST registers the numbers of equipment types (a JSON array
// of {"EquipmentType", "EquNum", "EquAsonNENum"}), DELETE <path>/<type>
// removes one type. Both write MCDB..NETypeEquNE and need a server process
// ("x-service-token") or a user ("x-user-token") who holds the right of
// command kEqualNeNumCmd (object 201/321 of the shipped command table): 401
// without a valid token, 403 for a user without the right; nothing written.

#include <cstdint>
#include <list>
#include <string>

namespace Hubkeep {

extern const std::string kEqualNeNumPath;
// The command that stands for the resource's writes in the command table.
constexpr uint32_t kEqualNeNumCmd = 4193280;

struct EquNeNumRecord {
  int32_t EquipmentType = 0;
  double EquNum = 0;
  double EquAsonNENum = 0;
};

// Registers the resource with the process's web server and starts it.
void RegInvQueryRest();
// Writes the rows with one statement: 0, or 0x0B000013 when the write fails.
uint32_t InsertEquipTypeEquNENum(const std::list<EquNeNumRecord>& records);

namespace GlobalDAO {
// Deletes the type's row: 0 or the data-access error code.
uint32_t DeleteEquipTypeEquNeNum_ExecSql(int32_t equipmentType);
}  // namespace GlobalDAO

}  // namespace Hubkeep
