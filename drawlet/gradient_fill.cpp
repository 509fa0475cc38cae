// Filling a path with the loaded linear gradient.
// Placeholder: draws nothing.
#include "drawlet/gradient.h"

#include "memory/memory.h"

drawlet_code drawlet_add_path_linear_gradient(float* path, std::uint32_t path_length, drawlet_parse_state* state)
{
    (void)path_length;
    (void)state;
    memory_free(path);
    return drawlet_OK;
}
