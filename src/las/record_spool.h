// A composite log's later input, held on disk until the first input's run
// merges it: one record of its read columns' results per output row of the
// composite grid, in a temporary file of $TMPDIR whose name is removed at
// once. Only the rows from its first result to its last are kept (a row
// of NULL results between them as NaN, so that no hole of the file reads as
// zeros); the rows outside that span are NULL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "las/grid.h"
#include "las/windows.h"

namespace lasmean::las {

struct RecordSpool final : RowOut {
  std::string dir;          // the temporary file's folder: $TMPDIR, else /tmp (set before the run)
  int width = 0;            // results per record: the input's read columns (set before the run)
  int fd = -1;              // the temporary file
  int err_no = 0;           // why it could not be made, written or read back
  bool rev = false;         // the input's windows run against the composite grid: record j is row kmax - j
  int64_t kmax = 0;         // the composite grid's last row
  int64_t first = -1;       // the first window (in the input's order) with a result; -1: none yet
  int64_t next = 0;         // the window after the last one written
  std::vector<double> buf;  // records not yet written, or those read back
  std::vector<double> nan;  // a record of NULL results
  int64_t buf_at = 0;       // reading: the window of buf's first record
  int64_t buf_n = 0;        // reading: the records buf holds

  RecordSpool() = default;
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;
  ~RecordSpool();

  Take start(const Grid& g, int64_t K, bool end_known) override;
  bool row(int64_t k, const double* v, const TextCell* cells) override;  // no text columns: cells unused
  bool null_rows(int64_t k, int64_t n) override;

  // After the input's run: the records written out, ready to be read back.
  bool finish();
  // The results of composite row k (width values, NaN for NULL), or
  // nullptr where the input gave none. Rows asked for in order of k; false
  // through `ok` when the file could not be read.
  const double* at(int64_t k, bool& ok);
  // Bytes the file holds.
  int64_t bytes() const { return (next - (first < 0 ? next : first)) * width * 8; }
};

}  // namespace lasmean::las
