#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/ContentPackage.h"
#include "engine/ServiceComponent.h"
#include "engine/Signal.h"

namespace GW {
namespace Proto {
class Story;
}  // namespace Proto

// The content service: the two content packages, the ordered stories with their new and played
// state, the current language and the string lookups. Created on first access; survives scene
// loads.
class ContentManager : public Engine::ServiceComponent<ContentManager> {
public:
    static constexpr bool CREATE_WHEN_ACCESSED = true;
    static constexpr bool DONT_DESTROY_ON_LOAD = true;

    static constexpr const char* DEFAULT_LANGUAGE = "en";

    using StoryPtr = std::shared_ptr<const Proto::Story>;
    using StoryList = std::vector<StoryPtr>;

    // A language listener; it receives the language code.
    using LanguageChangedDelagate = std::function<void(const std::string& lang)>;

    // Listeners in the order of adding; one added twice is called twice. Adding returns the
    // registration: the listener keeps it as a member, and it ends when the listener does, so a
    // destroyed listener is never called.
    class LanguageChangedListeners {
    public:
        using Connection = Engine::Signal<const std::string&>::Connection;

        [[nodiscard]] Connection operator+=(LanguageChangedDelagate listener) {
            return m_signal.Connect(std::move(listener));
        }
        // Takes the registration back; one that is already gone is ignored.
        LanguageChangedListeners& operator-=(Connection& registration) {
            registration.Disconnect();
            return *this;
        }
        size_t Count() const { return m_signal.Count(); }
        bool Empty() const { return m_signal.Empty(); }

    private:
        friend class ContentManager;
        void Invoke(const std::string& lang) const { m_signal.Emit(lang); }

        Engine::Signal<const std::string&> m_signal;
    };

    ContentManager();
    ~ContentManager() override;

    // Whether the file at path would load as a package (read within maxBytes, archive, "data"
    // entry, message); a download is installed only then. Safe on any thread.
    static Base::Status CheckPackageFile(const std::string& path, uint64_t maxBytes);

    void ReloadAppLocData();
    void ReloadContentData();

    // The list itself, in display order.
    const StoryList& Stories() const { return m_stories; }
    void SortStories();
    bool IsNewStory(const Proto::Story& story) const;
    bool IsStoryPlayed(const Proto::Story& story) const;
    StoryPtr GetStoryById(std::string_view id) const;
    // A story offered in the current language, or none when there is no such story.
    StoryPtr RandomStory() const;

    // Whether the story is offered in lang; "zh_CN" is offered where "zh_TW" is.
    static bool IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang);
    // The language whose stories lang offers ("zh_TW" for "zh_CN"), which is also where its texts
    // come from when a package has none under lang itself.
    static std::string_view LanguageKey(std::string_view lang);
    // The default language for a locale tag of the device ("de_DE.UTF-8", "zh-Hant-TW", "C").
    static std::string DefaultLanguageForLocale(std::string_view locale);
    // The text with Unicode white space removed from both ends.
    static std::string TrimWhiteSpace(std::string_view text);

    const std::string& CurrentLanguage() const { return m_currentLanaguge; }
    void SetCurrentLanguage(const std::string& lang);
    // Picks the start language (stored last language, else the device's); runs once, the first
    // time it is called. The start step calls it last; the loader calls it before its first
    // label, so that the very first frame already speaks the player's language.
    void InitializeLanguage();

    // The build of the library shown: the installed download's, else the built-in copy's; 0
    // when its info cannot be read.
    int32_t ContentBuild() const { return m_contentBuild; }

    std::string GetAppLocalization(std::string_view id) const;
    std::string GetStoryLocalization(std::string_view id) const;

protected:
    void Start() override;

private:
    friend class StoryListing;

    enum class Package { AppLocalization, Content };
    // The decoded package from the data folder or the built-in asset; null when nothing usable.
    // `build` gets the build its info file gives.
    std::shared_ptr<const ContentPackage> LoadPackage(Package package, int32_t& build);
    std::string GetLocalization(const ContentPackage& package, ContentPackage::Table table,
                                std::string_view id) const;

    std::shared_ptr<const ContentPackage> m_gwData;
    std::shared_ptr<const ContentPackage> m_gwAppLoc;
    StoryList m_stories;

public:
    LanguageChangedListeners LanguageChangedEvent;

private:
    std::string m_currentLanaguge = DEFAULT_LANGUAGE;

public:
    std::string FallbackCurrentLanguage = DEFAULT_LANGUAGE;

private:
    // Whether a package has been loaded once; until then a damaged download gives way to the
    // built-in copy instead of leaving the app without content.
    bool m_appLocLoaded = false;
    bool m_contentLoaded = false;
    int32_t m_contentBuild = 0;
    bool m_languageInitialized = false;
};

}  // namespace GW
