// Plain (unsanitised) runner for a fuzz target: feeds every file of the
// folders or files given to LLVMFuzzerTestOneInput, so the corpus and the
// regression inputs run with the normal tests.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static bool run(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so a read past its end is not hidden by slack.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(data.data(), data.size());
    // As the fuzzer's -timeout=1: an input this slow (without sanitizers) is a finding.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (took.count() > 1000) {
        std::fprintf(stderr, "%s took %lld ms\n", file.c_str(), static_cast<long long>(took.count()));
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path root(argv[i]);
        if (!fs::exists(root))
            continue; // a target may have no regression inputs yet
        std::vector<fs::path> files;
        if (fs::is_directory(root)) {
            for (const auto &entry : fs::recursive_directory_iterator(root))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(root);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            if (!run(file))
                return 1;
            ++count;
        }
    }
    std::printf("%s: %zu inputs replayed\n", argc > 0 ? argv[0] : "replay", count);
    return count > 0 ? 0 : 1;
}
