#pragma once

// The console's text attribute of the start given back without waiting for the console lock,
// for a handler that ends the process at once while another thread may be writing.
namespace platform::win32 {

void RestoreConsoleAttributeAtOnce();

}  // namespace platform::win32
