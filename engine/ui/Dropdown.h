#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Signal.h"
#include "engine/ui/Font.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/Sprite.h"

namespace Engine {

class GameObject;
class Image;
class Label;

// A drop-down list: options with a text and an optional picture, the selected index, a change
// notification with the index, and selection without notification. A click opens the option list
// on top of the screen; picking an option or clicking beside the list closes it.
class Dropdown final : public Cloneable<Dropdown>, public PointerHandler {
public:
    struct OptionData {
        std::string Text;
        Sprite Picture;
        friend bool operator==(const OptionData&, const OptionData&) = default;
    };
    using Listener = std::function<void(int)>;

    const std::vector<OptionData>& Options() const { return m_options; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    int Value() const { return m_value; }
    // Selects and notifies the listeners when the index changes; out-of-range indexes are clamped.
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners() { m_changed.DisconnectAll(); }

    // Shows the selected option: its text on the caption label, its picture on the caption image.
    Label* CaptionText = nullptr;
    Image* CaptionImage = nullptr;

    // The option list's look.
    float ItemHeight = 56;
    float ListPadding = 6;
    Color ListColor = Color::Rgb(0x141b26);
    Color ItemColor = Color::Rgb(0x1d2634);
    Color ItemSelectedColor = Color::Rgb(0x3a2a22);
    Color ItemHoverColor = Color::Rgb(0x2e3a4e);
    Color ItemTextColor = Color::Rgb(0xefe4c9);
    Sprite ListSprite;
    FontPtr ItemFont;        // the caption's font when empty
    float ItemFontSize = 0;  // the caption's size when zero

    bool IsExpanded() const { return m_list != nullptr; }
    void Show();
    void Hide();
    // The open list (null when closed); its entries are "Item 0", "Item 1", ...
    GameObject* ListObject() const { return m_list; }
    // The control of an option in the open list, for the keyboard; null when closed.
    PointerHandler* OptionControl(int index) const;

    bool IsInteractable() const override { return Interactable && IsActiveAndEnabled(); }
    void OnPointerClick() override;
    void OnCloned(const CloneMap& map) override;

    bool Interactable = true;

protected:
    void Start() override { RefreshShownValue(); }
    void OnDisable() override { Hide(); }
    void OnDestroy() override { Hide(); }

private:
    void RefreshShownValue();
    void Select(int index, bool notify);

    std::vector<OptionData> m_options;
    int m_value = 0;
    Signal<int> m_changed;
    GameObject* m_list = nullptr;
};

}  // namespace Engine
