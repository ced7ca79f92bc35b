// vedura-artwork: renders the panel pictures the plug-in compiles in.
//
//   vedura-artwork OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/ved_ura_fascia.png (2560 x 1080) and
// OUTPUT_FOLDER/ved_ura_knob.png (256 x 256). The committed pictures in assets/
// are this program's output; regenerate them from the repository root with
//
//   cmake --build build --target vedura-artwork && build/tools/artwork/vedura-artwork assets
//
// The render is deterministic: all noise comes from fixed seeds, nothing reads
// the clock or the machine, so the same build writes the same bytes.
#include "Fascia.h"
#include "Knob.h"
#include "PngWriter.h"

#include <filesystem>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    const std::string usage = "usage: vedura-artwork OUTPUT_FOLDER";
    if (argc < 2)
    {
        std::cerr << "vedura-artwork: missing the output folder (" << usage << ")\n";
        return 2;
    }
    if (argc > 2)
    {
        std::cerr << "vedura-artwork: unexpected argument '" << argv[2] << "' (" << usage << ")\n";
        return 2;
    }

    const std::filesystem::path folder (argv[1]);
    std::error_code error;
    if (! std::filesystem::is_directory (folder, error))
    {
        std::cerr << "vedura-artwork: output folder '" << argv[1] << "' is not an existing folder (" << usage << ")\n";
        return 2;
    }

    struct Output
    {
        const char* fileName;
        artwork::RgbaImage (*render)();
    };
    const Output outputs[] = { { "ved_ura_fascia.png", &artwork::renderFascia }, { "ved_ura_knob.png", &artwork::renderKnob } };

    for (const auto& output : outputs)
    {
        const auto path = (folder / output.fileName).string();
        if (const auto failure = artwork::writePng (output.render(), path); ! failure.empty())
        {
            std::cerr << "vedura-artwork: " << failure << "\n";
            return 1;
        }
        std::cout << "wrote " << path << "\n";
    }
    return 0;
}
