// Runs a fuzz target's checks on given files or on every file in
// given folders, without libFuzzer: the normal build's test replays the corpus
// this way. A failed check aborts with its message.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        std::error_code error;
        if (fs::is_directory (path, error))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (fs::is_regular_file (path, error))
            files.push_back (path);
        else
        {
            std::fprintf (stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    if (files.empty())
    {
        std::fprintf (stderr, "replay: no input files\n");
        return 2;
    }
    for (const auto& file : files)
    {
        std::ifstream stream (file, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
        std::printf ("replay: %s (%zu bytes) passed\n", file.filename().c_str(), bytes.size());
    }
    return 0;
}
