// The interrupt vector table at 0000:0000 and the driver stubs its vectors point at.
#pragma once

#include <cstdint>

namespace qv::platform {

struct far_address {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

constexpr std::uint8_t mouse_vector = 0x33;
constexpr std::uint8_t ems_vector = 0x67;

far_address get_interrupt_vector(std::uint8_t number);
void set_interrupt_vector(std::uint8_t number, far_address address);

} // namespace qv::platform
