#pragma once
// Releases the XML library's transcoded strings recorded with it when it goes
// out of scope.

#include <vector>

namespace COURIER {

class XMLString_transcode_autorelease_Guard {
 public:
  XMLString_transcode_autorelease_Guard() = default;
  ~XMLString_transcode_autorelease_Guard();
  XMLString_transcode_autorelease_Guard(const XMLString_transcode_autorelease_Guard&) = delete;
  XMLString_transcode_autorelease_Guard& operator=(const XMLString_transcode_autorelease_Guard&) = delete;

  // Records the string and returns it unchanged.
  char16_t* Record_transcode(char16_t* text);

 private:
  std::vector<char16_t*> m_strings;
};

}  // namespace COURIER
