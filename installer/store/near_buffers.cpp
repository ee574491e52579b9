/*
 * Holds the single shared buffer record and restores its default values.
 */
#include "store/near_buffers.h"

namespace qv::installer::store {

near_buffers_state buffers;

void near_buffers_reset() {
    buffers = near_buffers_state{};
}

} // namespace qv::installer::store
