// Files for tests of whole runs: a scratch folder per test, and reading,
// writing and filling in the texts that name paths in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornikalo::testing {

namespace fs = std::filesystem;

inline std::string read_file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
    const std::string text = read_file_text(path);
    return {text.begin(), text.end()};
}

inline void write_file_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A scratch folder per test, removed afterwards (folders a test made
// unwritable are opened up first).
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under TMPDIR when it is set.
        std::string name = (fs::temp_directory_path() / "vornikalo-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
            if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    // Every file and folder under the scratch folder, by relative name.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            names.push_back(fs::relative(entry.path(), dir_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

}  // namespace vornikalo::testing
