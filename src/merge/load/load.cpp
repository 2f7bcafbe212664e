#include "merge/load/load.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

#include "base/concurrency.h"
#include "base/out_of_memory.h"
#include "merge/load/delimited_scan.h"
#include "merge/load/workbook_table.h"
#include "merge/merge_errors.h"
#include "merge/table/blank_text.h"
#include "merge/table/text_buffer.h"
#include "parse/probe/file_format.h"
#include "parse/probe/file_path.h"
#include "parse/workbooks/workbook.h"

namespace vexmar::merge {

namespace {

Result<Table> empty_table() { return Table(); }

Result<Table> build_loaded(std::vector<Column> columns, size_t height, std::vector<TextOwner> owners) {
  auto table = Table::build(std::move(columns), height, std::move(owners));
  if (!table) return fail(errors::table_build_error(table.error()));
  return table;
}

// Cells of one scanned range, one column per header column.
struct ScannedChunk {
  std::vector<ColumnCells> columns;
  size_t rows = 0;
  std::shared_ptr<TextBuffer> buffer = std::make_shared<TextBuffer>();
  bool ended_in_quotes = false;
};

bool all_blank(const std::vector<CellRef>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](CellRef f) { return is_blank_text(f.text()); });
}

ScannedChunk scan_chunk(std::string_view text, size_t begin, size_t end, char delimiter, size_t width,
                        bool skip_empty_rows) {
  ScannedChunk chunk;
  // A record shorter than the header gives its missing cells to no column: the builders
  // keep such columns sparse, so short records cost what they hold.
  std::vector<ColumnBuilder> builders(width);
  size_t expected_rows = (end - begin) / (width * 8 + 1) + 1;
  for (auto& builder : builders) builder.reserve(expected_rows);
  RecordScanner scanner(text, begin, end, delimiter, *chunk.buffer);
  std::vector<CellRef> fields;
  size_t row = 0;
  while (scanner.next_record(fields)) {
    if (skip_empty_rows && all_blank(fields)) continue;
    size_t present = std::min(width, fields.size());
    for (size_t i = 0; i < present; ++i) {
      CellRef field = fields[i];
      builders[i].put(row, field.is_null_or_empty() ? CellRef::null() : field);
    }
    ++row;
  }
  chunk.rows = row;
  chunk.columns.reserve(width);
  for (auto& builder : builders) chunk.columns.push_back(builder.finish(row));
  chunk.ended_in_quotes = scanner.ended_in_quotes();
  return chunk;
}

// The sheet's used range becomes the table's columns directly: rows above the header are
// never turned into text, and empty cells cost nothing. The workbook is released as soon as
// its sheet is read.
Result<Table> load_workbook_table(const FileConfig& config, std::unique_ptr<parse::Workbook> workbook,
                                  size_t threads) {
  const auto& sheets = workbook->sheet_names();
  if (config.sheet_index >= sheets.size()) {
    return fail(errors::sheet_index_out_of_range(config.sheet_index));
  }
  const std::string& name = sheets[config.sheet_index];
  workbook->set_read_threads(threads);
  auto range = workbook->read_sheet(name);
  if (!range) return fail(errors::could_not_read_sheet(name, range.error()));
  workbook.reset();
  if (config.header_row >= range->height) return empty_table();
  RangeColumns built = columns_from_range(*range, config.header_row, config.skip_empty_rows, threads);
  return build_loaded(std::move(built.columns), built.height, std::move(built.owners));
}

void remove_excluded(Table& table, const std::vector<std::string>& excluded) {
  for (const auto& name : excluded) table.drop(name);
}

// One file taken as far as its own failures of format and access can arise: the extension
// checked, a workbook opened, delimited text read and decoded. Files are opened this way one
// after the other in list order, so a failing file stops the load before any later file is
// touched; building the tables from them may then run side by side.
struct OpenedFile {
  FileConfig config;
  std::unique_ptr<parse::Workbook> workbook;
  std::shared_ptr<const parse::DecodedText> text;
  std::optional<parse::Delimiter> delimiter;  // none: detected from the text
};

Result<std::shared_ptr<const parse::DecodedText>> read_decoded(const std::string& path) {
  auto decoded = parse::read_text_file(path);
  if (!decoded) return decoded.failure();
  return std::make_shared<const parse::DecodedText>(std::move(decoded).value());
}

Result<OpenedFile> open_file(FileConfig config) {
  std::string ext = parse::lowercase_extension(config.path);
  std::optional<parse::InputFormat> format = parse::input_format_of(ext);
  if (!format) return fail(errors::unsupported_format(ext));
  OpenedFile opened;
  if (parse::is_workbook(*format)) {
    auto workbook = parse::open_workbook(config.path);
    if (!workbook) return fail(errors::could_not_open(config.path, workbook.error()));
    opened.workbook = std::move(workbook).value();
  } else {
    opened.delimiter = parse::fixed_delimiter(*format);
  }
  if (!opened.workbook) {
    auto text = read_decoded(config.path);
    if (!text) return text.failure();
    opened.text = std::move(text).value();
  }
  opened.config = std::move(config);
  return opened;
}

// The table of an opened file, the file released; `threads` bounds a delimited scan.
Result<Table> table_of(OpenedFile opened, size_t threads) {
  const FileConfig& config = opened.config;
  Result<Table> table = empty_table();
  if (opened.workbook) {
    table = load_workbook_table(config, std::move(opened.workbook), threads);
  } else {
    parse::Delimiter delimiter =
        opened.delimiter ? *opened.delimiter : parse::detect_delimiter_in_text(opened.text->view());
    table = table_from_delimited_text(opened.text, static_cast<char>(delimiter), config.header_row,
                                      config.skip_empty_rows, threads);
  }
  if (!table) return table;
  remove_excluded(*table, config.excluded_columns);
  return table;
}

// Opens and reads one file, answering running out of memory with a text that names it.
Result<OpenedFile> open_guarded(FileConfig config) {
  std::string out_of_memory = not_enough_memory_to_load(config.path);
  return unless_out_of_memory(std::move(out_of_memory), [&] { return open_file(std::move(config)); });
}
Result<Table> table_of_guarded(OpenedFile opened, size_t threads) {
  std::string out_of_memory = not_enough_memory_to_load(opened.config.path);
  return unless_out_of_memory(std::move(out_of_memory), [&] { return table_of(std::move(opened), threads); });
}

// Opens the files one after the other in list order up to the first failure; the table of
// each opened file is built on a thread of its own (with a share of the cores) while the
// next file is opened. The answer is the first failure in list order, the one a
// file-by-file load would give: a table of an earlier file that fails wins over a later
// file that could not be opened.
Result<LoadedFiles> load_in_list_order(std::vector<FileConfig> files) {
  // Reserved whole, so a builder's file never moves while later files are opened.
  std::vector<OpenedFile> opened;
  opened.reserve(files.size());
  std::vector<std::optional<Result<Table>>> loaded(files.size());
  std::vector<std::exception_ptr> escaped(files.size());
  size_t share = std::max<size_t>(1, worker_count() / std::max<size_t>(1, files.size()));
  auto build = [&](size_t index) {
    try {
      loaded[index].emplace(table_of_guarded(std::move(opened[index]), share));
    } catch (...) {
      escaped[index] = std::current_exception();
    }
  };
  std::vector<std::thread> builders;
  builders.reserve(files.size());
  std::optional<Failure> open_failure;
  parse::Delimiter first_file_delimiter = parse::Delimiter::Tab;
  for (auto& config : files) {
    auto file = open_guarded(std::move(config));
    if (!file) {
      open_failure = file.failure();
      break;
    }
    opened.push_back(std::move(file).value());
    size_t index = opened.size() - 1;
    // Taken before the builder owns the text; only the first line is looked at.
    if (index == 0 && opened[0].text)
      first_file_delimiter = parse::detect_delimiter_in_text(opened[0].text->view());
    try {
      builders.emplace_back(build, index);
    } catch (...) {
      build(index);  // no thread, or no memory for one: built here
    }
  }
  for (auto& builder : builders) builder.join();
  for (const auto& error : escaped) {
    if (error) std::rethrow_exception(error);
  }
  LoadedFiles files_loaded{.tables = {}, .first_file_delimiter = first_file_delimiter};
  files_loaded.tables.reserve(opened.size());
  for (size_t index = 0; index < opened.size(); ++index) {
    if (!*loaded[index]) return loaded[index]->failure();
    files_loaded.tables.push_back(std::move(*loaded[index]).value());
  }
  if (open_failure) return *open_failure;
  return files_loaded;
}

// The file's options with its key spared from exclusion.
FileConfig config_for_join(const FileConfig& config, const std::string& key) {
  const auto& excluded = config.excluded_columns;
  if (key.empty() || std::find(excluded.begin(), excluded.end(), key) == excluded.end()) return config;
  FileConfig spared = config;
  spared.excluded_columns = remove_column_name(config.excluded_columns, key);
  return spared;
}

}  // namespace

Result<Table> table_from_delimited_text(const std::shared_ptr<const parse::DecodedText>& decoded,
                                        char delimiter, uint64_t header_row, bool skip_empty_rows,
                                        size_t threads, size_t min_chunk_bytes) {
  std::string_view text = decoded->view();
  auto header_buffer = std::make_shared<TextBuffer>();
  RecordScanner header_scanner(text, 0, text.size(), delimiter, *header_buffer);
  std::vector<CellRef> fields;
  for (uint64_t record = 0; record <= header_row; ++record) {
    if (!header_scanner.next_record(fields)) return empty_table();
  }
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (CellRef field : fields) names.emplace_back(field.text());
  size_t width = names.size();
  size_t data_begin = header_scanner.position();

  size_t parts = std::min(
      threads * 2, std::max<size_t>(1, (text.size() - data_begin) / std::max<size_t>(1, min_chunk_bytes)));
  std::vector<size_t> starts = guess_record_boundaries(text, data_begin, parts);
  std::vector<ScannedChunk> chunks(starts.size());
  parallel_for(
      starts.size(),
      [&](size_t index) {
        size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
        chunks[index] = scan_chunk(text, starts[index], end, delimiter, width, skip_empty_rows);
      },
      threads);
  bool guesses_held =
      std::none_of(chunks.begin(), chunks.end() - 1, [](const ScannedChunk& c) { return c.ended_in_quotes; });
  if (!guesses_held) {
    chunks.clear();
    chunks.push_back(scan_chunk(text, data_begin, text.size(), delimiter, width, skip_empty_rows));
  }

  size_t height = 0;
  for (const auto& chunk : chunks) height += chunk.rows;
  // Each chunk's cells become parts of the column: no cell is copied.
  std::vector<Column> columns(width);
  for (size_t column_idx = 0; column_idx < width; ++column_idx) {
    ColumnCells cells;
    for (auto& chunk : chunks) {
      cells.append(chunk.columns[column_idx]);
      chunk.columns[column_idx] = ColumnCells();
    }
    columns[column_idx] = Column{std::move(names[column_idx]), std::move(cells)};
  }
  std::vector<TextOwner> owners{decoded, header_buffer};
  for (auto& chunk : chunks) owners.push_back(std::move(chunk.buffer));
  return build_loaded(std::move(columns), height, std::move(owners));
}

Result<Table> load_file_table(const FileConfig& config, size_t threads) {
  auto opened = open_guarded(config);
  if (!opened) return opened.failure();
  return table_of_guarded(std::move(opened).value(), threads);
}

std::vector<std::string> remove_column_name(std::vector<std::string> names, const std::string& name) {
  std::erase(names, name);
  return names;
}

Result<LoadedFiles> load_all_files(const std::vector<FileConfig>& files) { return load_in_list_order(files); }

Result<LoadedFiles> load_all_files_for_join(const std::vector<FileConfig>& files,
                                            const std::vector<std::string>& join_columns) {
  std::vector<FileConfig> spared;
  spared.reserve(files.size());
  for (size_t index = 0; index < files.size(); ++index)
    spared.push_back(config_for_join(files[index], join_key(join_columns, index)));
  return load_in_list_order(std::move(spared));
}

std::string join_key(const std::vector<std::string>& join_columns, size_t file_index) {
  if (file_index < join_columns.size() && !join_columns[file_index].empty()) return join_columns[file_index];
  return join_columns.empty() ? std::string() : join_columns[0];
}

}  // namespace vexmar::merge
