// One controller per Windows directory: the first claims an abstract local socket named after
// the directory; a second start finds it taken, asks the first to come to the front and ends.
#pragma once

#include <string>

// True when this process is the only controller for windowsDir; it then keeps the claim for
// its lifetime. False when another runs: that one has been asked to come to the front.
bool ClaimSingleInstance(const std::string& windowsDir);
// Called (on a thread of its own) when a second start asks this controller to come forward.
void SetBringToFrontHandler(void (*handler)());
