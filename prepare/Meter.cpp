/*
 * Time-signature helpers. They give a meter's text, its true length in quarter notes, and the
 * quarters the keyboard counts for the four meters it writes (2/4, 3/4, 4/4, 6/8). WrittenFits
 * divides a meter's length by each candidate's counted quarters and keeps only whole quotients of
 * at least 1. WrittenAdvice turns the first fit, and a second if there is one, into a sentence.
 */
#include "prepare/Meter.h"

#include <cmath>

namespace prep {

std::string Meter::text() const {
  // Above power 30, denominator() would shift past an int's range, so the power is printed
  // instead.
  if (denominatorPower > 30)
    return std::to_string(numerator) + "/2^" + std::to_string(denominatorPower);
  return std::to_string(numerator) + "/" + std::to_string(denominator());
}

int Meter::quartersPerMeasure() const {
  if (denominatorPower == 2 && numerator >= 2 && numerator <= 4) return numerator;
  // 6/8 is counted as its length of three quarter notes.
  if (denominatorPower == 3 && numerator == 6) return 3;
  return 0;
}

double Meter::quarters() const {
  // Powers above 6 fall back to 4 quarters, so denominator() is only reached for powers of at most
  // 6.
  if (numerator <= 0 || denominatorPower > 6) return 4;
  return numerator * 4.0 / denominator();
}

std::optional<Meter> ParseMeter(std::string_view text) {
  for (const Meter m : {Meter{2, 2}, Meter{3, 2}, Meter{4, 2}, Meter{6, 3}})
    if (text == m.text()) return m;
  return std::nullopt;
}

std::vector<WrittenFit> WrittenFits(const Meter& m) {
  std::vector<WrittenFit> fits;
  const double q = m.quarters();
  // A compound meter stays in dotted beats; a simple one in plain beats.
  const std::vector<Meter> order = m.compound()
                                       ? std::vector<Meter>{Meter{6, 3}}
                                       : std::vector<Meter>{Meter{4, 2}, Meter{3, 2}, Meter{2, 2}};
  for (const Meter& w : order) {
    // For 6/4 (q = 6): 4/4 gives 1.5 and is dropped, 3/4 gives 2 and 2/4 gives 3, so 3/4 comes
    // first. per >= 1 drops candidates longer than the meter, such as 4/4 for 2/4.
    const double per = q / w.quartersPerMeasure();
    if (per >= 1 && std::fabs(per - std::round(per)) < 1e-9)
      fits.push_back({w, static_cast<int>(std::lround(per))});
  }
  return fits;
}

std::string WrittenAdvice(const Meter& m) {
  static const char* const kCount[] = {"one", "two", "three", "four", "five", "six"};
  // kCount is indexed by n - 1; `per` is at least 1 in every fit, so the index is never negative.
  const auto times = [](int n) { return n <= 6 ? std::string(kCount[n - 1]) : std::to_string(n); };
  const std::vector<WrittenFit> fits = WrittenFits(m);
  if (fits.empty()) return {};
  const std::string w = fits[0].meter.text();
  std::string s = "each measure of " + m.text() + " as " + times(fits[0].per) + " of " + w;
  if (fits.size() > 1)
    s += " (--meter " + fits[1].meter.text() + " writes " + times(fits[1].per) + ")";
  return s;
}

}  // namespace prep
