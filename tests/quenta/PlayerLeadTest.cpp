// The player handing messages to a device that wants them a lead ahead of
// their due times, on the hand-moved clock: what it hands over when, and
// that tags and the end still come at the due times.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "quenta/Player.h"
#include "tests/quenta/ManualClock.h"

// Catches the dialog's tempo write half-way, as a dialog thread descheduled
// in the middle of it leaves it: the count odd, the fields not yet complete.
struct PlayerProbe {
  static void BeginTempoWrite(Player& player) { player.seq_.fetch_add(1); }
  static void EndTempoWrite(Player& player) { player.seq_.fetch_add(1); }
};

namespace {

constexpr int64_t kMs = ManualClock::kMs;

// The hand-moved clock, with something to do as a run begins (on the
// dialog's thread, just before the player's thread starts).
class StartingClock : public ManualClock {
 public:
  void RunBegins() override {
    ManualClock::RunBegins();
    if (onRunBegins) onRunBegins();
  }
  std::function<void()> onRunBegins;
};
constexpr int64_t kLeadNs = 5 * kMs;

struct Event {
  std::string what;  // "send 10", "tag 7", "end"
  int64_t atMs;      // clock time, from the start
  int64_t dueMs;     // the due time passed with it, from the start
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.what << " at " << e.atMs << " due " << e.dueMs;
}

class PlayerLeadTest : public testing::Test {
 protected:
  // Messages at `times` ms, the one at `tagAt` tagged 7.
  void Start(std::vector<int32_t> times, int32_t tagAt) {
    std::vector<ScheduledMsg> msgs;
    for (int32_t t : times) msgs.push_back({0x90, 60, 100, t, t == tagAt ? 7 : 0});
    Player::Hooks hooks;
    hooks.leadNs = [this] { return lead.load(); };
    hooks.send = [this](const ScheduledMsg& msg, int64_t due) {
      Record("send " + std::to_string(msg.timeMs), due);
      return true;
    };
    hooks.tagPlayed = [this](const ScheduledMsg& msg, int64_t due) {
      Record("tag " + std::to_string(msg.tag), due);
    };
    hooks.playEnd = [this] { Record("end", clock.Now()); };
    // The hand-moved clock stands still: Start anchors at this same time, and
    // the player thread may record before Start returns.
    start = clock.Now();
    EXPECT_EQ(player.Start(std::move(msgs), std::move(hooks)), start);
  }
  void Record(std::string what, int64_t due) {
    events.push_back({std::move(what), (clock.Now() - start) / kMs, (due - start) / kMs});
  }
  void PlayTo(int64_t ms) { clock.AdvanceTo(start + ms * kMs); }

  std::atomic<int64_t> lead{kLeadNs};
  StartingClock clock;
  Player player{clock};
  int64_t start = 0;
  std::vector<Event> events;  // written by the player thread between steps
};

TEST_F(PlayerLeadTest, HandsOverALeadAheadAndReportsTagsAndTheEndAtTheirDueTimes) {
  Start({0, 10, 20, 30}, 10);
  PlayTo(100);
  const std::vector<Event> want = {
      {"send 0", 0, 0},    {"send 10", 5, 10},  {"tag 7", 10, 10},
      {"send 20", 15, 20}, {"send 30", 25, 30}, {"end", 30, 30},
  };
  EXPECT_EQ(events, want);
}

// The device's period grew while playing: from the player's next wake-up
// on, messages are handed over the new lead ahead.
TEST_F(PlayerLeadTest, ALeadThatGrowsIsFollowedFromTheNextWakeUp) {
  Start({0, 10, 20, 30, 40}, -1);
  PlayTo(12);
  lead = 15 * kMs;
  PlayTo(100);
  const std::vector<Event> want = {
      {"send 0", 0, 0},    {"send 10", 5, 10},  {"send 20", 15, 20},
      {"send 30", 15, 30}, {"send 40", 25, 40}, {"end", 40, 40},
  };
  EXPECT_EQ(events, want);
}

TEST_F(PlayerLeadTest, StopAfterAnEarlyHandOverEndsEverythingAtOnce) {
  Start({0, 10, 20, 30}, 30);
  PlayTo(27);  // the last message is with the device, its tag not yet due
  ASSERT_EQ(events.back(), (Event{"send 30", 25, 30}));
  const std::size_t before = events.size();
  EXPECT_TRUE(player.Stop());  // cut short: the device must drop its backlog
  PlayTo(100);
  EXPECT_EQ(events.size(), before);  // no tag, no end
}

TEST_F(PlayerLeadTest, ATempoChangeMovesTheHandOverAndTheReportsAfterIt) {
  Start({0, 10, 20, 30}, 20);
  PlayTo(12);
  // Twice as fast from schedule position 10 ms, reached at 10 ms.
  player.SetTempoFrom(100, start + 10 * kMs, 10.0);
  PlayTo(100);
  const std::vector<Event> want = {
      {"send 0", 0, 0},  {"send 10", 5, 10},  {"send 20", 12, 15},
      {"tag 7", 15, 15}, {"send 30", 15, 20}, {"end", 20, 20},
  };
  EXPECT_EQ(events, want);
}

// Right after Play the dialog begins a tempo write and is descheduled: the
// player plays from the tempo Start handed it (not the whole song at once,
// late), and follows the tempo the dialog writes once it goes on.
TEST_F(PlayerLeadTest, StartsOnItsOwnTempoWhileTheDialogIsHalfWayThroughATempoWrite) {
  clock.onRunBegins = [this] { PlayerProbe::BeginTempoWrite(player); };
  Start({0, 10, 20, 30}, -1);
  PlayTo(12);
  PlayerProbe::EndTempoWrite(player);
  player.SetTempoFrom(100, start + 12 * kMs, 12.0);  // twice as fast from 12 ms on
  PlayTo(100);
  const std::vector<Event> want = {
      {"send 0", 0, 0},    {"send 10", 5, 10}, {"send 20", 12, 16},
      {"send 30", 16, 21}, {"end", 21, 21},
  };
  EXPECT_EQ(events, want);
}

}  // namespace
