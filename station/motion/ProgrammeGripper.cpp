#include "station/motion/ProgrammeGripper.h"

#include "station/core/Station.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A port given by its number has at most this many characters; a longer one is an address.
constexpr qsizetype kLongueurNumeroPort = 3;

} // namespace

ProgrammeGripper::LigneCommande ProgrammeGripper::CommandeProgramme() const
{
    // Quotes may hold a path with blanks; nothing else of the text has a meaning of its own.
    QStringList mots = QProcess::splitCommand(CheminLocal(station_.RepertoireBase, station_.Params().CheminProgGripper));
    LigneCommande ligne;
    if (!mots.isEmpty())
        ligne.programme = mots.takeFirst();
    ligne.options = mots;
    return ligne;
}

QString ProgrammeGripper::DossierProgramme() const
{
    const QString programme = CommandeProgramme().programme;
    const qsizetype fin = programme.lastIndexOf(QLatin1Char('/'));
    return fin < 0 ? QString() : programme.left(fin == 0 ? 1 : fin);
}

bool ProgrammeGripper::LanceProgrammeGripper()
{
    const Parametres& p = station_.Params();
    Traces& m = station_.Messages();
    const QString g = QStringLiteral("G");
    if (p.CheminProgGripper.size() <= 2 || p.PortGripper.isEmpty()) {
        m.AfficheMessage(Traces::Horodatage(false) +
                             QStringLiteral(" n'ouvre pas GREVON car le nom de programme ou le n° de port est inconnu"),
                         g);
        return false;
    }
    const QString optionPort =
        (p.PortGripper.size() > kLongueurNumeroPort ? QStringLiteral("-IP") : QStringLiteral("-COM")) + p.PortGripper;
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" lance programme GREVON ") + p.CheminProgGripper +
                         QLatin1Char(' ') + optionPort,
                     g);
    LigneCommande ligne = CommandeProgramme();
    ligne.options << optionPort;
    // The station keeps its own current folder: only the child starts in the program's.
    qint64 pid = 0;
    if (QProcess::startDetached(ligne.programme, ligne.options, DossierProgramme(), &pid))
        pid_ = pid;
    return true;
}

void ProgrammeGripper::SauveParametresGripper()
{
    const QString dossier = DossierProgramme();
    // Without a folder the program keeps its data under the current one, as it was started.
    const QString source =
        (dossier.isEmpty() ? QString() : dossier + QLatin1Char('/')) + QStringLiteral("Parameter/GripperParameter.XML");
    if (!QFileInfo::exists(source))
        return;
    const QString cible = source + QLatin1Char('_') +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) + QLatin1Char('_') +
                          station_.UtilisateurSav + QStringLiteral(".xml");
    // The program's folder is left out of the line: what follows it tells the backup apart.
    station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                           QStringLiteral(" Sauvegarde GripperParameter.XML --> ...") +
                                           cible.mid(dossier.size()),
                                       QString());
    QFile::remove(cible);
    QFile::copy(source, cible);
}
