// The whole demo store run for a long time, by hand (scripts/soak): the built programs as the
// demo runs them (brelith-peers with its store world, PrjUlmix and the gripper program it
// launches on its simulated drives), and a pharmacy's busy day acted by the outside for the
// given time: batches of one to five boxes scanned at the loading zone, sibling orders for
// exits S1 and S2 (tests/support/JourneeMagasin.h, the busy-day test's workload). Every minute
// it prints the store's figures and both programs' resident memory and CPU; every few minutes,
// and at the end, it lets the store come to rest and checks that the base and the world agree
// (tests/support/InvariantsMagasin.h). Exits 0 when every check held, 1 when one did not
// (the run's folder is then kept), 2 when the run could not be made.
//
//   soak_magasin --minutes N [--seed S] [--check-minutes M] [--folder F]

#include "peers/siblings/BrelithUdp.h"
#include "peers/world/WorldClient.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/JourneeMagasin.h"
#include "tests/support/StationSimulee.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace station_simulee;

const QString kCycle = QStringLiteral(" ---  cycle auto  ---");
// From this minute on the gripper program's report lists are full (some five minutes of work).
constexpr double kListesPleinesMinute = 10;
// The longest the store may take to come to rest once the intake and orders pause.
constexpr qint64 kReposMaxMs = 15 * 60 * 1000;

void Affiche(const QString& ligne)
{
    std::printf("%s\n", ligne.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A program's figures: resident memory and CPU time, the share of one core since the last line.
class FiguresProcessus {
public:
    FiguresProcessus(QString nom, std::function<qint64()> pid) : nom_(std::move(nom)), pid_(std::move(pid)) {}

    QString ligne()
    {
        const qint64 pid = pid_();
        const double cpu = pid > 0 ? CpuProcessus(pid) : -1;
        const qint64 rss = pid > 0 ? MemoireResidenteKo(pid) : -1;
        if (cpu < 0 || rss < 0)
            return nom_ + QStringLiteral(" not running");
        const qint64 maintenant = horloge_.isValid() ? horloge_.elapsed() : 0;
        QString part;
        if (pid == pidAvant_ && horloge_.isValid() && maintenant > tempsAvant_)
            part = QStringLiteral(" (%1 %)").arg(100.0 * (cpu - cpuAvant_) / ((maintenant - tempsAvant_) / 1000.0), 0, 'f', 1);
        if (!horloge_.isValid())
            horloge_.start();
        pidAvant_ = pid;
        cpuAvant_ = cpu;
        tempsAvant_ = horloge_.elapsed();
        rss_.push_back({tempsAvant_ / 60000.0, rss / 1024.0});
        return QStringLiteral("%1 pid %2 rss %3 MB cpu %4 s%5")
            .arg(nom_)
            .arg(pid)
            .arg(rss / 1024.0, 0, 'f', 1)
            .arg(cpu, 0, 'f', 1)
            .arg(part);
    }

    // The resident memory's growth in MB an hour from the given minute to the last line (a
    // least-squares line through the minute's figures); nothing with fewer than two of them.
    std::optional<double> croissanceParHeure(double depuisMinute) const
    {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [minute, mb] : rss_) {
            if (minute < depuisMinute)
                continue;
            n += 1;
            sx += minute;
            sy += mb;
            sxx += minute * minute;
            sxy += minute * mb;
        }
        const double d = n * sxx - sx * sx;
        if (n < 2 || d <= 0)
            return std::nullopt;
        return 60.0 * (n * sxy - sx * sy) / d;
    }
    QString texteCroissance(double depuisMinute) const
    {
        const std::optional<double> c = croissanceParHeure(depuisMinute);
        return nom_ + (c ? QStringLiteral(" %1 MB an hour").arg(*c, 0, 'f', 2) : QStringLiteral(" not measured"));
    }

private:
    QString nom_;
    std::function<qint64()> pid_;
    std::vector<std::pair<double, double>> rss_; // minute, MB
    QElapsedTimer horloge_;
    qint64 pidAvant_ = 0, tempsAvant_ = 0;
    double cpuAvant_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The whole demo store run for a long time, its checks every few minutes."));
    options.addHelpOption();
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("How long the intake and orders go on."),
                                           QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("The seed of the draws."), QStringLiteral("S"),
                                        QStringLiteral("47"));
    const QCommandLineOption checkOption(QStringLiteral("check-minutes"),
                                         QStringLiteral("Minutes between two checks of the store at rest."),
                                         QStringLiteral("M"), QStringLiteral("5"));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("The run's folder, kept (default: a temporary one, kept "
                                                         "only when a check failed)."),
                                          QStringLiteral("F"));
    options.addOptions({minutesOption, seedOption, checkOption, folderOption});
    options.process(app);
    bool ok1 = false, ok2 = false, ok3 = false;
    const double minutes = options.value(minutesOption).toDouble(&ok1);
    const quint32 graine = options.value(seedOption).toUInt(&ok2);
    const double entreChecks = options.value(checkOption).toDouble(&ok3);
    if (!ok1 || !ok2 || !ok3 || minutes < 0 || entreChecks <= 0) {
        Affiche(QStringLiteral("--minutes, --seed and --check-minutes take numbers (see --help)"));
        return 2;
    }

    // The run's folder: the installation, its settings, the programs' runtime folder and output.
    QTemporaryDir temporaire;
    const bool dossierDonne = options.isSet(folderOption);
    const QString dossier = dossierDonne ? QDir(options.value(folderOption)).absolutePath() : temporaire.path();
    if ((!dossierDonne && !temporaire.isValid()) || !QDir().mkpath(dossier)) {
        Affiche(QStringLiteral("cannot make the run's folder ") + dossier);
        return 2;
    }
    const QString base = dossier + QStringLiteral("/brelith/");
    qputenv("BRELITH_HOME", base.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dossier + QStringLiteral("/config")).toLocal8Bit());
    QProcessEnvironment environnement =
        Environnement(dossier + QStringLiteral("/run"), QStringLiteral("soak%1_").arg(getpid()));
    const QString prefixe = environnement.value(QStringLiteral("BRELITH_IPC_PREFIX"));
    const QString trace = base + QStringLiteral("Traces/TracUlmix.txt");
    const QString gripper = base + QStringLiteral("Grevon/Grevon_Gripper");

    Peers peersProgramme;
    if (!peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, QStringLiteral("PHARMACIE SOAK"))) {
        Affiche(QStringLiteral("brelith-peers did not start: ") + peersProgramme.Sortie);
        return 2;
    }
    const quint16 udp = PortUdpLibre();
    const peers::InstallResult installe = Installe(base, peersProgramme, QStringLiteral(GREVON_GRIPPER), udp, true);
    if (udp < 2 || !installe.ok) {
        Affiche(QStringLiteral("the demo installation could not be made: ") + installe.message);
        return 2;
    }
    const quint16 portMonde = peersProgramme.Port("world");
    environnement.insert(QStringLiteral("BRELITH_WORLD"), QStringLiteral("127.0.0.1:%1").arg(portMonde));

    QProcess station;
    station.setProcessEnvironment(environnement);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.setStandardOutputFile(dossier + QStringLiteral("/PrjUlmix.out"));
    station.start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
    // Whatever happens, neither program is left running and the prefix's objects go.
    const auto fin = [&](int code) {
        if (station.state() != QProcess::NotRunning) {
            station.kill();
            station.waitForFinished(10000);
        }
        for (const qint64 pid : Processus(gripper))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(20));
        for (const qint64 pid : Processus(gripper))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        peersProgramme.Arrete();
        for (const QString& nom : QDir(QStringLiteral("/dev/shm")).entryList({prefixe + QLatin1Char('*')}, QDir::Files))
            QFile::remove(QStringLiteral("/dev/shm/") + nom);
        if (code != 0 && !dossierDonne) {
            temporaire.setAutoRemove(false);
            Affiche(QStringLiteral("the run's folder is kept: ") + dossier);
        }
        return code;
    };
    if (!station.waitForStarted(30000) ||
        !AttendQue([&] { return Lit(trace).contains(kCycle); }, std::chrono::seconds(120))) {
        Affiche(QStringLiteral("PrjUlmix did not reach its automatic cycle; its trace: ") + trace);
        return fin(2);
    }

    peers::WorldClient monde(portMonde);
    journee_magasin::Dehors dehors;
    dehors.scanne = [&](const QString& code) { return peersProgramme.Ecrit(QStringLiteral("SCAN ") + code); };
    dehors.monde = [&] { return monde.boxes(); };
    dehors.base = installe.databasePath;
    dehors.trace = trace;
    journee_magasin::Reglages reglages;
    reglages.graine = graine;
    journee_magasin::Journee journee(dehors, reglages);
    QString erreur;
    if (!journee.demarre(erreur)) {
        Affiche(QStringLiteral("the day could not start: ") + erreur);
        return fin(2);
    }
    platform::Database lecture;
    if (!lecture.open(installe.databasePath).ok()) {
        Affiche(QStringLiteral("the station's base cannot be read"));
        return fin(2);
    }

    Affiche(QStringLiteral("soak of the demo store: %1 min, seed %2, checks every %3 min, folder %4")
                .arg(minutes)
                .arg(graine)
                .arg(entreChecks)
                .arg(dossier));
    FiguresProcessus ulmix(QStringLiteral("PrjUlmix"), [&] { return station.processId(); });
    FiguresProcessus grevon(QStringLiteral("Grevon_Gripper"), [&] {
        const QList<qint64> pids = Processus(gripper);
        return pids.isEmpty() ? qint64(0) : pids.front();
    });
    QElapsedTimer temps;
    temps.start();
    qint64 prochaineMinute = 0;
    const auto horodatage = [&] {
        const qint64 s = temps.elapsed() / 1000;
        return QStringLiteral("[%1:%2]").arg(s / 60, 3, 10, QLatin1Char(' ')).arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    const auto chiffres = [&] {
        const std::optional<QList<peers::WorldBox>> boites = monde.boxes();
        const QString store =
            boites ? invariants_magasin::Texte(invariants_magasin::Compte(lecture, 1, *boites, journee.premierNouveau()))
                   : QStringLiteral("world not read: ") + monde.lastError();
        Affiche(horodatage() + QStringLiteral(" ") + store + QStringLiteral("; batches %1, order lines written %2")
                                                                .arg(journee.lotsValides())
                                                                .arg(journee.commandesEcrites()));
        Affiche(horodatage() + QStringLiteral(" ") + ulmix.ligne() + QStringLiteral("; ") + grevon.ligne());
    };
    // A second of the event loop, and the figures when a minute has passed.
    int journalLu = 0;
    const auto seconde = [&] {
        QEventLoop boucle;
        QTimer::singleShot(1000, &boucle, &QEventLoop::quit);
        boucle.exec();
        for (; journalLu < journee.journal().size(); ++journalLu)
            if (!journee.journal()[journalLu].contains(QStringLiteral(": batch ")) &&
                !journee.journal()[journalLu].contains(QStringLiteral(": order line ")))
                Affiche(horodatage() + QStringLiteral(" day: ") + journee.journal()[journalLu]);
        if (temps.elapsed() >= prochaineMinute) {
            chiffres();
            prochaineMinute += 60000;
        }
        return station.state() != QProcess::NotRunning;
    };
    QStringList violations;
    const auto verifie = [&](const QString& quand, const std::function<bool()>& auRepos) {
        QElapsedTimer attente;
        attente.start();
        while (!auRepos() && attente.elapsed() < kReposMaxMs)
            if (!seconde())
                return false;
        const std::optional<QList<peers::WorldBox>> boites = monde.boxes();
        QStringList v = boites ? invariants_magasin::Violations(lecture, 1, *boites)
                               : QStringList{QStringLiteral("the world did not answer: ") + monde.lastError()};
        if (!auRepos())
            v.prepend(QStringLiteral("the store did not come to rest within %1 min").arg(kReposMaxMs / 60000));
        Affiche(horodatage() + QStringLiteral(" check %1 (after %2 s at rest): %3")
                                   .arg(quand)
                                   .arg(attente.elapsed() / 1000)
                                   .arg(v.isEmpty() ? QStringLiteral("every box where its row says, every line served once")
                                                    : QStringLiteral("%1 violation(s)").arg(v.size())));
        for (const QString& l : v)
            Affiche(QStringLiteral("    ") + l);
        for (const QString& l : v)
            if (!violations.contains(l))
                violations << l;
        return true;
    };

    const qint64 duree = static_cast<qint64>(minutes * 60000);
    qint64 prochainCheck = static_cast<qint64>(entreChecks * 60000);
    while (temps.elapsed() < duree) {
        if (!seconde()) {
            Affiche(horodatage() + QStringLiteral(" PrjUlmix ended; see ") + trace);
            return fin(1);
        }
        if (temps.elapsed() >= prochainCheck && temps.elapsed() < duree) {
            journee.suspend();
            if (!verifie(QStringLiteral("at rest"), [&] { return journee.auRepos(); })) {
                Affiche(horodatage() + QStringLiteral(" PrjUlmix ended; see ") + trace);
                return fin(1);
            }
            journee.reprend();
            prochainCheck = temps.elapsed() + static_cast<qint64>(entreChecks * 60000);
        }
    }
    journee.arrete();
    if (!verifie(QStringLiteral("at the end"), [&] { return journee.finie(); })) {
        Affiche(horodatage() + QStringLiteral(" PrjUlmix ended; see ") + trace);
        return fin(1);
    }
    chiffres();
    // How often the gripper's measure was unsure, of the commands that measure boxes.
    {
        const QString lignes = Lit(trace);
        qsizetype mesures = 0;
        for (const char* mot : {"GRIPPER: GET ", "GRIPPER: PUTE ", "GRIPPER: PUTA(", "GRIPPER: EMPTY "})
            mesures += lignes.count(QString::fromLatin1(mot));
        const qsizetype incertaines = lignes.count(QStringLiteral("mouvement fait, mesure incertaine"));
        Affiche(horodatage() + QStringLiteral(" gripper measures unsure: %1 of %2 (%3 %)")
                                   .arg(incertaines)
                                   .arg(mesures)
                                   .arg(mesures > 0 ? 100.0 * static_cast<double>(incertaines) / static_cast<double>(mesures) : 0.0,
                                        0, 'f', 1));
    }
    // The report lists are full after some five minutes of work: the growth that counts is
    // the one after them.
    Affiche(horodatage() + QStringLiteral(" resident memory growth from minute %1 to the end: ").arg(kListesPleinesMinute) +
            ulmix.texteCroissance(kListesPleinesMinute) + QStringLiteral("; ") +
            grevon.texteCroissance(kListesPleinesMinute));

    // The sibling's stop order ends the station, which closes its gripper program.
    peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp);
    const bool arretee = station.waitForFinished(60000) && station.exitCode() == 0;
    if (!arretee)
        violations << QStringLiteral("PrjUlmix did not end on the stop order");
    Affiche(horodatage() + (violations.isEmpty() ? QStringLiteral(" every check held")
                                                 : QStringLiteral(" %1 violation(s) in all").arg(violations.size())));
    return fin(violations.isEmpty() ? 0 : 1);
}
