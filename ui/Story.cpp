/*
 * Runs the screen of a single story, from the hand-over that names it to the scene change that
 * leaves it. Start reads StoryHandOver, sets the covers, then fills the portrait and landscape
 * layouts from the same story, with ShownText keeping the looked-up texts for both. Which answers
 * are uncovered lives in m_revealed; the reveal methods change it and then call ApplyCovers, which
 * brings the objects in line. Leaving goes through EndStory, which clears the hand-over and picks
 * the next scene, so whatever needs the story has to happen before that.
 */
#include "ui/Story.h"

#include "app/Analytics.h"
#include "app/GameSceneManager.h"
#include "app/StoryHandOver.h"
#include "content/ContentManager.h"
#include "engine/Display.h"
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
    // With maxBytes 5 and the six bytes of "abcdé", the byte at 5 is the second half of "é", so
    // the cut moves back to 4 and "abcd" remains. Looking at text[cut] is in range because the
    // text is longer than maxBytes here. The ellipsis is added after the cut, so the result can
    // exceed maxBytes by its bytes.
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
    auto* settings = GetRuntime().Find<AppSettings>();
    m_alwaysShowSolution = settings && settings->GetAlwaysShowSolution();
    // The saved setting decides the starting state, so this must come before ApplyCovers. Both run
    // even without a story, so the covers match the setting on an empty screen too.
    m_revealed.fill(m_alwaysShowSolution);
    ApplyCovers();
    // A way back for a case marked solved by mistake.
    if (m_markUnsolvedButton)
        m_markUnsolvedButton->SetActive(settings && story &&
                                        settings->IsStoryPlayedAlready(*story));
    if (!story)
        return;
    if (auto* analytics = GetRuntime().Find<Analytics>())
        analytics->StartStory(*story);
    InitializeData(m_portraitData, *story);
    InitializeData(m_landscapeData, *story);
    // The title is looked up directly here, so the length cut of ShownText does not apply to it.
    if (auto* display = Engine::Display::Current())
        display->SetTitle(GetRuntime().Get<ContentManager>().GetStoryLocalization(story->title()) +
                          " — " + APP_TITLE);
}

void Story::OnDestroy() {
    if (auto* display = Engine::Display::Current())
        display->SetTitle(APP_TITLE);
}

void Story::Update() {
    if (GetRuntime().GetInput().GetBackKeyDown())
        BackToStoriesMenu();
}

const std::string& Story::ShownText(const std::string& id) {
    auto it = m_shownTexts.find(id);
    // The second layout finds the entry the first one made. References into a std::map stay valid
    // when more entries are added, so the returned one can be held while other ids are looked up.
    if (it == m_shownTexts.end())
        it = m_shownTexts
                 .emplace(id,
                          CutToLength(GetRuntime().Get<ContentManager>().GetStoryLocalization(id),
                                      BuildSettings::Current().MaxTextBytes()))
                 .first;
    return it->second;
}

// Meant to run once per layout: labels are overwritten, but wound markers are added to the body
// root without removing earlier ones, so a second run would double them.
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
        // Wound coordinates are multiplied by the figure's size: on a 200 by 400 figure, a wound
        // at 0.25, 0.5 lands at 50, -200. The size is read per layout, so the same story fits
        // both.
        Engine::Vec2 size = data.m_bodyRoot->Size();
        Engine::GameObject* marker =
            rt->Instantiate(*data.m_woundTemplate, data.m_bodyRoot->Owner());
        // X grows to the right and Y downwards from the template's anchor point.
        if (auto* rect = marker ? marker->GetComponent<Engine::RectTransform>() : nullptr)
            rect->SetAnchoredPosition({size.X * wound.x(), -(size.Y * wound.y())});
    }
}

void Story::BackToStoriesMenu() {
    // With a popup the scene stays until EndStory is called; a repeated back key just shows the
    // popup again.
    if (m_endStoryPopup) {
        m_endStoryPopup->SetActive(true);
        return;
    }
    EndStory(false);
}

void Story::EndStory(bool markAsPlayed) {
    StoryHandOver& handOver = GetRuntime().Get<StoryHandOver>();
    // Marking and the analytics call both need the story, so they come before the reset below. A
    // story left without marking sends no end event, though Start reported its beginning.
    if (markAsPlayed && handOver.StoryToLoad) {
        if (auto* settings = GetRuntime().Find<AppSettings>())
            settings->AddStoryToPlayed(*handOver.StoryToLoad);
        if (auto* analytics = GetRuntime().Find<Analytics>())
            analytics->EndStory(*handOver.StoryToLoad);
    }
    handOver.StoryToLoad.reset();
    auto& scenes = GetRuntime().Get<GameSceneManager>();
    // The flag holds for one return: it is cleared before the scene loads, so the next story goes
    // back to the list unless it is set again.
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

void Story::MarkAsUnsolved() {
    StoryHandOver& handOver = GetRuntime().Get<StoryHandOver>();
    // The story has to come off the played ones before EndStory empties the hand-over. Passing
    // false keeps it from being added right back.
    if (handOver.StoryToLoad)
        if (auto* settings = GetRuntime().Find<AppSettings>())
            settings->RemoveStoryFromPlayed(*handOver.StoryToLoad);
    EndStory(false);
}

// The enum value is the index into m_revealed and into Covers, so the order of Answer and
// ANSWER_COUNT must change together with the setup that fills the covers.
void Story::RevealAnswer(Answer answer) {
    bool& revealed = m_revealed[static_cast<size_t>(answer)];
    if (revealed)
        return;
    revealed = true;
    ApplyCovers();
}

void Story::ShowSolution() {
    m_revealed.fill(true);
    ApplyCovers();
}

void Story::SetAlwaysShowSolution(bool on) {
    // An unchanged value returns early and so keeps answers revealed one by one. A real change
    // overwrites them: reveal Who, switch on, switch off, and Who is covered again. Without
    // AppSettings the choice lasts as long as this screen.
    if (on == m_alwaysShowSolution)
        return;
    m_alwaysShowSolution = on;
    if (auto* settings = GetRuntime().Find<AppSettings>())
        settings->SetAlwaysShowSolution(on);
    m_revealed.fill(on);
    ApplyCovers();
}

void Story::ApplyCovers() {
    for (const SolutionCovers* covers : {&m_portraitCovers, &m_landscapeCovers, &m_overlayCovers})
        ApplyCovers(*covers);
}

void Story::ApplyCovers(const SolutionCovers& covers) {
    bool allRevealed = true;
    for (size_t i = 0; i < ANSWER_COUNT; ++i) {
        // An answer counts here even if it has no covers, so the show-solution control stays until
        // all six are revealed, whether one by one or at once.
        allRevealed = allRevealed && m_revealed[i];
        for (Engine::GameObject* cover : covers.Covers[i])
            if (cover)
                cover->SetActive(!m_revealed[i]);
    }
    if (covers.ShowSolution)
        covers.ShowSolution->SetActive(!allRevealed);
    if (covers.AlwaysShowCheck)
        covers.AlwaysShowCheck->SetActive(m_alwaysShowSolution);
}

void Story::ToggleInStoryMenu() {
    if (!m_storyMenuPanel)
        return;
    Engine::Vec2 position = m_storyMenuPanel->AnchoredPosition();
    // The panel's position is the only record of its state. With the default values, -475 is below
    // -474 and counts as hidden, so the panel moves to -120; from -120 it goes back to -475. The
    // margin of 1 absorbs small float differences, so the shown X must lie at least 1 above the
    // hidden X.
    bool hidden = position.X < m_storyMenuHiddenX + 1;
    float x = hidden ? m_storyMenuShownX : m_storyMenuHiddenX;
    float rotation = hidden ? 0.0f : 180.0f;
    m_storyMenuPanel->SetAnchoredPosition({x, position.Y});
    if (m_showHideMenuButtonIcon)
        m_showHideMenuButtonIcon->SetLocalRotation(rotation);
}

}  // namespace GW
