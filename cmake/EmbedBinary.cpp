// Writes files as byte arrays into one C++ source and header, so the program
// carries its pictures without reading anything at run time.
//
//   vedura-embed NAMESPACE OUT_DIR HEADER_NAME FILE...
//
// Each FILE becomes `const char* const <name>` and `const int <name>Size`,
// where <name> is the file name with every non-identifier character as '_'.
// A .png file must be structurally whole (signature, every chunk's CRC, IEND):
// the framework's PNG decoder does not survive a damaged file, so one (for
// example half-written by the artwork generator) fails the build instead.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

static std::string symbolFor (const std::string& path)
{
    auto name = path.substr (path.find_last_of ("/\\") + 1);
    for (auto& c : name)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '_'))
            c = '_';
    if (! name.empty() && std::isdigit (static_cast<unsigned char> (name[0])))
        name = "_" + name;
    return name;
}

static bool endsWith (const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** Returns an empty string for a whole PNG, otherwise what is wrong with it. */
static std::string checkPng (const std::vector<unsigned char>& bytes)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes.size() < sizeof (signature) || ! std::equal (signature, signature + sizeof (signature), bytes.begin()))
        return "no PNG signature";

    const auto be32 = [&bytes] (size_t at) {
        return (uint32_t (bytes[at]) << 24) | (uint32_t (bytes[at + 1]) << 16) | (uint32_t (bytes[at + 2]) << 8) | uint32_t (bytes[at + 3]);
    };

    for (size_t at = sizeof (signature); at + 12 <= bytes.size();)
    {
        const uint32_t length = be32 (at);
        if (length > bytes.size() - at - 12)
            return "truncated chunk at byte " + std::to_string (at);
        const uint32_t crc = static_cast<uint32_t> (crc32 (0, bytes.data() + at + 4, length + 4));
        if (crc != be32 (at + 8 + length))
            return "bad chunk CRC at byte " + std::to_string (at);
        if (std::equal (bytes.begin() + long (at + 4), bytes.begin() + long (at + 8), "IEND"))
            return {};
        at += 12 + length;
    }
    return "no IEND chunk";
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: vedura-embed NAMESPACE OUT_DIR HEADER_NAME FILE...\n";
        return 2;
    }

    const std::string ns = argv[1], outDir = argv[2], headerName = argv[3];
    std::ofstream header (outDir + "/" + headerName + ".h");
    std::ofstream source (outDir + "/" + headerName + ".cpp");
    if (! header || ! source)
    {
        std::cerr << "vedura-embed: cannot write into " << outDir << "\n";
        return 1;
    }

    header << "#pragma once\n\nnamespace " << ns << "\n{\n";
    source << "#include \"" << headerName << ".h\"\n\nnamespace " << ns << "\n{\n";

    for (int i = 4; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);
        if (! in)
        {
            std::cerr << "vedura-embed: cannot read " << argv[i] << "\n";
            return 1;
        }
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), {});
        const auto name = symbolFor (argv[i]);

        if (endsWith (argv[i], ".png"))
        {
            if (const auto problem = checkPng (bytes); ! problem.empty())
            {
                std::cerr << "vedura-embed: " << argv[i] << " is not a whole PNG file: " << problem << "\n";
                return 1;
            }
        }

        header << "    extern const char* const " << name << ";\n"
               << "    extern const int " << name << "Size;\n";
        source << "static const unsigned char " << name << "_data[] = {";
        for (size_t b = 0; b < bytes.size(); ++b)
            source << (b % 32 == 0 ? "\n" : "") << static_cast<int> (bytes[b]) << ',';
        source << "0 };\n"
               << "const char* const " << name << " = reinterpret_cast<const char*> (" << name << "_data);\n"
               << "const int " << name << "Size = " << bytes.size() << ";\n\n";
    }

    header << "}\n";
    source << "}\n";
    return 0;
}
