#pragma once
// Texts of the library's result codes.
#include <string>

namespace UFSNMP {

class UfSnmpErrCode {
 public:
  // Codes up to 99 are SNMP statuses (the SNMP layer's message); others come
  // from the library's table. An unknown code gives "Unkown error".
  static std::string GetErrDesc(int code);
};

}  // namespace UFSNMP
