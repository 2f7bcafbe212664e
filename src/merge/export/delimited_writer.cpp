#include "merge/export/delimited_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "base/atomic_output.h"
#include "base/concurrency.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

namespace {

// Rows per formatting task. Tasks run in waves: one wave is formatted while the one before
// it is written, so at most two waves of text are held at a time. A row takes at least a
// byte per column, so wide tables take fewer rows per task to keep a task's text near
// kBatchBytes.
constexpr size_t kBatchRows = 4096;
constexpr size_t kBatchBytes = size_t{1} << 20;

size_t batch_rows(const Table& table) {
  return std::clamp<size_t>(kBatchBytes / table.width(), 1, kBatchRows);
}

using Triggers = std::array<bool, 256>;

Triggers quote_triggers(char delimiter) {
  Triggers triggers{};
  triggers[static_cast<unsigned char>(delimiter)] = true;
  triggers['\n'] = true;
  triggers['\r'] = true;
  triggers['"'] = true;
  return triggers;
}

// A growing byte buffer written through a raw cursor: formatting reserves the worst case of
// a field once and then stores bytes without further checks.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  ~Sink() { out_.resize(used_); }
  char* reserve(size_t bytes) {
    if (out_.size() - used_ < bytes) out_.resize(std::max(out_.size() * 2, used_ + bytes + 4096));
    return out_.data() + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - out_.data()); }

 private:
  std::string& out_;
  size_t used_ = out_.size();
};

char* put_text_field(char* at, std::string_view text, const Triggers& triggers) {
  if (text.empty()) {
    *at++ = '"';
    *at++ = '"';
    return at;
  }
  bool needs_quotes = false;
  for (char c : text) needs_quotes |= triggers[static_cast<unsigned char>(c)];
  if (!needs_quotes) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  *at++ = '"';
  for (char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

// Worst case of a written field: every byte a quote, doubled, and the enclosing quotes.
size_t field_bound(std::string_view text) { return text.size() * 2 + 2; }

// Cells fetched side by side per formatting step: rows are taken in slices of about this
// many cells, so a table thousands of columns wide needs no more scratch than a narrow one.
constexpr size_t kSliceCells = size_t{1} << 16;

void format_rows(const Table& table, size_t begin, size_t end, const Triggers& triggers, char delimiter,
                 std::string& out) {
  size_t width = table.width();
  size_t slice_rows = std::max<size_t>(1, kSliceCells / std::max<size_t>(1, width));
  std::vector<CellVector> scratch(width);
  std::vector<const CellRef*> columns(width);
  Sink sink(out);
  for (size_t slice = begin; slice < end; slice += slice_rows) {
    size_t slice_end = std::min(end, slice + slice_rows);
    for (size_t column_idx = 0; column_idx < width; ++column_idx) {
      columns[column_idx] = table.column(column_idx).cells.range(slice, slice_end, scratch[column_idx]);
    }
    for (size_t row = 0; row < slice_end - slice; ++row) {
      for (size_t column_idx = 0; column_idx < width; ++column_idx) {
        CellRef cell = columns[column_idx][row];
        std::string_view text = cell.is_null() ? std::string_view() : cell.text();
        char* at = sink.reserve(field_bound(text) + 1);
        if (column_idx > 0) *at++ = delimiter;
        if (!cell.is_null()) at = put_text_field(at, text, triggers);
        sink.commit(at);
      }
      char* at = sink.reserve(1);
      *at++ = '\n';
      sink.commit(at);
    }
  }
}

// The header record. One sink for the whole record: a sink per name would grow the text
// from its current size each time, which costs the square of the width.
std::string format_header(const Table& table, const Triggers& triggers, char delimiter) {
  std::string header;
  {
    Sink sink(header);  // sized to what it holds when it ends
    for (size_t column_idx = 0; column_idx < table.width(); ++column_idx) {
      const std::string& name = table.column(column_idx).name;
      char* at = sink.reserve(field_bound(name) + 1);
      if (column_idx > 0) *at++ = delimiter;
      sink.commit(put_text_field(at, name, triggers));
    }
    char* at = sink.reserve(1);
    *at++ = '\n';
    sink.commit(at);
  }
  return header;
}

// Formats the batches [first, first + count) of the table into `texts`.
void format_wave(const Table& table, size_t first, size_t count, const Triggers& triggers, char delimiter,
                 std::vector<std::string>& texts) {
  texts.assign(count, std::string());
  size_t rows = batch_rows(table);
  parallel_for(count, [&](size_t i) {
    size_t begin = (first + i) * rows;
    size_t end = std::min(table.height(), begin + rows);
    format_rows(table, begin, end, triggers, delimiter, texts[i]);
  });
}

Status write_texts(AtomicOutput& output, const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    auto written = output.write_all(text.data(), text.size());
    if (!written) return written;
  }
  return ok_status();
}

Status write_rows(AtomicOutput& output, const Table& table, const Triggers& triggers, char delimiter) {
  // A table without columns has no fields to write, whatever its height.
  if (table.width() == 0) return ok_status();
  size_t batches = (table.height() + batch_rows(table) - 1) / batch_rows(table);
  size_t wave = worker_count();
  std::vector<std::string> ready;
  std::vector<std::string> next;
  format_wave(table, 0, std::min(wave, batches), triggers, delimiter, ready);
  for (size_t first = 0; first < batches; first += wave) {
    size_t next_first = first + wave;
    std::exception_ptr format_error;
    std::thread formatter;
    auto format_next = [&] {
      try {
        format_wave(table, next_first, std::min(wave, batches - next_first), triggers, delimiter, next);
      } catch (...) {
        format_error = std::current_exception();
      }
    };
    bool formatted_inline = false;
    if (next_first < batches) {
      try {
        formatter = std::thread(format_next);
      } catch (...) {
        formatted_inline = true;  // no thread (or no memory for one): format after writing
      }
    }
    Status written = write_texts(output, ready);
    if (formatter.joinable()) formatter.join();
    if (formatted_inline && written) format_next();
    if (format_error) std::rethrow_exception(format_error);
    if (!written) return written;
    std::swap(ready, next);
  }
  return ok_status();
}

}  // namespace

Result<std::string> write_delimited(const Table& table, const ExportSettings& settings, char delimiter) {
  auto output = AtomicOutput::create(settings.output_path);
  if (!output) return fail(errors::could_not_create_file(output.error()));
  Triggers triggers = quote_triggers(delimiter);
  if (settings.include_header) {
    std::string header = format_header(table, triggers, delimiter);
    auto written = output->write_all(header.data(), header.size());
    if (!written) return fail(errors::failed_to_write(written.error()));
  }
  auto written = write_rows(*output, table, triggers, delimiter);
  if (!written) return fail(errors::failed_to_write(written.error()));
  // The data reach the disk before the file takes the old one's place: a failure to flush
  // them is a failed write.
  auto synced = output->sync();
  if (!synced) return fail(errors::failed_to_write(synced.error()));
  auto committed = output->commit();
  if (!committed) return fail(errors::could_not_create_file(committed.error()));
  return settings.output_path;
}

}  // namespace vexmar::merge
