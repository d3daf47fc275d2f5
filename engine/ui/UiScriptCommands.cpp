/*
 * Lets a script press, set, read and scroll controls of the live scene by name. Each command looks
 * its target up afresh, so nothing is kept between commands, and answers with a Result whose
 * failure text starts with the command's word. Names with a # or @ mark go through the list
 * helpers first, since a list item may have no row until the list has scrolled to it; other names
 * are searched for in the object tree. The commands reach the script driver through Register,
 * which runs during static initialisation.
 */
#include "engine/ui/UiScriptCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/ScriptDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"

namespace Engine {

namespace {

using Result = ScriptDriver::Result;
using Command = ScriptDriver::Command;

// Drops one enclosing pair of quotes and leaves inner ones alone. The size check keeps a lone
// quote, which is both front and back, as it is.
std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// The first shown list whose rows are copies of an object named `rowName`.
ListView* FindList(const Runtime& rt, std::string_view rowName) {
    // An explicit stack walks the tree depth first. Roots and children are pushed in reverse so
    // that they pop in scene order, which decides which of several matching lists wins.
    std::vector<const GameObject*> stack;
    for (size_t i = rt.RootCount(); i-- > 0;)
        stack.push_back(rt.Root(i));
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        // Skipping here also leaves out everything below a hidden or destroyed object, as its
        // children are never pushed.
        if (!o->ActiveSelf() || o->IsDestroyed())
            continue;
        if (auto* list = o->GetComponent<ListView>();
            list && list->IsEnabled() && list->RowTemplate && list->RowTemplate->Name() == rowName)
            return list;
        for (size_t i = o->ChildCount(); i-- > 0;)
            stack.push_back(o->Child(i));
    }
    return nullptr;
}

// The button must sit on the row object itself, not on a child. A null row gives the same failure
// as a row without a button.
Result ClickRow(const Command& c, GameObject* row) {
    auto* button = row ? row->GetComponent<Button>() : nullptr;
    if (!button)
        return Result::Failed("tap: the row of '" + c.Args[0] + "' has no button");
    if (!button->Interactable())
        return Result::Failed("tap: button '" + c.Args[0] + "' is not interactable");
    button->Click();
    return Result::Ok();
}

// The row of the item "#3" (the fourth) or "@id" (the one the list's model names so) in `list`,
// scrolled into view; `ref` is the part from the mark on, `verb` names the command in errors.
Result ShowListItem(ListView& list, std::string_view ref, const std::string& name, const char* verb,
                    GameObject*& row) {
    const std::string key(ref.substr(1));
    size_t item = ListView::NONE;
    if (ref[0] == '@') {
        item = list.FindItem(key);
    } else {
        // The whole key must be a number: "3x" stops early, and an empty key or "-1" does not
        // parse as an unsigned value.
        auto r = std::from_chars(key.data(), key.data() + key.size(), item);
        if (r.ec != std::errc() || r.ptr != key.data() + key.size())
            return Result::Failed(std::string(verb) + ": '" + key + "' in '" + name +
                                  "' is not an item index");
    }
    // An unknown id and an index the list cannot show both end as a null row. Callers test `row`,
    // not the Result, to tell success from failure.
    row = item == ListView::NONE ? nullptr : list.ShowItem(item);
    if (!row)
        return Result::Failed(std::string(verb) + ": the list has no item '" + std::string(ref) +
                              "' (" + std::to_string(list.ItemCount()) + " items)");
    return Result::Ok();
}

// "Row#3" taps a list's fourth item, "Row@id" the item the list's model names so; the list
// scrolls it into view first. A plain "Row" taps the first item the list holds a row for.
std::optional<Result> TapListItem(const Command& c, Runtime& rt) {
    const std::string& name = c.Args[0];
    const size_t mark = name.find_first_of("#@");
    ListView* list = FindList(rt, std::string_view(name).substr(0, mark));
    // No value means "not a list matter", and Tap goes on to buttons and drop-downs; a Result,
    // good or bad, ends the command.
    if (!list)
        return std::nullopt;
    if (mark == std::string::npos) {
        // A list shown this frame binds its rows at the next UI pass.
        if (list->FirstBoundItem() == ListView::NONE) {
            // Content is sized before rows are bound, the same order the layout pass keeps.
            list->SizeContent();
            list->BindRows();
        }
        size_t first = list->FirstBoundItem();
        return first == ListView::NONE ? std::nullopt
                                       : std::optional(ClickRow(c, list->RowOf(first)));
    }
    GameObject* row = nullptr;
    if (Result shown = ShowListItem(*list, std::string_view(name).substr(mark), name, "tap", row);
        !row)
        return shown;
    return ClickRow(c, row);
}

// The order decides between equal names: list row, then button, then drop-down. A button that is
// not interactable fails the command; the search does not go on to a drop-down.
Result Tap(const Command& c, Runtime& rt, bool) {
    if (auto listed = TapListItem(c, rt))
        return *listed;
    if (auto* button = UiScriptCommands::FindActive<Button>(rt, c.Args[0])) {
        if (!button->Interactable())
            return Result::Failed("tap: button '" + c.Args[0] + "' is not interactable");
        button->Click();
        return Result::Ok();
    }
    if (auto* dropdown = UiScriptCommands::FindActive<Dropdown>(rt, c.Args[0])) {
        dropdown->OnPointerClick();
        return Result::Ok();
    }
    return Result::Failed("tap: no active button '" + c.Args[0] +
                          "' (names and paths a/b/c match)");
}

Result Select(const Command& c, Runtime& rt, bool) {
    auto* dropdown = UiScriptCommands::FindActive<Dropdown>(rt, c.Args[0]);
    if (!dropdown)
        return Result::Failed("select: no active drop-down '" + c.Args[0] + "'");
    const auto& options = dropdown->Options();
    const std::string& want = c.Args[1];
    int index = -1;
    // Option text goes before position, and the first of equal texts wins. With the options "2",
    // "1", "0", asking for "2" picks index 0.
    for (size_t i = 0; i < options.size() && index < 0; ++i)
        if (options[i].Text == want)
            index = static_cast<int>(i);
    if (index < 0) {
        // Otherwise the word may be a zero-based index: with three options "1" picks the second,
        // while "3" and "-1" are refused.
        int n = -1;
        auto r = std::from_chars(want.data(), want.data() + want.size(), n);
        if (r.ec == std::errc() && r.ptr == want.data() + want.size() && n >= 0 &&
            n < static_cast<int>(options.size()))
            index = n;
    }
    if (index < 0) {
        std::string list;
        for (auto& o : options)
            list += (list.empty() ? "" : ", ") + o.Text;
        return Result::Failed("select: '" + c.Args[0] + "' has no option '" + want +
                              "' (options: " + list + ")");
    }
    dropdown->Hide();
    dropdown->SetValue(index);
    return Result::Ok();
}

// "Row#3/Tag/Text" or "Row@id/Tag/Text": the label at that path inside a list item's row, the
// list scrolled to show it; a list holds rows only for the items in view.
std::optional<Result> FindListItemLabel(const Command& c, Runtime& rt, Label*& label) {
    // Three outcomes: a Result is a failure, no value with `label` set is a find, and no value
    // with `label` still null means the name has no list item form or no list matches it.
    const std::string& name = c.Args[0];
    const size_t mark = name.find_first_of("#@");
    const size_t slash = name.find('/');
    // The first slash must follow the mark. In "Row#3/Tag/Text" the mark is at 3 and the slash at
    // 5, so the item is "#3" and the inner path "Tag/Text".
    if (mark == std::string::npos || slash == std::string::npos || slash < mark)
        return std::nullopt;
    ListView* list = FindList(rt, std::string_view(name).substr(0, mark));
    if (!list)
        return std::nullopt;
    GameObject* row = nullptr;
    if (Result shown = ShowListItem(*list, std::string_view(name).substr(mark, slash - mark), name,
                                    "expect", row);
        !row)
        return shown;
    const std::string_view inner = std::string_view(name).substr(slash + 1);
    std::vector<GameObject*> stack{row};
    while (!stack.empty() && !label) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf() || o->IsDestroyed())
            continue;
        // The row itself is left out. A matching object without a Label leaves `label` null, so
        // the search goes on.
        if (o != row && UiScriptCommands::Matches(*o, inner))
            label = o->GetComponent<Label>();
        for (size_t i = o->ChildCount(); i-- > 0;)
            stack.push_back(o->Child(i));
    }
    if (!label)
        return Result::Failed("expect: no active label '" + std::string(inner) + "' in '" +
                              name.substr(0, slash) + "'");
    return std::nullopt;
}

Result Expect(const Command& c, Runtime& rt, bool) {
    Label* label = nullptr;
    if (auto failed = FindListItemLabel(c, rt, label))
        return *failed;
    if (!label)
        label = UiScriptCommands::FindActive<Label>(rt, c.Args[0]);
    if (!label)
        return Result::Failed("expect: no active label '" + c.Args[0] + "'");
    std::string want = Unquote(c.Rest);
    // Either form passes: the text as set, or its plain form.
    if (label->Text() == want || label->PlainText() == want)
        return Result::Ok();
    return Result::Failed("expect: label '" + c.Args[0] + "' shows \"" + label->Text() +
                          "\", not \"" + want + "\"");
}

// Positive pixels scroll down (the content moves up), as the wheel turned towards the user does.
Result Scroll(const Command& c, Runtime& rt, bool) {
    auto* view = UiScriptCommands::FindActive<ScrollView>(rt, c.Args[0]);
    if (!view)
        return Result::Failed("scroll: no active scroll view '" + c.Args[0] + "'");
    const std::string& text = c.Args[1];
    float pixels = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), pixels);
    // Parsing accepts "inf" and "nan", hence the finite check.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(pixels))
        return Result::Failed("scroll: '" + text + "' is not a number of pixels");
    auto* rect = view->GetComponent<RectTransform>();
    // Screen pixels become the view's own units: at scale 2, 100 pixels scroll 50 units. A view
    // not yet placed by a layout pass counts as scale 1, and the lower bound avoids dividing by
    // zero.
    float scale = rect && rect->PlacedInPass() >= 0 ? rect->WorldMatrix().Scale() : 1.f;
    view->ScrollBy(pixels / std::max(scale, 1e-6f));
    return Result::Ok();
}

}  // namespace

bool UiScriptCommands::Matches(const GameObject& o, std::string_view name) {
    if (o.Name() == name)
        return true;
    if (name.find('/') == std::string_view::npos)
        return false;
    std::string path = o.Path();
    // The suffix must begin at a path step: "b/c" matches "a/b/c" but not "a/xb/c". The size
    // comparison comes first, so the index cannot wrap below zero.
    return path == name || (path.size() > name.size() && path.ends_with(name) &&
                            path[path.size() - name.size() - 1] == '/');
}

// The handlers read Args[0], and Select and Scroll also Args[1], without checking, so the counts
// given here must keep covering what they read.
void UiScriptCommands::Register() {
    ScriptDriver::Register("tap", {1, 1, Tap});
    ScriptDriver::Register("select", {2, 2, Select});
    ScriptDriver::Register("expect", {1, -1, Expect});
    ScriptDriver::Register("scroll", {2, 2, Scroll});
}

}  // namespace Engine

namespace {
// Registered before main runs, so scripts that use them parse; the display also registers them.
const bool g_registered = (Engine::UiScriptCommands::Register(), true);
}  // namespace
