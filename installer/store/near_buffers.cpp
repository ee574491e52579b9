#include "store/near_buffers.h"

near_buffers_state buffers;

void near_buffers_reset() {
    buffers = near_buffers_state{};
}
