/*
 * Keeps the program's settings from two sources: remote configuration values, and a local
 * key-value store for the player's choices and played stories. Remote values start from defaults
 * registered before a fetch, and an awaited fetch activates the new values before it reports
 * success. The getters for them all read text and parse numbers from it. The played stories are
 * loaded once at start into a list in memory; queries use that list, and each change to it is
 * written back to the store at once.
 */
#include "settings/AppSettings.h"

#include <algorithm>
#include <chrono>

#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "platform/BuildSettings.h"
#include "proto/Stories.pb.h"
#include "settings/DecimalInt.h"

namespace GW {

namespace {
// An empty string means that the story has no id; the methods for played stories treat such a
// story as one that can't be recorded.
std::string StoryId(const Proto::Story& story) {
    return story.has_id() ? story.id().value() : std::string();
}
}  // namespace

void AppSettings::Start() {
    LoadPlayedScenarios();
}

// Keys stay unique: a second call with the same key replaces the value in place, so running the
// initialization again does not lengthen the list.
void AppSettings::AddDefault(const std::string& key, RemoteValue value) {
    for (auto& entry : m_defaults)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    m_defaults.emplace_back(key, std::move(value));
}

Task<> AppSettings::InitializeRemoteConfig() {
    AddDefault(KEY_IOS_BUILD, int64_t{0});
    AddDefault(KEY_ANDROID_BUILD, int64_t{0});
    AddDefault(KEY_CONTENT_BUILD, int64_t{0});
    AddDefault(KEY_CONTENT_FOLDER_URL, BuildSettings::Current().ContentFolderUrl());
    AddDefault(KEY_GOOGLE_PLAY_LINK, std::string());
    AddDefault(KEY_APPLE_APPSTORE_LINK, std::string());

    auto& config = GetRuntime().Get<RemoteConfig>();
    config.SetDefaults(m_defaults);
    Task<> result = Task<>::Create();
    // The continuation holds no pointer to this service: it may run while the world is torn down.
    // The client completes the fetch itself, so it is there whenever the fetch completes.
    config.FetchAsync(std::chrono::seconds(CACHE_EXPIRATION_SECONDS))
        .ContinueWith([result, client = &config](const Task<>& fetch) mutable {
            // Cancellation has to be tested first, because the next branch reports whatever else
            // did not complete as a fault.
            if (fetch.IsCanceled()) {
                result.SetCanceled(fetch.Error());
            } else if (!fetch.IsCompleted()) {
                result.SetFaulted(fetch.Error());
            } else {
                // Activation comes before the result is set, so that code waiting on the task does
                // not run ahead of it.
                client->Activate();
                result.SetResult();
            }
        });
    return result;
}

std::string AppSettings::GetRemoteStringValue(const std::string& name) const {
    return GetRuntime().Get<RemoteConfig>().GetString(name);
}

// Numbers take the detour through text too, even those whose defaults were given as integers.
int32_t AppSettings::GetRemoteIntValue(const std::string& name) const {
    return ParseDecimalInt32(GetRemoteStringValue(name));
}

int32_t AppSettings::GetIOSBuild() const {
    return GetRemoteIntValue(KEY_IOS_BUILD);
}
int32_t AppSettings::GetAndroidBuild() const {
    return GetRemoteIntValue(KEY_ANDROID_BUILD);
}
int32_t AppSettings::GetContentBuild() const {
    return GetRemoteIntValue(KEY_CONTENT_BUILD);
}
std::string AppSettings::GetContentFolderUrl() const {
    return GetRemoteStringValue(KEY_CONTENT_FOLDER_URL);
}

// With content build 3, a folder ending in "/prod" or "/prod/" gives ".../prod/3/". An empty
// folder gets no slash, so the result is just "3/".
std::string AppSettings::GetBuildContentFolderUrl() const {
    // "https://cdn.example/prod" names the folder as surely as ".../prod/" does; joined as it
    // stands it would ask for /prod3/.
    std::string folder = GetContentFolderUrl();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + std::to_string(GetContentBuild()) + "/";
}

std::string AppSettings::GetGooglePlayAppLink() const {
    return GetRemoteStringValue(KEY_GOOGLE_PLAY_LINK);
}
std::string AppSettings::GetAppleAppStoreAppLink() const {
    return GetRemoteStringValue(KEY_APPLE_APPSTORE_LINK);
}

int32_t AppSettings::GetAppBuild() const {
    auto text = Engine::Assets::LoadText("Build");
    if (!text) {
        Engine::Log::Error("The built-in asset 'Build' is missing");
        return 0;
    }
    return ParseDecimalInt32(*text);
}

std::string AppSettings::GetAppVersion() const {
    return Engine::Platform::AppVersion();
}

void AppSettings::LoadPlayedScenarios() {
    // A store without a record yields "{}", so a first run takes the same parsing path as later
    // ones.
    std::string text = Engine::Platform::Store().GetString(STORED_PLAYED_STORIES, "{}");
    auto record = PlayedStories::FromJson(text);
    if (!record) {
        Engine::Log::Error(std::string("Cannot read the stored played stories \"") +
                           STORED_PLAYED_STORIES + "\": " + record.Error().Text() +
                           "; kept under \"" + STORED_PLAYED_STORIES + ".damaged\"");
        // The next played story rewrites the record: keep what the player had beside it.
        Engine::Platform::Store().SetString(std::string(STORED_PLAYED_STORIES) + ".damaged", text);
        // The list in memory stays as it was, and stories can still be added to it.
        return;
    }
    m_playedStories = std::move(record.Value());
}

void AppSettings::AddStoryToPlayed(const Proto::Story& story) {
    std::string id = StoryId(story);
    // Refusing duplicates here matters to the removal, which erases a single match.
    if (id.empty() || m_playedStories.Contains(id))
        return;
    m_playedStories.Ids.push_back(std::move(id));
    Engine::Platform::Store().SetString(STORED_PLAYED_STORIES, m_playedStories.ToJson());
}

bool AppSettings::IsStoryPlayedAlready(const Proto::Story& story) const {
    std::string id = StoryId(story);
    return !id.empty() && m_playedStories.Contains(id);
}

void AppSettings::RemoveStoryFromPlayed(const Proto::Story& story) {
    std::string id = StoryId(story);
    auto& ids = m_playedStories.Ids;
    auto it = std::find(ids.begin(), ids.end(), id);
    // Nothing is written when the story was not in the list.
    if (id.empty() || it == ids.end())
        return;
    ids.erase(it);
    Engine::Platform::Store().SetString(STORED_PLAYED_STORIES, m_playedStories.ToJson());
}

std::string AppSettings::GetLastLanguage(const std::string& defaultLang) const {
    return Engine::Platform::Store().GetString(STORED_LAST_LANGUAGE, defaultLang);
}

void AppSettings::SetLastLanguage(const std::string& lastLang) {
    Engine::Platform::Store().SetString(STORED_LAST_LANGUAGE, lastLang);
}

bool AppSettings::GetAlwaysShowSolution() const {
    // Anything other than "1" counts as off, including a missing entry.
    return Engine::Platform::Store().GetString(STORED_ALWAYS_SHOW_SOLUTION, "0") == "1";
}

void AppSettings::SetAlwaysShowSolution(bool on) {
    Engine::Platform::Store().SetString(STORED_ALWAYS_SHOW_SOLUTION, on ? "1" : "0");
}

}  // namespace GW
