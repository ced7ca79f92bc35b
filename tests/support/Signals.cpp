/*
 * Generates sine test signals: sample n is peak times sin(2π·frequency·n/rate), starting at phase
 * zero.
 */
#include "ProcessorFixture.h"

#include <cmath>

std::vector<double> makeSine (int length, double frequency, double peak, double rate)
{
    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = peak * std::sin (2.0 * 3.141592653589793 * frequency * n / rate);
    return x;
}
