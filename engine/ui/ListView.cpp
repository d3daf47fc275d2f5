/*
 * Shows a long list through a pool of rows that are reused as it scrolls. SizeContent stores the
 * model's item count in m_count and sizes the content; BindRows clamps the visible range to that
 * count, so it has to run second. Bind then frees the rows outside the range and gives them to
 * items that lack one.
 */
#include "engine/ui/ListView.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"

namespace Engine {

ScrollView* ListView::Scroll() const {
    return GetComponent<ScrollView>();
}

// The template's size delta is its height only while its vertical anchors are equal; a negative
// one counts as 0.
float ListView::RowHeight() const {
    if (ItemHeight > 0)
        return ItemHeight;
    auto* rt = RowTemplate ? RowTemplate->GetComponent<RectTransform>() : nullptr;
    return rt ? std::max(0.f, rt->SizeDelta().Y) : 0.f;
}

void ListView::Update() {
    SizeContent();
    BindRows();
}

// The flag makes the next Bind free even rows whose item stays in range; it stays set while
// BindRows returns early.
void ListView::Reload() {
    m_reload = true;
    MarkLayoutChanged();
}

void ListView::SizeContent() {
    ScrollView* scroll = Scroll();
    if (!scroll || !scroll->Content)
        return;
    m_count = Model ? Model->ItemCount() : 0;
    float height = PaddingTop + PaddingBottom;
    // Spacing goes between rows only: three rows of 40 with Spacing 10 take 3 * 50 - 10 = 140,
    // plus the padding.
    if (m_count > 0)
        height += static_cast<float>(m_count) * Stride() - Spacing;
    RectTransform* content = scroll->Content;
    // Only a content that does not stretch vertically can take the height as its size.
    if (content->AnchorMin().Y == content->AnchorMax().Y)
        content->SetSizeDelta({content->SizeDelta().X, height});
}

void ListView::BindRows() {
    ScrollView* scroll = Scroll();
    const float stride = Stride();
    if (!scroll || !scroll->Content || !Model || !RowTemplate || stride <= 0)
        return;
    auto* viewport = GetComponent<RectTransform>();
    const float view = viewport ? viewport->Rect().H : 0;
    // Past an end (a drag pulls there, a spring brings it back) the rows follow the offset too.
    const float top = scroll->Offset() - PaddingTop;
    const auto margin = static_cast<double>(Margin);
    // With stride 50, top 120, view 200 and Margin 2, first is 2 - 2 = 0 and last is 7 + 2 = 9, so
    // items 0 to 8 get rows. Doubles let both ends go below zero before they are clamped or
    // compared.
    const double first = std::max(0.0, std::floor(top / stride) - margin);
    const double last =
        std::min(static_cast<double>(m_count), std::ceil((top + view) / stride) + margin);
    if (last <= first)
        Bind(0, 0);
    else
        Bind(static_cast<size_t>(first), static_cast<size_t>(last));
}

void ListView::Bind(size_t first, size_t last) {
    // Rows that keep their item keep everything; only those that come into the range are bound.
    for (Row& row : m_rows)
        if (m_reload || row.Item < first || row.Item >= last)
            row.Item = NONE;
    m_reload = false;
    auto* content = Scroll()->Content->Owner();
    while (m_rows.size() < last - first) {
        GameObject* copy = GetRuntime().Instantiate(*RowTemplate, content);
        if (!copy)
            return;
        Model->Prepare(*copy);
        m_rows.push_back({copy, NONE});
    }
    const float height = RowHeight();
    size_t spare = 0;
    for (size_t item = first; item < last; ++item) {
        if (RowOf(item))
            continue;
        // Ends inside the pool: it has at least last - first rows, and those still bound hold
        // distinct items of the range.
        while (m_rows[spare].Item != NONE)
            ++spare;
        Row& row = m_rows[spare];
        row.Item = item;
        // Hung from the content's top edge across its full width; y points up, so the distance
        // down is negated.
        if (auto* rt = row.Object->GetComponent<RectTransform>()) {
            rt->SetAnchors({0, 1}, {1, 1});
            rt->SetPivot({0.5f, 1});
            rt->SetSizeDelta({0, height});
            rt->SetAnchoredPosition({0, -ItemTop(item)});
        }
        Model->Bind(*row.Object, item);
        row.Object->SetActive(true);
    }
    for (Row& row : m_rows)
        if (row.Item == NONE)
            row.Object->SetActive(false);
}

GameObject* ListView::ShowItem(size_t index) {
    SizeContent();
    ScrollView* scroll = Scroll();
    if (!scroll || index >= m_count)
        return nullptr;
    const float top = ItemTop(index);
    scroll->ScrollSpanIntoView(top, top + RowHeight());
    BindRows();
    return RowOf(index);
}

// Climbs the parents, so a control inside a row finds its row; a spare row gives NONE.
size_t ListView::ItemAt(const GameObject* object) const {
    for (; object; object = object->Parent())
        for (const Row& row : m_rows)
            if (row.Object == object)
                return row.Item;
    return NONE;
}

GameObject* ListView::RowOf(size_t index) const {
    for (const Row& row : m_rows)
        if (row.Item == index)
            return row.Object;
    return nullptr;
}

size_t ListView::FirstBoundItem() const {
    // NONE is the largest size_t, so spare rows never win the minimum.
    size_t first = NONE;
    for (const Row& row : m_rows)
        first = std::min(first, row.Item);
    return first;
}

size_t ListView::FindItem(const std::string& id) const {
    const size_t count = Model ? Model->ItemCount() : 0;
    for (size_t i = 0; i < count && !id.empty(); ++i)
        if (Model->ItemId(i) == id)
            return i;
    return NONE;
}

}  // namespace Engine
