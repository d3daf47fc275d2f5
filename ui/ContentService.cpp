#include "ui/ContentService.h"

#include "content/ContentManager.h"
#include "engine/Runtime.h"

namespace GW {

ContentManager* LiveContentManager() {
    auto* rt = Engine::Runtime::Current();
    if (!rt)
        return nullptr;
    // Services live on root objects that survive scene loads; a freed root is no longer listed.
    for (size_t i = 0; i < rt->RootCount(); ++i)
        if (auto* content = rt->Root(i)->GetComponent<ContentManager>())
            return content;
    return nullptr;
}

}  // namespace GW
