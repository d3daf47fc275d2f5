/*
 * Runs the about popup: Open fills in the current values, shows the popup and hides its opener,
 * and Close reverses the two. Whether the panel is open is read from the popup's own active state,
 * so no separate flag can disagree with it. The member pointers are used only where set, so a
 * panel may lack some of its parts.
 */
#include "ui/AboutPanel.h"

#include <string>

#include "content/ContentManager.h"
#include "engine/Assets.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiSystem.h"
#include "settings/AppSettings.h"
#include "ui/ReadingScale.h"
#include "ui/UsagePrompt.h"

namespace GW {

namespace {
// The root counts as within itself; a null object is within nothing.
bool IsWithin(const Engine::GameObject* object, const Engine::GameObject* root) {
    for (; object; object = object->Parent())
        if (object == root)
            return true;
    return false;
}
}  // namespace

void AboutPanel::Start() {
    if (m_licencesText)
        m_licencesText->SetText(Engine::Assets::LoadText(LICENCES_ASSET).value_or(""));
    // Hidden directly and not through Close, which would also activate the opener and might move
    // the focus.
    if (m_popup && m_popup->ActiveSelf())
        m_popup->SetActive(false);
}

void AboutPanel::Update() {
    if (!IsOpen())
        return;
    if (GetRuntime().GetInput().GetBackKeyDown())
        Close();
    // The keys change the size too, while the panel shows it.
    ShowTextSize();
}

void AboutPanel::ShowTextSize() {
    auto& reading = GetRuntime().Get<ReadingScale>();
    // Update calls this on each frame while the panel is open, so the label is rewritten only when
    // the revision has moved.
    if (!m_textSizeText || m_shownTextSize == reading.Revision())
        return;
    m_shownTextSize = reading.Revision();
    m_textSizeText->SetText(std::to_string(reading.Percent()) + " %");
}

void AboutPanel::TextLarger() {
    GetRuntime().Get<ReadingScale>().Larger();
    ShowTextSize();
}

void AboutPanel::TextSmaller() {
    GetRuntime().Get<ReadingScale>().Smaller();
    ShowTextSize();
}

void AboutPanel::TextReset() {
    GetRuntime().Get<ReadingScale>().Reset();
    ShowTextSize();
}

bool AboutPanel::IsOpen() const {
    return m_popup && m_popup->ActiveSelf();
}

void AboutPanel::Open() {
    // A second call while open must not reset the scroll position.
    if (!m_popup || IsOpen())
        return;
    // Read when shown: the content build can change while the app runs (an update installs).
    if (m_versionText) {
        std::string version = Engine::Platform::AppVersion();
        // Version 2.1 with build 57 reads "2.1 (57)"; without settings the version stands alone.
        if (auto* settings = GetRuntime().Find<AppSettings>())
            version += " (" + std::to_string(settings->GetAppBuild()) + ")";
        m_versionText->SetText(version);
    }
    if (m_contentBuildText) {
        auto* content = GetRuntime().Find<ContentManager>();
        m_contentBuildText->SetText(content ? std::to_string(content->ContentBuild()) : "-");
    }
    if (m_dataFolderText)
        m_dataFolderText->SetText(Engine::Platform::DataFolder().string());
    if (m_usageCheck)
        m_usageCheck->SetActive(UsagePrompt::Sharing(GetRuntime()));
    // Each opening starts at the top, wherever the last reading ended.
    if (m_scroll)
        m_scroll->SetOffset(0);
    ShowTextSize();
    m_popup->SetActive(true);
    if (m_opener)
        m_opener->SetActive(false);
}

void AboutPanel::Close() {
    if (!IsOpen())
        return;
    m_popup->SetActive(false);
    if (!m_opener)
        return;
    m_opener->SetActive(true);
    // The focus goes back to the opener, as it would from any popup, though the opener was hidden
    // while the panel was open (and so is not where a popup returns the focus to).
    auto* display = Engine::Display::Current();
    // Focused() may give null or something that is no component; both leave the focus alone.
    auto* focused =
        display ? dynamic_cast<const Engine::Component*>(display->Ui().Focused()) : nullptr;
    // Focus that already lies outside the popup stays where it is.
    if (focused && IsWithin(focused->Owner(), m_popup))
        display->Ui().MoveFocusTo(m_opener->GetComponent<Engine::Button>());
}

void AboutPanel::ToggleUsageSharing() {
    UsagePrompt::Choose(GetRuntime(), !UsagePrompt::Sharing(GetRuntime()));
    // The check mark shows the state read back after the choice, not an assumed flip.
    if (m_usageCheck)
        m_usageCheck->SetActive(UsagePrompt::Sharing(GetRuntime()));
    if (m_prompt)
        m_prompt->Refresh();
}

}  // namespace GW
