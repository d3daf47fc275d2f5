#include "app/StoryHandOver.h"

#include "engine/Runtime.h"

namespace GW {

StoryHandOver& StoryHandOver::Current() {
    // Outside a runtime nothing can load a scene; a detached value keeps such callers harmless.
    static StoryHandOver detached;
    auto* runtime = Engine::Runtime::Current();
    return runtime ? runtime->Get<StoryHandOver>() : detached;
}

}  // namespace GW
