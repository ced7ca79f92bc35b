// vedura-icon FASCIA.png KNOB.png SIZE OUTPUT.png: the application icon at
// SIZE x SIZE pixels, made from the panel artwork. The build runs it for the
// desktop icon sizes the package installs.
#include "Icon.h"

#include <iostream>

int main (int argc, char** argv)
{
    std::string errors;
    const int status = icon::run ({ argv + 1, argv + argc }, errors);
    std::cerr << errors;
    return status;
}
