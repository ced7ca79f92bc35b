#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vedura::state
{
/** The framework's binary wrapper around a saved XML document: this magic
    number, the text's length (both 32-bit little-endian), the UTF-8 text and a
    terminating NUL. */
inline constexpr unsigned int xmlMagicNumber = 0x21324356;

/** The root element's tag of every state this plug-in saves. */
inline constexpr const char* rootTag = "VEDURA_STATE";

/** Limits on a block handed in by a host, far above a real state (about 1 KB,
    depth 2, 13 elements). Anything beyond them is not a state this plug-in
    wrote, and is ignored as a whole. */
inline constexpr std::size_t maximumBytes = 1048576;
inline constexpr int maximumDepth = 64;
inline constexpr int maximumElements = 10000;

/** One child element of the document's root, reduced to what a restore uses. */
struct Entry
{
    std::optional<std::string> id;  // the "id" attribute; empty when it was not UTF-8 text
    std::optional<double> value;    // the "value" attribute read as a number
};

/** Decodes a saved-state block and returns the root's child elements in
    document order, or nothing when the block is unusable: empty or over-long,
    not the framework's wrapper, XML that is not well-formed, carries a
    document type declaration or exceeds the limits above, or a root whose tag
    is not `expectedRootTag` (compared ignoring case, as the framework's own reader does).

    The bytes never reach the framework's XML reader: the document is parsed
    with pugixml (no entity expansion beyond the predefined and numeric
    references, no recursion), and only validated UTF-8 is turned into
    framework strings.
    Attributes are read as the framework's value tree reads them: a number is
    parsed the way juce::String::getDoubleValue does (text that is no number
    reads as 0), and a "base64:" attribute that decodes counts as binary data
    (its number is 0, its text never names a parameter). Where the framework's
    readers would fault on hostile text, the text is kept from them: a number
    is read up to the first non-ASCII byte with an exponent of more than nine
    digits cut to nine, and base64 text decodes only when it is ASCII with a
    plain size no larger than maximumBytes. */
std::optional<std::vector<Entry>> readStateBlock (const void* data, std::size_t size, const char* expectedRootTag);
} // namespace vedura::state
