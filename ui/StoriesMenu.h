#pragma once

#include <string_view>

#include "engine/Component.h"

namespace GW {
namespace Proto {
class Story;
}

// The story list screen.
class StoriesMenu : public Engine::Component {
public:
    // Whether the list offers the story in lang; the content service filters random picks the same
    // way.
    static bool IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang);
};

}  // namespace GW
