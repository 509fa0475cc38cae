// Stand-in for the SVG parse until the document walk exists: it interprets
// nothing and reports that no document could be built, so the command links
// and the writer runs on an empty diagram.
#include "drawlet/drawlet.h"

drawlet_code drawlet_parse(drawlet_diagram* diagram, const char* buffer, std::size_t size, const char* url,
    int viewport_width, int viewport_height)
{
    (void)diagram;
    (void)buffer;
    (void)size;
    (void)url;
    (void)viewport_width;
    (void)viewport_height;
    return drawlet_ARBOLT_ERROR;
}
