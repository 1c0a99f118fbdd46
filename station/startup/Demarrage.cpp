#include "station/startup/Demarrage.h"

#include "gripper/records/OperationRecords.h"
#include "platform/db/schema/Schema.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/Evenements.h"
#include "station/core/OptionCases.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QSqlRecord>
#include <QTimer>

#include <array>
#include <exception>
#include <optional>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kEtoile = QStringLiteral("*");
constexpr quint32 kBlanc = 0xFFFFFF;


QString Mot(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// The old files of earlier versions, deleted from the base folder at every start.
const char* const kFichiersAnciens[] = {"BonReassortUlmix.txt",   "InvBreUlmix.txt",
                                        "PositionsResumeBrelith-Ulmix.txt", "PositionsResumeUlmix.txt",
                                        "RefPasEnModeAuto.txt",   "listeMesureLasers.txt",
                                        "TracCodeurUlmix.txt",    "TracUlmix.sav"};

// Folder of the program's lock: the user's runtime folder, else a private one in /tmp.
QString DossierExecution()
{
    QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (folder.isEmpty()) {
        folder = QStringLiteral("/tmp/brelith-%1").arg(getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

} // namespace

QStringList HooksDemarrage::NonBranches() const
{
    const std::array hooks{
        std::pair{"LanceProgrammeGripper", bool(LanceProgrammeGripper)},
        std::pair{"ReinitEtat", bool(ReinitEtat)},
        std::pair{"NbGoulottesDefinies", bool(NbGoulottesDefinies)},
        std::pair{"ChargeListeSorties", bool(ChargeListeSorties)},
        std::pair{"AfficheListeErreurs", bool(AfficheListeErreurs)},
        std::pair{"CompteBoites", bool(CompteBoites)},
        std::pair{"CompteRefUlmixSeul", bool(CompteRefUlmixSeul)},
        std::pair{"VersionCartesLeds", bool(VersionCartesLeds)},
        std::pair{"PurgeDemandesEjection", bool(PurgeDemandesEjection)},
        std::pair{"PurgeErreurs", bool(PurgeErreurs)},
        std::pair{"ControleDefinitionMeubles", bool(ControleDefinitionMeubles)},
        std::pair{"SupprimeAttenteValidation", bool(SupprimeAttenteValidation)},
        std::pair{"GenereOrdrePourGET", bool(GenereOrdrePourGET)},
        std::pair{"MajFlagAutomate", bool(MajFlagAutomate)},
        std::pair{"CommandeLaser", bool(CommandeLaser)},
        std::pair{"AfficheOngletsService", bool(AfficheOngletsService)},
        std::pair{"AfficheMsgTampon", bool(AfficheMsgTampon)},
        std::pair{"AfficheClavierTampon", bool(AfficheClavierTampon)},
        std::pair{"FermeBL", bool(FermeBL)},
        std::pair{"EditionInfos", bool(EditionInfos)},
        std::pair{"ControleAvantCycleAuto", bool(ControleAvantCycleAuto)},
        std::pair{"DemarreCycleComplet", bool(DemarreCycleComplet)},
        std::pair{"ReporteFin", bool(ReporteFin)},
    };
    // A hook added to the structure but not to this list would never be reported unset.
    static_assert(std::tuple_size_v<decltype(hooks)> * sizeof(std::function<void()>) == sizeof(HooksDemarrage),
                  "every hook of HooksDemarrage is listed here");
    QStringList nonBranches;
    for (const auto& [nom, branche] : hooks)
        if (!branche)
            nonBranches << QLatin1String(nom);
    return nonBranches;
}

Demarrage::Demarrage(Station& station, Robot& robot, FenetreDemarrage& fenetre)
    : st_(station), robot_(robot), fenetre_(fenetre), contexteArret_(std::make_unique<QObject>())
{
    // Every end without the shutdown (fatal database error, UDP bind error) first closes the
    // gripper program launched by the start, so that it does not outlive the station. An end
    // asked during the shutdown (the gripper link found unusable) still closes the trace and
    // records the state. The gripper library's mailboxes are closed last: when the gripper
    // program has gone first, this program is their last user and removes them.
    st_.AvantFinProgramme = [this] {
        if (arretEnCours_)
            finArret();
        else
            arreteProgrammeGripper();
        robot_.Gripper.FermeLien();
    };
}

Demarrage::~Demarrage()
{
    st_.AvantFinProgramme = nullptr;
}

QString Demarrage::EtatProgramme()
{
    return platform::SettingsStore::GetSetting(kApplicationReglages, QStringLiteral("EtatProgramme"),
                                               QStringLiteral("EtatUlmix"), QStringLiteral("Close"));
}

QString Demarrage::MotDePasseBase()
{
    return platform::SettingsStore::GetSetting(kApplicationReglages, QStringLiteral("BASE"),
                                               QStringLiteral("MotDePasseBase"));
}

QString Demarrage::CommentaireVersion()
{
    return QStringLiteral(__DATE__);
}

void Demarrage::msg(const QString& text, const QString& tag)
{
    st_.Messages().AfficheMessage(Traces::Horodatage() + text, tag);
}

void Demarrage::suite(const QString& text, bool horodate)
{
    st_.Messages().AfficheMessageSuite(horodate ? Traces::Horodatage() + text : text, kEtoile);
}

void Demarrage::ecritEtat(const QString& etat)
{
    (void)platform::SettingsStore::SaveSetting(kApplicationReglages, QStringLiteral("EtatProgramme"),
                                               QStringLiteral("EtatUlmix"), etat);
}

bool Demarrage::AutreInstance()
{
    if (instance_)
        return false;
    QString name = QString::fromLocal8Bit(qgetenv("BRELITH_IPC_PREFIX")) + QStringLiteral("PrjUlmix.lock");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    auto lock = std::make_unique<QLockFile>(DossierExecution() + QLatin1Char('/') + name);
    // Only a lock whose program has died is stale, never one that is merely old: the
    // station runs for days.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError;
    instance_ = std::move(lock);
    return false;
}

void Demarrage::AfficheNomFenetrePrincipale(const QString& etat)
{
    fenetre_.Titre(QStringLiteral("ULMIX-") + QString::number(st_.NumChargeur) + QLatin1Char(' ') + etat +
                   QStringLiteral("  ") + st_.VersionsStation.VersionLogiciel);
}

QString Demarrage::TexteCompteurs() const
{
    const Parametres& p = st_.Params();
    const QString crlf = QStringLiteral("\r\n");
    return QString::number(p.CptDeplacements) + QStringLiteral(" mvts") + crlf +
           QString::number(p.CptDistanceParcourue, 'g', 15) + QStringLiteral(" m") + crlf + QString::number(p.CptBoitesGET) +
           QStringLiteral(" boites (GET)") + crlf + QString::number(p.CptBoitesEjectees) +
           QStringLiteral(" boites éject.") + crlf + QString::number(p.CptBoitesEntrees) +
           QStringLiteral(" boites Zone Chg");
}

QString Demarrage::CheminExecutable(const QString& document)
{
    const QFileInfo doc(document);
    if (!doc.isFile())
        return {};
    const QString type = QMimeDatabase().mimeTypeForFile(doc).name();
    // The desktop entry the user's, then the system's, association lists name first.
    QStringList dossiers = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dossiers << d + QStringLiteral("/applications");
    QString entree;
    for (const QString& d : std::as_const(dossiers)) {
        for (const char* liste : {"mimeapps.list", "defaults.list"}) {
            QFile f(d + QLatin1Char('/') + QLatin1String(liste));
            if (!entree.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            bool section = false;
            while (!f.atEnd() && entree.isEmpty()) {
                const QString l = QString::fromUtf8(f.readLine()).trimmed();
                if (l.startsWith(QLatin1Char('[')))
                    section = l == QLatin1String("[Default Applications]");
                else if (section && l.startsWith(type + QLatin1Char('=')))
                    entree = l.mid(type.size() + 1).section(QLatin1Char(';'), 0, 0).trimmed();
            }
        }
    }
    if (entree.isEmpty())
        return {};
    const QString desktop =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("applications/") + entree);
    QFile f(desktop);
    if (desktop.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!f.atEnd()) {
        const QString l = QString::fromUtf8(f.readLine()).trimmed();
        if (l.startsWith(QLatin1String("Exec="))) {
            const QString programme = l.mid(5).section(QLatin1Char(' '), 0, 0);
            if (QFileInfo(programme).isAbsolute())
                return QFileInfo(programme).isExecutable() ? programme : QString();
            return QStandardPaths::findExecutable(programme);
        }
    }
    return {};
}

qint32 Demarrage::ValeurVersion(const QString& text)
{
    QString t = text;
    if (t.left(1).toUpper() == QLatin1String("V"))
        t = t.mid(1);
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0)
        t = t.left(paren).trimmed();
    const qsizetype p1 = t.indexOf(QLatin1Char('.'));
    const qsizetype p2 = p1 >= 0 ? t.indexOf(QLatin1Char('.'), p1 + 1) : -1;
    QString major = QStringLiteral("000"), minor = QStringLiteral("000"), patch;
    if (p1 >= 0 && p2 >= 0) {
        major = t.left(p1).trimmed();
        minor = t.mid(p1 + 1, p2 - p1 - 1).trimmed();
        patch = t.mid(p2 + 1).trimmed();
    } else if (p1 >= 0) {
        // One point: major and minor, patch 0 (read whole, the point would land in the number).
        major = t.left(p1).trimmed();
        minor = t.mid(p1 + 1).trimmed();
        patch = QStringLiteral("0");
    } else {
        patch = t.trimmed();
    }
    auto trois = [](const QString& part) { return (QStringLiteral("000") + part).right(3); };
    return Parametres::ValeurEntiere(trois(major) + trois(minor) + trois(patch));
}

// ----------------------------------------------------------------------------- load step

bool Demarrage::Chargement(const QString& ligneCommande)
{
    DemarrageAnnule = true;
    st_.VersionsStation.VersionLogiciel = ProgramVersionText();

    // A second instance leaves the running one's state and trace files alone.
    if (AutreInstance()) {
        st_.Operator().EndProgram(0);
        return false;
    }

    st_.Traduction().InitMessages();
    DemarrageAnnule = false;

    st_.CheminBaseDonnees = platform::SettingsStore::GetSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                                                QStringLiteral("BaseFicDefaut"));
    if (st_.CheminBaseDonnees.isEmpty()) {
        st_.Operator().MsgBox(QStringLiteral("Vous devez lancer VBbrelith pour creer le chemin de la base de données"),
                              MsgButtons::OkOnly, MsgIcon::Critical);
        st_.FinProgramme(1);
        return false;
    }
    // A base on a server is not a file here: whether it is there is known when it is opened.
    if (!platform::IsServerText(st_.CheminBaseDonnees) && !QFileInfo(st_.CheminBaseDonnees).isFile()) {
        st_.Operator().MsgBox(QStringLiteral("le fichier de base de données ") + st_.CheminBaseDonnees +
                                  QStringLiteral(" est absent"),
                              MsgButtons::OkOnly, MsgIcon::Critical);
        DemarrageAnnule = true;
        Dechargement();
        return false;
    }

    const QString cmd = ligneCommande.toUpper();
    st_.NumChargeur = 1;
    const qsizetype chg = cmd.indexOf(QLatin1String("CHG="));
    if (chg >= 0) {
        const QChar c = cmd.mid(chg + 4, 1).isEmpty() ? QChar() : cmd.at(chg + 4);
        st_.NumChargeur = c.isDigit() ? c.digitValue() : 0;
    }
    if (st_.NumChargeur < 1 || st_.NumChargeur > 4) {
        st_.Operator().MsgBox(QStringLiteral("Defaut de n° de chargeur"), MsgButtons::OkOnly, MsgIcon::Critical);
        st_.FinProgramme(1);
        return false;
    }

    if (!installationTerminee())
        return false;

    AfficheNomFenetrePrincipale(QStringLiteral("ARRET"));

    if (cmd.contains(QLatin1String("PARAM="))) {
        st_.BaseDAO.close();
        platform::DbError e = st_.BaseDAO.open(st_.CheminBaseDonnees, MotDePasseBase());
        if (e.ok())
            e = st_.Params().LectureParametres();
        if (st_.FinProgrammeDemandee())
            return false;
        if (e.failed()) {
            erreurBaseFatale(QStringLiteral("PARAM="), e.number, e.text);
            return false;
        }
        st_.BaseDAO.close();
        st_.UtilisateurSav = QStringLiteral("Params");
        fenetre_.EditeurParametres();
        st_.UtilisateurSav.clear();
        st_.Operator().MsgBox(QStringLiteral("Appuyer sur 'OK' pour démarrer le programme ULMIX"), MsgButtons::OkOnly,
                              MsgIcon::Information);
    }

    const QString base = st_.RepertoireBase;
    for (const char* d : {"Technique", "Temp", "Traces"})
        QDir().mkpath(base + QLatin1String(d));
    for (const char* f : kFichiersAnciens)
        QFile::remove(base + QLatin1String(f));
    auto deplace = [&base](const QString& name, const QString& cible) {
        if (!QFileInfo::exists(base + name))
            return;
        QFile::remove(base + cible);
        if (QFile::copy(base + name, base + cible))
            QFile::remove(base + name);
    };
    deplace(QStringLiteral("TracUlmix.txt"), QStringLiteral("Traces/TracUlmix.txt"));
    for (int n = 1; n <= 20; ++n) {
        const QString name = Traces::NomTraceAncienne(n);
        deplace(name, QStringLiteral("Traces/") + name);
    }

    st_.Messages().LigneMessageTerminee = true;
    st_.Options().SetValue(Traces::CaseMemoTrace, true);
    return true;
}

bool Demarrage::installationTerminee()
{
    const QString marque = QString::fromLatin1(kReglageInstallationEnCours);
    const QString enCours = platform::SettingsStore::GetSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"), marque);
    if (enCours.isEmpty())
        return true;
    platform::Database base;
    platform::DbError e = base.open(st_.CheminBaseDonnees, MotDePasseBase());
    QVariant rangs;
    if (e.ok() && base.tableExists(QStringLiteral("ULX_ParamChargeurs")))
        e = base.value(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = ? AND usermodif = ?"),
                       {enCours.toInt(), QString::fromLatin1(kAuteurInstallation)}, rangs);
    base.close();
    if (e.failed()) {
        erreurBaseFatale(QStringLiteral("installation"), e.number, e.text);
        return false;
    }
    if (rangs.toInt() > 0) {
        (void)platform::SettingsStore::DeleteSetting(QStringLiteral("VBulmix"), QStringLiteral("BASE"), marque);
        return true;
    }
    st_.Operator().MsgBox(QStringLiteral("L'installation du poste ") + enCours +
                              QStringLiteral(" n'est pas terminée : la base ") +
                              platform::ShownBaseText(st_.CheminBaseDonnees) +
                              QStringLiteral(" ne contient pas encore ce poste. Relancez brelith-install pour le poste ") +
                              enCours + QStringLiteral(" sur cette base, puis ULMIX."),
                          MsgButtons::OkOnly, MsgIcon::Critical);
    st_.FinProgramme(1);
    return false;
}

// ----------------------------------------------------------------------------- shutdown

void Demarrage::Dechargement()
{
    if (arretEnCours_)
        return;
    // A jog runs on with no routine on the stack to stop it, whatever holds the shutdown back
    // (the cycle, a routine's wait) and before the ports close: the carriage stops first. A
    // press still sending its own stop sees the cancel and starts no jog.
    bool arrete = false;
    const auto arreteChariot = [this, &arrete] {
        if (arrete)
            return;
        arrete = true;
        (void)st_.DemandeArret(Station::Arret::Annulation);
    };
    const bool cycle = Hooks.ReporteFin && Hooks.ReporteFin();
    // The mark may be left set with nothing moving (a refused jog, a press whose stop went
    // unanswered). While the cycle runs, a jog can only come of a press made inside it, and a
    // press raises the cancel itself once its own stop has returned: without it, the cancel
    // would only cut the cycle's running step, which the shutdown lets end.
    if (st_.JogEnCours && (!cycle || st_.ArretDemande))
        arreteChariot();
    if (cycle) {
        msg(QStringLiteral(" fermeture demandée pendant le cycle automatique: elle suivra sa fin"));
        return;
    }
    // A stop handled inside a routine's wait (a signal, Bt_Quit, the sibling's order) would
    // close the base and the ports under the routine and end the program before the routine
    // has written what it did: a box a GET took left on its shelf, boxes emptied into the bin
    // left on the gripper. During a gripper exchange the CLOSE would be refused besides. The
    // stop is remembered, the routine is asked to end at its next pause, and the shutdown runs
    // once it has returned to the event loop.
    if (st_.FonctionGripperEnCours || Evenements::RoutineEnAttente()) {
        // The carriage stops now, whatever the routine waits for; the routine ends at its
        // next look. A stop already asked for is not sent again.
        if (!arretDiffere_ || !st_.ArretDemande)
            arreteChariot();
        if (arretDiffere_)
            return;
        arretDiffere_ = true;
        msg(st_.FonctionGripperEnCours
                ? QStringLiteral(" fermeture demandée pendant une fonction Gripper: elle suivra sa fin")
                : QStringLiteral(" fermeture demandée pendant une attente: elle suivra la fin de la fonction en cours"));
        arreteApresLaRoutine();
        return;
    }
    arretEnCours_ = true;
    if (!DemarrageAnnule) {
        ecritEtat(QStringLiteral("Fermeture en cours"));
        msg(QStringLiteral(" Fermeture du programme ULMIX demandée..."));
        if (st_.Freres().ArretExterne)
            msg(QStringLiteral(" ") + QStringLiteral("Fin de programme demandée par un ordre EXTERNE"));
        fenetre_.TimerActif(false);
        fenetre_.ArreteLecturesBase();
        msg(QStringLiteral(" mémorisation des compteurs"));
        etapeArret(QStringLiteral("compteurs"), [this] { SauveCompteurs(st_); });
        if (Hooks.FermeBL)
            etapeArret(QStringLiteral("FermeBL"), [this] { Hooks.FermeBL(fenetre_.NumeroBL(), false); });
        if (Hooks.CommandeLaser)
            etapeArret(QStringLiteral("CommandeLaser"), [this] { Hooks.CommandeLaser(0, QStringLiteral("OFF")); });
        msg(QStringLiteral(" fermeture des ports de communications"));
        for (int port : {1, 2, 3, 0, 4})
            etapeArret(QStringLiteral("port ") + QString::number(port), [this, port] { st_.Ports().FermePort(port); });
        msg(QStringLiteral(" fermeture de la base"));
        st_.BaseDAO.close();
        if (!st_.Params().PortTCPBrecom.isEmpty() && !st_.Params().AdresseIPBrecom.isEmpty()) {
            msg(QStringLiteral(" ferme le port TCPIP avec VBbrecom"));
            etapeArret(QStringLiteral("VBbrecom"), [this] { st_.Freres().FermeConnexionBrecom(); });
        }
        etapeArret(QStringLiteral("VBbrelith"), [this] { st_.Freres().FermeEcouteBrelith(); });
        if (!st_.Params().PortGripper.isEmpty()) {
            qint32 status = 0;
            bool ok = false;
            etapeArret(QStringLiteral("CLOSE-GREVON"), [&] { ok = fermeGripper(status); });
            st_.Messages().AfficheMessage(QStringLiteral("rep=") + Mot(ok) + QStringLiteral("  status= ") +
                                              QString::number(status),
                                          kEtoile);
            etapeArret(QStringLiteral("fin GREVON"), [&] { termineProgrammeGripper(ok); });
        } else {
            msg(QStringLiteral(" NE FERME PAS GREVON car n° com inconnu"));
        }
    }
    etapeArret(QStringLiteral("fin"), [this] { finArret(); });
    st_.FinProgramme(0);
}

void Demarrage::arreteApresLaRoutine()
{
    // Checked every 10 ms, a round of the station's waits. A check that finds a routine still
    // on the stack raises the cancel again: a function the routine started meanwhile cleared
    // it as it started.
    QTimer::singleShot(10, contexteArret_.get(), [this] {
        if (st_.FonctionGripperEnCours || Evenements::RoutineEnAttente()) {
            // A function started meanwhile cleared the cancel: it is asked again, and what
            // that function may have set moving stops with it.
            if (!st_.ArretDemande)
                (void)st_.DemandeArret(Station::Arret::Annulation);
            arreteApresLaRoutine();
            return;
        }
        arretDiffere_ = false;
        Dechargement();
    });
}

bool Demarrage::finDemandee() const
{
    return st_.FinProgrammeDemandee() || arretDiffere_;
}

void Demarrage::etapeArret(const QString& quoi, const std::function<void()>& etape)
{
    QString erreur;
    try {
        etape();
        return;
    } catch (const std::exception& e) {
        erreur = QString::fromLocal8Bit(e.what());
    } catch (...) {
        erreur = QStringLiteral("exception inconnue");
    }
    st_.Messages().TraceErreurExecution(QStringLiteral("Dechargement"), quoi,
                                        ErreurExecution{0, erreur, QStringLiteral("exception")});
}

void Demarrage::finArret()
{
    if (finArretFaite_)
        return;
    finArretFaite_ = true;
    if (!DemarrageAnnule) {
        if (st_.Options().Value(Traces::CaseMemoTrace)) {
            msg(QStringLiteral(" ferme la trace"));
            st_.Options().SetValue(Traces::CaseMemoTrace, false);
        }
        msg(QStringLiteral(" fin programme"));
        st_.Messages().Attente(1000);
    }
    ecritEtat(QStringLiteral("Close"));
}

void Demarrage::attendProgrammeGripper()
{
    // The start reaches this point about a second after the launch, sooner with fast
    // devices; a program still starting would drop the ACQUIRE put before it opened its
    // mailboxes, and the start would wait for nothing.
    if (st_.Options().Value(QStringLiteral("ChkSimulGripper")))
        return;
    Traces& m = st_.Messages();
    const double fin = m.Chrono() + AttenteProgrammeGripper;
    while (!robot_.Gripper.ProgrammePresent() && robot_.Programme.DernierEnCours() && m.Chrono() < fin &&
           !finDemandee())
        m.Attente(10);
}

bool Demarrage::attendGripperLibre(double fin, bool sansReponseLibre, bool& annonce)
{
    if (st_.Options().Value(QStringLiteral("ChkSimulGripper")))
        return true;
    Traces& m = st_.Messages();
    for (;;) {
        const std::optional<std::int32_t> etat = robot_.Gripper.EtatTacheGripper();
        if (finDemandee())
            return false;
        if (etat ? *etat <= gripper::GripperOp::IDLE : sansReponseLibre)
            return true;
        if (etat && !annonce) {
            annonce = true;
            msg(QStringLiteral(" GREVON occupé (opération ") + QString::number(*etat) +
                QStringLiteral("): attente de sa fin..."));
        }
        if (m.Chrono() >= fin)
            return false;
        m.Attente(200);
    }
}

void Demarrage::attendFinInitGripper()
{
    if (st_.Params().PortGripper.isEmpty() || st_.Options().Value(QStringLiteral("ChkSimulGripper")))
        return;
    // A state read answered too late (a machine busy at the start) tells nothing: the program
    // is read again within the wait, so that the cycle does not start on a program in INIT.
    Traces& m = st_.Messages();
    const double fin = m.Chrono() + AttenteFinInitGripper;
    bool annonce = false;
    for (;;) {
        const std::optional<std::int32_t> etat = robot_.Gripper.EtatTacheGripper();
        if (finDemandee() || (etat && *etat != gripper::GripperOp::INIT))
            return;
        if (etat && !annonce) {
            annonce = true;
            msg(QStringLiteral(" attente fin initialisation GREVON..."));
        }
        if (m.Chrono() >= fin)
            return;
        m.Attente(200);
        if (finDemandee())
            return;
    }
}

bool Demarrage::fermeGripper(qint32& status)
{
    // Until the gripper program answers, the status is that of no answer: a CLOSE refused
    // or never sent must not read as the gripper's 0. The simulation answers without one.
    status = st_.Options().Value(QStringLiteral("ChkSimulGripper")) ? 0 : StatusSansReponse;
    qint32 a = 0, b = 0, c = 0;
    return robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("CLOSE-GREVON"), 0, 0, 0, 1, status, a, b,
                                     c);
}

void Demarrage::termineProgrammeGripper(bool fermetureAcceptee)
{
    (void)robot_.Programme.TermineProgramme(fermetureAcceptee ? AttenteFinGripper : 0);
}

void Demarrage::arreteProgrammeGripper()
{
    if (!robot_.Programme.ALance())
        return;
    qint32 status = 0;
    termineProgrammeGripper(fermeGripper(status));
}

// A version the base could not take (held past the bound by another station, base lost) is
// shown: the start goes on, the rows keep the older version until the next start.
void Demarrage::ecritVersion(const QString& cle, const QString& valeur, const QString& commentaire)
{
    Parametres& p = st_.Params();
    p.DerniereErreur = {};
    (void)p.EcritParamBrecom(QStringLiteral("VERSION"), cle, valeur, commentaire);
    (void)st_.Messages().TraceErreurBase(QStringLiteral("EcritParamBrecom ") + cle, p.DerniereErreur);
}

void Demarrage::erreurBaseFatale(const QString& where, int numero, const QString& texte)
{
    msg(QStringLiteral(" ") + where + QStringLiteral(" : erreur n° ") + QString::number(numero) + QLatin1Char(' ') +
        texte);
    st_.Operator().MsgBox(QStringLiteral("erreur n° ") + QString::number(numero) + QLatin1Char(' ') + texte,
                          MsgButtons::OkOnly, MsgIcon::Critical);
    st_.FinProgramme(1);
}

// The schema is brought up to date by the base's owner: a station that starts under a role of
// its own before the owner's start after an update is told what to do, the server's words after.
void Demarrage::erreurSchema(const platform::DbError& e)
{
    const QString serveur = platform::OwnerNeeded(e);
    erreurBaseFatale(QStringLiteral("ULX_MouvementsEnCours"), e.number,
                     serveur.isEmpty() ? e.text
                                       : QStringLiteral("base à mettre à jour : démarrer une fois sous le rôle "
                                                        "propriétaire de la base (serveur : ") +
                                             serveur + QLatin1Char(')'));
}

// ----------------------------------------------------------------------------- activation

void Demarrage::Activation()
{
    // The window is activated again while the sequence runs (a message box closed, events
    // processed during a wait): only the first activation runs it.
    if (InitialisationFaite || activationEnCours_)
        return;
    activationEnCours_ = true;
    Traces& tr = st_.Messages();
    Parametres& p = st_.Params();
    tr.AfficheMessage(QStringLiteral("clear"), kEtoile);
    msg(QStringLiteral(" version logiciel PrjULMIX: ") + st_.VersionsStation.VersionLogiciel + QStringLiteral(" (") +
        CommentaireVersion() + QLatin1Char(')'));
    msg(QStringLiteral(" il faut VBbrelith au minimum") + QLatin1Char(' ') + QLatin1String(VersionMiniBrelith));

    const QString etat = EtatProgramme();
    if (etat != QLatin1String("Close"))
        msg(QStringLiteral(" Le programme Ulmix redemarre suite a une fermeture ANORMALE du programme (etat=") + etat +
            QLatin1Char(')'));
    ecritEtat(QStringLiteral("Open"));
    st_.Ports().MesureZ = 0;
    st_.LieuEnCoursGripper.clear();
    st_.UtilisateurSav.clear();
    st_.Freres().ReponseBrecom.clear();
    for (QString& b : st_.Ports().BuffersReception)
        b.clear();
    st_.FonctionGripperEnCours = false;
    st_.SaisieTamponEnCours = false;
    st_.Freres().ConnexionInternetOk = false;
    st_.Freres().ArretExterne = false;
    p.ParamXZ.ConfigXZValidee = false;
    p.ParamXZ.DeplacementEnCours = false;
    for (auto& face : st_.DecalagePoubelle)
        face.fill(0);
    FichierAstuces = st_.RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt");
    if (Hooks.ReinitEtat)
        Hooks.ReinitEtat();

    if (Hooks.AfficheOngletsService)
        Hooks.AfficheOngletsService(false);
    fenetre_.PrepareFenetre();
    if (Hooks.AfficheMsgTampon)
        Hooks.AfficheMsgTampon(st_.Traduction().Message(30), kBlanc);
    if (Hooks.AfficheClavierTampon)
        Hooks.AfficheClavierTampon(false);
    st_.Options().SetValue(QStringLiteral("Chk_BLversHOST"), false);
    if (Hooks.FermeBL)
        Hooks.FermeBL(QString(), true);

    for (const QString& box : OptionsModel::SavedOptionBoxes())
        LitOptionCase(st_, box);

    if (!etapesBase())
        return;
    if (!etapesPortsEtVersions())
        return;

    const QString courante = st_.VersionsStation.VersionLogiciel + QStringLiteral(" (") + CommentaireVersion() +
                             QLatin1Char(')');
    const QString stockee = p.LitParamBrecom(QStringLiteral("VERSION"), QStringLiteral("versionPrjULMIX"), QString(),
                                             QString(), false);
    if (stockee != courante) {
        ecritVersion(QStringLiteral("versionPrjULMIX"), courante, QStringLiteral("version du programme ULMIX"));
        st_.NoteModifProduitsParams(QStringLiteral("MajProg"), QStringLiteral("PrjUlmix"),
                                    stockee + QStringLiteral(" --> ") + courante, QString());
    }
    ecritVersion(QStringLiteral("versionPrgDeplXZ"), p.ParamXZ.typeArmoire + QLatin1Char(' ') + st_.VersionsStation.ctrlDepl,
                 QStringLiteral("version du programme XZ ULMIX"));

    if (Hooks.PurgeDemandesEjection)
        Hooks.PurgeDemandesEjection(10);
    if (Hooks.PurgeErreurs)
        Hooks.PurgeErreurs(60);
    fenetre_.SelectionTriTampon();
    robot_.Gripper.AfficheContenuGripper();
    if (finDemandee())
        return;
    if (Hooks.ControleDefinitionMeubles)
        Hooks.ControleDefinitionMeubles(QStringLiteral("*"));

    st_.VersionsStation.Utilisateur.clear();
    if (!p.PortTCPBrecom.isEmpty() && !p.AdresseIPBrecom.isEmpty()) {
        st_.VersionsStation.Utilisateur = st_.Freres().EnvoiMessageBrecom(QStringLiteral("PMPH"), 2000);
        if (!st_.VersionsStation.Utilisateur.startsWith(QLatin1String("Err:")))
            msg(QStringLiteral(" Connexion effectuée sur VBbrecom: ") + st_.VersionsStation.Utilisateur);
    }
    st_.Freres().OuvreEcouteBrelith();
    if (finDemandee())
        return;
    if (Hooks.SupprimeAttenteValidation)
        Hooks.SupprimeAttenteValidation();

    if (!etapeAcquisitionGripper())
        return;
    QString texte, codes;
    (void)robot_.XZ.EtatSecuriteAutomate(true, texte, codes);
    if (!etapeRangsFacade())
        return;
    if (Hooks.MajFlagAutomate)
        Hooks.MajFlagAutomate(QStringLiteral("*"));
    etapeAstuces();
    etapeSimulation();
    if (Hooks.EditionInfos)
        Hooks.EditionInfos(false);

    fenetre_.TimerActif(true);
    msg(QStringLiteral(" fin initialisation"));
    InitialisationFaite = true;
    if (Hooks.AfficheMsgTampon)
        Hooks.AfficheMsgTampon(st_.Traduction().Message(31), kBlanc);
    fenetre_.FinInitialisation();

    if (Hooks.ControleAvantCycleAuto) {
        QString raisons;
        if (Hooks.ControleAvantCycleAuto(raisons)) {
            attendFinInitGripper();
            if (finDemandee())
                return;
            if (Hooks.DemarreCycleComplet)
                Hooks.DemarreCycleComplet();
        } else {
            msg(QStringLiteral(" ") + QStringLiteral("Ne démarre pas le cycle automatique pour la ou les raisons suivantes:"));
            msg(QStringLiteral(" ") + QStringLiteral(" ") + raisons);
        }
    }
}

bool Demarrage::etapesBase()
{
    Parametres& p = st_.Params();
    msg(QStringLiteral(" ouverture de la base ") + platform::ShownBaseText(st_.CheminBaseDonnees));
    st_.BaseDAO.close();
    platform::DbError e = st_.BaseDAO.open(st_.CheminBaseDonnees, MotDePasseBase());
    if (e.failed()) {
        erreurBaseFatale(QStringLiteral("ouverture de la base"), e.number, e.text);
        return false;
    }
    // Other stations and the sibling programs work on the same base meanwhile: a change of the
    // schema that finds it held tells the operator and tries again, events running, until it
    // goes through or the program is stopped.
    platform::SchemaWatch watch;
    watch.busy = [this](const platform::DbError& busy) {
        msg(QStringLiteral(" base occupée par un autre programme (") + busy.text +
            QStringLiteral("), mise à jour du schéma : nouvel essai"));
        st_.Messages().Attente(500);
        return !finDemandee();
    };
    watch.note = [this](const QString& note) { msg(QLatin1Char(' ') + note); };
    // A base installed before the station recorded its moves in flight lacks their table: the
    // station makes it (every existing table is kept). Without it no box would be moved.
    if (!st_.BaseDAO.tableExists(QStringLiteral("ULX_MouvementsEnCours"))) {
        QStringList faites;
        e = platform::ApplySchema(st_.BaseDAO, platform::SchemaKind::Station, watch, &faites);
        if (e.failed() && finDemandee())
            return false;
        if (e.failed()) {
            erreurSchema(e);
            return false;
        }
        // Another station started at the same moment may have made it first.
        if (faites.contains(QStringLiteral("ULX_MouvementsEnCours"), Qt::CaseInsensitive))
            msg(QStringLiteral(" table ULX_MouvementsEnCours créée"));
    } else if (e = platform::UpgradeSchema(st_.BaseDAO, platform::SchemaKind::Station, watch); e.failed()) {
        if (finDemandee())
            return false;
        // A table made by an earlier station lacks the columns added since.
        erreurSchema(e);
        return false;
    }
    e = p.LectureParametres();
    if (finDemandee())
        return false;
    if (e.failed()) {
        erreurBaseFatale(QStringLiteral("LectureParametres"), e.number, e.text);
        return false;
    }

    if (Hooks.NbGoulottesDefinies && Hooks.NbGoulottesDefinies() == 0) {
        msg(QStringLiteral(" aucune goulotte BRELITH n'est connue"));
        st_.Options().SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), false);
        st_.Options().SetValue(QStringLiteral("ChkAutoInventaireAutomate"), false);
    }

    Traductions& t = st_.Traduction();
    t.FormEnTraduction.clear();
    if (!p.FichierTraduction.isEmpty() && st_.Operator().CtrlDown()) {
        p.FichierTraduction.clear();
        msg(QStringLiteral(" ------- ce Programme va rester en FRANCAIS -------"));
    }
    if (!p.FichierTraduction.isEmpty()) {
        msg(QStringLiteral(" traduction: ") + platform::ShownBaseText(p.FichierTraduction));
        t.TraduitMessages();
        msg(QStringLiteral(" Traduction en cours: ") + QStringLiteral("FrmUlmix"));
        fenetre_.TraduitFenetrePrincipale();
        for (const char* f : {"FrmListe", "FrmAstuces", "FrmGraph", "FrmGraphDeplacements", "FrmParamsChg",
                              "FrmReglageFinger", "FrmSaisieProd"}) {
            t.FormEnTraduction = QLatin1String(f);
            msg(QStringLiteral(" Traduction en cours: ") + QLatin1String(f));
            fenetre_.ChargeDechargeFenetre(QLatin1String(f));
        }
        t.FormEnTraduction.clear();
    }

    msg(QStringLiteral(" Armoire type : ") + p.ParamXZ.typeArmoire);
    if (p.ParamXZ.typeArmoire != QLatin1String("OMRON"))
        fenetre_.MasqueFrameOMRON();
    msg(QStringLiteral(" CodePaysClient=") + p.PaysClient);

    p.DerniereErreur = {};
    const QString v = p.LitParamBrecom(QStringLiteral("VERSION"), QStringLiteral("versionVBbrelith"), QString(),
                                       QString(), false)
                          .trimmed()
                          .toUpper();
    if (p.DerniereErreur.failed()) {
        erreurBaseFatale(QStringLiteral("versionVBbrelith"), p.DerniereErreur.number, p.DerniereErreur.text);
        return false;
    }
    if (ValeurVersion(v) < ValeurVersion(QLatin1String(VersionMiniBrelith))) {
        st_.Operator().MsgBox(st_.Traduction().Message(71) + QStringLiteral(" (>= ") +
                                  QLatin1String(VersionMiniBrelith) + QLatin1Char(')'),
                              MsgButtons::OkOnly, MsgIcon::Critical, QString());
        Dechargement();
        return false;
    }

    QVariant trouve;
    e = st_.BaseDAO.value(QStringLiteral("SELECT MEUBLE FROM [base MEUBLES] WHERE MEUBLE = '@'"), {}, trouve);
    if (e.ok() && !trouve.isValid()) {
        msg(QStringLiteral(" création du meuble '@' dans la basefic..."));
        // Another station starting at the same moment on the same base may make it between the
        // look and the insert: the cabinet is then there, which is all that is needed.
        e = st_.BaseDAO.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble, TypeMeuble, "
                                            "[libelle meuble], ClasseProduit, utilmodif, DateModif) "
                                            "VALUES ('@', 0, '', 'tapis Ulmix', '', 'Ulmix', ?) "
                                            "ON CONFLICT (MEUBLE) DO NOTHING"),
                             {platform::SqlDate(QDate::currentDate())});
    }
    if (e.failed()) {
        erreurBaseFatale(QStringLiteral("meuble '@'"), e.number, e.text);
        return false;
    }
    return true;
}

bool Demarrage::etapesPortsEtVersions()
{
    Parametres& p = st_.Params();
    DevicePorts& ports = st_.Ports();
    if (Hooks.ChargeListeSorties)
        Hooks.ChargeListeSorties();
    if (Hooks.AfficheListeErreurs)
        Hooks.AfficheListeErreurs(false);
    PurgeTracesGripper();
    if (Hooks.LanceProgrammeGripper)
        Hooks.LanceProgrammeGripper();

    if (Hooks.CompteBoites) {
        const qint32 a = Hooks.CompteBoites(QStringLiteral("A"));
        const qint32 e = Hooks.CompteBoites(QStringLiteral("E"));
        const qint32 t = Hooks.CompteBoites(QStringLiteral("T"));
        const qint32 g = Hooks.CompteBoites(QStringLiteral("G"));
        suite(QStringLiteral(" ") + QString::number(a) + QStringLiteral(" boite(s) dans Automate") +
              QStringLiteral("   "));
        suite(QString::number(e) + QStringLiteral(" boite(s) dans Etageres") + QStringLiteral("   "), false);
        suite(QString::number(t) + QStringLiteral(" boite(s) dans zone de charg.") + QStringLiteral("   "), false);
        st_.Messages().AfficheMessage(QString::number(g) + QStringLiteral(" boite(s) dans Gripper"), kEtoile);
    }
    if (Hooks.CompteRefUlmixSeul) {
        qint32 boites = 0;
        const qint32 refs = Hooks.CompteRefUlmixSeul(boites);
        msg(QStringLiteral(" ") + QString::number(refs) + QLatin1Char(' ') + QStringLiteral("référence(s) Ulmix Seul pour ") +
            QString::number(boites) + QStringLiteral(" boite(s)"));
    }
    st_.AfficheCompteurs();

    for (int i : {1, 3, 0, 2, 4}) {
        if (ports.TabPorts[static_cast<std::size_t>(i)].Parametres.isEmpty())
            continue;
        const QString r = ports.OuvrePort(i);
        if (r != kOk) {
            st_.Operator().MsgBox(r, MsgButtons::OkOnly);
            Dechargement();
            return false;
        }
    }

    InfosVersions& vs = st_.VersionsStation;
    if (!ports.TabPorts[3].Parametres.isEmpty()) {
        ports.VideBuffer(3);
        suite(QStringLiteral(" version Automate XZ(") + QString::number(p.AdresseCarteXZ) + QStringLiteral(")...  "));
        const QString v = robot_.XZ.VersionFirmwareXZ();
        if (!v.startsWith(QLatin1String("Err:"))) {
            vs.ctrlDepl = v.trimmed();
            suite(QStringLiteral("Version Carte: ") + vs.ctrlDepl, false);
            const QString t = robot_.Config.TestValiditeParamDepl();
            if (t != kOk)
                msg(QStringLiteral(" ***** DEFAUT TEST/ENVOI CONFIG: ") + t);
            (void)robot_.XZ.LecturePositionsXZ();
        } else {
            msg(QStringLiteral("      *********  Pas de reponse de l'automate de déplacement ") +
                QString::number(st_.NumChargeur) + QStringLiteral("  ***********"));
        }
    }
    if (!ports.TabPorts[0].Parametres.isEmpty()) {
        vs.ctrlLaser = robot_.XZ.VersionModuleLaser();
        if (!vs.ctrlLaser.startsWith(QLatin1String("Err:"))) {
            msg(QStringLiteral(" version module control Lasers: ") + vs.ctrlLaser);
            if (Hooks.CommandeLaser)
                Hooks.CommandeLaser(0, QStringLiteral("OFF"));
        } else {
            msg(QStringLiteral("      ********  Pas de reponse du module Lasers ") +
                QString::number(p.AdresseCarteLasers) + QStringLiteral("  **********"));
        }
        for (int f = 1; f <= 2; ++f) {
            QString& cible = f == 1 ? vs.ctrlFinger1 : vs.ctrlFinger2;
            cible = robot_.XZ.VersionModuleFinger(f);
            if (!cible.startsWith(QLatin1String("Err:")))
                msg(QStringLiteral(" version finger ") + QString::number(f) + QStringLiteral(": ") + cible);
            else
                msg(QStringLiteral("      ********  Pas de reponse du finger ") + QString::number(f) +
                    QStringLiteral("  **********"));
        }
    }
    if (!ports.TabPorts[1].Parametres.isEmpty()) {
        ports.VideBuffer(1);
        if (Hooks.VersionCartesLeds)
            Hooks.VersionCartesLeds();
    }
    return true;
}

bool Demarrage::etapeAcquisitionGripper()
{
    Parametres& p = st_.Params();
    if (p.PortGripper.isEmpty()) {
        msg(QStringLiteral(" NE REDUIT pas GREVON car n° COM inconnu"));
        return true;
    }
    attendProgrammeGripper();
    if (finDemandee())
        return false;
    // A gripper program slow to answer (a machine busy at its start) or still running the
    // command of a station that was stopped is no faulty gripper: a request not answered in
    // time is made again, once the program is free, until it has had AttenteFinInitGripper.
    Traces& m = st_.Messages();
    const auto enRetard = [this](const char* demande) {
        msg(QStringLiteral(" pas de réponse de GREVON à temps: nouvelle demande ") + QLatin1String(demande));
    };
    double fin = m.Chrono() + AttenteFinInitGripper;
    qint32 status = 0, a = 0, b = 0, c = 0;
    bool ok = false;
    // The operator is told once that the program is busy, however often it is asked again.
    bool occupeAnnonce = false;
    for (bool premiere = true;; premiere = false) {
        // The first request goes out even to a program that stayed busy: its answer decides.
        const bool libre = attendGripperLibre(fin, premiere, occupeAnnonce);
        if (finDemandee())
            return false;
        if (!libre && !premiere)
            break;
        if (!premiere)
            enRetard("ACQUIRE");
        ok = robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("ACQUIRE"), 0, 0, 0, 1, status, a, b, c);
        // A stop that came during the wait runs once the start has returned.
        if (finDemandee())
            return false;
        if (ok || status != StatusSansReponse || m.Chrono() >= fin)
            break;
    }
    msg(QStringLiteral(" ") + Mot(ok) + QStringLiteral(" status GREVON=") + QString::number(status));
    if (!ok) {
        st_.Operator().MsgBox(st_.Traduction().Message(72) + QStringLiteral(" (status=") + QString::number(status) +
                                  QLatin1Char(')'),
                              MsgButtons::OkOnly);
        return !finDemandee();
    }
    (void)JoueSon(st_, Son::bonjour);
    fin = m.Chrono() + AttenteFinInitGripper;
    QString etat = robot_.Gripper.LireStatusGripper(1500);
    while (etat == QLatin1String("Err TimeOut") && m.Chrono() < fin && !finDemandee()) {
        enRetard("status");
        etat = robot_.Gripper.LireStatusGripper(1500);
    }
    if (finDemandee())
        return false;
    msg(QStringLiteral(" lecture status Grevon... ") + etat);
    fin = m.Chrono() + AttenteFinInitGripper;
    bool sansReponse = false;
    QString version = robot_.Gripper.LireVersionGripper(1500, &sansReponse);
    while (sansReponse && m.Chrono() < fin && !finDemandee()) {
        enRetard("version");
        version = robot_.Gripper.LireVersionGripper(1500, &sansReponse);
    }
    st_.VersionsStation.Grevon = version;
    if (finDemandee())
        return false;
    msg(QStringLiteral(" lecture version grevon... ") + st_.VersionsStation.Grevon);
    const QString stockee =
        p.LitParamBrecom(QStringLiteral("VERSION"), QStringLiteral("versionPrgGREVON"), QString(), QString(), false);
    if (stockee != st_.VersionsStation.Grevon) {
        ecritVersion(QStringLiteral("versionPrgGREVON"), st_.VersionsStation.Grevon,
                     QStringLiteral("version du programme GREVON"));
        st_.NoteModifProduitsParams(QStringLiteral("MajProg"), QStringLiteral("prgGREVON"),
                                    stockee + QStringLiteral(" --> ") + st_.VersionsStation.Grevon, QString());
    }
    return true;
}

bool Demarrage::etapeRangsFacade()
{
    QVariant compte;
    const platform::DbError e = st_.BaseDAO.value(
        QStringLiteral("SELECT Count([index]) AS compteIndex FROM ULX_ListeProduits WHERE RangFacade IS NULL"), {},
        compte);
    if (e.failed()) {
        erreurBaseFatale(QStringLiteral("RangFacade"), e.number, e.text);
        return false;
    }
    if (compte.toLongLong() > 0) {
        msg(QStringLiteral(" Mise à jour du champs 'RangFacade' pour les produits déjà dans la zone de chargement et "
                           "dans les étagères ..."));
        if (Hooks.GenereOrdrePourGET) {
            Hooks.GenereOrdrePourGET(QStringLiteral("T"));
            Hooks.GenereOrdrePourGET(QStringLiteral("E"));
        }
    }
    return true;
}

void Demarrage::etapeAstuces()
{
    const QFileInfo astuces(FichierAstuces);
    if (!astuces.isFile())
        return;
    fenetre_.AfficheBoutonAstuces();
    const QString app = kApplicationReglages;
    const QString section = QStringLiteral("PARAMETRES");
    const qint64 taille = astuces.size();
    const double taillePrecedente = Parametres::ValeurNumerique(
        platform::SettingsStore::GetSetting(app, section, QStringLiteral("SizeOfTips"), QStringLiteral("0")));
    if (taillePrecedente != static_cast<double>(taille)) {
        (void)platform::SettingsStore::SaveSetting(app, section, QStringLiteral("SizeOfTips"), QString::number(taille));
        (void)platform::SettingsStore::SaveSetting(app, section, QStringLiteral("ShowTipsAtStartup"),
                                                   QStringLiteral("1"));
        msg(QStringLiteral(" force l'affichage des astuces car le fichier des astuces est modifié"));
    }
    if (Parametres::ValeurNumerique(platform::SettingsStore::GetSetting(
            app, section, QStringLiteral("ShowTipsAtStartup"), QStringLiteral("1"))) == 1.0)
        fenetre_.AfficheAstuces();
}

void Demarrage::etapeSimulation()
{
    const DevicePorts& ports = st_.Ports();
    if (!ports.TabPorts[3].Parametres.isEmpty() && !ports.TabPorts[0].Parametres.isEmpty() &&
        !st_.Params().PortGripper.isEmpty())
        return;
    const MsgAnswer r = st_.Operator().MsgBox(
        QStringLiteral("Voulez-vous passer en mode simulation ?") + QLatin1Char('\r') +
            QStringLiteral("  (attention, les boites seront reelement déplacer informatiquement)"),
        MsgButtons::YesNo, MsgIcon::Critical, QString(), 1);
    if (r != MsgAnswer::Yes)
        return;
    st_.Options().SetValue(QStringLiteral("ChkSimulGlobal"), true);
    msg(QStringLiteral(" ********* FORCE LE MODE SIMULATION ***********"));
    st_.UtilisateurSav = QStringLiteral("SIMULATEUR");
    fenetre_.UtilisateurEnClair(st_.UtilisateurSav);
    if (Hooks.AfficheOngletsService)
        Hooks.AfficheOngletsService(true);
}

// ----------------------------------------------------------------------------- gripper files

void Demarrage::PurgeTracesGripper()
{
    const QString g = robot_.Programme.DossierProgramme();
    const QDate limite = QDate::currentDate().addDays(-60);
    st_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" Suppression des traces Grevon trop ancienne dans ") + g +
                                      QStringLiteral("\\protocol\\") + QStringLiteral("  date < ") +
                                      limite.toString(QStringLiteral("dd/MM/yy")),
                                  QString());
    const QString stamp = limite.toString(QStringLiteral("yyMMdd"));
    const QString dossier = g + QStringLiteral("/Protocol/");
    const QStringList noms = QDir(dossier).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : noms) {
        const QString suffixe = n.mid(12, 24);
        if ((suffixe == QLatin1String("Grevon_Gripper_Trace.txt") ||
             suffixe == QLatin1String("Grevon_Gripper_Error.txt")) &&
            n.left(6) < stamp) {
            st_.Messages().AfficheMessage(QStringLiteral("   - suppression du fichier ") + g +
                                              QStringLiteral("\\protocol\\") + n,
                                          QString());
            QFile::remove(dossier + n);
        }
    }
}

