#pragma once
// Every line the library logs passes here on its way to the process log, so
// that one observer can see them (tests). Never given a secret.
#include <functional>
#include <string>

namespace ns_cipherlet {

using LogTap = std::function<void(unsigned int code, const std::string& text)>;
__attribute__((visibility("default"))) void SetLogTap(LogTap tap);

void LogError(unsigned int code, const std::string& text, const char* function, int line);
void LogWarn(const std::string& text, const char* function, int line);

}  // namespace ns_cipherlet
