// The pieces a PPML or VPS driver's folder wires into its identity table.
#pragma once

struct PlugInInfo;

// The draw handler's class (ObjectDrawHandler.cpp).
void DefineObjectDrawHandler(PlugInInfo& info);
