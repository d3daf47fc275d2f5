#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ServiceComponent.h"
#include "platform/RemoteConfig.h"
#include "platform/Task.h"
#include "settings/PlayedStories.h"

namespace GW::Proto {
class Story;
}

namespace GW {

// Every setting that does not come from a content package: the remote configuration with its
// built-in defaults, the app's build, and the stored played stories and last language.
class AppSettings : public Engine::ServiceComponent<AppSettings> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = false;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr const char* KEY_IOS_BUILD = "ios_build";
    static constexpr const char* KEY_ANDROID_BUILD = "android_build";
    static constexpr const char* KEY_CONTENT_BUILD = "content_build";
    static constexpr const char* KEY_CONTENT_FOLDER_URL = "content_folder_url";
    static constexpr const char* KEY_GOOGLE_PLAY_LINK = "app_google_play_link";
    static constexpr const char* KEY_APPLE_APPSTORE_LINK = "app_apple_appstore_link";
    static constexpr const char* STORED_PLAYED_STORIES = "GW.PlayedStories";
    static constexpr const char* STORED_LAST_LANGUAGE = "GW.LastLanguage";
    static constexpr const char* STORED_ALWAYS_SHOW_SOLUTION = "GW.AlwaysShowSolution";
    static constexpr int CACHE_EXPIRATION_SECONDS = 3600;

    // Gives the defaults to the remote configuration, fetches (reusing values younger than an
    // hour) and activates them. The task faults or cancels with the fetch; the defaults stay.
    Task<> InitializeRemoteConfig();

    int32_t GetIOSBuild() const;
    int32_t GetAndroidBuild() const;
    int32_t GetContentBuild() const;
    std::string GetContentFolderUrl() const;
    // The content folder followed by the content build and "/", e.g. ".../prod/12/".
    std::string GetBuildContentFolderUrl() const;
    std::string GetGooglePlayAppLink() const;
    std::string GetAppleAppStoreAppLink() const;

    int32_t GetAppBuild() const;
    std::string GetAppVersion() const;

    void AddStoryToPlayed(const Proto::Story& story);
    bool IsStoryPlayedAlready(const Proto::Story& story) const;
    void RemoveStoryFromPlayed(const Proto::Story& story);
    const PlayedStories& GetPlayedStories() const { return m_playedStories; }

    std::string GetLastLanguage(const std::string& defaultLang) const;
    void SetLastLanguage(const std::string& lastLang);

    // Whether the story screen shows the solution without covering it (off by default).
    bool GetAlwaysShowSolution() const;
    void SetAlwaysShowSolution(bool on);

protected:
    void Start() override;

private:
    std::string GetRemoteStringValue(const std::string& name) const;
    int32_t GetRemoteIntValue(const std::string& name) const;
    void LoadPlayedScenarios();
    void AddDefault(const std::string& key, RemoteValue value);

    std::vector<std::pair<std::string, RemoteValue>> m_defaults;
    PlayedStories m_playedStories;
};

}  // namespace GW
