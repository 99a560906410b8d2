#pragma once

#include <atomic>

class CQuentactrl1;
struct TransportState;

// Silences the keyboard when the program ends from outside (a termination
// signal, or the toolkit ending the process after its display went away):
// with a device open, does what Stop does to it. Runs its work once, however
// many ways the end arrives; later calls do nothing.
class ExitStop {
 public:
  ExitStop(CQuentactrl1& ctl, const TransportState& transport) : ctl_(ctl), transport_(transport) {}

  void Run();

 private:
  CQuentactrl1& ctl_;
  const TransportState& transport_;
  std::atomic<bool> ran_{false};
};
