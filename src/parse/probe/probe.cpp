#include "parse/probe/probe.h"

#include "parse/parse_errors.h"
#include "parse/probe/file_format.h"
#include "parse/probe/file_path.h"
#include "parse/text/delimited_reader.h"
#include "parse/text/delimited_scanner.h"

namespace vexmar::parse {

namespace {

constexpr size_t kPreviewRows = 5;

// Only the first record and the five after it are kept as rows; the rest of the text is
// counted where it lies.
FileMeta meta_from_text(const std::string& path, std::string_view text, Delimiter delimiter,
                        const std::string& format) {
  FileMeta meta;
  meta.path = path;
  meta.filename = file_name(path);
  meta.format = format;
  meta.sheets = {"Sheet1"};

  DelimitedReader reader(text, static_cast<char>(delimiter));
  std::vector<std::string_view> fields;
  if (!reader.next_record(fields)) return meta;
  meta.columns.assign(fields.begin(), fields.end());
  while (meta.preview_rows.size() < kPreviewRows && reader.next_record(fields)) {
    meta.preview_rows.emplace_back(fields.begin(), fields.end());
  }
  meta.row_count =
      meta.preview_rows.size() + count_records(text.substr(reader.position()), static_cast<char>(delimiter));
  return meta;
}

}  // namespace

Result<FileMeta> parse_delimited_file(const std::string& path, Delimiter delimiter,
                                      const std::string& format) {
  Result<DecodedText> text = read_text_file(path);
  if (!text) return text.failure();
  return meta_from_text(path, text->view(), delimiter, format);
}

Result<FileMeta> probe_file(const std::string& path) {
  std::string extension = lowercase_extension(path);
  std::optional<InputFormat> format = input_format_of(extension);
  if (!format) return fail(errors::unsupported_file_format(extension));
  if (is_workbook(*format)) return probe_workbook(path, extension);
  if (std::optional<Delimiter> delimiter = fixed_delimiter(*format)) {
    return parse_delimited_file(path, *delimiter, extension);
  }
  // The text is decoded once and its first line picks the delimiter; a file that does not
  // decode would fail the same way when read for its records.
  Result<DecodedText> text = read_text_file(path);
  if (!text) return text.failure();
  return meta_from_text(path, text->view(), detect_delimiter_in_text(text->view()), extension);
}

}  // namespace vexmar::parse
