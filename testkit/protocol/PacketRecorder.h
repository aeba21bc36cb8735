// The connection as a window's sender sees it: keeps every packet, or refuses them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/RequestSender.h"

namespace TestSupport {

class PacketRecorder final : public Protocol::PacketSink {
public:
    bool Send(const uint8_t* data, size_t length) override {
        if (!accept) return false;
        packets.emplace_back(data, data + length);
        return true;
    }
    bool accept = true;
    std::vector<std::vector<uint8_t>> packets;
};

}  // namespace TestSupport
