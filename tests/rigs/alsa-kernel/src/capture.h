/* What rawcap and seqcap share: a preallocated record of what arrived and
 * when (CLOCK_MONOTONIC), the signals that end a capture, the real-time
 * priority of the reading thread, and the OUT file format:
 *   "CLOSED <ns>", then "R <ns> <hex bytes>" per record, "ERR <ns> <code>"
 *   for a failed read.
 */
#ifndef VOLBREN_RIG_CAPTURE_H
#define VOLBREN_RIG_CAPTURE_H

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

struct rec {
  int64_t t;
  uint32_t off, len; /* into the byte store */
  int err;
};
#define MAX_RECS (1 << 18)
#define MAX_BYTES (1 << 24)
static struct rec* recs;
static unsigned char* bytes;
static size_t nrecs, nbytes;
static volatile sig_atomic_t stop;

static void on_signal(int sig) {
  (void)sig;
  stop = 1;
}

/* Allocates the record and makes SIGTERM, SIGUSR1 and SIGINT set `stop`,
 * without SA_RESTART: a blocking read returns EINTR. */
static void begin_capture(void) {
  recs = calloc(MAX_RECS, sizeof *recs);
  bytes = malloc(MAX_BYTES);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGUSR1, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
}

static void go_realtime(void) {
  struct sched_param sp = {.sched_priority = 45};
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

/* `n` bytes that arrived at `t`, or a failure `err` != 0 (with n == 0). */
static void store(int64_t t, const unsigned char* b, size_t n, int err) {
  if (nrecs >= MAX_RECS || nbytes + n > MAX_BYTES) return;
  recs[nrecs].t = t;
  recs[nrecs].off = (uint32_t)nbytes;
  recs[nrecs].len = (uint32_t)n;
  recs[nrecs].err = err;
  memcpy(bytes + nbytes, b, n);
  nbytes += n;
  nrecs++;
}

/* Writes the record to `path`; non-zero when it cannot. */
static int write_records(const char* path, int64_t closed) {
  FILE* out = fopen(path, "w");
  if (!out) return 1;
  fprintf(out, "CLOSED %lld\n", (long long)closed);
  for (size_t i = 0; i < nrecs; ++i) {
    if (recs[i].err != 0) {
      fprintf(out, "ERR %lld %d\n", (long long)recs[i].t, recs[i].err);
      continue;
    }
    fprintf(out, "R %lld ", (long long)recs[i].t);
    for (uint32_t k = 0; k < recs[i].len; ++k) fprintf(out, "%02X", bytes[recs[i].off + k]);
    fputc('\n', out);
  }
  fclose(out);
  return 0;
}

#endif
