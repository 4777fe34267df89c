// The seed folders of the file-reading harnesses, read by their randomized GoogleTests so that the
// suite starts from the same inputs as the libFuzzer targets.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// The contents of every file in a seed directory, in name order (empty when it cannot be read).
inline std::vector<std::string> LoadSeedFiles(const std::string& directory) {
  std::error_code error;
  std::set<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.is_regular_file()) paths.insert(entry.path());
  }
  std::vector<std::string> seeds;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}
