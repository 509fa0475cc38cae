// Entry of the plotcast command.
#include "command/entry.h"

int main(int argc, char** argv)
{
    return plotcast_main(argc, argv);
}
