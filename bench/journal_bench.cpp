// The journal of confirmed changes on a generated directory (VELISTRA_BENCH_ENTRIES entries,
// 1,000,000 by default): one confirmed change with its flush, replaying 10,000 journaled changes
// at start-up, and what a start-up without a journal pays for it. Baselines of the same run: one
// fdatasync of 100 bytes, and the load itself.
#include "bench/generator/directory_generator.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/journal.h"
#include "store/UDM1.h"
#include "store/data_file.h"
#include "store/data_journal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::size_t entries()
{
    return dirgen::BenchEntries(1000000);
}

const std::string &dataFile()
{
    static const std::string path = dirgen::WriteDataFile("bench-journal-Te02data.dat", entries());
    return path;
}

std::unique_ptr<kit::MemTable> loadedTable()
{
    auto table = std::make_unique<kit::MemTable>(ContactFieldDefs(), "NumScad", "RecId");
    table->open();
    LoadDataFile(*table, dataFile());
    return table;
}

// Baseline: what one flushed append of a small change costs on this disk.
void B_fdatasync100(benchmark::State &state)
{
    const int fd = ::open("bench-sync.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    const std::string bytes(100, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fdatasync(fd);
    }
    ::close(fd);
    ::unlink("bench-sync.tmp");
}

// One confirmed edit of an entry: the journal append with its flush, then the table's own post.
void JournalAppendOfAConfirmedChange(benchmark::State &state)
{
    auto table = loadedTable();
    DataJournal journal(*table, dataFile(), StampOf(dataFile()), {});
    journal.attach();
    std::mt19937 random(11);
    const auto change = [&] {
        table->moveTo(random() % table->recordCount());
        table->edit();
        table->fieldByName("nome").setAsString("CAMBIATO " + std::to_string(random() % 1000));
        table->post();
    };
    change();  // the first change creates the journal and hashes the loaded bytes
    for (auto _ : state)
        change();
    journal.discard();
}

// The first change of a run: the journal is created and bound to the loaded bytes' hash.
void JournalFirstChange(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = loadedTable();
        DataJournal journal(*table, dataFile(), StampOf(dataFile()), {});
        journal.attach();
        table->moveTo(0);
        table->edit();
        table->fieldByName("nome").setAsString("PRIMO");
        state.ResumeTiming();
        table->post();
        state.PauseTiming();
        journal.discard();
        table.reset();
        state.ResumeTiming();
    }
}

// 10,000 changes: inserts, edits and deletes in the proportion given by the argument (deletes
// per thousand), as a long session leaves them.
std::vector<kit::JournalEntry> sessionChanges(std::size_t records, int deletesPerThousand)
{
    std::vector<kit::JournalEntry> out;
    std::mt19937 random(5);
    std::uint32_t next = static_cast<std::uint32_t>(records) + 1;
    std::vector<bool> gone(records + 10001, false);
    const auto live = [&] {
        for (;;) {
            const auto id = static_cast<std::uint32_t>(1 + random() % records);
            if (!gone[id])
                return id;
        }
    };
    std::vector<std::string> values(17, "VALORE");
    for (int i = 0; i < 10000; ++i) {
        const int pick = static_cast<int>(random() % 1000);
        if (pick < deletesPerThousand) {
            const auto id = live();
            gone[id] = true;
            out.push_back({kit::JournalEntry::Kind::Delete, {id}, {}});
        } else if (pick < 500) {
            out.push_back({kit::JournalEntry::Kind::Insert, {next++}, values});
        } else {
            out.push_back({kit::JournalEntry::Kind::Edit, {live()}, values});
        }
    }
    return out;
}

// Replaying the changes onto the loaded file (the load itself is the baseline, Load below).
void Replay10000(benchmark::State &state)
{
    const auto changes = sessionChanges(entries(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = loadedTable();
        state.ResumeTiming();
        benchmark::DoNotOptimize(kit::ReplayJournal(*table, changes));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

// Reading and checking a journal of 10,000 changes, with the hash of the loaded bytes that
// binds it.
void ReadAndBindJournal10000(benchmark::State &state)
{
    const auto changes = sessionChanges(entries(), 100);
    {
        kit::JournalWriter writer("bench.journal", {});
        // One flush for the lot: only reading is timed here.
        std::string bytes;
        for (const auto &c : changes)
            bytes += kit::EncodeJournalEntry(c);
        writer.append(changes.front());
        const int fd = ::open("bench.journal", O_WRONLY | O_APPEND);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    auto table = loadedTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kit::ReadJournal("bench.journal").entries.size());
        benchmark::DoNotOptimize(kit::FastHash(table->adoptedStorage()));
    }
    ::unlink("bench.journal");
}

// Baseline: the load of the data file.
void Load(benchmark::State &state)
{
    for (auto _ : state) {
        auto table = loadedTable();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

// What a start without a journal adds to the load: the file's stamp and looking for the journal
// in both of its places.
void StartWithoutJournal(benchmark::State &state)
{
    auto table = loadedTable();
    for (auto _ : state) {
        DataJournal journal(*table, dataFile(), StampOf(dataFile()), {});
        benchmark::DoNotOptimize(journal.recover([] {}));
        journal.attach();
    }
}

}  // namespace

BENCHMARK(B_fdatasync100)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(JournalAppendOfAConfirmedChange)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(JournalFirstChange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Replay10000)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadAndBindJournal10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartWithoutJournal)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
