// The cells of the CSV files opened in spreadsheet programs: a text that
// would start a formula stays text, numbers and durations stay numbers, and
// the quoting keeps every cell in its column.
#include "hours/csv_cell.h"

#include <gtest/gtest.h>

#include <string>

namespace stempeluhr {
namespace {

using namespace std::string_literals;

TEST(CsvCellTest, FormulasBecomeTextNumbersStayNumbers) {
  static const struct {
    std::string text;
    std::string cell;
  } kCases[] = {
      // What the lists write into their columns, negative ones included.
      {"12", "12"},
      {"-12", "-12"},
      {"8,50", "8,50"},
      {"-1,50", "-1,50"},
      {"8:05", "8:05"},
      {"-0:30", "-0:30"},
      {"123:05", "123:05"},
      {"24.10.2025", "24.10.2025"},
      {"25.10.2026 06:00", "25.10.2026 06:00"},
      {"läuft", "läuft"},
      {"", ""},
      // Names a spreadsheet would run as a formula.
      {"=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"+49 170 1234567", "'+49 170 1234567"},
      {"-2", "-2"},  // a number: shown as -2 either way
      {"-", "'-"},
      {"-1+2", "'-1+2"},
      {"-0:3", "'-0:3"},
      {"-1,", "'-1,"},
      {"-,5", "'-,5"},
      {"--1", "'--1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\r=1", "\"'\r=1\""},  // the carriage return also needs the quotes
      // Only the first character counts.
      {"Anna=Berta", "Anna=Berta"},
      {" =1+1", " =1+1"},
      // The quoting: separator, quote, line end.
      {"Jürgen Groß", "Jürgen Groß"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=A1;B1", "\"'=A1;B1\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

TEST(CsvCellTest, RowJoinsItsCells) {
  EXPECT_EQ(CsvRow({"=1+1", "", "a;b", "-1,50"}), "'=1+1;;\"a;b\";-1,50\r\n");
  EXPECT_EQ(CsvRow({}), "\r\n");
}

}  // namespace
}  // namespace stempeluhr
