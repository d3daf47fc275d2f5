#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "content/ContentPackage.h"
#include "engine/Signal.h"
#include "platform/Singleton.h"

namespace GW {
namespace Proto {
class Story;
}  // namespace Proto

// The content service: the two content packages, the ordered stories with their new and played
// state, the current language and the string lookups. Created on first access; survives scene
// loads.
class ContentManager : public Singleton<ContentManager> {
public:
    GW_SINGLETON_ATTRIBUTE(true, true);

    static constexpr const char* DEFAULT_LANGUAGE = "en";

    using StoryPtr = std::shared_ptr<const Proto::Story>;
    using StoryList = std::vector<StoryPtr>;

    class LanguageChangedListeners;

    // A language listener: a handler on an object, or a free function. Two delegates are the same
    // registration when they name the same handler on the same object, so an object can take back
    // exactly what it added.
    class LanguageChangedDelagate {
    public:
        using Function = void (*)(const std::string& lang);

        LanguageChangedDelagate(Function function) : m_target(nullptr), m_call(function) {
            StoreIdentity(function);
        }

        // The handler may be a member of a base class of T.
        template <class T>
        LanguageChangedDelagate(T* object,
                                void (std::type_identity_t<T>::*handler)(const std::string& lang))
            : m_target(object),
              m_call([object, handler](const std::string& lang) { (object->*handler)(lang); }) {
            StoreIdentity(handler);
        }

        void operator()(const std::string& lang) const { m_call(lang); }
        bool operator==(const LanguageChangedDelagate& other) const {
            return m_target == other.m_target && m_identity == other.m_identity;
        }
        // Equal delegates hash alike.
        size_t Hash() const { return Hash(m_target, m_identity); }

    private:
        friend class LanguageChangedListeners;
        struct Identity;
        static size_t Hash(const void* target, const Identity& identity);

        template <class P>
        void StoreIdentity(P pointer) {
            static_assert(sizeof(P) <= sizeof(m_identity.Bytes));
            m_identity.Type = &typeid(P);
            std::memcpy(m_identity.Bytes, &pointer, sizeof(P));
        }

        struct Identity {
            const std::type_info* Type = nullptr;
            unsigned char Bytes[2 * sizeof(void*)] = {};
            bool operator==(const Identity& other) const {
                return *Type == *other.Type && std::memcmp(Bytes, other.Bytes, sizeof(Bytes)) == 0;
            }
        };

        const void* m_target;
        Identity m_identity;
        std::function<void(const std::string&)> m_call;
    };

    // Listeners in the order of adding; a handler added twice is called twice. Adding and
    // removing take constant time, so thousands of labels come and go with a list.
    class LanguageChangedListeners {
    public:
        void Add(LanguageChangedDelagate listener);
        // Takes away the most recent registration of the same handler; unknown ones are ignored.
        void Remove(const LanguageChangedDelagate& listener);
        LanguageChangedListeners& operator+=(LanguageChangedDelagate listener) {
            Add(std::move(listener));
            return *this;
        }
        LanguageChangedListeners& operator-=(const LanguageChangedDelagate& listener) {
            Remove(listener);
            return *this;
        }
        size_t Count() const { return m_signal.Count(); }
        bool Empty() const { return m_signal.Empty(); }
        // Adds, removes and the registrations compared while doing them, over the process: what a
        // test counts to see that registering a list's labels stays linear in their number.
        static uint64_t Operations() { return s_operations; }

    private:
        friend class ContentManager;
        void Invoke(const std::string& lang) const { m_signal.Emit(lang); }

        // What names a registration: the object and the handler, without the callable itself.
        struct Key {
            const void* Target;
            LanguageChangedDelagate::Identity Identity;
        };
        struct KeyHash {
            size_t operator()(const Key& k) const;
        };
        struct KeyEqual {
            bool operator()(const Key& a, const Key& b) const {
                ++s_operations;
                return a.Target == b.Target && a.Identity == b.Identity;
            }
        };
        // The connections of one handler; nearly always just one.
        struct Connections {
            uint64_t Newest = 0;
            std::vector<uint64_t> Older;
        };
        static Key KeyOf(const LanguageChangedDelagate& d) { return {d.m_target, d.m_identity}; }

        Engine::Signal<std::string> m_signal;
        std::unordered_map<Key, Connections, KeyHash, KeyEqual> m_registrations;
        static inline uint64_t s_operations = 0;
    };

    ContentManager();
    ~ContentManager() override;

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
    // The key under which texts of a language are stored.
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

    std::string GetAppLocalization(std::string_view id) const;
    std::string GetStoryLocalization(std::string_view id) const;

protected:
    void Start() override;

private:
    friend class StoryListing;

    enum class Package { AppLocalization, Content };
    // The decoded package from the data folder or the built-in asset; null when nothing usable.
    std::shared_ptr<const ContentPackage> LoadPackage(Package package);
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
    bool m_languageInitialized = false;
};

}  // namespace GW
