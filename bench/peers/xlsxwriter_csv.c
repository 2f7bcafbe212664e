/* The peer of the XLSX export: libxlsxwriter's own streaming writer (constant-memory mode)
 * converting an already merged CSV file into one worksheet of text cells, as the export
 * writes them (empty fields write no cell).
 *
 * Usage: xlsxwriter_csv INPUT.csv OUTPUT.xlsx
 * Built by bench/merge_bench.sh against libxlsxwriter-dev, which only the benchmark needs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

static char *read_all(const char *path, size_t *size) {
  FILE *file = fopen(path, "rb");
  if (!file) return NULL;
  fseek(file, 0, SEEK_END);
  long length = ftell(file);
  fseek(file, 0, SEEK_SET);
  char *bytes = malloc((size_t)length + 1);
  if (bytes && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
    free(bytes);
    bytes = NULL;
  }
  fclose(file);
  *size = (size_t)length;
  return bytes;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT.csv OUTPUT.xlsx\n", argv[0]);
    return 2;
  }
  size_t size = 0;
  char *csv = read_all(argv[1], &size);
  if (!csv) {
    perror(argv[1]);
    return 1;
  }
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .use_zip64 = LXW_TRUE};
  lxw_workbook *workbook = workbook_new_opt(argv[2], &options);
  lxw_worksheet *sheet = workbook_add_worksheet(workbook, NULL);
  size_t field_capacity = 1 << 16;
  char *field = malloc(field_capacity);
  lxw_row_t row = 0;
  lxw_col_t column = 0;
  size_t pos = 0;
  while (pos < size) {
    /* One field: quoted (doubled quotes inside) or bare, up to a comma or a line end. */
    size_t length = 0;
    if (csv[pos] == '"') {
      for (++pos; pos < size; ++pos) {
        if (csv[pos] == '"') {
          if (pos + 1 < size && csv[pos + 1] == '"') {
            ++pos;
          } else {
            ++pos;
            break;
          }
        }
        if (length + 1 >= field_capacity) field = realloc(field, field_capacity *= 2);
        field[length++] = csv[pos];
      }
    } else {
      while (pos < size && csv[pos] != ',' && csv[pos] != '\n') {
        if (length + 1 >= field_capacity) field = realloc(field, field_capacity *= 2);
        field[length++] = csv[pos++];
      }
    }
    field[length] = '\0';
    if (length > 0 && worksheet_write_string(sheet, row, column, field, NULL) != LXW_NO_ERROR) {
      fprintf(stderr, "cell %u,%u refused\n", (unsigned)row, (unsigned)column);
      return 1;
    }
    if (pos < size && csv[pos] == ',') {
      ++column;
    } else {
      ++row;
      column = 0;
    }
    ++pos;
  }
  lxw_error closed = workbook_close(workbook);
  free(field);
  free(csv);
  if (closed != LXW_NO_ERROR) {
    fprintf(stderr, "save failed: %s\n", lxw_strerror(closed));
    return 1;
  }
  return 0;
}
