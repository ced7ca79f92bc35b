// libFuzzer target: the saved-state reader and its limits alone, without a
// processor, so it runs thousands of times faster than the restore fuzzer. Any
// bytes a host may hand in; a block the reader accepts must be one the plug-in
// could have written: inside the size and element limits, in the framework's
// wrapper, and read the same way every time.
#include "SavedState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state parser fuzzer: %s\n", what);
    std::abort();
}

bool sameEntries (const std::vector<vedura::state::Entry>& a, const std::vector<vedura::state::Entry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const bool sameValue = a[i].value.has_value() == b[i].value.has_value()
                               && (! a[i].value.has_value() || std::memcmp (&*a[i].value, &*b[i].value, sizeof (double)) == 0);
        if (a[i].id != b[i].id || ! sameValue)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace vedura::state;
    const auto entries = readStateBlock (data, size, rootTag);
    if (! entries.has_value())
        return 0;

    if (size > maximumBytes)
        fail ("a block over the size limit was read");
    if (size < 8 || (data[0] | data[1] << 8 | data[2] << 16 | (unsigned) data[3] << 24) != xmlMagicNumber)
        fail ("a block without the framework's wrapper was read");
    if (entries->size() >= (size_t) maximumElements)
        fail ("more elements than the limit were read");
    if (! sameEntries (*entries, readStateBlock (data, size, rootTag).value_or (std::vector<Entry> {})))
        fail ("the same block read twice gives other entries");
    return 0;
}
