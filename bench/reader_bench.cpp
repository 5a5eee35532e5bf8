// Case-file reading throughput in MB/s on a generated file of 100,000
// records: formats::CaseReader, against strtol/strtod over the same tokens
// (the file read into memory first, as CaseReader reads it too) and against
// std::ifstream >>. All three must read the same values.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/case_text.h"
#include "formats/case_reader.h"
#include "kernel/recurrence_kernel.h"

namespace {

constexpr std::int32_t caseCount = 100'000;

// The file lives for the whole run and is removed at exit.
class CaseFile {
 public:
  // Created on first use and destroyed at normal exit, which is when the destructor removes the
  // file.
  static const CaseFile& instance() {
    static const CaseFile file;
    return file;
  }
  const char* path() const { return path_.c_str(); }
  std::size_t size() const { return size_; }

 private:
  CaseFile() {
    const std::string text = bench::CaseTextGenerator(2024).file(caseCount, 3);
    std::string name = (std::filesystem::temp_directory_path() / "recurrence_bench_XXXXXX").string();
    // mkstemp overwrites the six X characters in place, so the name is valid for path_ only after
    // this call.
    const int fd = mkstemp(name.data());
    // A short write counts as failure too, since a truncated file would end in the middle of a
    // record.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("recurrence_bench: cannot write the case file");
      std::exit(1);
    }
    ::close(fd);
    path_ = name;
    size_ = text.size();
  }
  ~CaseFile() { std::remove(path_.c_str()); }

  std::string path_;
  std::size_t size_ = 0;
};

// What each reader folds its values into; equal sums say they read alike.
struct Checksum {
  // Floating-point addition depends on order, so each reader must add n and then the twelve reals
  // in file order for the sums to match exactly.
  double sum = 0.0;
  void add(double v) { sum += v; }
};

Checksum readWithCaseReader(const char* path) {
  formats::CaseReader reader(path);
  std::int32_t count = 0;
  reader.readCaseCount(count);
  Checksum checksum;
  kernel::CaseRecord r;
  for (std::int32_t i = 0; i < count; ++i) {
    reader.readCaseRecord(r);
    checksum.add(r.n);
    for (double v : {r.a, r.b, r.c, r.d, r.x0, r.y0, r.z0, r.u0, r.x1, r.y1, r.z1, r.u1}) {
      checksum.add(v);
    }
  }
  return checksum;
}

// The buffer must hold the file size plus one byte. At most size - 1 bytes are read, which leaves
// room for the terminator.
Checksum readWithStrtod(const char* path, std::vector<char>& buffer) {
  std::FILE* file = std::fopen(path, "rb");
  const std::size_t got = file ? std::fread(buffer.data(), 1, buffer.size() - 1, file) : 0;
  if (file) {
    std::fclose(file);
  }
  // strtol and strtod have no length argument; the terminator is what stops them at the end of the
  // text. If the file did not open, got is 0 and the text is empty, so the count is 0.
  buffer[got] = '\0';
  char* p = buffer.data();
  char* end = nullptr;
  const long count = std::strtol(p, &end, 10);
  p = end;
  Checksum checksum;
  for (long i = 0; i < count; ++i) {
    checksum.add(static_cast<double>(std::strtol(p, &end, 10)));
    // Each call resumes where the previous one stopped. Both functions skip leading white space,
    // newlines included, so a record spread over three lines needs no special handling.
    p = end;
    for (int field = 0; field < 12; ++field) {
      checksum.add(std::strtod(p, &end));
      p = end;
    }
  }
  return checksum;
}

Checksum readWithIfstream(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::int32_t count = 0;
  in >> count;
  Checksum checksum;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t n = 0;
    in >> n;
    checksum.add(n);
    for (int field = 0; field < 12; ++field) {
      double v = 0.0;
      in >> v;
      checksum.add(v);
    }
  }
  return checksum;
}

// The comparison runs once per process, before any timed loop, and its verdict is kept, because
// the library may call a benchmark function several times while it settles the iteration count.
bool readersAgree() {
  static const bool agree = [] {
    const CaseFile& file = CaseFile::instance();
    std::vector<char> buffer(file.size() + 1);
    const double reference = readWithCaseReader(file.path()).sum;
    return readWithStrtod(file.path(), buffer).sum == reference && readWithIfstream(file.path()).sum == reference;
  }();
  return agree;
}

void reportBytes(benchmark::State& state) {
  const double megabytes = static_cast<double>(CaseFile::instance().size()) / 1e6;
  // The counter is megabytes of 10^6 bytes times iterations over elapsed time: a 15 MB file read
  // 100 times in 2 s gives 750 MB/s.
  state.counters["MB"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}

// The callable returns the checksum, and handing that to DoNotOptimize keeps the parsing from
// being discarded as unused work. A disagreement skips the benchmark rather than timing readers
// that do different work.
template <class Read>
void timeReader(benchmark::State& state, Read read) {
  if (!readersAgree()) {
    state.SkipWithError("the readers disagree on the values of the file");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(read());
  }
  reportBytes(state);
}

void caseReader(benchmark::State& state) {
  timeReader(state, [] { return readWithCaseReader(CaseFile::instance().path()).sum; });
}
BENCHMARK(caseReader)->Name("reader/CaseReader")->Unit(benchmark::kMillisecond);

void strtodTokens(benchmark::State& state) {
  // Allocated and zeroed before the timed loop, so iterations pay for reading and parsing but not
  // for obtaining the memory.
  std::vector<char> buffer(CaseFile::instance().size() + 1);
  timeReader(state, [&] { return readWithStrtod(CaseFile::instance().path(), buffer).sum; });
}
BENCHMARK(strtodTokens)->Name("reader/strtod")->Unit(benchmark::kMillisecond);

void ifstreamExtract(benchmark::State& state) {
  timeReader(state, [] { return readWithIfstream(CaseFile::instance().path()).sum; });
}
BENCHMARK(ifstreamExtract)->Name("reader/ifstream")->Unit(benchmark::kMillisecond);

}  // namespace
