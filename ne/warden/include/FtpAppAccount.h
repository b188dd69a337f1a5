#pragma once
// The FTP application account resource "/rest/gatehouse/v1/ftpappaccount":
// per application name a description, the FTP account it uses and whether
// the account may be modified (table tbl_FtpAppAccount of MCDB).
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>

#include "HandlerFactory.h"

namespace Json {
class Value;
}

namespace GATEHOUSE_FTPAPP_MANAGER {

extern const std::string kFtpAppPath;

// Creates the table when missing: 0, or the database error code.
int CreateFtpAppTable();

// 0, or the database error code.
// The resource's request handler: one per request, holding no state; its
// database operations each open their own session and return the
// data-access error code (LoadFTPAppFromDB: 0 or 0x42000043).
class FtpAppHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
  static int SaveFTPAppToDB(const std::string& appName, const std::string& appDesc, const std::string& ftpAccount,
                            int allowModify);
  static int UpdateFTPAppAccountToDB(const std::string& appName, const std::string& appDesc,
                                     const std::string& ftpAccount, int allowModify);
  static int DeleteFTPAppFromDB(const std::string& appName);
  static int LoadFTPAppFromDB(const std::string& appName, Json::Value& out);
};

class FtpAppFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace GATEHOUSE_FTPAPP_MANAGER
