// The formula above each statement of kernel/step_statements.h against the
// statement: every coefficient, term of the window and sum that a statement's
// operations name is in its formula (ab counts as a and b, abc as a, b and
// c). A formula may name more: values the statement finds on the stack. So
// an operand changed in a statement and not in its formula fails here, with
// both named; a changed operation (a + for a *) does not, and the
// transcription's tests catch that.

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::set<std::string> checkedPlaces = {
    "a",        "b",  "c",      "d",      "x0",     "y0",        "z0",
    "u0",       "x1", "y1",     "z1",     "u1",     "x2",        "y2",
    "z2",       "u2", "sumSqX", "sumSqY", "sumSqZ", "sumXPlusU", "sumAbsXMinusU",
    "sumYPlusU"};

struct Statement {
  std::string name;
  std::string formula;
  std::string operations;
};

// Each statement with a formula: "// X1: formula" and its comment lines, then
// the #define STEP_X1 and its continued lines.
std::vector<Statement> statementsOf(const std::string& source) {
  std::vector<Statement> statements;
  std::istringstream lines(source);
  const std::regex formulaStart(R"(^// ([XYZU][1-7]): (.*)$)");
  const std::regex definition(R"(^#define STEP_([XYZU][1-7])\(op, at\)(.*)$)");
  std::string line;
  Statement current;
  bool inFormula = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, formulaStart)) {
      current = {match[1], match[2], ""};
      inFormula = true;
    } else if (inFormula && line.rfind("// ", 0) == 0) {
      current.formula.append(" ").append(line, 3);
    } else if (inFormula && std::regex_match(line, match, definition)) {
      inFormula = false;
      EXPECT_EQ(current.name, match[1].str()) << "the formula above STEP_" << match[1];
      current.operations = match[2];
      while (!line.empty() && line.back() == '\\' && std::getline(lines, line)) {
        current.operations.append(" ").append(line);
      }
      statements.push_back(current);
    } else {
      inFormula = false;
    }
  }
  return statements;
}

std::set<std::string> placesOfFormula(std::string formula) {
  formula = std::regex_replace(formula, std::regex(R"(\(([a-d])\) )"), "");  // the labels of cases, "(a) "
  formula = std::regex_replace(formula, std::regex(R"(\b([xyzu])\[([012])\])"), "$1$2");
  std::set<std::string> places;
  const std::regex word(R"(\b\w+\b)");
  for (std::sregex_iterator it(formula.begin(), formula.end(), word), end; it != end; ++it) {
    if (checkedPlaces.count(it->str()) != 0) places.insert(it->str());
  }
  return places;
}

std::set<std::string> placesOfOperations(const std::string& operations) {
  std::set<std::string> places;
  const std::regex operation(R"(op\(\w+((?:, *\w+)*)\))");
  const std::regex operand(R"(\w+)");
  for (std::sregex_iterator it(operations.begin(), operations.end(), operation), end; it != end; ++it) {
    const std::string operands = (*it)[1];
    for (std::sregex_iterator o(operands.begin(), operands.end(), operand); o != end; ++o) {
      const std::string place = o->str();
      if (place == "ab" || place == "abc") {
        places.insert({"a", "b"});
        if (place == "abc") places.insert("c");
      } else if (checkedPlaces.count(place) != 0) {
        places.insert(place);
      }
    }
  }
  return places;
}

TEST(StepStatements, FormulasNameWhatTheStatementsRead) {
  std::ifstream file(RECURRENCE_SOURCE_DIR "/kernel/step_statements.h", std::ios::binary);
  ASSERT_TRUE(file) << "kernel/step_statements.h not found";
  const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::vector<Statement> statements = statementsOf(source);
  ASSERT_EQ(statements.size(), 22u) << "X1 to X5, Y1 to Y5, Z1 to Z5 and U1 to U7, each under its formula";
  for (const Statement& statement : statements) {
    const std::set<std::string> inFormula = placesOfFormula(statement.formula);
    for (const std::string& place : placesOfOperations(statement.operations)) {
      EXPECT_EQ(inFormula.count(place), 1u)
          << statement.name << " reads " << place << ", which its formula does not name: " << statement.formula;
    }
  }
}

}  // namespace
