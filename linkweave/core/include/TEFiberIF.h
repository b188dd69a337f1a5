#pragma once
// The named interface the fibre module offers to the other modules of the
// process: "TEFiberIF", version 0x2010001, fetched through ModuleMgr.

#include <cstdint>

#include "ModuleMgr.h"

constexpr const char* TEFIBERIF_NAME = "TEFiberIF";
constexpr uint64_t TEFIBERIF_VERSION = 0x2010001;

class TEFiberIF : public ModuleInterface {
 public:
  TEFiberIF() : ModuleInterface(TEFIBERIF_NAME, TEFIBERIF_VERSION) {}
  ~TEFiberIF() override = default;
};

// The module's implementation; its operations over the fibre cache and the
// database are added with the cache facade.
class TEFiberIFImpl : public TEFiberIF {
 public:
  TEFiberIFImpl() = default;
  ~TEFiberIFImpl() override = default;
};
