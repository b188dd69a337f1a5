#pragma once
// The EMS flag of the management system, kept by the integration service and
// cached per process, and the "EM=" text prefix built from it.
#include <string>

namespace Plinth {

void GetEMSFlag(std::string& flag);
unsigned int SetEMSFlag(const std::string& flag);
// result = "EM=" + flag + "," + text; an empty flag takes the EMS flag.
void AppendEMSFlag(std::string& result, const std::string& text, const std::string& flag);
// The text after the first "," of a text carrying "EM="; else result is unchanged.
void RemoveEMSFlag(const std::string& text, std::string& result);

}  // namespace Plinth
