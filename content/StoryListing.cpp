/*
 * Boots a short-lived runtime with the settings and content services, runs one frame, then writes
 * the stories enabled for the current language as JSON lines. The log sink is switched before the
 * runtime exists and restored after it is gone, so start and teardown messages stay out of the
 * listing.
 */
#include "content/StoryListing.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "content/ContentManager.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "proto/Stories.pb.h"
#include "settings/AppSettings.h"

namespace GW {

int StoryListing::Run(std::ostream& out, const std::optional<std::string>& lang) {
    // The listing owns standard output; log lines go to the error stream.
    Engine::Log::SetSink(
        [](Engine::LogLevel, std::string_view message) { std::cerr << message << '\n'; });

    // Declared outside the block so that it outlives the runtime built on it.
    Engine::ManualClock clock;
    {
        Engine::Runtime runtime(clock);
        runtime.CreateObject("AppSettings")->AddComponent<AppSettings>();
        auto& content = runtime.Get<ContentManager>();
        // One frame runs the services' start steps.
        runtime.RunFrame();
        // Set after the start frame, so the start steps cannot overwrite it, and before the
        // language is read for the filter.
        if (lang)
            content.m_currentLanaguge = *lang;
        // The story list sorts again each time it opens.
        content.SortStories();
        const std::string& current = content.CurrentLanguage();
        for (const auto& story : content.Stories()) {
            if (!ContentManager::IsStoryLanguageEnabled(*story, current))
                continue;
            nlohmann::ordered_json line;
            line["id"] = story->has_id() ? story->id().value() : std::string();
            line["title"] = content.GetStoryLocalization(story->title());
            line["authors"] = story->authors();
            line["new"] = content.IsNewStory(*story);
            line["played"] = content.IsStoryPlayed(*story);
            // Indent -1 keeps each object on one line, and line breaks inside a title are escaped.
            // Invalid UTF-8 is replaced, where the default handler would throw and end the
            // listing.
            out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        }
        out.flush();
    }
    Engine::Log::SetSink(nullptr);
    // An empty listing also returns 0.
    return 0;
}

}  // namespace GW
