#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

/** The component with the given component ID anywhere below root (depth first),
    as ComponentType; throws when there is none, so a test fails with its name. */
template <typename ComponentType = juce::Component>
ComponentType& findControl (juce::Component& root, const juce::String& id)
{
    struct Search
    {
        static juce::Component* in (juce::Component& c, const juce::String& wanted)
        {
            if (c.getComponentID() == wanted)
                return &c;
            for (auto* child : c.getChildren())
                if (auto* found = in (*child, wanted))
                    return found;
            return nullptr;
        }
    };

    auto* typed = dynamic_cast<ComponentType*> (Search::in (root, id));
    if (typed == nullptr)
        throw std::runtime_error ("no control " + id.toStdString());
    return *typed;
}
