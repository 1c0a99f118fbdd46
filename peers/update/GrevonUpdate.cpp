// Grevon_Update: the stand-in of the gripper modules' firmware updater. It updates nothing: it
// writes the arguments it got, one a line, to "arguments.txt" in its current folder, and that
// folder to "dossier.txt", each whole or not at all. The launch tests read them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool Ecrit(const char* nom, const std::string& texte)
{
    const std::string temporaire = std::string(nom) + ".tmp";
    {
        std::ofstream f(temporaire, std::ios::trunc);
        f << texte;
        if (!f)
            return false;
    }
    return std::rename(temporaire.c_str(), nom) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += std::string(argv[i]) + '\n';
    std::error_code e;
    const std::string dossier = std::filesystem::current_path(e).string();
    // The folder first: a test that sees the arguments finds the folder written too.
    const bool ok = Ecrit("dossier.txt", dossier + '\n') && Ecrit("arguments.txt", arguments);
    return ok ? 0 : 1;
}
