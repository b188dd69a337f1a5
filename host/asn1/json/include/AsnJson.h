#pragma once
// Message objects as JSON and back, field by field through their class
// descriptions: a SEQUENCE is an object of its fields (absent optional fields
// left out), a CHOICE an object of its one chosen alternative ({} when none),
// a list an array, INTEGER, ENUMERATED, small integers and REAL numbers,
// BOOLEAN true/false, NULL null, an OCTET STRING a string when it is valid
// UTF-8 without NUL bytes, else {"hex": "<hex digits>"}. Fields that hold a
// credential are written as "******".

#include <json/json.h>

#include <string>

class AsnType;

namespace asnrt {

Json::Value AsnToJson(const AsnType& value);

// Fills `value` from `json`; fields the JSON leaves out keep their defaults.
// False with the reason (the path of the offending member, e.g.
// "lstDev[2].strName: a string or {\"hex\": ...} expected") when the JSON does
// not fit the class: unknown members, wrong kinds, out-of-range numbers.
bool AsnFromJson(const Json::Value& json, AsnType& value, std::string& error);

// Bytes as lower-case hex digits, the text of the {"hex": ...} form.
std::string HexText(const std::string& bytes);

}  // namespace asnrt
