// Replays a fuzz target's corpus as an ordinary test: every file in the given folders once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Both are defined by the fuzz target this main is linked with.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size);

int main(int argc, char **argv) {
    // Must precede the inputs, as it starts the interpreter they use.
    LLVMFuzzerInitialize(&argc, &argv);
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        for (auto const &entry : std::filesystem::directory_iterator(argv[i])) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses stop this from being parsed as a function declaration.
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            // A broken invariant aborts the process inside this call.
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++inputs;
        }
    }
    std::printf("replayed %zu inputs\n", inputs);
    // Replaying nothing is a failure, so an empty folder cannot pass unnoticed.
    if (inputs == 0) {
        std::fprintf(stderr, "empty corpus\n");
        return 1;
    }
    return 0;
}
