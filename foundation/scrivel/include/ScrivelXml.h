#pragma once
// A whole XML file as an XMLTag tree, UTF-8 to GB text, ASN.1 date-times and
// the alarm and performance traces.
#include <string>

#include "XMLTag.h"

class AsnDateTimeType;
namespace refl {
class CDateTime;
}

// Reads the file into the root (every byte taken as ISO 8859-1, whatever the
// document declares). False when the file cannot be read or is malformed;
// nodes read before an error stay in the tree.
bool xml_parse(const char* fileName, XMLTag& root);
// UTF-8 text as GB (GBK) bytes; characters GB cannot write become 0x80 0x7F.
std::string FromUTF(const std::string& utf8);
void TETranDateTime(const AsnDateTimeType& from, refl::CDateTime& to);
void TETranDateTime(const refl::CDateTime& from, AsnDateTimeType& to);

namespace VUDO_util {
void TEAlmTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void TEPerfTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace VUDO_util
