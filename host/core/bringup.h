#pragma once
// Start-up after the options were parsed: library binding, image creation, PCI list and the
// two passes over the boards (attach and load; connect or test buffer).
#include <string>

struct HostState;

// Steps that can end the program return its exit code (0 to go on).
int CreateCompleteEvents(HostState& host);
int BindLibrary(HostState& host);
int MakeImageIfAsked(HostState& host);
void ReadPciList(HostState& host);
// Both return false when a stop was requested (the caller goes to the teardown).
bool AttachAndLoadBoards(HostState& host);
bool ConnectOrSetUpBuffers(HostState& host);
