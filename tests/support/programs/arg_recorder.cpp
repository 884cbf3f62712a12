// Stands in for a program the product starts and lets go of (the update installer): it
// records how it was started and ends. The record goes to the file named by
// TEKO_RECORDER_OUT, one line per argument after a first line with the argument count, and
// appears whole (written beside it, then renamed).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("TEKO_RECORDER_OUT");
    if (!out || !*out) {
        return 2;
    }
    const std::string temporary = std::string(out) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        return 1;
    }
    std::fprintf(file, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) {
        std::fprintf(file, "%s\n", argv[i]);
    }
    if (std::fclose(file) != 0) {
        return 1;
    }
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
}
