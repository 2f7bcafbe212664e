// Reading one XML entry of a ZIP archive in parts on several threads, for the parts of a
// workbook that are one long run of alike elements (the rows of a sheet, the items of a
// shared string table).
//
// The entry inflates on a thread of its own. The document's start is parsed in order by a
// head handler until it pauses (XmlHandler::pause) at the element whose content is the long
// run; that content is cut before each start tag of a given name into parts, which workers
// parse at once, each with a handler of its own, in the context written out at the pause.
// The parts' handlers are handed back in document order as they finish.
//
// The attempt gives up at any failure (of the XML, of a handler, of the archive, of a thread
// or an allocation): the caller then reads the entry in order, with fresh handlers, and so
// every failure is reported exactly as reading in order reports it, and results are the
// same either way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "parse/containers/xml_stream.h"
#include "parse/containers/zip_archive.h"

namespace vexmar::parse {

struct XmlPartsPlan {
  // Parses the document's start in order; pauses where the parts begin. If it never pauses,
  // it parses the whole document, in order.
  XmlHandler* head = nullptr;
  // The name of the elements before which the run is cut, as written, prefix and all ("row",
  // "table:table-row"). A cut that lands anywhere but between two of them (in a comment, say)
  // makes a part fail; a run whose elements are written otherwise is read in order.
  std::string cut_before;
  // The handler of part `index` (0: the part right after the pause); called on the workers.
  std::function<std::unique_ptr<XmlHandler>(size_t index)> make_part;
  // Takes in a part's handler after its part parsed; called in document order on the
  // calling thread. Answers true when taken in, false to give up (the entry is then read in
  // order). A failure ends the read with that failure: only for failures whose text reading
  // in order gives as well, at the same element or before it.
  std::function<Result<bool>(XmlHandler& part)> absorb;
  // Whether a part may end the element paused at and begin another of its name in its place
  // (see XmlStream): for runs that go on in the next such element, as rows in the next sheet.
  bool parts_may_replace_paused = false;
  // The elements the whole entry may hold (see ElementBudget). The head fails beyond it; parts
  // that take the count beyond it give up, and reading in order then fails at the same element,
  // unless `budget_ends_read`: reading in order never ends early without a failure (as the
  // reading of one ODS sheet stops after it), so the part that takes the count beyond the
  // budget, once taken in, ends the read with the budget's failure at once.
  ElementBudget budget = {};
  bool budget_ends_read = false;
};

// Reads the entry as planned with up to `threads` threads. Answers true when it was read,
// false when the attempt gave up (the caller then reads the entry in order), or absorb's
// failure. An entry too small to gain from parts is left to the caller at once.
Result<bool> read_xml_in_parts(const ZipArchive& archive, uint64_t index, const XmlPartsPlan& plan,
                               size_t threads);

// Hands on the next block of a document; false once the reader has given up.
using XmlBlockPush = std::function<bool(std::string block)>;
// Hands on a whole document block by block, on a thread of its own; answers whether all of it
// was handed on.
using XmlBlockProducer = std::function<bool(const XmlBlockPush& push)>;

// The same for a document `produce` hands on as it comes (as the entry inflates).
Result<bool> read_xml_blocks_in_parts(const XmlBlockProducer& produce, const XmlPartsPlan& plan,
                                      size_t threads);

}  // namespace vexmar::parse
