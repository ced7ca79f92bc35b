#pragma once

// The twelve parameters as one table: IDs, names, ranges, choices, defaults and
// units. The processor's layout, its per-block snapshot, the editor's selectors,
// the render tool's options and help, and the tests all read it from here.
// Plain C++, so tools and tests can use it without the framework.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vedura::ids
{
// Parameter IDs: part of the saved state and of hosts' automation data.
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* autoRelease = "autoRelease";
inline constexpr const char* makeup = "makeup";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* mix = "mix";
inline constexpr const char* scHpf = "scHpf";
inline constexpr const char* quality = "quality";
inline constexpr const char* noise = "noise";
inline constexpr const char* externalSc = "externalSc";
} // namespace vedura::ids

namespace vedura::parameters
{
enum class Kind
{
    number, ///< a float over [minimum, maximum] on a 0.01 grid, labelled with `unit`
    choice, ///< an index into `choices`
    toggle  ///< off (0) or on (1)
};

/** One selectable value of a choice parameter. */
struct Choice
{
    const char* text;      ///< what the parameter reports to hosts (UTF-8)
    const char* panelText; ///< what the editor's selector lists
    const char* spelling;  ///< what the render tool's command line accepts (lower case)
    double value;          ///< what the audio path receives (the quality's oversampling factor)
};

inline constexpr Choice ratioChoices[] = {
    { "2:1", "2:1", "2", 2.0 }, { "4:1", "4:1", "4", 4.0 }, { "10:1", "10:1", "10", 10.0 }
};
inline constexpr Choice attackChoices[] = {
    { "0.1 ms", "0.1 ms", "0.1", 0.1 }, { "0.3 ms", "0.3 ms", "0.3", 0.3 }, { "1 ms", "1 ms", "1", 1.0 },
    { "3 ms", "3 ms", "3", 3.0 },       { "10 ms", "10 ms", "10", 10.0 },   { "30 ms", "30 ms", "30", 30.0 }
};
inline constexpr Choice releaseChoices[] = {
    { "0.1 s", "0.1 s", "0.1", 0.1 }, { "0.3 s", "0.3 s", "0.3", 0.3 },
    { "0.6 s", "0.6 s", "0.6", 0.6 }, { "1.2 s", "1.2 s", "1.2", 1.2 }
};
inline constexpr Choice sidechainHpfChoices[] = {
    { "Off", "Off", "off", 0.0 },          { "30 Hz", "30 Hz", "30", 30.0 },    { "60 Hz", "60 Hz", "60", 60.0 },
    { "90 Hz", "90 Hz", "90", 90.0 },      { "120 Hz", "120 Hz", "120", 120.0 }, { "180 Hz", "180 Hz", "180", 180.0 }
};
// A middle dot (U+00B7) between single spaces.
inline constexpr Choice qualityChoices[] = {
    { "Studio \xc2\xb7 2x", "Studio", "studio", 2.0 },
    { "Master \xc2\xb7 4x", "Master", "master", 4.0 },
    { "Render \xc2\xb7 32x", "Render", "render", 32.0 }
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    /** Number: the range. Choice: 0 to the last index. Toggle: 0 to 1. */
    float minimum;
    float maximum;
    /** Number: the plain default. Choice: the default index. Toggle: 0 or 1. */
    float defaultValue;
    /** Number: the label hosts show beside the value. Choice: the unit the
        spellings are in (the choice texts carry their own; hosts get no label). */
    const char* unit;
    std::span<const Choice> choices;

    constexpr int lastIndex() const noexcept { return (int) choices.size() - 1; }
};

/** All twelve, in layout order: the order hosts list them in. */
inline constexpr Parameter table[] = {
    { ids::threshold, "Threshold", Kind::number, -40.0f, 12.0f, -12.0f, "dBFS", {} },
    { ids::ratio, "Ratio", Kind::choice, 0.0f, 2.0f, 1.0f, ":1", ratioChoices },
    { ids::attack, "Attack", Kind::choice, 0.0f, 5.0f, 4.0f, "ms", attackChoices },
    { ids::release, "Release", Kind::choice, 0.0f, 3.0f, 1.0f, "s", releaseChoices },
    { ids::autoRelease, "Auto Release", Kind::toggle, 0.0f, 1.0f, 0.0f, "", {} },
    { ids::makeup, "Makeup", Kind::number, 0.0f, 24.0f, 0.0f, "dB", {} },
    { ids::bypass, "Bypass", Kind::toggle, 0.0f, 1.0f, 0.0f, "", {} },
    { ids::mix, "Parallel Mix", Kind::number, 0.0f, 100.0f, 100.0f, "%", {} },
    { ids::scHpf, "Sidechain HPF", Kind::choice, 0.0f, 5.0f, 0.0f, "Hz", sidechainHpfChoices },
    { ids::quality, "Quality", Kind::choice, 0.0f, 2.0f, 1.0f, "", qualityChoices },
    { ids::noise, "Analog Noise", Kind::toggle, 0.0f, 1.0f, 0.0f, "", {} },
    { ids::externalSc, "External Sidechain", Kind::toggle, 0.0f, 1.0f, 0.0f, "", {} },
};

inline constexpr std::size_t count = std::size (table);

/** The twelve IDs, in layout order. */
inline constexpr auto allIds = [] {
    std::array<const char*, count> ids {};
    for (std::size_t i = 0; i < count; ++i)
        ids[i] = table[i].id;
    return ids;
}();

/** Positions in `table`, by ID. */
enum Index : std::size_t
{
    threshold, ratio, attack, release, autoRelease, makeup,
    bypass, mix, scHpf, quality, noise, externalSc
};

/** The entry with this ID, or nullptr. */
constexpr const Parameter* find (std::string_view id) noexcept
{
    for (const auto& parameter : table)
        if (id == parameter.id)
            return &parameter;
    return nullptr;
}

// The index enum, the ID constants and the table must agree.
static_assert (count == 12);
static_assert (std::string_view (table[threshold].id) == ids::threshold && std::string_view (table[ratio].id) == ids::ratio
               && std::string_view (table[attack].id) == ids::attack && std::string_view (table[release].id) == ids::release
               && std::string_view (table[autoRelease].id) == ids::autoRelease && std::string_view (table[makeup].id) == ids::makeup
               && std::string_view (table[bypass].id) == ids::bypass && std::string_view (table[mix].id) == ids::mix
               && std::string_view (table[scHpf].id) == ids::scHpf && std::string_view (table[quality].id) == ids::quality
               && std::string_view (table[noise].id) == ids::noise && std::string_view (table[externalSc].id) == ids::externalSc);

constexpr bool choiceRangesMatch()
{
    for (const auto& p : table)
        if (p.kind == Kind::choice && ((int) p.minimum != 0 || (int) p.maximum != p.lastIndex()))
            return false;
    return true;
}
static_assert (choiceRangesMatch(), "a choice parameter's range is 0 to its last index");
} // namespace vedura::parameters
