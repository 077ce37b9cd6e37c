// A program that only notes how it was started: its arguments, one a line,
// into a file named after itself with ".args" appended. Tests put it where a
// real program would be started from a file that must stay unreadable, so
// that a shell script cannot stand in.
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    const std::string log = std::string(argv[0]) + ".args";
    std::FILE *file = std::fopen(log.c_str(), "w");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    return std::fclose(file) == 0 ? 0 : 1;
}
