#pragma once
// The length of the time slices the scheduler gives a thread. A thread that mostly waits for a
// partner and then works briefly does best with short ones: woken on a CPU that another thread
// keeps busy, it runs at once instead of after that thread's slice (where the scheduler takes
// the slice into account; elsewhere the request changes nothing). The share of CPU time each
// thread gets stays the same.
namespace platform {

// Asks short slices for the calling thread, once per thread (later calls cost a look at a
// flag); nothing happens where the system has no such request or refuses it.
void PreferShortTimeSlices();

}  // namespace platform
