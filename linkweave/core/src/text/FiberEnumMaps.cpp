#include "FiberEnumMaps.h"

using namespace VUDO_fiber;

const std::map<std::string, FiberType> g_mapFiberType = {
    {"Fiber", FIBER},
    {"Virtual Fiber", VIRTUAL_FIBER},
    {"Cable", CABLE},
    {"Microwave Link", MICROWAVE_LINK},
    {"Static Fiber", STATIC_FIBER},
};

const std::map<std::string, Direction> g_mapDirection = {
    {"bidirectional", BIDIRECTIONAL},
    {"unidirectional", UNIDIRECTIONAL},
};

const std::map<std::string, MediumType> g_mapMediumType = {
    {"G.652", G652},
    {"G.653", G653},
    {"G.654B", G654B},
    {"G.655-LEAF", G655_LEAF},
    {"Microwave", MICROWAVE},
    {"Coaxial Cable", COAXIAL_CABLE},
    {"Twisted Pair", TWISTED_PAIR},
    {"G.655-TWC", G655_TWC},
    {"G.655-TWRS", G655_TWRS},
    {"G.655-LS", G655_LS},
    {"G.655-TW+", G655_TWPLUS},
    {"G.654A", G654A},
    {"G.656", G656},
    {"TERA_LIGHT", TERA_LIGHT},
    {"G.651", G651},
    {"G.652A", G652A},
    {"G.652B", G652B},
    {"G.652C", G652C},
    {"G.652D", G652D},
    {"G.657", G657},
};
