/*
 * Holds the usage text, the test for a request to see it and the search for an argument the
 * program does not take; none of them keeps any state.
 */
#include "station/startup/LigneCommande.h"

QString AideLigneCommande()
{
    return QStringLiteral(
        "PrjUlmix: the robot store's station program (its window, in French). It starts the\n"
        "gripper program Grevon_Gripper itself and closes it when it ends.\n"
        "\n"
        "  PrjUlmix [CHG=<n>] [PARAM=]\n"
        "    CHG=<n>   the station this program drives, 1 to 4 (the one character after\n"
        "              CHG=); 1 when not given, any other value ends the program at its start\n"
        "    PARAM=    opens the parameter tables editor before the start goes on\n"
        "    --help    shows this and ends\n"
        "Arguments are read in any letter case. The installation is $BRELITH_HOME (else\n"
        "~/brelith/), the settings under $XDG_CONFIG_HOME/brelith (else ~/.config/brelith).\n");
}

bool AideDemandee(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

// Only the prefix is tested, so "chg=9" passes here and its value is left to whoever reads it.
// "--help" matches neither prefix and would come back as unknown, so AideDemandee has to be asked
// first.
QString ArgumentInconnu(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        const QString m = a.toUpper();
        if (!m.startsWith(QLatin1String("CHG=")) && !m.startsWith(QLatin1String("PARAM=")))
            return a;
    }
    return {};
}
