/* The test schedule the driver (vdrive) plays; check.py expects the same.
 *
 *   - FA (start) at 0 ms;
 *   - MIDI clock F8, 24 per quarter at 120 bpm (one every 20.833 ms, rounded
 *     down to whole ms as the schedule holds ms): 240 clocks over 5 s;
 *   - a note on/off pair every 10 ms: note on at 10k ms, note off at 10k+5 ms,
 *     note number and velocity varying so that content and order can be checked;
 *   - FC (stop) and B0 7B 00 (all notes off) at 5000 ms.
 * Sort: by time, queue order kept at equal times (stable), as the player does.
 */
#ifndef RIG_SCHEDULE_H
#define RIG_SCHEDULE_H

#ifdef __cplusplus
extern "C" {
#endif

struct rig_msg {
  int status, data1, data2;
  int time_ms;
};

#define RIG_LEN_MS 5000
#define RIG_MAX_MSGS 2000

/* Fills `out` (RIG_MAX_MSGS entries) in queue order; returns the count. */
static inline int rig_schedule(struct rig_msg* out) {
  int n = 0;
  out[n++] = (struct rig_msg){0xFA, 0, 0, 0};
  for (int i = 0; i < 240; ++i) out[n++] = (struct rig_msg){0xF8, 0, 0, i * 125 / 6};
  for (int k = 0; k < RIG_LEN_MS / 10; ++k) {
    const int note = 36 + k % 48, vel = 1 + k % 127;
    out[n++] = (struct rig_msg){0x90, note, vel, k * 10};
    out[n++] = (struct rig_msg){0x80, note, 0, k * 10 + 5};
  }
  out[n++] = (struct rig_msg){0xFC, 0, 0, RIG_LEN_MS};
  out[n++] = (struct rig_msg){0xB0, 123, 0, RIG_LEN_MS};
  return n;
}

#ifdef __cplusplus
}
#endif
#endif
