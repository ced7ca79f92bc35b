#include "SavedState.h"

#include <juce_core/juce_core.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace vedura::state
{
namespace
{
constexpr std::size_t headerBytes = 8;
constexpr const char* base64Prefix = "base64:";

/** The text as a framework string, or nothing when it is not valid UTF-8. */
std::optional<juce::String> validUtf8 (const char* text)
{
    const auto length = std::strlen (text);
    if (length > (std::size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) length);
}

/** The framework writes base64 text as the decoded size in plain decimal
    digits, a dot and the data. Its reader allocates whatever size the text
    gives: a negative one, or digits past the int they wrap around in, made it
    allocate the whole address space (std::bad_alloc out of a host's restore).
    Text whose size is not plain digits for at most a state block's size is
    not what the framework writes, so it does not decode. */
bool hasPlausibleBase64Size (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');
    if (dot < 1 || dot > 7)
        return false;
    for (int i = 0; i < dot; ++i)
        if (! (text[i] >= '0' && text[i] <= '9'))
            return false;
    return (std::size_t) text.substring (0, dot).getIntValue() <= maximumBytes;
}

/** True when the attribute is the base64 form of `name` and decodes: the
    framework's value tree then holds it as binary data under `name`. */
bool isDecodableBinary (const pugi::xml_attribute& attribute, const char* name)
{
    const char* attributeName = attribute.name();
    const auto prefixLength = std::strlen (base64Prefix);
    if (std::strncmp (attributeName, base64Prefix, prefixLength) != 0 || std::strcmp (attributeName + prefixLength, name) != 0)
        return false;
    // Base64 text is ASCII; the framework's reader steps over malformed UTF-8
    // differently when it decodes and when it advances.
    for (const char* c = attribute.value(); *c != 0; ++c)
        if ((unsigned char) *c >= 0x80)
            return false;
    const auto text = validUtf8 (attribute.value());
    if (! text.has_value() || ! hasPlausibleBase64Size (*text))
        return false;
    juce::MemoryBlock decoded;
    return decoded.fromBase64Encoding (*text);
}

/** The first attribute that the value tree would keep under `name`. */
pugi::xml_attribute findProperty (const pugi::xml_node& element, const char* name, bool& isBinary)
{
    for (auto attribute : element.attributes())
    {
        if (std::strcmp (attribute.name(), name) == 0)
        {
            isBinary = false;
            return attribute;
        }
        if (isDecodableBinary (attribute, name))
        {
            isBinary = true;
            return attribute;
        }
    }
    return {};
}

/** The framework's number reader sums an exponent's digits in an int, which
    overflows (undefined behaviour) from ten significant digits on. Every
    exponent beyond 999999999 reads as the same infinity or zero, so a longer
    run of exponent digits is cut to nine nines first. Digits after an 'e' that
    is not part of the number are never read, so cutting them changes nothing. */
juce::String withBoundedExponents (const juce::String& text)
{
    std::wstring chars;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.push_back ((wchar_t) p.getAndAdvance());
    const auto isDigit = [&chars] (std::size_t i) { return i < chars.size() && chars[i] >= L'0' && chars[i] <= L'9'; };
    bool changed = false;
    for (auto i = chars.find_first_of (L"eE"); i != std::wstring::npos; i = chars.find_first_of (L"eE", i + 1))
    {
        auto first = i + 1;
        if (first < chars.size() && (chars[first] == L'+' || chars[first] == L'-'))
            ++first;
        while (first < chars.size() && chars[first] == L'0')
            ++first;
        auto end = first;
        while (isDigit (end))
            ++end;
        if (end - first > 9)
        {
            chars.replace (first, end - first, L"999999999");
            changed = true;
        }
    }
    return changed ? juce::String (chars.c_str()) : text;
}

/** The attribute's text as a number, read as juce::String::getDoubleValue reads
    it, up to its first non-ASCII byte: no character of a number is outside
    ASCII, and the framework's UTF-8 reader steps over a malformed sequence
    differently when it decodes and when it advances, which let digits after
    it reach the exponent unbounded. */
double numberOf (const char* text)
{
    std::size_t asciiLength = 0;
    while (text[asciiLength] != 0 && (unsigned char) text[asciiLength] < 0x80)
        ++asciiLength;
    return withBoundedExponents (juce::String (text, asciiLength)).getDoubleValue();
}

/** Depth and element count of the whole document, walked without recursion;
    stops counting once a limit is passed. */
bool withinLimits (const pugi::xml_document& document)
{
    int elements = 0, depth = 0;
    pugi::xml_node node = document.first_child();
    while (node)
    {
        if (node.type() == pugi::node_element && (++elements > maximumElements || depth + 1 > maximumDepth))
            return false;

        if (auto child = node.first_child())
        {
            node = child;
            ++depth;
            continue;
        }
        while (node && ! node.next_sibling())
        {
            node = node.parent();
            --depth;
            if (node == document)
                return true;
        }
        if (node)
            node = node.next_sibling();
    }
    return true;
}
} // namespace

std::optional<std::vector<Entry>> readStateBlock (const void* data, std::size_t size, const char* expectedRootTag)
{
    if (data == nullptr || size <= headerBytes || size > maximumBytes)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagicNumber)
        return std::nullopt;

    // The declared length is a signed 32-bit number; the text ends at it, at the
    // block's end or at a NUL, whichever comes first.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*> (bytes + headerBytes);
    std::size_t length = std::min ((std::size_t) declared, size - headerBytes);
    if (const void* nul = std::memchr (text, 0, length))
        length = (std::size_t) (static_cast<const char*> (nul) - text);

    // Entity references are decoded (the predefined five and numeric ones);
    // nothing else is expanded. A document type declaration is never part of a
    // saved state: a document carrying one is refused rather than read without
    // the entities it defines.
    pugi::xml_document document;
    if (! document.load_buffer (text, length, pugi::parse_escapes | pugi::parse_doctype, pugi::encoding_utf8))
        return std::nullopt;
    for (auto node : document.children())
        if (node.type() == pugi::node_doctype)
            return std::nullopt;
    if (! withinLimits (document))
        return std::nullopt;

    const auto root = document.document_element();
    const auto tag = validUtf8 (root.name());
    if (! root || ! tag.has_value() || ! tag->equalsIgnoreCase (juce::String (expectedRootTag)))
        return std::nullopt;

    std::vector<Entry> entries;
    for (auto child : root.children())
    {
        if (child.type() != pugi::node_element)
            continue;

        Entry entry;
        bool binary = false;
        // Binary data or text that is not UTF-8 can never name a parameter.
        if (auto id = findProperty (child, "id", binary))
            entry.id = ! binary && validUtf8 (id.value()).has_value() ? std::string (id.value()) : std::string();
        if (auto value = findProperty (child, "value", binary))
            entry.value = binary ? 0.0 : numberOf (value.value());
        entries.push_back (std::move (entry));
    }
    return entries;
}
} // namespace vedura::state
