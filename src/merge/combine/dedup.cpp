/*
 * Finds the rows that occur first and rebuilds the table from them. Each row is reduced to one
 * 64-bit hash, the rows are grouped into partitions by the top bits of that hash, and each
 * partition is searched on its own with a hash set that compares the cells themselves through
 * same_row. The rows to keep are marked in a byte per row and read off in ascending order, which
 * the gathering in deduplicate_rows relies on.
 */
#include "merge/combine/dedup.h"

#include <bit>

#include "base/concurrency.h"
#include "merge/merge_errors.h"
#include "merge/table/cell_hash.h"
#include "merge/table/row_hash_set.h"

namespace vexmar::merge {

namespace {

constexpr size_t kBlock = 1 << 16;

// The columns that decide whether two rows are equal: a column without any cell is equal in
// every row and is left out of hashing and comparing.
std::vector<const ColumnCells*> deciding_columns(const Table& table) {
  std::vector<const ColumnCells*> columns;
  for (const auto& column : table.columns()) {
    if (!column.cells.all_null()) columns.push_back(&column.cells);
  }
  return columns;
}

std::vector<uint64_t> row_hashes(size_t height, const std::vector<const ColumnCells*>& columns) {
  std::vector<uint64_t> hashes(height, 0);
  size_t blocks = (height + kBlock - 1) / kBlock;
  // Each block writes only its own rows of `hashes`, so the threads need no lock. Within a block
  // the columns are mixed in one after another, in the same order for every row, since equal rows
  // must end with equal hashes.
  parallel_for(blocks, [&](size_t block) {
    size_t begin = block * kBlock;
    size_t end = std::min(height, begin + kBlock);
    CellVector scratch;
    for (const ColumnCells* column : columns) {
      const CellRef* cells = column->range(begin, end, scratch);
      for (size_t row = begin; row < end; ++row) {
        hashes[row] = combine_hash(hashes[row], hash_cell(cells[row - begin]));
      }
    }
    for (size_t row = begin; row < end; ++row) hashes[row] = finish_hash(hashes[row]);
  });
  return hashes;
}

bool same_row(const std::vector<const ColumnCells*>& columns, size_t a, size_t b) {
  for (const ColumnCells* column : columns) {
    if (!same_cell((*column)[a], (*column)[b])) return false;
  }
  return true;
}

}  // namespace

std::vector<uint32_t> first_occurrence_rows(const Table& table) {
  std::vector<const ColumnCells*> columns = deciding_columns(table);
  std::vector<uint64_t> hashes = row_hashes(table.height(), columns);
  // Equal rows have equal hashes, so each partition of the hash space finds its duplicates
  // alone; walking rows in order within a partition keeps every first occurrence.
  const size_t height = table.height();
  // With 8 workers bit_width(15) is 4, which makes 16 partitions; below 65536 rows a single
  // partition does all the work.
  const int partition_bits = height < (1 << 16) ? 0 : std::bit_width(worker_count() * 2 - 1);
  const size_t partitions = size_t{1} << partition_bits;
  // Rows grouped by partition, ascending within each: per block counts, then a scatter.
  const size_t blocks = (height + kBlock - 1) / kBlock;
  std::vector<size_t> counts(blocks * partitions, 0);
  auto partition_of = [&](size_t row) {
    // Zero bits are answered apart because shifting a 64-bit value by 64 is undefined.
    return partition_bits == 0 ? size_t{0} : static_cast<size_t>(hashes[row] >> (64 - partition_bits));
  };
  parallel_for(blocks, [&](size_t block) {
    size_t end = std::min(height, (block + 1) * kBlock);
    for (size_t row = block * kBlock; row < end; ++row) ++counts[block * partitions + partition_of(row)];
  });
  std::vector<size_t> starts(blocks * partitions);
  std::vector<size_t> partition_begin(partitions + 1, 0);
  size_t offset = 0;
  // Partitions run outside and blocks inside, so each block gets its own stretch of every
  // partition. If blocks 0 and 1 hold 3 and 2 rows of partition 0, they write to slots 0 to 2 and
  // 3 to 4, and partition 1 begins at 5. Lower blocks come first, which keeps the rows ascending.
  for (size_t partition = 0; partition < partitions; ++partition) {
    partition_begin[partition] = offset;
    for (size_t block = 0; block < blocks; ++block) {
      starts[block * partitions + partition] = offset;
      offset += counts[block * partitions + partition];
    }
  }
  partition_begin[partitions] = offset;
  std::vector<uint32_t> grouped(height);
  parallel_for(blocks, [&](size_t block) {
    size_t* next = starts.data() + block * partitions;
    size_t end = std::min(height, (block + 1) * kBlock);
    for (size_t row = block * kBlock; row < end; ++row)
      grouped[next[partition_of(row)]++] = static_cast<uint32_t>(row);
  });
  // Whole bytes, because std::vector<bool> packs its flags and threads marking neighbouring rows
  // would then write to the same memory.
  std::vector<uint8_t> keep(height, 0);
  parallel_for(partitions, [&](size_t partition) {
    size_t begin = partition_begin[partition];
    size_t end = partition_begin[partition + 1];
    RowHashSet seen(end - begin);
    for (size_t i = begin; i < end; ++i) {
      uint32_t row = grouped[i];
      if (seen.insert(row, hashes[row], [&](uint32_t other) { return same_row(columns, other, row); }) ==
          row) {
        keep[row] = 1;
      }
    }
  });
  std::vector<uint32_t> rows;
  for (size_t row = 0; row < height; ++row) {
    if (keep[row]) rows.push_back(static_cast<uint32_t>(row));
  }
  return rows;
}

Result<Table> deduplicate_rows(Table table) {
  if (table.width() == 0) return fail(errors::dedup_without_columns());
  std::vector<uint32_t> rows = first_occurrence_rows(table);
  // Keeping as many rows as there are means no duplicates, so the table goes back without any
  // gathering.
  if (rows.size() == table.height()) return table;
  Table kept;
  kept.add_owners(table.owners());
  kept.set_height(rows.size());
  std::vector<Column> columns = table.take_columns();
  for (auto& column : columns) {
    ColumnCells cells = column.cells.gather_ascending(rows);
    column.cells = ColumnCells();
    kept.add_column(Column{std::move(column.name), std::move(cells)});
  }
  return kept;
}

}  // namespace vexmar::merge
