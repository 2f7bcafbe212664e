#include "parse/containers/xml_parts.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "parse/parse_errors.h"

namespace vexmar::parse {
namespace {

// Inflated text is handed on in blocks of about this size; each becomes about one part.
constexpr size_t kBlockBytes = size_t{1} << 20;
// What may wait at once: inflated blocks not yet cut, and parts per worker not yet taken in.
constexpr size_t kQueuedBlocks = 8;
constexpr size_t kPartsPerWorker = 3;
constexpr size_t kMaxWorkers = 8;
// Of a start that runs long before the pause, the head keeps only about this much, and a run
// without a place to cut for this long is read in order instead, in the bounded memory of a
// stream.
constexpr size_t kMaxHeldBytes = size_t{32} << 20;
// Entries smaller than this are read in order.
constexpr uint64_t kMinPartsBytes = 2 * kBlockBytes;

// Blocks of inflated text, from the inflating thread to the one that cuts them into parts.
class BlockQueue {
 public:
  // Waits for room; false once the reader gave up.
  bool push(std::string block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return blocks_.size() < kQueuedBlocks || given_up_; });
    if (given_up_) return false;
    blocks_.push_back(std::move(block));
    changed_.notify_all();
    return true;
  }
  // The next block, or nothing once the inflater is done and every block taken.
  std::optional<std::string> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !blocks_.empty() || done_; });
    if (blocks_.empty()) return std::nullopt;
    std::string block = std::move(blocks_.front());
    blocks_.pop_front();
    changed_.notify_all();
    return block;
  }
  void finish(bool inflated) {
    std::lock_guard lock(mutex_);
    done_ = true;
    inflated_ = inflated;
    changed_.notify_all();
  }
  void give_up() {
    std::lock_guard lock(mutex_);
    given_up_ = true;
    changed_.notify_all();
  }
  // Whether the whole entry inflated; once pop() has answered nothing.
  bool inflated() {
    std::lock_guard lock(mutex_);
    return inflated_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> blocks_;
  bool done_ = false;
  bool inflated_ = false;
  bool given_up_ = false;
};

// Hands on the entry inflated, in blocks of about kBlockBytes.
bool inflate(const ZipArchive& archive, uint64_t index, const XmlBlockPush& push) {
  std::string block;
  Status streamed = archive.stream(index, [&](std::string_view chunk) -> Status {
    block.append(chunk);
    if (block.size() < kBlockBytes) return ok_status();
    if (!push(std::exchange(block, std::string()))) return fail("given up");
    return ok_status();
  });
  return streamed && (block.empty() || push(std::move(block)));
}

// The workers that parse the parts, and the parts' handlers until they are taken in.
class PartParsers {
 public:
  // `elements`: those the head reported before the parts.
  PartParsers(const XmlPartsPlan& plan, const XmlResumePoint& at, size_t workers, uint64_t elements)
      : plan_(plan), at_(at), elements_(elements) {
    for (size_t i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  PartParsers(const PartParsers&) = delete;
  PartParsers& operator=(const PartParsers&) = delete;
  ~PartParsers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  size_t workers() const { return threads_.size(); }

  void submit(std::string text, bool last) {
    std::lock_guard lock(mutex_);
    jobs_.push_back({parts_.size(), std::move(text), last});
    parts_.emplace_back();
    changed_.notify_all();
  }

  // Takes in the parsed parts in order, waiting while more than `outstanding` are not yet
  // taken in. False once a part failed; absorb's failure as it comes.
  Result<bool> take_in(size_t outstanding) {
    for (;;) {
      std::unique_ptr<XmlHandler> next;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return failed_ || parts_.size() - taken_ <= outstanding ||
                 (taken_ < parts_.size() && parts_[taken_].state != State::Waiting);
        });
        if (failed_) return false;
        if (taken_ == parts_.size() || parts_[taken_].state == State::Waiting) return true;
        next = std::move(parts_[taken_].handler);
        elements_ += parts_[taken_].elements;
        ++taken_;
      }
      bool over_budget = elements_ > plan_.budget.max_elements;
      if (over_budget && !plan_.budget_ends_read) return false;
      Result<bool> absorbed = plan_.absorb(*next);
      // Over the budget, a failure of absorb might come before or after the element that
      // crossed it: reading in order tells.
      if (over_budget) {
        if (!absorbed || !*absorbed) return false;
        return fail(errors::too_many_elements(plan_.budget.max_elements, plan_.budget.compressed_size));
      }
      if (!absorbed || !*absorbed) return absorbed;
    }
  }

 private:
  enum class State : uint8_t { Waiting, Parsed, Failed };
  struct Part {
    std::unique_ptr<XmlHandler> handler;
    State state = State::Waiting;
    uint64_t elements = 0;
  };
  struct Job {
    size_t index;
    std::string text;
    bool last;
  };

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        if (failed_) continue;
      }
      std::unique_ptr<XmlHandler> handler;
      bool parsed = false;
      uint64_t elements = 0;
      try {
        handler = plan_.make_part(job.index);
        XmlStream stream(*handler, at_, job.last, plan_.parts_may_replace_paused, plan_.budget);
        Status status = stream.feed(job.text);
        if (status) status = stream.finish();
        parsed = status.ok();
        elements = stream.elements();
      } catch (...) {
        parsed = false;
      }
      std::string().swap(job.text);
      std::lock_guard lock(mutex_);
      parts_[job.index] = {std::move(handler), parsed ? State::Parsed : State::Failed, elements};
      if (!parsed) failed_ = true;
      changed_.notify_all();
    }
  }

  const XmlPartsPlan& plan_;
  const XmlResumePoint at_;
  uint64_t elements_;  // of the head and the parts taken in (calling thread only)
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::deque<Part> parts_;
  size_t taken_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Where the last part may end in `text`: before the last "<{name}" that starts a tag of that
// name at `from` or later, if it is not at the very start; npos when there is none. Only
// text from `from` on is looked at, so that a long run without a cut is searched once, not
// again with every block that lengthens it.
size_t last_cut(std::string_view text, std::string_view opener, size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  std::string_view window = text.substr(from);
  size_t at = window.size();
  while (at > 0) {
    at = window.rfind(opener, at - 1);
    if (at == std::string_view::npos || from + at == 0) return std::string_view::npos;
    size_t after = at + opener.size();
    if (after < window.size()) {
      char c = window[after];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/') return from + at;
    }
  }
  return std::string_view::npos;
}

// Reads the document: the start in order by the head, the rest in parts. False to give up.
Result<bool> read(BlockQueue& blocks, const XmlPartsPlan& plan, size_t workers) {
  XmlStream head(*plan.head, XmlStream::Options{.pausable = true, .budget = plan.budget});
  // The last of what the head was fed, kept until the pause shows where the parts begin: the
  // stream may hold input back (see XmlStream), so the pause can lie in an earlier block. A
  // start that runs long (the sheets before the one asked for) is dropped as the head reads
  // on; a pause in what was dropped gives up.
  std::deque<std::string> fed;
  size_t fed_bytes = 0;
  uint64_t fed_from = 0;  // where the first block kept begins in the document
  const XmlResumePoint* at = nullptr;
  while (at == nullptr) {
    std::optional<std::string> block = blocks.pop();
    if (!block) break;
    if (!head.feed(*block)) return false;
    at = head.paused_at();
    fed_bytes += block->size();
    fed.push_back(std::move(*block));
    while (at == nullptr && fed_bytes > kMaxHeldBytes && fed.size() > 1) {
      fed_bytes -= fed.front().size();
      fed_from += fed.front().size();
      fed.pop_front();
    }
  }
  if (at == nullptr) {
    // The end of the input; what the stream held back may still hold the pause.
    if (!blocks.inflated()) return false;
    Status finished = head.finish();
    at = head.paused_at();
    if (at == nullptr) return finished.ok();
  }
  if (at->offset < fed_from) return false;

  std::string carry;
  uint64_t block_start = fed_from;
  for (const std::string& block : fed) {
    uint64_t block_end = block_start + block.size();
    if (block_end > at->offset) carry.append(block, at->offset > block_start ? at->offset - block_start : 0);
    block_start = block_end;
  }
  fed.clear();

  PartParsers parts(plan, *at, workers, head.elements());
  if (parts.workers() == 0) return false;
  const std::string opener = "<" + plan.cut_before;
  const size_t outstanding = parts.workers() * kPartsPerWorker;
  // The carried text before this holds no cut: an opener there would have been found, or,
  // ending within the opener's length of the end, still waits for the byte that follows it.
  size_t searched = 0;
  while (std::optional<std::string> block = blocks.pop()) {
    carry.append(*block);
    size_t cut = last_cut(carry, opener, searched);
    if (cut == std::string::npos) {
      if (carry.size() > kMaxHeldBytes) return false;
      searched = carry.size() - std::min(carry.size(), opener.size());
      continue;
    }
    // The part takes the carried text itself; only what follows the cut, less than a block
    // as a rule, is copied.
    std::string rest = carry.substr(cut);
    carry.resize(cut);
    parts.submit(std::exchange(carry, std::move(rest)), false);
    searched = carry.size() - std::min(carry.size(), opener.size());
    Result<bool> taken = parts.take_in(outstanding);
    if (!taken || !*taken) return taken;
  }
  if (!blocks.inflated()) return false;
  parts.submit(std::move(carry), true);
  return parts.take_in(0);
}

}  // namespace

Result<bool> read_xml_blocks_in_parts(const XmlBlockProducer& produce, const XmlPartsPlan& plan,
                                      size_t threads) {
  if (threads < 2) return false;
  BlockQueue blocks;
  std::thread producer;
  try {
    producer = std::thread([&] {
      bool whole = false;
      try {
        whole = produce([&](std::string block) { return blocks.push(std::move(block)); });
      } catch (...) {
        whole = false;
      }
      blocks.finish(whole);
    });
  } catch (const std::system_error&) {
    return false;
  }
  // However the read ends, the producer is stopped and joined before anything it uses goes.
  struct Joiner {
    BlockQueue& blocks;
    std::thread& thread;
    ~Joiner() {
      blocks.give_up();
      thread.join();
    }
  } joiner{blocks, producer};
  return read(blocks, plan, std::min(kMaxWorkers, threads - 1));
}

Result<bool> read_xml_in_parts(const ZipArchive& archive, uint64_t index, const XmlPartsPlan& plan,
                               size_t threads) {
  // Below a few blocks the threads cost more than they save; the size is the entry's claim,
  // which only picks the way of reading.
  std::optional<uint64_t> size = archive.size(index);
  if (!size || *size < kMinPartsBytes) return false;
  return read_xml_blocks_in_parts([&](const XmlBlockPush& push) { return inflate(archive, index, push); },
                                  plan, threads);
}

}  // namespace vexmar::parse
