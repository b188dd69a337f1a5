#pragma once
#include <string>

namespace portwell {
void Debug(const std::string& text, const char* function, int line);
void Info(const std::string& text, const char* function, int line);
void Warn(const std::string& text, const char* function, int line);
void Error(unsigned int code, const std::string& text, const char* function, int line);
}  // namespace portwell
