// Writes files as byte arrays into one C++ source and header, so the program
// carries its pictures without reading anything at run time.
//
//   vedura-embed NAMESPACE OUT_DIR HEADER_NAME FILE...
//
// Each FILE becomes `const char* const <name>` and `const int <name>Size`,
// where <name> is the file name with every non-identifier character as '_'.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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
