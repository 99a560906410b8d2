#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Songs with a known structure, built from a layout such as
// "intro:4,A:8+fill,B:8,break:1,A:8,ending:4": each letter is its own music
// (chords, instruments, drum groove, rhythm) and sounds alike each time it
// returns, with a melody that differs a little; "+fill" turns the section's
// last measure into a drum fill; "+swap" plays the section's chords with the
// instruments, rhythm and groove of another section (the same section under
// other instruments); "break" is a measure where every part hits once on the
// first beat and stops, "silence" a measure of nothing at all. A layout
// without an ending closes its plan with one on the last phrase.
struct StructuredSong {
  std::string layout;
  std::vector<uint8_t> bytes;  // a format 1 file, Division 480
  std::string plan;            // the plan the layout means, as --sections takes it
  int measures = 0;
};

// `numerator`/`denominator` is 4/4, 3/4 or 6/8. `seed` varies the melodies.
// `drums` false leaves channel 10 silent.
StructuredSong MakeStructuredSong(const std::string& layout, int numerator = 4, int denominator = 4,
                                  unsigned seed = 1, bool drums = true);

// The same layouts played by one band throughout: every section has the
// same piano and bass and differs in chords, added parts, groove and rhythm;
// a crash opens each section, fills take the whole measure or its second
// half and the bass runs through them, the last measure is one held chord; every note is played up
// to 12 ticks early or late. "+build" adds a guitar to the second half of a section: the same
// section, fuller; "+turn" moves its second half to other chords, higher up: the same section, its
// harmony moving on; "+stop" is a fill where the drums keep their groove and the piano and the
// held part rest for the section's last measure.
StructuredSong MakeBandSong(const std::string& layout, int numerator = 4, int denominator = 4,
                            unsigned seed = 1);

// A piece that never repeats itself: every measure new chords and rhythm.
StructuredSong MakeThroughComposed(int measures, unsigned seed = 1);

// One four-measure loop, played `measures` measures long.
StructuredSong MakeOneLoop(int measures);

// The table of structured songs the tests and the benchmark share: 4/4, 3/4
// and 6/8, fills, a break, phrases of 2, 4, 6, 8 and 16 measures, with and
// without drums.
struct StructuredCase {
  const char* layout;
  int numerator, denominator;
  bool drums;
};
const std::vector<StructuredCase>& StructuredCases();

// How far a suggested plan agrees with the true one: the boundaries (measures
// where an entry stands) found at the exact measure, and the measures whose
// section name agrees.
struct PlanAgreement {
  int trueBoundaries = 0, suggestedBoundaries = 0, matched = 0;
  int measures = 0, sameLabel = 0;
};
PlanAgreement ComparePlans(const std::string& truth, const std::string& suggested, int measures);
