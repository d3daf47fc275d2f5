#pragma once

namespace GW {

class ContentManager;

// The content service if it is still alive, without creating it. Components that take back a
// subscription when they are destroyed use this: when the whole world is torn down the service's
// object may already be gone, and asking for the instance would reach a freed object or make a
// new one in a dying world.
ContentManager* LiveContentManager();

}  // namespace GW
