#pragma once
// Every line the export kit logs passes here on its way to the process log
// (file "tallysheet_unity"), so that one observer can see them (tests).
#include <functional>
#include <string>

namespace ns_tallysheet {

enum TallyLogLevel { TL_INFO = 3, TL_WARN = 4, TL_ERROR = 5 };

// Observer of every line: level, error code (0 unless TL_ERROR), text.
using LogTap = std::function<void(int level, unsigned int code, const std::string& text)>;
void SetLogTap(LogTap tap);

void LogInfo(const std::string& text, const char* function, int line);
void LogWarn(const std::string& text, const char* function, int line);
void LogError(unsigned int code, const std::string& text, const char* function, int line);

}  // namespace ns_tallysheet
