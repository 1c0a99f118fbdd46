// A harmless program for the launch tests: writes the arguments it got, one a line, to
// "arguments.txt" in its current folder, whole or not at all.

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    {
        std::ofstream f("arguments.tmp", std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            f << argv[i] << '\n';
        if (!f)
            return 1;
    }
    return std::rename("arguments.tmp", "arguments.txt") == 0 ? 0 : 1;
}
