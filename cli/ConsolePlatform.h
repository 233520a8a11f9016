#pragma once

// The few things of zelta-update that differ between systems: whether stderr is a terminal and
// how wide it is, and the interrupt signals (SIGINT, SIGTERM; on Windows the console's Ctrl+C,
// Ctrl+Break and close events).

bool StderrIsTerminal();
// Columns of the terminal on stderr; 80 when unknown.
int TerminalColumns();

// Installs the handlers that count interrupts; false when that failed.
bool InstallInterruptHandlers();
// Restores the system's handling of the interrupts.
void RemoveInterruptHandlers();
// Blocks until an interrupt arrives (true) or WakeInterruptWaiter is called (false).
bool WaitForInterrupt();
// Makes a WaitForInterrupt return false (any thread).
void WakeInterruptWaiter();
