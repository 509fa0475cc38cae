// Loading a linear gradient into the drawing state's gradient record.
// Placeholder until the DOM is available: loads nothing, so every url(#id)
// reads as a gradient without stops.
#include "drawlet/gradient.h"

void drawlet_find_gradient(const char* id, drawlet_parse_state* state)
{
    (void)id;
    (void)state;
}
