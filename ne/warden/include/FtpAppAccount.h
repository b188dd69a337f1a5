#pragma once
// The FTP application account resource "/rest/gatehouse/v1/ftpappaccount":
// per application name a description, the FTP account it uses and whether
// the account may be modified (table tbl_FtpAppAccount of MCDB).
#include <string>

#include "HandlerFactory.h"

namespace Json {
class Value;
}

namespace GATEHOUSE_FTPAPP_MANAGER {

extern const std::string kFtpAppPath;

// Creates the table when missing: 0, or the database error code.
int CreateFtpAppTable();

// 0, or the database error code.
int SaveFTPAppToDB(const std::string& appName, const std::string& appDesc, const std::string& ftpAccount,
                   int allowModify);
// Applies every field given (allowModify -1 and empty texts are "not given"),
// all or none: 0, or the database error code.
int UpdateFTPAppAccountToDB(const std::string& appName, const std::string& appDesc, const std::string& ftpAccount,
                            int allowModify);
int DeleteFTPAppFromDB(const std::string& appName);
// Appends the records of that name (all for "") to out["FtpAppInfoList"]:
// 0, or 0x42000043.
int LoadFTPAppFromDB(const std::string& appName, Json::Value& out);

class FtpAppFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace GATEHOUSE_FTPAPP_MANAGER
