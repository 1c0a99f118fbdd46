// PrjUlmix: the robot station program.
#include "station/app/ProgrammeUlmix.h"
#include "station/startup/LigneCommande.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/WindowOperator.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Answered before the application is made, so on a machine without a display too; and
    // before anything of the station is made (folders, settings, a box).
    QStringList brut;
    for (int i = 1; i < argc; ++i)
        brut << QString::fromLocal8Bit(argv[i]);
    if (AideDemandee(brut)) {
        std::fputs(AideLigneCommande().toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    const QString inconnu = ArgumentInconnu(QApplication::arguments().mid(1));
    if (!inconnu.isEmpty()) {
        std::fputs(("unknown argument: " + inconnu + '\n' + AideLigneCommande()).toLocal8Bit().constData(), stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("PrjUlmix"));
    QApplication::setApplicationVersion(ProgramVersionText());

    WindowOperator op;
    ProgrammeUlmix programme(op, platform::realClock());
    op.Attach(&programme.window, programme.window.Fstatus());
    op.Trace = [&programme](const QString& ligne) {
        programme.station.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + ligne, QStringLiteral("*"));
    };
    // The list window does nothing else on loading, so whether it was loaded only to be
    // translated changes nothing for it.
    op.ChargementListe = [&programme](QWidget* w) { (void)programme.station.Traduction().TraduitAuChargement(w); };
    const QString ligneCommande = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    if (!BrancheDemarrage(programme.window, programme.demarrage, ligneCommande))
        return 0;
    programme.window.show();
    return app.exec();
}
