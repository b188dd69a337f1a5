#pragma once
// Message classes by name. Every generated schema library registers its
// SEQUENCE, CHOICE and list classes when it is loaded, under the qualified
// name ("namespace::Class", or "Class" for a schema without namespace), so
// that tools can make an object of a class named at run time.

#include <string>
#include <vector>

class AsnType;

namespace asnrt {

using AsnCreateFunc = AsnType* (*)();

// Registers a class (the first registration of a name is kept).
void RegisterAsnClass(const char* qualifiedName, AsnCreateFunc create);
// A new object of the class of that qualified name, or of that short name
// when exactly one registered class has it; null otherwise.
AsnType* CreateAsnByName(const std::string& name);
// The registered qualified names whose short name is `shortName` (every name
// when it is empty), sorted.
std::vector<std::string> AsnClassNames(const std::string& shortName = "");

}  // namespace asnrt
