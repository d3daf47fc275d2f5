#include "ui/StoriesMenu.h"

#include "content/ContentManager.h"

namespace GW {

bool StoriesMenu::IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang) {
    return ContentManager::IsStoryLanguageEnabled(story, lang);
}

}  // namespace GW
