#pragma once
// Feeds one byte string to a fresh connection as if a client had sent it, and drains whatever
// the server answers. Used by the fuzz targets; never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tds {

class ServerState;

void FeedConnection(ServerState& state, const uint8_t* data, size_t size);

// Well-formed client messages (PRELOGIN, LOGIN7, SQL batch, RPC, bulk load) as packets: seeds
// for mutation, and the login prefix that lets mutated requests reach the engine.
std::vector<std::string> SeedMessages();
std::string LoginPackets();

}  // namespace tds
