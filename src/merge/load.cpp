/*
 * Turns workbooks and delimited text files into tables, one file or several at once. The extension
 * picks the reader; each reader takes the header row and the rows after it, and excluded columns
 * are dropped once the table is built. Delimited text is cut at guessed record starts, scanned in
 * parallel and joined in file order, with a single scan as the fallback when a guess proves wrong.
 * Cells may view the decoded text or a scan's buffer, so the finished table is handed shared
 * ownership of both. For joins, a file's key column is taken off its exclusion list before
 * loading.
 */
#include "merge/load.h"

#include <algorithm>
#include <optional>

#include "merge/blank_text.h"
#include "merge/delimited_scan.h"
#include "merge/merge_errors.h"
#include "merge/parallel.h"
#include "merge/text_buffer.h"
#include "merge/workbook_table.h"
#include "parse/file_path.h"
#include "parse/workbook.h"

namespace vexmar::merge {

namespace {

Result<Table> empty_table() { return Table(); }

Result<Table> build_loaded(std::vector<Column> columns, size_t height, std::vector<TextOwner> owners) {
  auto table = Table::build(std::move(columns), height, std::move(owners));
  if (!table) return fail(errors::table_build_error(table.error()));
  return table;
}

// Cells of one scanned range, one vector per header column.
struct ScannedChunk {
  std::vector<CellVector> columns;
  // Held by pointer so that moving the chunk leaves the buffer where it is: cells may view text
  // stored in it.
  std::shared_ptr<TextBuffer> buffer = std::make_shared<TextBuffer>();
  bool ended_in_quotes = false;
};

bool all_blank(const std::vector<CellRef>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](CellRef f) { return is_blank_text(f.text()); });
}

ScannedChunk scan_chunk(std::string_view text, size_t begin, size_t end, char delimiter, size_t width,
                        bool skip_empty_rows) {
  ScannedChunk chunk;
  chunk.columns.resize(width);
  // A reservation guess of about eight bytes a cell plus one a record: 1,700 bytes at width 2 give
  // 1700 / 17 + 1 = 101 rows. A wrong guess costs only memory or regrowth.
  size_t expected_rows = (end - begin) / (width * 8 + 1) + 1;
  for (auto& column : chunk.columns) column.reserve(expected_rows);
  RecordScanner scanner(text, begin, end, delimiter, *chunk.buffer);
  std::vector<CellRef> fields;
  while (scanner.next_record(fields)) {
    // Looks at all fields of the record, also those past the header's width: a record with text
    // only out there is kept, as a row of nulls.
    if (skip_empty_rows && all_blank(fields)) continue;
    // Fields past the header's width have no column and are dropped.
    size_t present = std::min(width, fields.size());
    for (size_t i = 0; i < present; ++i) {
      CellRef field = fields[i];
      chunk.columns[i].push_back(field.is_null_or_empty() ? CellRef::null() : field);
    }
    // Short records are padded with nulls, so all columns of a chunk stay equally long; the
    // table's height is later taken from the first column alone.
    for (size_t i = present; i < width; ++i) chunk.columns[i].push_back(CellRef::null());
  }
  chunk.ended_in_quotes = scanner.ended_in_quotes();
  return chunk;
}

// The sheet's used range becomes the table's columns directly: rows above the header are
// never turned into text, and empty cells cost nothing.
Result<Table> load_workbook_table(const FileConfig& config, size_t threads) {
  auto workbook = parse::open_workbook(config.path);
  if (!workbook) return fail(errors::could_not_open(config.path, workbook.error()));
  const auto& sheets = (*workbook)->sheet_names();
  if (config.sheet_index >= sheets.size()) {
    return fail(errors::sheet_index_out_of_range(config.sheet_index));
  }
  const std::string& name = sheets[config.sheet_index];
  (*workbook)->set_read_threads(threads);
  auto range = (*workbook)->read_sheet(name);
  if (!range) return fail(errors::could_not_read_sheet(name, range.error()));
  // Only the range is needed from here on, so the workbook is released before the columns are
  // built. `sheets` and `name` may refer into it and must not be used below this point.
  workbook->reset();
  // A header row below the used range gives an empty table, not a failure.
  if (config.header_row >= range->height) return empty_table();
  RangeColumns built = columns_from_range(*range, config.header_row, config.skip_empty_rows, threads);
  return build_loaded(std::move(built.columns), built.height, std::move(built.owners));
}

void remove_excluded(Table& table, const std::vector<std::string>& excluded) {
  for (const auto& name : excluded) table.drop(name);
}

// Loads every file at once, each with a share of the cores, and answers the first failure
// in list order, so the answer is the one a file-by-file load would give.
Result<std::vector<Table>> load_in_parallel(const std::vector<FileConfig>& files,
                                            const std::function<Result<Table>(size_t, size_t)>& load_one) {
  std::vector<std::optional<Result<Table>>> loaded(files.size());
  // Eight workers and three files give each file 2 threads; sixteen files give 8 / 16 = 0, raised
  // to 1. The inner maximum avoids dividing by zero for an empty list.
  size_t share = std::max<size_t>(1, worker_count() / std::max<size_t>(1, files.size()));
  // Each task writes only the slot of its own index, so the slots need no lock. All files have
  // been tried before the first failure is looked for.
  parallel_for(
      files.size(), [&](size_t index) { loaded[index].emplace(load_one(index, share)); },
      std::min(files.size(), worker_count()));
  std::vector<Table> tables;
  tables.reserve(files.size());
  for (auto& result : loaded) {
    if (!*result) return result->failure();
    tables.push_back(std::move(*result).value());
  }
  return tables;
}

// The file's options with its key spared from exclusion.
FileConfig config_for_join(const FileConfig& config, const std::string& key) {
  const auto& excluded = config.excluded_columns;
  // An empty key names no column, so the exclusions then stay as they are.
  if (key.empty() || std::find(excluded.begin(), excluded.end(), key) == excluded.end()) return config;
  FileConfig spared = config;
  spared.excluded_columns = remove_column_name(config.excluded_columns, key);
  return spared;
}

}  // namespace

// Rows above the header are discarded. With too few rows to reach the header, both parts come back
// empty.
HeaderAndRows split_header_rows(std::vector<parse::TextRow> rows, uint64_t header_row) {
  HeaderAndRows split;
  if (header_row >= rows.size()) return split;
  split.header = std::move(rows[header_row]);
  split.data.assign(std::make_move_iterator(rows.begin() + static_cast<long>(header_row) + 1),
                    std::make_move_iterator(rows.end()));
  return split;
}

// A row without cells counts as blank too and is removed.
std::vector<parse::TextRow> retain_non_blank_rows(std::vector<parse::TextRow> rows) {
  std::erase_if(rows, [](const parse::TextRow& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return is_blank_text(cell); });
  });
  return rows;
}

Result<Table> table_from_delimited_text(std::shared_ptr<const parse::DecodedText> decoded, char delimiter,
                                        uint64_t header_row, bool skip_empty_rows, size_t threads,
                                        size_t min_chunk_bytes) {
  std::string_view text = decoded->view();
  auto header_buffer = std::make_shared<TextBuffer>();
  RecordScanner header_scanner(text, 0, text.size(), delimiter, *header_buffer);
  std::vector<CellRef> fields;
  // Reads header_row + 1 records, each replacing the last in `fields`: for header_row 2 the third
  // record stays as the header. Text that runs out earlier gives an empty table.
  for (uint64_t record = 0; record <= header_row; ++record) {
    if (!header_scanner.next_record(fields)) return empty_table();
  }
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (CellRef field : fields) names.emplace_back(field.text());
  size_t width = names.size();
  size_t data_begin = header_scanner.position();

  // At most two ranges a thread, and fewer when the text is short: with 4 threads, data of ten
  // times min_chunk_bytes gives min(8, 10) = 8 ranges, data below min_chunk_bytes just one.
  size_t parts = std::min(
      threads * 2, std::max<size_t>(1, (text.size() - data_begin) / std::max<size_t>(1, min_chunk_bytes)));
  std::vector<size_t> starts = guess_record_boundaries(text, data_begin, parts);
  std::vector<ScannedChunk> chunks(starts.size());
  parallel_for(
      starts.size(),
      [&](size_t index) {
        // A range ends where the next one starts, so together they cover the data without gap or
        // overlap.
        size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
        chunks[index] = scan_chunk(text, starts[index], end, delimiter, width, skip_empty_rows);
      },
      threads);
  // A range that ends inside quotes shows that the next one began in the middle of a field. The
  // last range has no successor and is left out. There is always at least one chunk, as the
  // boundaries include the data's start, so `end() - 1` is valid.
  bool guesses_held =
      std::none_of(chunks.begin(), chunks.end() - 1, [](const ScannedChunk& c) { return c.ended_in_quotes; });
  if (!guesses_held) {
    // One wrong start makes the later chunks unreliable as well, so all are dropped and the data
    // is scanned again as one range from the end of the header.
    chunks.clear();
    chunks.push_back(scan_chunk(text, data_begin, text.size(), delimiter, width, skip_empty_rows));
  }

  size_t height = 0;
  for (const auto& chunk : chunks) height += chunk.columns.empty() ? 0 : chunk.columns[0].size();
  // Each chunk's cells become one part of the column: no cell is copied.
  std::vector<Column> columns(width);
  for (size_t column_idx = 0; column_idx < width; ++column_idx) {
    ColumnCells cells;
    // Chunks are appended in text order for every column, which keeps the cells of a record on the
    // same row.
    for (auto& chunk : chunks) {
      auto& part = chunk.columns[column_idx];
      cells.append_part(std::make_shared<const CellVector>(std::move(part)), 0);
    }
    columns[column_idx] = Column{std::move(names[column_idx]), std::move(cells)};
  }
  // The cells are views, so the table must keep the decoded text and every chunk's buffer alive
  // for as long as it lives.
  std::vector<TextOwner> owners{decoded, header_buffer};
  for (auto& chunk : chunks) owners.push_back(std::move(chunk.buffer));
  return build_loaded(std::move(columns), height, std::move(owners));
}

Result<Table> read_delimited_rows(const FileConfig& config, std::optional<parse::Delimiter> delimiter,
                                  size_t threads) {
  auto decoded = parse::read_text_file(config.path);
  if (!decoded) return decoded.failure();
  // Shared, because the table goes on using this text after the call returns.
  auto text = std::make_shared<const parse::DecodedText>(std::move(decoded).value());
  parse::Delimiter chosen = delimiter ? *delimiter : parse::detect_delimiter_in_text(text->view());
  return table_from_delimited_text(std::move(text), static_cast<char>(chosen), config.header_row,
                                   config.skip_empty_rows, threads);
}

Result<Table> load_file_frame(const FileConfig& config, size_t threads) {
  std::string ext = parse::lowercase_extension(config.path);
  Result<Table> table = empty_table();
  if (ext == "xlsx" || ext == "xls" || ext == "ods") {
    table = load_workbook_table(config, threads);
  } else if (ext == "csv" || ext == "txt") {
    table = read_delimited_rows(config, std::nullopt, threads);
  } else if (ext == "tsv") {
    table = read_delimited_rows(config, parse::Delimiter::Tab, threads);
  } else {
    return fail(errors::unsupported_format(ext));
  }
  if (!table) return table;
  // Exclusion runs on the finished table, so a join key has to be spared in the options
  // beforehand.
  remove_excluded(*table, config.excluded_columns);
  return table;
}

std::vector<std::string> remove_column_name(std::vector<std::string> names, const std::string& name) {
  std::erase(names, name);
  return names;
}

Result<Table> load_file_for_join(const FileConfig& config, const std::string& key, size_t threads) {
  return load_file_frame(config_for_join(config, key), threads);
}

Result<std::vector<Table>> load_all_files(const std::vector<FileConfig>& files) {
  return load_in_parallel(
      files, [&](size_t index, size_t threads) { return load_file_frame(files[index], threads); });
}

Result<std::vector<Table>> load_all_files_for_join(const std::vector<FileConfig>& files,
                                                   const std::vector<std::string>& join_columns) {
  return load_in_parallel(files, [&](size_t index, size_t threads) {
    return load_file_for_join(files[index], join_key(join_columns, index), threads);
  });
}

// A file without a key of its own, or with an empty one, takes the first file's: for {"id", "",
// "code"}, files 1 and 3 both get "id" and file 2 gets "code". The result is empty when there are
// no keys or the first is empty too.
std::string join_key(const std::vector<std::string>& join_columns, size_t file_index) {
  if (file_index < join_columns.size() && !join_columns[file_index].empty()) return join_columns[file_index];
  return join_columns.empty() ? std::string() : join_columns[0];
}

}  // namespace vexmar::merge
