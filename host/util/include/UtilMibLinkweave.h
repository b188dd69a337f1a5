#pragma once
// The host model's fibre record: one fibre, cable, microwave link or virtual
// fibre between a source (A) port and a sink (Z) port.

#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "UtilMibPortIndex.h"

namespace VUDO_util {
class TEDebugInterface;
}

namespace ns_utilmib {

// Fibre type codes.
enum TEFiberType : unsigned short {
  FIBER_TYPE_UNKNOWN = 300,
  FIBER_TYPE_FIBER = 310,
  FIBER_TYPE_VIRTUAL = 311,
  FIBER_TYPE_CABLE = 312,
  FIBER_TYPE_MICROWAVE = 313,
  FIBER_TYPE_STATIC = 314,
};

// Medium type codes.
enum TEFiberMedium : unsigned char {
  FIBER_MEDIUM_ELECTRICAL = 0,
  FIBER_MEDIUM_OPTICAL = 1,
  FIBER_MEDIUM_AIR = 2,
};

// Direction codes.
enum TEFiberDirection : unsigned char {
  FIBER_DIR_NONE = 0,
  FIBER_DIR_BIDIRECTIONAL = 1,
  FIBER_DIR_UNIDIRECTIONAL = 2,
};

class TELinkweave {
 public:
  TELinkweave() = default;

  // The two end ports as port indexes.
  TNCPPortIndex GetSrcPort() const;
  TNCPPortIndex GetSnkPort() const;
  void SetSrcPort(const TNCPPortIndex& port);
  void SetSnkPort(const TNCPPortIndex& port);

  // The fibre's id at its EMS.
  int GetEmID() const { return m_iEmsFiberID; }
  // The identity of the fibre outside this server: its DN when it has one,
  // else "FIBER=<id>".
  std::string GetNativeID() const;
  // The text that names the fibre by its two ends:
  // "<ne>-<shelf>-<slot>-<subslot>-<port>:<ne>-<shelf>-<slot>-<subslot>-<port>".
  std::string GetUniqueString() const;
  // Gives the fibre a unique id from its ends when it has none; the unique
  // id it has afterwards.
  const std::string& CreateUniqueID();
  // The keys a fibre is found by in key-ordered lookups: its id, then its
  // source and sink NE ids.
  std::vector<long> GetVecKeyID() const;
  // Seconds since 1970-01-01 00:00:00 UTC.
  static long GetCurrUTCTime() { return static_cast<long>(std::time(nullptr)); }
  // Repairs values no fibre may carry (unknown direction, negative or
  // non-finite length, non-finite attenuation, unknown type, shelf or
  // sub-slot below -1); a negative attenuation means "not set" and is kept.
  // True when it changed anything.
  bool FixInvalidFiberParam();
  // Static fibres are typed 314.
  bool IsStaticFiber() const { return m_usType == FIBER_TYPE_STATIC; }
  // Both ends on one NE.
  bool IsInnerNeFiber() const { return m_llSrcNeID == m_llSnkNeID; }
  // The fibre crosses the boundary of one element manager: its ends are
  // devices of different kinds (NE, ONE, EMS, OS by their id ranges), or one
  // end is an EMS.
  bool IsOverEmsFiber() const;
  // Sets the fibre type and medium type from the type value of a script line
  // (as the fibre script export writes it): 5 a virtual fibre (311, medium
  // 1); otherwise the value names the medium (6 GE, medium 9; 7 microwave,
  // 5; 18 coaxial cable, 6; 19 twisted pair, 7; 1 to 17, 21 to 25 and 99 the
  // medium of that code), whose kind gives the type: microwave 313, coaxial,
  // twisted pair and E1 cables 312, the rest fibres 310. False (record
  // unchanged) for any other value.
  bool TransFiberType(int scriptType);

  // One line with the id, name, type and both ends, for traces.
  std::string toString() const;
  // Traces the record (ids, ends with their names, attributes) to a debug
  // channel at a channel level; the default channel when none is given.
  void TraceSelf(VUDO_util::TEDebugInterface* channel = nullptr, int level = 3) const;

  // Ordered and compared by fibre id.
  bool operator<(const TELinkweave& o) const { return m_iFiberID < o.m_iFiberID; }
  bool operator==(const TELinkweave& o) const { return m_iFiberID == o.m_iFiberID; }

  int m_iFiberID = 0;
  int m_iEmsFiberID = 0;
  int m_iEms = 0;
  std::string m_strUniqueID;
  std::string m_strName;
  std::string m_strDN;

  // Source (A) end.
  long m_llSrcNeID = 0;
  long m_llSrcOneID = 0;
  int m_iSrcShelfID = -1;
  long m_llSrcSlotID = -1;
  int m_iSrcSubSlotID = -1;
  long m_llSrcPortID = -1;
  std::string m_strSrcCliName;
  std::string m_strSrcFDN;
  std::string m_strSrcOneName;
  std::string m_strSrcNeName;
  std::string m_strSrcSlotName;
  std::string m_strSrcSubSlotName;
  std::string m_strSrcPortName;
  // EMS id of the end (0 for a record read from the fibre table).
  int m_iSrcEmsID = 0;

  // Sink (Z) end.
  long m_llSnkNeID = 0;
  long m_llSnkOneID = 0;
  int m_iSnkShelfID = -1;
  long m_llSnkSlotID = -1;
  int m_iSnkSubSlotID = -1;
  long m_llSnkPortID = -1;
  std::string m_strSnkCliName;
  std::string m_strSnkFDN;
  std::string m_strSnkOneName;
  std::string m_strSnkNeName;
  std::string m_strSnkSlotName;
  std::string m_strSnkSubSlotName;
  std::string m_strSnkPortName;
  // EMS id of the end (0 for a record read from the fibre table).
  int m_iSnkEmsID = 0;

  // Attributes.
  int m_iLevel = -1;  // 0xffffffff: not given
  unsigned char m_ucDirection = FIBER_DIR_BIDIRECTIONAL;
  double m_dLength = 0;
  float m_fWane = 0;
  unsigned short m_usType = FIBER_TYPE_FIBER;
  unsigned char m_ucMediumType = 0;
  unsigned char m_ucState = 0;
  unsigned short m_usReserveStatus = 0;
  int m_iPortState = 0;
  // The link state worked out from the end ports' states when the fibre was
  // created (kept in memory only).
  int m_iLinkState = 0;
  int m_iWeight = 0;
  int m_iMaintainState = 0;
  long m_llBuildTime = 0;
  long m_llDelayTime = 0;
  float m_fFailureRate = 0;
  int m_iMttr = 0;
  std::string m_strSpeed;
  std::string m_strRatio;
  std::string m_strBuildUser;
  std::string m_strMaintainUser;
  std::string m_strMemo;
  std::string m_strUserLabel;
  std::string m_strUserMarker;
  std::string m_strOwner;
  std::string m_strTaskFlag;
  // The ids of the fibre's jumpers, in the order they were added (kept in
  // memory only; the jumper rows name their fibre).
  std::list<int> m_lstJumperID;
};

// Unique-id order and equality, for sorting fibres by unique id and dropping
// neighbours with the same one.
struct IsTELinkweaveUniqueIDLess {
  bool operator()(const TELinkweave& a, const TELinkweave& b) const { return a.m_strUniqueID < b.m_strUniqueID; }
};
struct IsTELinkweaveUniqueIDEqual {
  bool operator()(const TELinkweave& a, const TELinkweave& b) const { return a.m_strUniqueID == b.m_strUniqueID; }
};
// Copies the fibre id of the fibre with the same unique id.
struct TELinkweaveUpdateIDByUniqueID {
  void operator()(TELinkweave& target, const TELinkweave& source) const {
    if (target.m_strUniqueID == source.m_strUniqueID) target.m_iFiberID = source.m_iFiberID;
  }
};

// The stored attributes of two fibres: ends, type, direction, level, length,
// attenuation, name, unique id and the user texts (display names and the id
// are not compared).
class TELinkweaveDBAttrib_equal {
 public:
  TELinkweaveDBAttrib_equal() = default;
  // Compares later fibres with this one.
  explicit TELinkweaveDBAttrib_equal(const TELinkweave& reference) : m_pRef(&reference) {}
  bool operator()(const TELinkweave& a, const TELinkweave& b) const;
  // Against the reference; false without one.
  bool operator()(const TELinkweave& a) const { return m_pRef != nullptr && (*this)(*m_pRef, a); }
  // Gives target the stored attributes of source (what the comparison looks
  // at); the id, the display names and everything else stay.
  static void SetLinkweaveDBAttrib(TELinkweave& target, const TELinkweave& source);

 private:
  const TELinkweave* m_pRef = nullptr;
};

bool IsStaticFiber(const TELinkweave& fiber);

}  // namespace ns_utilmib
