#pragma once
// Texts of fibre types, directions and medium types, as the restconf link
// resources write them, to their codes. Built when the library loads, read
// only afterwards.

#include <map>
#include <string>

namespace VUDO_fiber {

enum FiberType {
  FIBER = 310,
  VIRTUAL_FIBER = 311,
  CABLE = 312,
  MICROWAVE_LINK = 313,
  STATIC_FIBER = 314,
};

enum Direction {
  BIDIRECTIONAL = 1,
  UNIDIRECTIONAL = 2,
};

enum MediumType {
  G652 = 1,
  G653 = 2,
  G654B = 3,
  G655_LEAF = 4,
  MICROWAVE = 5,
  COAXIAL_CABLE = 6,
  TWISTED_PAIR = 7,
  G655_TWC = 10,
  G655_TWRS = 11,
  G655_LS = 12,
  G655_TWPLUS = 13,
  G654A = 14,
  G656 = 15,
  TERA_LIGHT = 16,
  G651 = 17,
  G652A = 21,
  G652B = 22,
  G652C = 23,
  G652D = 24,
  G657 = 25,
};

}  // namespace VUDO_fiber

extern const std::map<std::string, VUDO_fiber::FiberType> g_mapFiberType;
extern const std::map<std::string, VUDO_fiber::Direction> g_mapDirection;
extern const std::map<std::string, VUDO_fiber::MediumType> g_mapMediumType;
