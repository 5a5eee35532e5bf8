#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "formats/case_reader.h"
#include "test_support.h"

namespace {

using formats::CaseReader;
using testing_support::binary64;

constexpr double untouched = -12345.0;  // what a destination held before the read
constexpr std::int32_t untouchedCount = -777;
const double inf = std::numeric_limits<double>::infinity();

struct Integer {
  std::int32_t value;  // after the read
  bool failedAfter;
};
struct Real {
  double value;
  bool failedAfter;
};
using Read = std::variant<Integer, Real>;

struct ReadingCase {
  const char* name;
  std::string text;
  std::vector<Read> reads;
};

// Each row: a text and the reads made on it in turn, with the value each
// leaves in its destination and whether the reader is failed after it.
const std::vector<ReadingCase> readingCases = {
    {"signed integer", " +12 ", {Integer{12, false}}},
    {"negative integer", "-7\n", {Integer{-7, false}}},
    {"integer at the end of the text", "12", {Integer{12, true}, Integer{untouchedCount, true}}},
    {"integer after whitespace only", " \r\n\t\v\f", {Integer{untouchedCount, true}}},
    {"integer above the range", "3000000000 5", {Integer{2147483647, true}, Integer{untouchedCount, true}}},
    {"integer below the range", "-2147483649 5", {Integer{-2147483647 - 1, true}}},
    {"integer at the limits", "2147483647 -2147483648 ", {Integer{2147483647, false}, Integer{-2147483647 - 1, false}}},
    {"integer of many digits", std::string(5000, '9') + " ", {Integer{2147483647, true}}},
    {"sign without digits", "- 5", {Integer{untouchedCount, true}, Integer{untouchedCount, true}}},
    {"letters for an integer", "abc 5", {Integer{untouchedCount, true}}},
    {"step count written 100.0", "100.0 7 ", {Integer{100, false}, Real{0.0, false}, Real{7.0, false}}},
    {"case count written 3.0", "3.0 5 ", {Integer{3, false}, Integer{untouchedCount, true}, Real{untouched, true}}},
    {"point first", ".5 ", {Real{0.5, false}}},
    {"point last", "5. ", {Real{5.0, false}}},
    {"signed fraction with exponent", "-.5e-3 ", {Real{-0.0005, false}}},
    {"capital exponent", "1.5E3 ", {Real{1500.0, false}}},
    {"plus signs", "+1.5e+3 ", {Real{1500.0, false}}},
    {"negative zero", "-0 -0.000 ", {Real{0.0, false}, Real{0.0, false}}},
    {"overflow", "1e400 -1e400 ", {Real{inf, false}, Real{-inf, false}}},
    {"underflow", "1e-400 ", {Real{0.0, false}}},
    {"smallest subnormal", "4.9406564584124654e-324 ", {Real{binary64("4.9406564584124654e-324"), false}}},
    {"largest subnormal", "2.2250738585072009e-308 ", {Real{binary64("2.2250738585072009e-308"), false}}},
    {"below half the smallest subnormal", "2.4703282292062327e-324 ", {Real{0.0, false}}},
    // All digits would round up to 1 + 2^-52: they lie above the half-way point.
    {"digits after the 17th are dropped", "1.0000000000000001111 ", {Real{1.0, false}}},
    {"a tie on 17 digits goes to even", "9007199254740993 ", {Real{9007199254740992.0, false}}},
    {"integer digits after the 17th scale", "9007199254740993999 ", {Real{binary64("90071992547409939e2"), false}}},
    {"leading zeros are not significant",
     "000.000123456789012345678 ",
     {Real{binary64("0.00012345678901234567"), false}}},
    {"huge exponent", "1e99999999999999999999 0.0e99999999999999999999 ", {Real{inf, false}, Real{0.0, false}}},
    {"tiny exponent", "1e-99999999999999999999 ", {Real{0.0, false}}},
    {"bare exponent then blank", "1e 5", {Real{1.0, true}, Real{untouched, true}}},
    {"bare exponent with sign", "1e+ 5", {Real{1.0, true}}},
    {"bare exponent at the end", "1e", {Real{1.0, true}}},
    {"letters for a real", "abc 5", {Real{0.0, true}, Real{untouched, true}}},
    {"sign alone", "- 5", {Real{0.0, true}}},
    {"point alone", ". 5", {Real{0.0, true}}},
    {"comma after a number", "1.5,2.5 ", {Real{1.5, false}, Real{0.0, true}, Real{untouched, true}}},
    {"exponent stops at a second point", "1e2.5 ", {Real{100.0, false}, Real{0.5, false}}},
    {"last number without a line end", "2.5", {Real{2.5, true}, Real{untouched, true}}},
    {"NUL byte",
     std::string("1\0"
                 "2 ",
                 4),
     {Real{1.0, false}, Real{0.0, true}}},
    {"real after whitespace only", "  \n", {Real{untouched, true}}},
};

TEST(CaseReader, ReadingRules) {
  for (const ReadingCase& row : readingCases) {
    SCOPED_TRACE(row.name);
    CaseReader reader(CaseReader::InMemoryText{row.text});
    int readIndex = 0;
    for (const Read& read : row.reads) {
      SCOPED_TRACE(readIndex++);
      if (const auto* integer = std::get_if<Integer>(&read)) {
        std::int32_t destination = untouchedCount;
        reader.readInteger(destination);
        EXPECT_EQ(destination, integer->value);
        EXPECT_EQ(reader.isFailed(), integer->failedAfter);
      } else {
        const Real& real = std::get<Real>(read);
        double destination = untouched;
        reader.readReal(destination);
        EXPECT_SAME_BITS(real.value, destination);
        EXPECT_EQ(reader.isFailed(), real.failedAfter);
      }
    }
  }
}

TEST(CaseReader, RecordFieldsInFileOrder) {
  CaseReader reader(CaseReader::InMemoryText{"2\r\n3 1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n"});
  std::int32_t count = 0;
  reader.readCaseCount(count);
  kernel::CaseRecord record;
  reader.readCaseRecord(record);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(record.n, 3);
  const double fields[] = {record.a,  record.b,  record.c,  record.d,  record.x0, record.y0,
                           record.z0, record.u0, record.x1, record.y1, record.z1, record.u1};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(fields[i], i + 1.0);
  }
  // The line end after the last number leaves the reader good until the next read.
  EXPECT_FALSE(reader.isFailed());
  reader.readCaseRecord(record);
  EXPECT_TRUE(reader.isFailed());
  EXPECT_EQ(record.n, 3);
}

// A failing field makes the rest of the record fail at once: the fields after
// it keep what they held.
TEST(CaseReader, RecordCutShortKeepsLaterFields) {
  CaseReader reader(CaseReader::InMemoryText{"4 1 2 x 9 9"});
  kernel::CaseRecord record{7, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81};
  reader.readCaseRecord(record);
  EXPECT_EQ(record.n, 4);
  EXPECT_EQ(record.a, 1.0);
  EXPECT_EQ(record.b, 2.0);
  EXPECT_EQ(record.c, 0.0);  // the letters read as 0
  EXPECT_EQ(record.d, 73.0);
  EXPECT_EQ(record.u1, 81.0);
}

TEST(CaseReader, MissingFileIsNotOpen) {
  CaseReader reader("/nonexistent/ins.dat");
  EXPECT_FALSE(reader.isOpen());
  std::int32_t count = untouchedCount;
  reader.readCaseCount(count);
  EXPECT_EQ(count, untouchedCount);
  EXPECT_FALSE(CaseReader("/").isOpen());  // a directory is no case file
}

#ifndef _WIN32
// Reads count and records from both readers in step until both are failed
// (and one record more): every value and every failed state the same.
void expectSameReading(CaseReader& reader, CaseReader& expected) {
  std::int32_t count = untouchedCount, expectedCount = untouchedCount;
  reader.readCaseCount(count);
  expected.readCaseCount(expectedCount);
  ASSERT_EQ(count, expectedCount);
  kernel::CaseRecord record{}, expectedRecord{};
  for (int index = 0, afterFailure = 0; afterFailure < 2; ++index) {
    ASSERT_LT(index, 100000);
    afterFailure += expected.isFailed() ? 1 : 0;
    SCOPED_TRACE(index);
    reader.readCaseRecord(record);
    expected.readCaseRecord(expectedRecord);
    ASSERT_EQ(reader.isFailed(), expected.isFailed());
    ASSERT_EQ(record.n, expectedRecord.n);
    const double fields[] = {record.a,  record.b,  record.c,  record.d,  record.x0, record.y0,
                             record.z0, record.u0, record.x1, record.y1, record.z1, record.u1};
    const double expectedFields[] = {expectedRecord.a,  expectedRecord.b,  expectedRecord.c,  expectedRecord.d,
                                     expectedRecord.x0, expectedRecord.y0, expectedRecord.z0, expectedRecord.u0,
                                     expectedRecord.x1, expectedRecord.y1, expectedRecord.z1, expectedRecord.u1};
    for (int i = 0; i < 12; ++i) {
      EXPECT_SAME_BITS(expectedFields[i], fields[i]);
    }
  }
}

std::string manyCases() {
  std::string text = "3000\n";
  char line[120];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(line, sizeof line, "%d %.3f 1.25 -2.5e-1 %d 0 1 2 3 %.2f 5 6 7\r\n", 2 + i % 5, 0.5 + i * 0.125, i,
                  i * 0.01);
    text += line;
  }
  return text;
}

// Whether /proc/self/mem holds this process's memory at its own addresses:
// under qemu-user it is the emulator's, whose addresses are not the guest's.
bool showsThisProcess(int memoryFile) {
  static const char probe[] = "the bytes of this process";
  char seen[sizeof probe] = {};
  const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(probe));
  return ::pread(memoryFile, seen, sizeof seen, at) == static_cast<ssize_t>(sizeof seen) &&
         std::memcmp(seen, probe, sizeof probe) == 0;
}

// A read error (EIO from /proc/self/mem at a page that is not mapped, after
// the pages before it were read) ends the text exactly where the end of the
// file would: the same values, the same failed states, as a text that stops
// there; only hadReadError tells them apart. The buffer takes 64 KiB a read.
TEST(CaseReader, ReadErrorEndsTheTextAsItsEndWould) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string text = manyCases();
  struct Row {
    const char* name;
    long pagesBeforeTheError;
  };
  const Row rows[] = {
      {"the first read fails", 0},
      {"the second read fails", 1},
      {"the third read fails", (1 << 16) / page + 1},
      {"the fourth read fails", 2 * ((1 << 16) / page) + 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t readable = static_cast<std::size_t>(row.pagesBeforeTheError * page);
    ASSERT_LT(readable, text.size());
    const std::size_t mapped = readable + static_cast<std::size_t>(page);
    void* const memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    char* const bytes = static_cast<char*>(memory);
    std::memcpy(bytes, text.data(), readable);
    ASSERT_EQ(::munmap(bytes + readable, static_cast<std::size_t>(page)), 0);  // the hole

    const int memoryFile = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memoryFile < 0 || !showsThisProcess(memoryFile)) {
      ::munmap(bytes, readable);
      if (memoryFile >= 0) ::close(memoryFile);
      GTEST_SKIP() << "no /proc/self/mem of this process here (under qemu-user it is the emulator's)";
    }
    ASSERT_EQ(::lseek(memoryFile, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(bytes)), SEEK_SET),
              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(bytes)));
    CaseReader reader(io::FileChannel::adoptDescriptor(memoryFile));
    CaseReader expected(CaseReader::InMemoryText{text.substr(0, readable)});
    ASSERT_TRUE(reader.isOpen());
    expectSameReading(reader, expected);
    EXPECT_TRUE(reader.hadReadError());
    EXPECT_FALSE(expected.hadReadError());
    if (readable > 0) {
      ::munmap(bytes, readable);
    }
  }
}

// The end of a file is no read error.
TEST(CaseReader, EndOfFileIsNoReadError) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string text = manyCases();
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fflush(file), 0);
  const int descriptor = ::dup(fileno(file));
  std::fclose(file);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
  CaseReader reader(io::FileChannel::adoptDescriptor(descriptor));
  CaseReader expected(CaseReader::InMemoryText{text});
  expectSameReading(reader, expected);
  EXPECT_FALSE(reader.hadReadError());
}
#endif

}  // namespace
