#pragma once

#include <string>
#include <vector>

namespace vedura::render
{

/** The items with separator between them. */
inline std::string joined (const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : separator) + items[i];
    return text;
}

} // namespace vedura::render
