#pragma once
// The host's common flow for described queries: every query description
// "<code>.xml" in the engine's description folder makes command <code> a
// paged query. A request body is a Plinth::AsnCommonRequest (tables
// "queryCommon", "filter", "sort", ...; "queryCommon.iIndexNo" picks a
// numbered query of the description); any known caller is served: the
// requesting user comes from the message token, never from the body (0 for
// a server process), and a request without a valid token is answered with
// the token's failure code. Result pages go back as answers of the
// request; a request that fails before a page is sent is answered with an
// AsnCommonResponse carrying the failure code.
#include <cstdint>
#include <string>
#include <vector>

class CmdMSG;
class ZetoGnlTask;

class CLcfCommonFlow {
 public:
  // Registers the command of every description in dir on task manager tm;
  // the codes registered.
  static std::vector<uint32_t> RegisterDescriptions(const std::string& dir, uint8_t tm);
  static void UnregisterDescriptions(const std::vector<uint32_t>& codes);
  // Serves one request: the error code of the answer, or -1 when the pages
  // already answered it.
  static int DoQuestor(CmdMSG* msg, std::string& answerBody, ZetoGnlTask* task);
};
