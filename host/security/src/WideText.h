#pragma once
#include <string>

namespace zeto_sec {
// UTF-8 of wide text (code points; invalid ones become U+FFFD).
std::string WideToUtf8(const std::wstring& w);
}  // namespace zeto_sec
