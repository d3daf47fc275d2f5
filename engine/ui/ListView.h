#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace Engine {

class GameObject;
class ScrollView;

// What a ListView shows: how many items there are, and how one item looks on a row.
class ListModel {
public:
    virtual ~ListModel() = default;
    virtual size_t ItemCount() const = 0;
    // Called once for each row the list makes, before its first Bind (to hook up its controls).
    virtual void Prepare(GameObject&) {}
    // Shows item `index` on `row`, a copy of the list's row template that may have shown another.
    virtual void Bind(GameObject& row, size_t index) = 0;
    // A name of the item that stays when the list is sorted (scripts tap "Row@id"); "" for none.
    virtual std::string ItemId(size_t) const { return {}; }
};

// A vertical list over a model, beside the ScrollView that moves it (on the same object). It
// holds copies of the row template only for the items in view and a margin of Margin rows at
// either end, and binds them to other items as the view scrolls, so that a list of 100,000
// items costs what its screenful does. Rows are ItemHeight tall (0: the template's height), stacked
// with Spacing between them and stretched to the content's width. A list that is not shown makes
// and binds nothing.
class ListView final : public Component {
public:
    static constexpr size_t NONE = static_cast<size_t>(-1);

    ListModel* Model = nullptr;
    const GameObject* RowTemplate = nullptr;
    float ItemHeight = 0;
    float Spacing = 0, PaddingTop = 0, PaddingBottom = 0;
    size_t Margin = 2;

    // The model changed (items, their order or their texts): every row is bound again at the next
    // UI pass, and the content takes the new count's height.
    void Reload();
    size_t ItemCount() const { return Model ? Model->ItemCount() : 0; }
    // Where an item sits: units down from the content's top edge to its top.
    float ItemTop(size_t index) const { return PaddingTop + static_cast<float>(index) * Stride(); }
    float RowHeight() const;

    // Scrolls the least distance that shows the item whole, binds the rows there at once and
    // returns the item's row; null when there is no such item.
    GameObject* ShowItem(size_t index);
    // The item an object shows (a row or anything inside one), or NONE.
    size_t ItemAt(const GameObject* object) const;
    // The row showing an item now, or null.
    GameObject* RowOf(size_t index) const;
    // The smallest item that has a row now, or NONE.
    size_t FirstBoundItem() const;
    // Rows made so far, bound or spare.
    size_t RowCount() const { return m_rows.size(); }
    // The item named `id` by the model, or NONE.
    size_t FindItem(const std::string& id) const;

    // The UI pass, around the scroll view's own: SizeContent before it clamps the offset,
    // BindRows after it placed the content.
    void SizeContent();
    void BindRows();

protected:
    // Also without a UI pass (a world without a display), and before the first one.
    void Update() override;

private:
    struct Row {
        GameObject* Object;
        size_t Item;
    };
    ScrollView* Scroll() const;
    float Stride() const { return RowHeight() + Spacing; }
    void Bind(size_t first, size_t last);

    std::vector<Row> m_rows;
    size_t m_count = 0;
    bool m_reload = true;
};

}  // namespace Engine
