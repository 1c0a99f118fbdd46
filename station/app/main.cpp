// PrjUlmix: the robot station program.
#include "station/app/ProgrammeUlmix.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/WindowOperator.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
