#pragma once
// The NE proxy's URL table: URL ids to paths and time-outs, loaded from a
// "url_batis.json" file (format in this folder's README.md).

#include <string>

namespace NETP {

enum { URLTABLE_OK = 0, URLTABLE_ERR_READ = 1, URLTABLE_ERR_FORMAT = 2 };

// Replaces the table with the file's. On any error the table stays as it
// was: URLTABLE_ERR_READ (file unreadable) or URLTABLE_ERR_FORMAT.
int LoadUrlJsonCfgFile(const std::string& path);

// The path of a URL id ("/rest/..."); empty for an unknown id.
std::string GetUrlByUrlID(const std::string& urlId);
// The time-out of a URL id in seconds; 60 for an unknown id.
int GetTimeOutByUrlID(const std::string& urlId);

}  // namespace NETP
