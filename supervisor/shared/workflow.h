// Workflows: the ways a computer reaches the board (USB, serial, web).
#pragma once

void supervisor_workflow_start(void);
void supervisor_workflow_reset(void);
void supervisor_workflow_request_background(void);
