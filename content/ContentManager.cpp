#include "content/ContentManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>

#include "base/Files.h"
#include "base/Languages.h"
#include "base/Utf8.h"
#include "content/ContentMessageCheck.h"
#include "content/ContentPackage.h"
#include "content/PackageNames.h"
#include "delivery/ContentDownloadManger.h"
#include "delivery/DownloadInfo.h"
#include "engine/Assets.h"
#include "engine/DataFile.h"
#include "engine/Log.h"
#include "engine/OffThreadRelease.h"
#include "engine/Platform.h"
#include "platform/AnalyticsClient.h"
#include "platform/BuildSettings.h"
#include "proto/Stories.pb.h"
#include "settings/AppSettings.h"
#include "zip/ZipHelper.h"

namespace GW {

namespace {

// [SECTION] Helpers.

// The decoded package, or why it is unusable. The entry may declare at most maxBytes. The last
// holder to let go hands the package to the release thread: freeing a large package takes as
// long as decoding it, and must not stall the frame in which the loader replaces it.
Base::Result<std::unique_ptr<ContentPackage>> DecodeEntry(const std::vector<uint8_t>& bytes,
                                                          uint64_t maxBytes) {
    Vantik::Zip::ZipHelper::Text zipError;
    auto entry =
        Vantik::Zip::ZipHelper::GetEntryFromBytes(bytes, std::string("data"), zipError, maxBytes);
    if (zipError && !zipError->empty())
        return Base::Failure("", *zipError);
    if (!entry)
        return Base::Failure("", "no \"data\" entry");
    return ContentPackage::Decode(std::move(*entry));
}

Base::Result<std::shared_ptr<const ContentPackage>> DecodePackage(const std::vector<uint8_t>& bytes,
                                                                  uint64_t maxBytes = UINT64_MAX) {
    auto package = DecodeEntry(bytes, maxBytes);
    if (!package)
        return package.Error();
    return std::shared_ptr<const ContentPackage>(
        package.Value().release(),
        [](const ContentPackage* p) { Engine::ReleaseOffThread([p] { delete p; }); });
}

Base::Failure TooLarge(uint64_t fileSize, uint64_t maxBytes) {
    return Base::Failure("", "it holds " + std::to_string(fileSize) + " bytes, more than the " +
                                 std::to_string(maxBytes) + " max_package_mb allows");
}

// The size limit and the read of the load, without the decode.
Base::Result<std::vector<uint8_t>> ReadCopy(const std::filesystem::path& path, uint64_t maxBytes) {
    std::error_code sizeEc;
    const auto fileSize = std::filesystem::file_size(path, sizeEc);
    if (!sizeEc && fileSize > maxBytes) {
        // Not even read: that alone could take all the memory there is.
        return TooLarge(fileSize, maxBytes);
    }
    auto bytes = Base::ReadWholeFileBytes(path);
    if (!bytes && bytes.Error().Kind == Base::Failure::OUT_OF_MEMORY)
        return Base::Failure("", "not enough memory to read it");
    return bytes;
}

// The copy of a package in the data folder; null while there is none (or it is empty), or why it
// cannot be used.
Base::Result<std::shared_ptr<const ContentPackage>> LoadDownloadedCopy(
    const std::filesystem::path& path, uint64_t maxBytes) {
    auto bytes = ReadCopy(path, maxBytes);
    // A file that cannot be read is as good as none; too large a one is refused.
    if (!bytes && !bytes.Error().File)
        return bytes.Error();
    if (!bytes || bytes.Value().empty())
        return std::shared_ptr<const ContentPackage>();
    return DecodePackage(bytes.Value(), maxBytes);
}

// The range that a Timestamp can be turned into a date and time:
// 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
constexpr int64_t MIN_TIMESTAMP_SECONDS = -62135596800;
constexpr int64_t MAX_TIMESTAMP_SECONDS = 253402300799;
constexpr int64_t NEW_STORY_SECONDS = 30LL * 24 * 60 * 60;

// Decodes one UTF-8 sequence at text[i]; false for a broken one.
bool DecodeUtf8(std::string_view text, size_t i, char32_t& cp, size_t& length) {
    size_t pos = i;
    auto decoded = Engine::Utf8::NextCodePoint(text, pos);
    if (!decoded)
        return false;
    cp = *decoded;
    length = pos - i;
    return true;
}

// Unicode White_Space: the characters that C0 control, space and line/paragraph separator classes
// count as white space.
bool IsWhiteSpace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// [SECTION] Loading.

ContentManager::ContentManager()
    : m_gwData(std::make_shared<ContentPackage>()),
      m_gwAppLoc(std::make_shared<ContentPackage>()) {}

ContentManager::~ContentManager() = default;

void ContentManager::Start() {
    ReloadAppLocData();
    ReloadContentData();
    InitializeLanguage();
}

// The build an info file gives; 0 when it cannot be read.
static int32_t BuildOf(const std::optional<std::string>& infoText) {
    if (!infoText)
        return 0;
    auto info = DownloadInfo::FromJson(*infoText);
    return info ? info->Build : 0;
}

std::shared_ptr<const ContentPackage> ContentManager::LoadPackage(Package package, int32_t& build) {
    const std::string name =
        package == Package::Content ? CONTENT_PACKAGE : APP_LOCALIZATION_PACKAGE;
    const bool loadedBefore = package == Package::Content ? m_contentLoaded : m_appLocLoaded;

    std::filesystem::path path = ContentDownloadManger::PrepareFilePath(PACKAGE_CATEGORY, name);
    auto downloaded = LoadDownloadedCopy(path, BuildSettings::Current().MaxPackageBytes());
    if (downloaded && downloaded.Value()) {
        auto info =
            Engine::ReadDataFile(ContentDownloadManger::PrepareInfoFilePath(PACKAGE_CATEGORY, name),
                                 Engine::DATA_FILE_MAX_BYTES);
        build = BuildOf(info.Status == Engine::DataFileStatus::Read
                            ? std::optional<std::string>(std::move(info.Text))
                            : std::nullopt);
        return std::move(downloaded.Value());
    }
    if (!downloaded) {
        // A copy that cannot be read would be trusted again by the next update check; remove it
        // with its info file so that a newer start downloads it afresh.
        std::filesystem::path infoPath =
            ContentDownloadManger::PrepareInfoFilePath(PACKAGE_CATEGORY, name);
        std::error_code packageEc, infoEc;
        std::filesystem::remove(path, packageEc);
        std::filesystem::remove(infoPath, infoEc);
        // The line must not claim a removal that did not happen: support reads it to learn why
        // the same download keeps coming back.
        std::string outcome = "; the file is removed";
        if (packageEc)
            outcome = "; the file could not be removed: " + packageEc.message();
        else if (infoEc)
            outcome = "; its info file " + infoPath.string() +
                      " could not be removed: " + infoEc.message();
        Engine::Log::Error("Couldn't load " + path.string() + ": " + downloaded.Error().Text() +
                           outcome);
        if (loadedBefore)
            return nullptr;
    }

    auto builtin = Engine::Assets::LoadBytes(name);
    if (!builtin)
        return nullptr;
    build = BuildOf(
        Engine::Assets::LoadText(ContentDownloadManger::RemoveUrlExtension(name) + ".json"));
    return DecodePackage(*builtin).ValueOr(nullptr);
}

Base::Status ContentManager::CheckPackageFile(const std::string& path, uint64_t maxBytes) {
    // The load's verdict without its memory: the entry is read from the file in pieces and the
    // message judged on the stream, so a package costs a buffer to check, not twice its size.
    std::error_code sizeEc;
    const auto fileSize = std::filesystem::file_size(path, sizeEc);
    if (sizeEc)
        return Base::Failure::OfFile("Could not read file", path, sizeEc.value());
    if (fileSize > maxBytes)
        return TooLarge(fileSize, maxBytes);
    if (fileSize == 0)
        return Base::Failure("", "it is empty");
    Vantik::Zip::ZipHelper::Text zipError;
    auto entry =
        Vantik::Zip::ZipHelper::EntryStream::Open(path, std::string("data"), zipError, maxBytes);
    if (!entry)
        return Base::Failure("", zipError.value_or("no \"data\" entry"));
    return ContentMessageCheck::Check(
        [&entry](uint8_t* data, size_t size) -> Base::Result<size_t> {
            Vantik::Zip::ZipHelper::Text readError;
            auto count = entry->Read(data, size, readError);
            if (!count)
                return Base::Failure("", readError.value_or("the \"data\" entry is damaged"));
            return *count;
        },
        entry->Size());
}

void ContentManager::ReloadAppLocData() {
    int32_t build = 0;
    auto message = LoadPackage(Package::AppLocalization, build);
    if (!message)
        return;
    m_gwAppLoc = std::move(message);
    m_appLocLoaded = true;
    // Every localized label reads its text again.
    if (!LanguageChangedEvent.Empty())
        LanguageChangedEvent.Invoke(m_currentLanaguge);
}

void ContentManager::ReloadContentData() {
    int32_t build = 0;
    auto message = LoadPackage(Package::Content, build);
    if (!message)
        return;
    m_contentBuild = build;
    // Usage events say which library the player reads.
    if (auto* analytics = GetRuntime().Find<AnalyticsClient>())
        analytics->SetContentBuild(build);
    m_gwData = std::move(message);
    m_contentLoaded = true;
    m_stories.clear();
    const auto& stories = m_gwData->Message().stories();
    m_stories.reserve(static_cast<size_t>(stories.size()));
    // Each story shares the lifetime of its package, so a story held by a screen outlives a reload.
    for (const auto& story : stories)
        m_stories.emplace_back(m_gwData, &story);
    SortStories();
}

// [SECTION] Stories.

void ContentManager::SortStories() {
    // Fresh stories (new and not played) first, then the others, each group in the order it had
    // before. Freshness is judged once per story, at the time of the sort. This is the order that
    // comparing by freshness and then by position in the previous order gives; stories that share
    // an id keep their previous order.
    std::vector<std::pair<bool, StoryPtr>> judged;
    judged.reserve(m_stories.size());
    for (auto& story : m_stories)
        judged.emplace_back(IsNewStory(*story) && !IsStoryPlayed(*story), std::move(story));
    std::stable_partition(judged.begin(), judged.end(),
                          [](const auto& entry) { return entry.first; });
    for (size_t i = 0; i < judged.size(); ++i)
        m_stories[i] = std::move(judged[i].second);
}

bool ContentManager::IsNewStory(const Proto::Story& story) const {
    // A story without a usable release time is not new.
    if (!story.has_releasetimestamp())
        return false;
    const auto& release = story.releasetimestamp();
    if (release.seconds() < MIN_TIMESTAMP_SECONDS || release.seconds() > MAX_TIMESTAMP_SECONDS ||
        release.nanos() < 0 || release.nanos() > 999'999'999)
        return false;

    using namespace std::chrono;
    auto now = time_point_cast<nanoseconds>(Engine::Platform::UtcNow()).time_since_epoch();
    int64_t nowSeconds = floor<seconds>(now).count();
    int64_t nowNanos = (now - floor<seconds>(now)).count();
    int64_t ageSeconds = nowSeconds - release.seconds();
    int64_t ageNanos = nowNanos - release.nanos();
    if (ageNanos < 0)
        --ageSeconds;
    // With the fraction of a second in [0, 1), the age is below 30 days exactly when its whole
    // seconds are; a release in the future has a negative age and is new.
    return ageSeconds < NEW_STORY_SECONDS;
}

bool ContentManager::IsStoryPlayed(const Proto::Story& story) const {
    auto* settings = GetRuntime().Find<AppSettings>();
    return settings && settings->IsStoryPlayedAlready(story);
}

ContentManager::StoryPtr ContentManager::GetStoryById(std::string_view id) const {
    for (auto& story : m_stories)
        if (story->has_id() && story->id().value() == id)
            return story;
    return nullptr;
}

ContentManager::StoryPtr ContentManager::RandomStory() const {
    StoryList candidates;
    for (auto& story : m_stories)
        if (IsStoryLanguageEnabled(*story, m_currentLanaguge))
            candidates.push_back(story);
    if (candidates.empty())
        return nullptr;
    int index = Engine::Platform::RandomRange(0, static_cast<int>(candidates.size()));
    return candidates[static_cast<size_t>(index)];
}

bool ContentManager::IsStoryLanguageEnabled(const Proto::Story& story, std::string_view lang) {
    auto key = LanguageKey(lang);
    const auto& enabled = story.enabledlanguages();
    return std::any_of(enabled.begin(), enabled.end(),
                       [&](const std::string& code) { return code == key; });
}

std::string_view ContentManager::LanguageKey(std::string_view lang) {
    const Language* language = FindLanguage(lang);
    return language ? language->BaseCode : lang;
}

// [SECTION] Language.

std::string ContentManager::DefaultLanguageForLocale(std::string_view locale) {
    // A locale tag is language[_-]script-or-region..., optionally followed by .encoding or
    // @modifier.
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= locale.size()) {
        size_t end = locale.find_first_of("_-", start);
        if (end == std::string_view::npos)
            end = locale.size();
        parts.push_back(ToLower(locale.substr(start, end - start)));
        start = end + 1;
    }
    const std::string& language = parts.front();

    if (language == "zh") {
        // The script decides; without one, the region. A bare "zh" names no script.
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "hans")
                return "zh_CN";
            if (parts[i] == "hant")
                return "zh_TW";
        }
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "cn" || parts[i] == "sg")
                return "zh_CN";
            if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo")
                return "zh_TW";
        }
        return DEFAULT_LANGUAGE;
    }

    for (const Language& offered : Languages())
        if (offered.LocaleLanguage == language)
            return std::string(offered.Code);
    return DEFAULT_LANGUAGE;
}

void ContentManager::InitializeLanguage() {
    if (m_languageInitialized)
        return;
    m_languageInitialized = true;
    std::string defaultLang = DefaultLanguageForLocale(Engine::Platform::SystemLanguage());
    auto* settings = GetRuntime().Find<AppSettings>();
    SetCurrentLanguage(settings ? settings->GetLastLanguage(defaultLang) : defaultLang);
}

void ContentManager::SetCurrentLanguage(const std::string& lang) {
    if (lang == m_currentLanaguge)
        return;
    m_currentLanaguge = lang;
    if (auto* settings = GetRuntime().Find<AppSettings>())
        settings->SetLastLanguage(lang);
    // Usage events from now on say which language the player reads in.
    if (auto* analytics = GetRuntime().Find<AnalyticsClient>())
        analytics->SetLanguage(lang);
    if (!LanguageChangedEvent.Empty())
        LanguageChangedEvent.Invoke(lang);
}

// [SECTION] Lookups.

std::string ContentManager::GetAppLocalization(std::string_view id) const {
    return GetLocalization(*m_gwAppLoc, ContentPackage::Table::App, id);
}

std::string ContentManager::GetStoryLocalization(std::string_view id) const {
    return GetLocalization(*m_gwData, ContentPackage::Table::Stories, id);
}

std::string ContentManager::GetLocalization(const ContentPackage& package,
                                            ContentPackage::Table table,
                                            std::string_view id) const {
    // A variant reads its own text, else its base language's: packages made before the content
    // tool wrote simplified Chinese hold the traditional texts only. The fallback language is
    // looked up under its own code.
    std::optional<std::string_view> text;
    const Language* language = FindLanguage(m_currentLanaguge);
    if (language && language->IsVariant()) {
        text = package.Find(table, id, language->Code, language->BaseCode);
        if (!text)
            text = package.Find(table, id, FallbackCurrentLanguage, FallbackCurrentLanguage);
    } else {
        text = package.Find(table, id, m_currentLanaguge, FallbackCurrentLanguage);
    }
    return text ? TrimWhiteSpace(*text) : std::string(id);
}

std::string ContentManager::TrimWhiteSpace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        size_t length;
        if (!DecodeUtf8(text, begin, cp, length) || !IsWhiteSpace(cp))
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        size_t lead = end - 1;
        while (lead > begin && end - lead < 4 &&
               (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        char32_t cp;
        size_t length;
        if (!DecodeUtf8(text, lead, cp, length) || lead + length != end || !IsWhiteSpace(cp))
            break;
        end = lead;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace GW
