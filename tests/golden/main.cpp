// Regenerates the engine's reference renders in tests/data/golden.
//
//   cmake -S . -B build-engine-a -G Ninja -DVEDURA_ENGINE_ONLY=ON -DCMAKE_BUILD_TYPE=Release
//   ninja -C build-engine-a vedura_golden
//   ./build-engine-a/tests/golden/vedura_golden tests/data/golden
//
// Each scenario of GoldenScenarios.h (tests/support/engine), rendered by the
// reference engine, becomes <name>.f64: interleaved left/right
// output samples as little-endian 64-bit floats. Only regenerate when the model
// is meant to change; GoldenRenderTests compares fresh renders against these.

#include "GoldenScenarios.h"
#include "reference/CompressorEngine.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : VEDURA_GOLDEN_DIR;

    for (const auto& scenario : vedura::golden::scenarios())
    {
        const auto samples = vedura::golden::render<vedura::reference::CompressorEngine> (scenario);
        const std::string path = directory + "/" + scenario.name + ".f64";

        std::FILE* file = std::fopen (path.c_str(), "wb");
        if (file == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const size_t written = std::fwrite (samples.data(), sizeof (double), samples.size(), file);
        std::fclose (file);
        if (written != samples.size())
        {
            std::fprintf (stderr, "short write to %s\n", path.c_str());
            return 1;
        }
        std::printf ("%s: %zu frames\n", path.c_str(), samples.size() / 2);
    }
    return 0;
}
