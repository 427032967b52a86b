#pragma once

#include <functional>

// Registers the start screen (0) and the opened-database hub (1) with the
// screen factory.
void registerDatabaseScreens();

// Reading a return protocol belongs to the export area, which is built on top
// of this one; it hands its reader in here so the hub's tile can start it.
// Without a reader the tile does nothing.
void setReturnProtocolReader(std::function<void()> reader);
std::function<void()> returnProtocolReader();
