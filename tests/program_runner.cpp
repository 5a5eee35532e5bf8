#include "program_runner.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

// A name no other directory has: create_directory makes it only where none was.
ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = parent / ("recurrence-test-" + std::to_string(names()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Permissions a test took away must come back before the tree can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::writeFile(const char* name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDirectory::readFile(const char* name) const { return readWholeFile(path_ / name); }

std::map<std::string, std::string> ScratchDirectory::files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readWholeFile(entry.path());
    }
  }
  return files;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
