/*
 * Answers questions about file formats from one constant table, searched from the top for an
 * exact, case-sensitive match. An extension's accepted input format and its workbook reader are
 * separate optional columns, so either lookup can come back empty while the other succeeds.
 * Whether a format is a workbook and which delimiter it fixes are decided from the enum alone,
 * without the table.
 */
#include "parse/probe/file_format.h"

namespace vexmar::parse {

namespace {

// Every extension the engine knows. Some name a workbook reader without being accepted as
// input: the opener reads them, but neither the probe nor the loader lets them in.
struct KnownExtension {
  std::string_view extension;
  std::optional<InputFormat> input;
  std::optional<WorkbookReader> reader;
};

constexpr KnownExtension kKnownExtensions[] = {
    {"xlsx", InputFormat::Xlsx, WorkbookReader::Xlsx}, {"xlsm", std::nullopt, WorkbookReader::Xlsx},
    {"xlam", std::nullopt, WorkbookReader::Xlsx},      {"xls", InputFormat::Xls, WorkbookReader::Xls},
    {"xla", std::nullopt, WorkbookReader::Xls},        {"xlsb", std::nullopt, WorkbookReader::Xlsb},
    {"ods", InputFormat::Ods, WorkbookReader::Ods},    {"csv", InputFormat::Csv, std::nullopt},
    {"tsv", InputFormat::Tsv, std::nullopt},           {"txt", InputFormat::Txt, std::nullopt},
};

const KnownExtension* find_known(std::string_view extension) {
  for (const KnownExtension& known : kKnownExtensions) {
    if (known.extension == extension) return &known;
  }
  return nullptr;
}

}  // namespace

std::optional<InputFormat> input_format_of(std::string_view extension) {
  // An unknown extension and a known one that is not accepted give the same empty answer: "xlsm"
  // has a row, but its input column is empty.
  const KnownExtension* known = find_known(extension);
  return known ? known->input : std::nullopt;
}

bool is_workbook(InputFormat format) {
  return format == InputFormat::Xlsx || format == InputFormat::Xls || format == InputFormat::Ods;
}

std::optional<Delimiter> fixed_delimiter(InputFormat format) {
  if (format == InputFormat::Tsv) return Delimiter::Tab;
  return std::nullopt;
}

std::optional<WorkbookReader> workbook_reader_of(std::string_view extension) {
  const KnownExtension* known = find_known(extension);
  return known ? known->reader : std::nullopt;
}

}  // namespace vexmar::parse
