#pragma once
// Database helpers of the NE manager centre.

#include <string>

namespace Hubkeep {

// "db..object", or "db.object" for the database kinds 2, 3 and 4 of
// Plinth::GetDbType; the object alone for an empty database name.
std::string CombineDbNameObject(const std::string& dbName, const std::string& objectName);

}  // namespace Hubkeep
