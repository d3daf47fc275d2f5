/*
 * Keeps options with one selected index, mirrors that option on the caption, and builds the open
 * list from ordinary UI objects when it is shown. A click toggles Show and Hide; Show hangs a
 * blocker button, a panel and one button per option under the topmost UI ancestor. Picking an
 * option closes the list, then goes through SetValue to Select, which stores the index, refreshes
 * the caption and notifies. A set m_list means the list is open, so Hide destroys it and clears
 * the pointer together.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"

namespace Engine {

void Dropdown::SetOptions(std::vector<OptionData> options) {
    m_options = std::move(options);
    // The index is kept where it still fits: 4 with three options left becomes 2, and an empty
    // list gives 0. Listeners are not told of this move.
    m_value = std::clamp(m_value, 0, std::max(0, static_cast<int>(m_options.size()) - 1));
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts)
        m_options.push_back({t, {}});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_options.clear();
    m_value = 0;
    RefreshShownValue();
}

void Dropdown::SetValue(int index) {
    Select(index, true);
}
void Dropdown::SetValueWithoutNotify(int index) {
    Select(index, false);
}

// The caption is refreshed even when the index stays the same, but listeners hear only of a
// change. The index is stored before the signal, so a listener that reads Value sees the new one.
void Dropdown::Select(int index, bool notify) {
    index = std::clamp(index, 0, std::max(0, static_cast<int>(m_options.size()) - 1));
    if (index == m_value) {
        RefreshShownValue();
        return;
    }
    m_value = index;
    RefreshShownValue();
    if (!notify)
        return;
    m_changed.Emit(m_value);
}

int Dropdown::AddListener(Listener listener) {
    return static_cast<int>(m_changed.Add(std::move(listener)));
}

void Dropdown::RemoveListener(int id) {
    m_changed.Disconnect(static_cast<uint64_t>(id));
}

void Dropdown::RefreshShownValue() {
    const OptionData* shown =
        m_value < static_cast<int>(m_options.size()) ? &m_options[m_value] : nullptr;
    if (CaptionText)
        CaptionText->SetText(shown ? shown->Text : std::string());
    if (CaptionImage) {
        CaptionImage->SetSprite(shown ? shown->Picture : Sprite{});
        // Without a picture the image would draw as a plain rectangle, so its object is switched
        // off.
        CaptionImage->Owner()->SetActive(shown && !shown->Picture.IsNull());
    }
}

void Dropdown::OnCloned(const CloneMap& map) {
    map.Remap(CaptionText);
    map.Remap(CaptionImage);
    // A clone starts closed; with the original's pointer its Hide would destroy the original's
    // list.
    m_list = nullptr;
}

void Dropdown::OnPointerClick() {
    if (IsExpanded())
        Hide();
    else
        Show();
}

void Dropdown::Hide() {
    if (!m_list)
        return;
    m_list->GetRuntime().Destroy(m_list);
    m_list = nullptr;
}

PointerHandler* Dropdown::OptionControl(int index) const {
    if (!m_list || index < 0 || index >= static_cast<int>(m_options.size()))
        return nullptr;
    // The path must match the names given to the objects in Show.
    GameObject* item = m_list->Find("Panel/Content/Item " + std::to_string(index));
    return item ? item->GetComponent<Button>() : nullptr;
}

void Dropdown::Show() {
    if (m_list || !IsInteractable() || m_options.empty())
        return;
    auto* self = GetComponent<RectTransform>();
    GameObject* root = Owner();
    // Climb while the parent still has a rectangle; the list goes under the topmost such object.
    while (root->Parent() && root->Parent()->GetComponent<RectTransform>())
        root = root->Parent();
    auto* rootRt = root->GetComponent<RectTransform>();
    if (!self || !rootRt || self->PlacedInPass() < 0)
        return;

    // Where this control sits, in the top object's space.
    RectF r = self->CachedRect();
    Affine toRoot = rootRt->WorldMatrix().Inverse() * self->WorldMatrix();
    Vec2 topLeft = toRoot.Apply({r.X, r.Y + r.H});
    Vec2 bottomLeft = toRoot.Apply({r.X, r.Y});
    // The ratio of the world scales turns this control's width into the top object's units; the
    // lower bound prevents a division by zero.
    float width =
        r.W * self->WorldMatrix().Scale() / std::max(1e-6f, rootRt->WorldMatrix().Scale());
    RectF rootRect = rootRt->CachedRect();

    float fullH = ListPadding * 2 + ItemHeight * static_cast<float>(m_options.size());
    // Below the control when it fits, else on the side with more room; a list taller than that
    // room scrolls inside it.
    constexpr float MARGIN = 8;
    float roomBelow = bottomLeft.Y - rootRect.Y - MARGIN;
    float roomAbove = rootRect.Y + rootRect.H - topLeft.Y - MARGIN;
    // Ten options at the default sizes need 572 units. With 300 below and 400 above, the list
    // opens above, 400 high, and scrolls. It keeps room for one row, 68 units, even where less is
    // free.
    bool below = fullH <= roomBelow || roomBelow >= roomAbove;
    float listH =
        std::max(ItemHeight + ListPadding * 2, std::min(fullH, below ? roomBelow : roomAbove));
    float top = below ? bottomLeft.Y : topLeft.Y + listH;

    m_list = GameObject::Create("Dropdown List", root);
    auto* blockerRt = m_list->AddComponent<RectTransform>();
    blockerRt->Stretch();
    m_list->AddComponent<Image>()->SetColor({0, 0, 0, 90});
    auto* blocker = m_list->AddComponent<Button>();
    blocker->AddListener([this] { Hide(); });
    // Clicking beside the list closes it; the keyboard goes through the options only.
    blocker->Focusable = false;

    GameObject* panel = GameObject::Create("Panel", m_list);
    auto* panelRt = panel->AddComponent<RectTransform>();
    Vec2 anchorPoint{rootRect.X + rootRect.W / 2, rootRect.Y + rootRect.H / 2};
    // The pivot is the panel's top-left corner and the anchor the top object's centre, so the
    // position is the corner's offset from that centre.
    panelRt->Place({0.5f, 0.5f}, {0, 1}, Vec2{bottomLeft.X, top} - anchorPoint, {width, listH});
    auto* panelImage = panel->AddComponent<Image>(ListSprite);
    panelImage->SetColor(ListColor);

    // The items sit on a content rectangle of the full height, scrolled by the panel.
    GameObject* content = GameObject::Create("Content", panel);
    auto* contentRt = content->AddComponent<RectTransform>();
    contentRt->SetAnchors({0, 1}, {1, 1});
    contentRt->SetPivot({0.5f, 1});
    contentRt->SetSizeDelta({0, fullH});
    contentRt->SetAnchoredPosition({0, 0});
    if (fullH > listH) {
        auto* scroll = panel->AddComponent<ScrollView>();
        scroll->Content = contentRt;
        scroll->WheelStep = ItemHeight;
        scroll->KeyStep = ItemHeight;
        // Open with the chosen option in view.
        float selectedTop = ListPadding + ItemHeight * static_cast<float>(std::max(0, m_value));
        // Puts the chosen row mid-panel: at the default sizes row 5 starts at 286, and a panel 400
        // high has 172 above the row, so the offset is 114.
        scroll->SetOffset(selectedTop - (listH - ItemHeight) / 2);
    }

    FontPtr font = ItemFont ? ItemFont : CaptionText ? CaptionText->GetFont() : nullptr;
    float size = ItemFontSize > 0 ? ItemFontSize : CaptionText ? CaptionText->FontSize() : 24;
    for (size_t i = 0; i < m_options.size(); ++i) {
        GameObject* item = GameObject::Create("Item " + std::to_string(i), content);
        auto* itemRt = item->AddComponent<RectTransform>();
        itemRt->SetAnchors({0, 1}, {1, 1});
        itemRt->SetPivot({0.5f, 1});
        itemRt->SetSizeDelta({-ListPadding * 2, ItemHeight - 2});
        // With the default sizes row 2 starts 118 units below the content's top; rows are 54 high
        // on a pitch of 56, which leaves a gap of 2.
        itemRt->SetAnchoredPosition({0, -ListPadding - ItemHeight * static_cast<float>(i)});
        // A white plate: the button's state colours are the item's looks (a tint could only
        // darken the item on hover).
        item->AddComponent<Image>();
        int index = static_cast<int>(i);
        auto* button = item->AddComponent<Button>();
        button->NormalColor = index == m_value ? ItemSelectedColor : ItemColor;
        button->HighlightedColor = ItemHoverColor;
        button->PressedColor = ItemSelectedColor;
        // Setting the colour fields does not touch the image, so the look is pushed again.
        button->RefreshLook();
        button->AddListener([this, index] {
            // Closed first, so listeners of the change find IsExpanded false and can open the list
            // again.
            Hide();
            SetValue(index);
        });
        float textLeft = 14;
        if (!m_options[i].Picture.IsNull()) {
            GameObject* pic = GameObject::Create("Picture", item);
            pic->AddComponent<RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {10, 0},
                                                      {ItemHeight - 16, ItemHeight - 16});
            pic->AddComponent<Image>(m_options[i].Picture)->PreserveAspect = true;
            // Leaves room for the picture: at item height 56 it spans 10 to 50 and the text starts
            // at 60.
            textLeft = ItemHeight + 4;
        }
        GameObject* text = GameObject::Create("Text", item);
        text->AddComponent<RectTransform>()->Stretch(textLeft, 0, 10, 0);
        auto* label = text->AddComponent<Label>(m_options[i].Text);
        if (font)
            label->SetFont(font);
        label->SetFontSize(size);
        label->SetColor(ItemTextColor);
        label->SetAlignment(HorizontalAlignment::Left, VerticalAlignment::Middle);
        label->SetWrapping(TextWrapping::NoWrap);
    }
}

}  // namespace Engine
