#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
