// Realistic fictional directories for benchmarks, tests and the sample data file: Italian
// companies with several departments, towns with their provinces, phone numbers, some empty
// fields and some accented letters, all in Windows-1252.
#pragma once

#include "kit/dataset/mem_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dirgen {

// The whole data file: header line and one line per entry, each ending with CR LF. The same
// entries and seed give the same bytes.
std::string GenerateDataFile(std::size_t entries, std::uint32_t seed = 1);

// Appends the entries as stored records to an open table whose stored fields are the 17 contact
// fields in file order (use the store's field list). The views get one refresh at the end.
void FillTable(kit::MemTable &table, std::size_t entries, std::uint32_t seed = 1);

// The size of a benchmark's directory: VELISTRA_BENCH_ENTRIES when set, else `otherwise`.
std::size_t BenchEntries(std::size_t otherwise);

// Writes the data file of `entries` generated entries at `path` and returns the path.
std::string WriteDataFile(const std::string &path, std::size_t entries);

}  // namespace dirgen
