#include "station/motion/ProgrammeGripper.h"

#include "station/core/Station.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <utility>

namespace {

// A port given by its number has at most this many characters; a longer one is an address.
constexpr qsizetype kLongueurNumeroPort = 3;

// The file a detached start runs: a bare name is looked up in the PATH, any other path is
// taken from the folder the program starts in.
QString FichierLance(const QString& programme, const QString& dossier)
{
    if (!programme.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(programme);
    return QDir(QDir(dossier).absolutePath()).absoluteFilePath(programme);
}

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
    const QString dossier = DossierProgramme();
    const quint64 depuis = ProcessusLance::Maintenant();
    qint64 pid = 0;
    if (QProcess::startDetached(ligne.programme, ligne.options, dossier, &pid))
        Retient(ProcessusLance(pid, depuis, FichierLance(ligne.programme, dossier)));
    return true;
}

void ProgrammeGripper::Retient(ProcessusLance lance)
{
    pid_ = lance.Pid();
    std::erase_if(lances_, [](const ProcessusLance& l) { return !l.EnCours(); });
    lances_.push_back(std::move(lance));
}

QString ProgrammeGripper::OptionPort() const
{
    const QString& port = station_.Params().PortGripper;
    return (port.size() > kLongueurNumeroPort ? QStringLiteral("-IP") : QStringLiteral("-COM")) + port;
}

ProgrammeGripper::MiseAJour ProgrammeGripper::ProgrammeMiseAJour() const
{
    // The quotes that keep a path with blanks together for the launch are not part of it.
    const QString texte =
        CheminLocal(station_.RepertoireBase, QString(station_.Params().CheminProgGripper).remove(QLatin1Char('"')));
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

bool ProgrammeGripper::SauveParametresGripper()
{
    const QString dossier = DossierProgramme();
    // Without a folder the program keeps its data under the current one, as it was started.
    const QString source =
        (dossier.isEmpty() ? QString() : dossier + QLatin1Char('/')) + QStringLiteral("Parameter/GripperParameter.XML");
    if (!QFileInfo::exists(source))
        return true;
    // A separator in the user's name would send the backup into another folder.
    QString utilisateur = station_.UtilisateurSav;
    utilisateur.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString cible = source + QLatin1Char('_') +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) + QLatin1Char('_') +
                          utilisateur + QStringLiteral(".xml");
    // The program's folder is left out of the lines: what follows it tells the backup apart.
    const QString fin = QStringLiteral(" --> ...") + cible.mid(dossier.size());
    QFile ancienne(cible);
    QFile fichier(source);
    QString erreur;
    if (ancienne.exists() && !ancienne.remove())
        erreur = ancienne.errorString();
    else if (!fichier.copy(cible))
        erreur = fichier.errorString();
    Traces& m = station_.Messages();
    if (!erreur.isEmpty()) {
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Err: sauvegarde GripperParameter.XML impossible") +
                             fin + QStringLiteral(": ") + erreur,
                         QString());
        return false;
    }
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Sauvegarde GripperParameter.XML") + fin, QString());
    return true;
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

bool ProgrammeGripper::TermineProgramme(int attenteMs)
{
    // Taken out of the record first: a copy launched during the waits (a click handled
    // there) is recorded anew and seen to by the next round.
    bool parEuxMemes = true;
    while (!lances_.empty()) {
        std::vector<ProcessusLance> lances = std::exchange(lances_, {});
        parEuxMemes = termine(lances, attenteMs) && parEuxMemes;
    }
    return parEuxMemes;
}

bool ProgrammeGripper::termine(std::vector<ProcessusLance>& lances, int attenteMs)
{
    Traces& m = station_.Messages();
    const auto enCours = [&lances] {
        return std::any_of(lances.begin(), lances.end(), [](const ProcessusLance& l) { return l.EnCours(); });
    };
    const auto attendFin = [&](int ms) {
        const double fin = m.Chrono() + ms;
        while (enCours()) {
            if (m.Chrono() >= fin)
                return false;
            m.Attente(10);
        }
        return true;
    };
    const auto signale = [&](int signal, const QString& nom) {
        for (const ProcessusLance& l : lances)
            if (l.EnCours() && l.Signale(signal))
                m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" programme GREVON (pid ") +
                                     QString::number(l.Pid()) + QStringLiteral(") toujours en cours: arrêté par ") + nom,
                                 QStringLiteral("G"));
    };
    if (attendFin(attenteMs))
        return true;
    signale(SIGTERM, QStringLiteral("SIGTERM"));
    if (attendFin(AttenteTERM))
        return false;
    signale(SIGKILL, QStringLiteral("SIGKILL"));
    return false;
}
