#include "ui/Story.h"

#include "app/Analytics.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "platform/BuildSettings.h"
#include "proto/Stories.pb.h"
#include "settings/AppSettings.h"
#include "ui/TextPreprocessor.h"

namespace GW {

namespace {

// A text costs memory and time in proportion to its length when it is laid out: one longer than
// the build allows is cut at a character boundary, visibly, and logged once.
std::string CutToLength(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    const std::size_t length = text.size();
    std::size_t cut = maxBytes;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    text += "\u2026";
    Engine::Log::Error("A story text of " + std::to_string(length) + " bytes is longer than the " +
                       std::to_string(maxBytes) + " bytes max_text_kb allows; shown cut");
    return text;
}

}  // namespace

void Story::Start() {
    GetRuntime().SetTargetFrameRate(TARGET_FPS);
    // The screen is only entered through LoadStory; without a story it shows its empty layouts.
    std::shared_ptr<const Proto::Story> story = GetRuntime().Get<StoryHandOver>().StoryToLoad;
    if (!story)
        return;
    if (auto* analytics = GetRuntime().Find<Analytics>())
        analytics->StartStory(*story);
    InitializeData(m_portraitData, *story);
    InitializeData(m_landscapeData, *story);
}

void Story::Update() {
    if (GetRuntime().GetInput().GetBackKeyDown())
        BackToStoriesMenu();
}

const std::string& Story::ShownText(const std::string& id) {
    auto it = m_shownTexts.find(id);
    if (it == m_shownTexts.end())
        it = m_shownTexts
                 .emplace(id,
                          CutToLength(GetRuntime().Get<ContentManager>().GetStoryLocalization(id),
                                      BuildSettings::Current().MaxTextBytes()))
                 .first;
    return it->second;
}

void Story::InitializeData(const StoryDataElements& data, const Proto::Story& story) {
    auto lookup = [this](const std::string& id) -> const std::string& { return ShownText(id); };
    // Only the case text is preprocessed; tags elsewhere are shown as typed.
    const std::pair<Engine::Label*, const std::string*> fields[] = {
        {data.m_who, &story.who()},       {data.m_why, &story.why()},
        {data.m_where, &story.where()},   {data.m_how, &story.how()},
        {data.m_weapon, &story.weapon()},
    };
    if (data.m_title)
        data.m_title->SetText(lookup(story.title()));
    if (data.m_text)
        data.m_text->SetText(TextPreprocessor::Preprocess(lookup(story.text())));
    for (const auto& [label, id] : fields)
        if (label)
            label->SetText(lookup(*id));
    if (data.m_bodytext)
        data.m_bodytext->SetText(lookup(story.bodytext()));

    if (data.m_genderImage)
        data.m_genderImage->SetSprite(story.bodygender() == Proto::GT_MALE ? m_maleSprite
                                                                           : m_femaleSprite);

    if (!data.m_bodyRoot || !data.m_woundTemplate)
        return;
    Engine::Runtime* rt = &GetRuntime();
    for (const auto& wound : story.wounds()) {
        Engine::Vec2 size = data.m_bodyRoot->Size();
        Engine::GameObject* marker =
            rt->Instantiate(*data.m_woundTemplate, data.m_bodyRoot->Owner());
        // X grows to the right and Y downwards from the template's anchor point.
        if (auto* rect = marker ? marker->GetComponent<Engine::RectTransform>() : nullptr)
            rect->SetAnchoredPosition({size.X * wound.x(), -(size.Y * wound.y())});
    }
}

void Story::BackToStoriesMenu() {
    if (m_endStoryPopup) {
        m_endStoryPopup->SetActive(true);
        return;
    }
    EndStory(false);
}

void Story::EndStory(bool markAsPlayed) {
    StoryHandOver& handOver = GetRuntime().Get<StoryHandOver>();
    if (markAsPlayed && handOver.StoryToLoad) {
        if (auto* settings = GetRuntime().Find<AppSettings>())
            settings->AddStoryToPlayed(*handOver.StoryToLoad);
        if (auto* analytics = GetRuntime().Find<Analytics>())
            analytics->EndStory(*handOver.StoryToLoad);
    }
    handOver.StoryToLoad.reset();
    auto& scenes = GetRuntime().Get<GameSceneManager>();
    if (handOver.ReturnToMainMenu) {
        handOver.ReturnToMainMenu = false;
        scenes.LoadMainMenu();
    } else {
        scenes.LoadStoriesMenu();
    }
}

void Story::CancelEndStory() {
    if (m_endStoryPopup)
        m_endStoryPopup->SetActive(false);
}

void Story::ToggleInStoryMenu() {
    if (!m_storyMenuPanel)
        return;
    Engine::Vec2 position = m_storyMenuPanel->AnchoredPosition();
    bool hidden = position.X < m_storyMenuHiddenX + 1;
    float x = hidden ? m_storyMenuShownX : m_storyMenuHiddenX;
    float rotation = hidden ? 0.0f : 180.0f;
    m_storyMenuPanel->SetAnchoredPosition({x, position.Y});
    if (m_showHideMenuButtonIcon)
        m_showHideMenuButtonIcon->SetLocalRotation(rotation);
}

}  // namespace GW
