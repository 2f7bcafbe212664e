/*
 * Guesses record starts by quote parity. Slices are counted in parallel; an odd total before a
 * slice means it opens inside quotes, so counts 3 and 2 put the third slice inside. All counts
 * must be finished before any guess is made.
 */
#include "merge/load/delimited_scan.h"

#include "base/concurrency.h"

namespace vexmar::merge {

std::vector<size_t> guess_record_boundaries(std::string_view text, size_t begin, size_t parts) {
  std::vector<size_t> starts{begin};
  if (parts <= 1 || begin >= text.size()) return starts;
  size_t span = (text.size() - begin) / parts;
  if (span == 0) return starts;
  std::vector<size_t> slice_quotes(parts, 0);
  parallel_for(parts, [&](size_t part) {
    size_t from = begin + part * span;
    size_t to = part + 1 == parts ? text.size() : from + span;
    slice_quotes[part] = parse::count_quotes(text, from, to);
  });
  std::vector<size_t> guesses(parts, std::string_view::npos);
  parallel_for(parts - 1, [&](size_t index) {
    size_t part = index + 1;
    size_t quotes = 0;
    for (size_t i = 0; i < part; ++i) quotes += slice_quotes[i];
    guesses[part] = parse::line_start_outside_quotes(text, begin + part * span, quotes % 2 == 1);
  });
  for (size_t part = 1; part < parts; ++part) {
    size_t guess = guesses[part];
    // Starts must strictly increase: a line spanning several slices can yield the same guess
    // twice.
    if (guess != std::string_view::npos && guess < text.size() && guess > starts.back())
      starts.push_back(guess);
  }
  return starts;
}

}  // namespace vexmar::merge
