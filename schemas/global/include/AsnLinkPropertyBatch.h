#pragma once
// The link-property updates sent to the topology and resource sides when the
// link style of fibres changes, and the topology state of a microwave link.

#include <functional>
#include <string>
#include <vector>

class AsnMapIfUpdateLinkPropertyReq;
class AsnTopoStatusInfoReq;

// Entries per update message.
constexpr size_t kLinkPropertyBatch = 100;
constexpr int kLinkPropertyViewId = 101;

// One fibre whose link style is set.
struct LinkStyleTarget {
  std::string topoLinkId;
  int fiberType = 0;     // 311 virtual and 314 static fibres are skipped
  bool insideOtm = false;  // fibres inside one OTM are skipped
  std::string name;
};

// Builds one entry per fibre that is not skipped (link id, width, style,
// view 101, and the direction unless it is -1) and hands each message to
// send when it holds kLinkPropertyBatch entries, the rest as a last message.
// The names of skipped fibres go to *skipped when given. Returns the number
// of messages sent.
size_t BuildLinkPropertyBatches(long long userId, const std::vector<LinkStyleTarget>& fibres, long long width,
                                long long style, long long direction,
                                const std::function<void(const AsnMapIfUpdateLinkPropertyReq&)>& send,
                                std::vector<std::string>* skipped = nullptr);

// The state report of a microwave link: one object with one state, 7 when
// the levels of its ends do not match and 0 when that is cleared, mask 7 and
// position 1.
void BuildMicroLinkTopoStatus(const std::string& topoLinkId, bool levelsMismatch, AsnTopoStatusInfoReq& out);
