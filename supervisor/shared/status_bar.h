// The status line: a one-line summary (the web workflow's address or Wi-Fi state, the
// running file or "REPL" or "Done", the firmware version) sent as the terminal's window
// title, "\x1b]0;" ... "\x1b\\". The console terminal of a display shows it in its status
// area. supervisor.status_bar switches it per output.
#pragma once

void supervisor_status_bar_init(void);
// Writes the line now, unless suspended (then it is written after the resume).
void supervisor_status_bar_update(void);
// Queues the writing; with force_dirty it is written even when nothing changed.
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend(void);
void supervisor_status_bar_resume(void);
// Sends an empty title, unless suspended.
void supervisor_status_bar_clear(void);
