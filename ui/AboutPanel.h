#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace Engine {
class GameObject;
class Label;
class ScrollView;
}  // namespace Engine

namespace GW {

class UsagePrompt;

// The About panel of the main menu: the app's version, the content build, the data folder, the
// switch for sharing usage events, the text size and the licences of what the app ships. Opened
// over either layout; the back key (Escape, Ctrl+W) or its close control leaves it.
class AboutPanel : public Engine::Component {
public:
    static constexpr const char* LICENCES_ASSET = "licences.txt";

    // Set in the scene's setup; each may be left empty.
    Engine::GameObject* m_popup = nullptr;
    // The control that opens the panel: hidden while it is open, where the panel's corner and
    // its own close control are.
    Engine::GameObject* m_opener = nullptr;
    Engine::ScrollView* m_scroll = nullptr;
    Engine::Label* m_versionText = nullptr;
    Engine::Label* m_contentBuildText = nullptr;
    Engine::Label* m_dataFolderText = nullptr;
    Engine::Label* m_licencesText = nullptr;
    Engine::GameObject* m_usageCheck = nullptr;
    // The text size in percent, between its smaller and larger buttons.
    Engine::Label* m_textSizeText = nullptr;
    // The first start's card, told when the switch here answers its question.
    UsagePrompt* m_prompt = nullptr;

    void Open();
    void Close();
    bool IsOpen() const;
    void ToggleUsageSharing();
    void TextLarger();
    void TextSmaller();
    void TextReset();

protected:
    void Start() override;
    void Update() override;

private:
    void ShowTextSize();
    uint64_t m_shownTextSize = 0;
};

}  // namespace GW
