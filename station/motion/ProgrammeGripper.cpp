#include "station/motion/ProgrammeGripper.h"

#include "station/core/Station.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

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
    const QString optionPort = OptionPort();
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

QString ProgrammeGripper::OptionPort() const
{
    const QString& port = station_.Params().PortGripper;
    return (port.size() > kLongueurNumeroPort ? QStringLiteral("-IP") : QStringLiteral("-COM")) + port;
}

ProgrammeGripper::MiseAJour ProgrammeGripper::ProgrammeMiseAJour() const
{
    const QString texte = CheminLocal(station_.RepertoireBase, station_.Params().CheminProgGripper);
    const qsizetype fin = texte.lastIndexOf(QLatin1Char('/'));
    if (fin < 0)
        return {};
    return {texte.left(fin + 1) + QStringLiteral("Grevon_Update"), texte.left(fin == 0 ? 1 : fin)};
}

bool ProgrammeGripper::LanceMiseAJour()
{
    const MiseAJour m = ProgrammeMiseAJour();
    qint64 pid = 0;
    if (m.programme.isEmpty() || !QProcess::startDetached(m.programme, {OptionPort()}, m.dossier, &pid))
        return false;
    pidMiseAJour_ = pid;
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

bool ProgrammeGripper::ProcessusEnCours(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    // The state follows the name in parentheses, which may hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray ligne = stat.readAll();
    const qsizetype fin = ligne.lastIndexOf(')');
    const char etat = fin >= 0 && fin + 2 < ligne.size() ? ligne.at(fin + 2) : '?';
    return etat != 'Z' && etat != 'X';
}

bool ProgrammeGripper::TermineProgramme(qint64 pid, int attenteMs)
{
    Traces& m = station_.Messages();
    const auto attendFin = [&](int ms) {
        const double fin = m.Chrono() + ms;
        while (ProcessusEnCours(pid)) {
            if (m.Chrono() >= fin)
                return false;
            m.Attente(10);
        }
        return true;
    };
    if (attendFin(attenteMs))
        return true;
    const QString g = QStringLiteral("G");
    const QString quoi = QStringLiteral(" programme GREVON (pid ") + QString::number(pid) + QLatin1Char(')');
    m.AfficheMessage(Traces::Horodatage() + quoi + QStringLiteral(" toujours en cours: arrêté par SIGTERM"), g);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (attendFin(AttenteTERM))
        return false;
    m.AfficheMessage(Traces::Horodatage() + quoi + QStringLiteral(" toujours en cours: arrêté par SIGKILL"), g);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    return false;
}
