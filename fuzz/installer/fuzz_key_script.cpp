// Any bytes as a headless key script: refused or parsed, never a crash; parsed keys are BIOS
// key words and waits are positive.
#include "platform/key_script.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace qv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    std::vector<key_token> tokens;
    std::string bad;
    if (!parse_key_script(script, tokens, bad)) {
        if (bad.empty()) std::abort(); // a refusal names its token
        return 0;
    }
    for (const key_token& token : tokens)
        if (token.kind == key_token_kind::wait && token.ticks == 0) std::abort();
    return 0;
}
