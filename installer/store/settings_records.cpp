#include "store/settings_records.h"

#include <cstring>
#include <utility>

namespace qv::installer::store {

settings_state settings;

namespace {

struct word_default {
    std::uint16_t offset;
    std::uint16_t value;
};

constexpr word_default local_defaults[] = {
    {2, 101},  {4, 500},  {6, 5},   {10, 38},  {12, 10},   {18, 26518}, {30, 4},   {32, 4},
    {34, 5},   {38, 66},  {42, 7},  {46, 25},  {66, 7},    {68, 7},     {70, 15},  {72, 15},
    {74, 7},   {76, 7},   {78, 7},  {80, 120}, {82, 11},   {84, 120},   {86, 112}, {90, 7},
    {92, 8},   {94, 119}, {96, 7},  {98, 15},  {102, 1},   {104, 2},    {106, 3},  {108, 4},
    {110, 10}, {116, 1},  {118, 1}, {120, 1},  {122, 100}, {124, 1},    {126, 1},
};

constexpr word_default global_defaults[] = {
    {6, 1},     {8, 1},     {10, 1},    {12, 1},   {14, 1},      {16, 7181}, {18, 226}, {20, 30000},
    {28, 3000}, {30, 1000}, {32, 1745}, {34, 1},   {36, 20},     {48, 1},    {52, 1},   {54, 1},
    {56, 1},    {64, 32},   {66, 78},   {68, 19},  {70, 1},      {72, 1},    {74, 1},   {76, 176},
    {78, 46},   {80, 254},  {82, 1},    {84, 3},   {86, 2},      {88, 1},    {100, 1},  {102, 1},
    {104, 1},   {106, 1},   {108, 10},  {110, 13}, {114, 30451}, {116, 27},  {118, 1},  {120, 1},
    {122, 20},  {124, 131}, {128, 1},   {130, 1},  {132, 1},     {134, 250}, {136, 10}, {138, 1},
    {142, 27},  {144, 50},  {152, 10},  {154, 10}, {156, 3},     {158, 1},   {160, 2},  {164, 1},
    {168, 2},   {170, 10},  {174, 60},  {176, 42}, {178, 46},    {180, 112}, {182, 64}, {202, 1},
    {204, 13},  {206, 126}, {208, 1},   {210, 2},  {212, 10},    {214, 500}, {216, 1},  {218, 1},
    {228, 1},   {230, 1},   {232, 2},   {234, 10}, {236, 100},
};

template <std::size_t N, std::size_t M>
std::array<std::uint8_t, N> build(const word_default (&defaults)[M]) {
    std::array<std::uint8_t, N> rec{};
    for (const auto& d : defaults) set_record_word(rec, d.offset, d.value);
    return rec;
}

} // namespace

local_record builtin_local_record() {
    return build<local_record_bytes>(local_defaults);
}
global_record builtin_global_record() {
    return build<global_record_bytes>(global_defaults);
}

// Like a string copy: the bytes after the new NUL keep what the buffer held.
void set_settings_name(const char* name) {
    std::size_t length = strnlen(name, 8);
    std::memcpy(settings.settings_name.data(), name, length);
    settings.settings_name[length] = 0;
}

void settings_reset() {
    settings.local = builtin_local_record();
    settings.global = builtin_global_record();
    settings.local_is_new = false;
    settings.settings_name.fill(0);
    set_settings_name("TEMP");
}

} // namespace qv::installer::store
