#pragma once
// File names in the tool are UTF-8 text: the arguments arrive so on every
// platform. std::filesystem::path's narrow form is the ANSI code page on
// Windows, which cannot hold every name, so text and paths meet only here.
// On Linux both are plain copies of the bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace vedura::render
{
inline std::filesystem::path toPath (std::string_view utf8)
{
    return std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
}

inline std::string toText (const std::filesystem::path& path)
{
    const auto utf8 = path.u8string();
    return { utf8.begin(), utf8.end() };
}
} // namespace vedura::render
