// Entry of the plotcast command.
#include <cstdio>

#include "command/entry.h"

int main(int argc, char** argv)
{
    // plotcast_main lets no exception out; should one still come, the
    // command fails with its failure level rather than ending in
    // std::terminate.
    try {
        return plotcast_main(argc, argv);
    } catch (...) {
        std::puts("plotcast: unexpected failure");
        return plotcast_RETURN_FAIL;
    }
}
