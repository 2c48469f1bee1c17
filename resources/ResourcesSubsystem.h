#pragma once
// The resources' registration: start-up and the test fixtures call it once
// before using resources (it registers the foundation first). It adds the resources' reset to the global reset:
// the registry forgets every entry and the extension list empties (resources
// still held are not deleted; their holders release them). Calling it again
// does nothing. Resource classes are registered by the start-up class list.
void RegisterResourcesSubsystem();
