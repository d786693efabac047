#pragma once

namespace platform {

// What screen readers are told of the toolkit's own controls where its defaults say too
// little: a combo box given an accessible name is called by that name, its text being its
// value (the default names a combo box by its text on this platform).
void installAccessibleNames();

} // namespace platform
