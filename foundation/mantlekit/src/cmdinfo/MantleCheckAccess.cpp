#include "MantleCheckAccess.h"

#include "CmdInfoUtil.h"
#include "MantleLogI.h"
#include "StringUtils.h"
#include "ZETOCheckAccess.h"

namespace ns_mantlekit {

void ZETOCheckAccess::filtNoNeedCheckAcc(const std::vector<ZetoRight>& rights, std::vector<ZetoRight>& toCheck,
                                         std::vector<int>& flags) {
  flags.assign(rights.size(), 0);
  toCheck.clear();
  toCheck.reserve(rights.size());
  ZetoCommonDBUtility* util = ZetoCommonDBUtility::Instance();
  for (size_t i = 0; i < rights.size(); ++i) {
    const ZetoRight& r = rights[i];
    if (util->needCheckRight(CmdInfoKey(r.OTID, r.OSTID, r.cmdID)) == 1) {
      flags[i] = 1;
      detail::Info(format("Info:ZETOCheckAccess::filtNoNeedCheckAcc>>OTID_OSTID %d_%d, cmdID:%d no need check", r.OTID,
                          r.OSTID, r.cmdID));
    } else {
      detail::Info(format("Info:ZETOCheckAccess::filtNoNeedCheckAcc>>OTID_OSTID %d_%d, cmdID:%d need check, OID:%d",
                          r.OTID, r.OSTID, r.cmdID, r.OID));
      toCheck.push_back(r);
    }
  }
}

int ZETOCheckAccess::checkAccess(const std::string& token, const std::vector<ZetoRight>& rights,
                                 std::vector<int>& results) {
  detail::Info(format("Info:ZETOCheckAccess::checkAccess>> rights length=%d.", static_cast<int>(rights.size())));
  results.clear();
  if (token.empty()) {
    detail::Info("Error:ZETOCheckAccess::checkAccess>>strToken is empty.");
    return ZETO_CHECKACCESS_FAILED;
  }
  detail::Info("Info:ZETOCheckAccess::checkAccess>>begin.");
  const bool checkUser = true;
  if (rights.empty()) {
    detail::Info("Info:ZETOCheckAccess is NULL in ZETOCheckAccess::checkAccess");
    return ::ZETOCheckAccess::isValidToken(token, checkUser);
  }
  std::vector<ZetoRight> toCheck;
  filtNoNeedCheckAcc(rights, toCheck, results);
  if (toCheck.empty()) {
    int v = ::ZETOCheckAccess::isValidToken(token, checkUser);
    detail::Info("ZETOCheckAccess::checkAccess>>may all has access");
    return v;
  }
  const long noUser = 0;
  std::vector<int> answers;
  int r = ::ZETOCheckAccess::checkAccess(token, noUser, toCheck, answers);
  if (r != 0) {
    detail::Error(
        static_cast<unsigned int>(r),
        format("ZetoCommonDBUtility::ZetoRightCheck>>failed, call ::ZETOCheckAccess::checkAccess return %d", r));
    return r;
  }
  if (answers.size() != toCheck.size()) {
    detail::Error(0, format("Error:ZETOCheckAccess Failed: CheckingResults[len:%d] and rights[len:%d] not same.",
                            static_cast<int>(answers.size()), static_cast<int>(toCheck.size())));
    return ZETO_CHECKACCESS_FAILED;
  }
  size_t next = 0;
  for (int& v : results) {
    if (v == 0) v = answers[next++];
  }
  return 0;
}

}  // namespace ns_mantlekit
