#pragma once

#include <string_view>

namespace Engine {

class GameObject;
class Runtime;

// The script driver's UI commands: tap NAME, select NAME OPTION, expect NAME TEXT,
// scroll NAME PIXELS. The display serves "shot".
class UiScriptCommands {
public:
    static void Register();
    // The first active object, depth first from the roots, whose name is `nameOrPath`, or whose
    // path is it or ends with "/" and it, and that carries a component T.
    template <class T>
    static T* FindActive(const Runtime& runtime, std::string_view nameOrPath);
    // Whether the object's name is `nameOrPath`, or its path is it or ends with "/" and it.
    static bool Matches(const GameObject& object, std::string_view nameOrPath);
};

}  // namespace Engine

#include "engine/Runtime.h"

namespace Engine {

template <class T>
T* UiScriptCommands::FindActive(const Runtime& runtime, std::string_view nameOrPath) {
    std::vector<const GameObject*> stack;
    for (size_t i = runtime.RootCount(); i-- > 0;)
        stack.push_back(runtime.Root(i));
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf() || o->IsDestroyed())
            continue;
        if (Matches(*o, nameOrPath))
            if (T* t = o->GetComponent<T>(); t && t->IsEnabled())
                return t;
        for (size_t i = o->ChildCount(); i-- > 0;)
            stack.push_back(o->Child(i));
    }
    return nullptr;
}

}  // namespace Engine
