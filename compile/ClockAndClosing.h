#pragma once

class CQuentactrl1;
struct CompilerState;

// After the line loop: the MIDI clock train from 0 to fourteen measures past
// the last line, the MIDI starts at the measures of the starting and intro
// markers, and the final MIDI stop. Clock, start and stop carry tag 0.
void QueueClockAndClosing(CQuentactrl1& ctl, const CompilerState& cs);
