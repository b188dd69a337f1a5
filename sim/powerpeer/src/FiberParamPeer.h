#pragma once
// Registers the stand-in's fibre-parameter commands (0xb00ae0, 0xb00baa).
void RegisterFiberParamCmds();
