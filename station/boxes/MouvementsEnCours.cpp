#include "station/boxes/MouvementsEnCours.h"

#include "gripper/records/OperationRecords.h"
#include "station/boxes/ChargementGripper.h"
#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/Commandes.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace {

const QString kProcedure = QStringLiteral("MouvementsEnCours");
// The state a line left taken by an ejection that ended unseen is released with.
const QString kLigneInterrompue = QStringLiteral("Err: éjection interrompue");

constexpr double kTolerance = 0.45;

// A record's command: not yet handed to the gripper program, being handed (it may have left),
// handed, answered with an end still unknown (a step that timed out).
constexpr qint32 kNonEnvoye = 0;
constexpr qint32 kEnEnvoi = 1;
constexpr qint32 kEnvoye = 2;
constexpr qint32 kRepondu = 3;

bool EstGet(const Mouvement& m) { return m.Commande == QLatin1String("GET"); }
bool EstPose(const Mouvement& m) { return m.Commande == QLatin1String("PUTA") || m.Commande == QLatin1String("PUTE"); }
bool EstVidage(const Mouvement& m) { return m.Commande == QLatin1String("EMPTY"); }

QString ListeIndex(const QList<qint32>& index)
{
    QStringList texte;
    for (const qint32 i : index)
        if (i != 0)
            texte << TexteEntier(i);
    return texte.join(QStringLiteral(", "));
}

QList<qint32> IndexBoites(const Mouvement& m)
{
    QList<qint32> index;
    for (const BoiteEnMouvement& b : m.Boites)
        index << b.Index;
    return index;
}

// Where a box ends once the emptying that closes its moves has run: where its row stood, put
// by a move (its rank), or gone (into the bin or out at an exit).
struct Devenir {
    enum class Ou { Place, Posee, Partie } ou = Ou::Place;
    int par = -1;
    bool operator==(const Devenir&) const = default;
};

// Where the answered marks the base refused are kept until it takes them: a kill in between
// must not let a later answer pass for one of those commands.
QString FichierRepondus(const Station& station)
{
    return PathInBase(station.RepertoireBase,
                      QStringLiteral("MouvementsRepondus") + QString::number(station.NumChargeur) + QStringLiteral(".txt"));
}

// Writes the marks kept in memory to their file (removed when there is none); false when it
// could not be written.
bool SauveRepondus(const Station& station)
{
    const QString chemin = FichierRepondus(station);
    if (station.MouvementsRepondusNonNotes.isEmpty())
        return !QFile::exists(chemin) || QFile::remove(chemin);
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const qint64 numero : station.MouvementsRepondusNonNotes)
        fichier.write(QByteArray::number(numero) + '\n');
    return fichier.commit();
}

// The marks a station killed before writing them left in their file.
void ChargeRepondus(Station& station)
{
    QFile fichier(FichierRepondus(station));
    if (!station.MouvementsRepondusNonNotes.isEmpty() || !fichier.exists() || !fichier.open(QIODevice::ReadOnly))
        return;
    while (!fichier.atEnd()) {
        bool ok = false;
        const qint64 numero = fichier.readLine().trimmed().toLongLong(&ok);
        if (ok && numero > 0 && !station.MouvementsRepondusNonNotes.contains(numero))
            station.MouvementsRepondusNonNotes << numero;
    }
}

} // namespace

QString SuffixeHistoriquePose(qint32 posY)
{
    const QString signe = posY < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("/G") + signe + QStringLiteral("%1").arg(std::abs(static_cast<qint64>(posY)), 5, 10, QLatin1Char('0'));
}

QString HistoriqueApresPose(const QString& avant, qint32 posY)
{
    return (avant + SuffixeHistoriquePose(posY)).right(100);
}

qint32 NbBoitesVidees(qint32 n, qint32 longueurMesuree, qint32 a, bool& corrige)
{
    corrige = false;
    // An emptying that surely saw nothing put nothing out.
    if (longueurMesuree == 0 && n > 0) {
        corrige = true;
        return 0;
    }
    // Without a measure (-1) or a box length there is nothing to count the measure in.
    if (longueurMesuree < 0 || n <= 1 || a <= 0)
        return n;
    // The tolerance is a single-precision value, widened with the count to double precision
    // as the count has always done it.
    constexpr double kToleranceCompte = static_cast<double>(0.45F);
    const double court = (n - kToleranceCompte) * a;
    const double long_ = (n + kToleranceCompte) * a;
    if (!(court > longueurMesuree || long_ < longueurMesuree))
        return n;
    corrige = true;
    return std::max<qint32>(1, static_cast<qint32>(static_cast<double>(longueurMesuree) / a + 0.5));
}

QString DefautVidageGripper(const QString& reponse)
{
    return QStringLiteral("Err:E03-defaut vide gripper (") + reponse + QLatin1Char(')');
}

struct MouvementsEnCours::Enregistrement {
    qint64 Numero = 0;
    Mouvement M;
    // An emptying's measure, once it answered; the failure that followed it at an exit.
    std::optional<qint32> LongueurVue;
    QString IssueVidage;
    // Whether its command left (kNonEnvoye, kEnEnvoi, kEnvoye, kRepondu); none when the
    // program that wrote it did not tell.
    std::optional<qint32> Envoi;
    // Its answer read after the station gave it up.
    std::optional<qint32> StatusTardif;
};

// One combination of outcomes of the moves before an emptying: which were done (bit i for
// move i), the length the emptying should then have met, where each box ends, and how many
// boxes each emptying put out (-1: not done).
struct MouvementsEnCours::Pesee {
    quint32 Faits = 0;
    qint64 Attendu = 0;
    QHash<qint32, Devenir> Devenirs;
    QList<qint32> Sorties;
    // The emptying (its rank) each box left with.
    QHash<qint32, int> VideePar;
};

// The moves left before an emptying that measured (the last of them), weighed: the boxes they
// name, every combination of their outcomes that can be, and those the facts leave.
class MouvementsEnCours::Pesees {
public:
    // sansMesure: the emptying that closes them ran to its end unmeasured; every outcome that can
    // be is kept.
    Pesees(const QList<Enregistrement>& segment, const Reponses& reponses, const QSet<qint32>& horsBord,
           bool sansMesure);

    // The boxes in the order first named; the first record naming one tells its length and where
    // its row stood when the moves began (a GET's place, else aboard).
    QList<qint32> Ordre;
    QHash<qint32, const BoiteEnMouvement*> Premiere;
    QHash<qint32, bool> NommeeParGet;
    // The late answers' lines, where they were weighed.
    QStringList ReponsesTardives;

    // Whether the facts tell move i's outcome, and which it is (the emptying that measured was
    // done).
    [[nodiscard]] bool Decide(int i) const { return i == n_ - 1 || accord(retenues_, i); }
    [[nodiscard]] bool Fait(int i) const { return i == n_ - 1 || ((retenues_.front().Faits >> i) & 1U) != 0; }
    // Whether where a box ends is certain, and where.
    [[nodiscard]] bool Certain(qint32 index) const;
    [[nodiscard]] Devenir Fin(qint32 index) const { return retenues_.front().Devenirs.value(index); }
    // Where a box whose end is uncertain stands when it did not go out: the place of the last
    // put that may have left it (its rank), else the place a GET may have left it in; none when
    // every end left retained has it gone.
    [[nodiscard]] std::optional<Devenir> HorsPoubelle(qint32 index) const;
    // How many boxes emptying i put out, when certain; -1 otherwise.
    [[nodiscard]] qint32 Sorties(int i) const;
    // Whether emptying i put out no box, whether it was done or not.
    [[nodiscard]] bool RienVide(int i) const
    {
        return !retenues_.isEmpty() &&
               std::all_of(retenues_.cbegin(), retenues_.cend(), [i](const Pesee& p) { return p.Sorties.value(i) <= 0; });
    }
    // The boxes that certainly left with emptying i.
    [[nodiscard]] QList<qint32> VideesPar(int i) const;
    // The lengths the combinations that can be would have given, as the operator reads them
    // (" pour 0 ou 60 mm attendus"); empty when there is only one.
    [[nodiscard]] QString Attendus() const;

private:
    // Beyond this many moves left before one emptying their combinations are not weighed: every
    // one of them is then to check.
    static constexpr int kMaxMouvementsPeses = 12;

    static bool accord(const QList<Pesee>& pesees, int i);
    // What one combination of outcomes gives; none when it cannot be (a box taken that was
    // aboard already, or put that was not aboard).
    std::optional<Pesee> simule(quint32 faits) const;

    const QList<Enregistrement>& segment_;
    const int n_;
    const QSet<qint32>& horsBord_;
    QList<Pesee> possibles_, retenues_;
};

MouvementsEnCours::Pesees::Pesees(const QList<Enregistrement>& segment, const Reponses& reponses,
                                  const QSet<qint32>& horsBord, bool sansMesure)
    : segment_(segment), n_(static_cast<int>(segment.size())), horsBord_(horsBord)
{
    qint32 plusCourte = 0;
    for (const Enregistrement& e : segment)
        for (const BoiteEnMouvement& b : e.M.Boites) {
            if (Premiere.contains(b.Index))
                continue;
            Ordre << b.Index;
            Premiere.insert(b.Index, &b);
            NommeeParGet.insert(b.Index, EstGet(e.M));
            if (b.Longueur > 0)
                plusCourte = plusCourte == 0 ? b.Longueur : std::min(plusCourte, b.Longueur);
        }
    // A measure within this share of the shortest box weighed tells one count of boxes from the
    // next, as the ejection's count of boxes seen does.
    const double tolerance = kTolerance * plusCourte;
    const qint32 mesure = segment.back().LongueurVue.value_or(0);

    // Every move but the emptying that measured has an outcome to find.
    const int inconnus = n_ - 1;
    QList<Pesee> concordantes;
    if (inconnus <= kMaxMouvementsPeses)
        for (quint32 faits = 0; faits < (1U << inconnus); ++faits)
            if (std::optional<Pesee> p = simule(faits)) {
                if (sansMesure || std::abs(static_cast<double>(p->Attendu - mesure)) <= tolerance)
                    concordantes << *p;
                possibles_ << std::move(*p);
            }
    // Where no combination fits the measure, only what every one of them gives is certain.
    retenues_ = concordantes.isEmpty() ? possibles_ : concordantes;

    // A cut command's late answer tells what the measure does not, when it says it was done.
    for (int i = 0; i < n_ - 1; ++i) {
        const Enregistrement& repondant = segment[i];
        const auto trouvee = reponses.constFind(repondant.Numero);
        if (trouvee == reponses.cend())
            continue;
        const LienGripper::ReponseAnterieure& reponse = *trouvee;
        // An emptying that ran to its end has emptied what was aboard, measured or not.
        const bool fait = reponse.Status == gripper::GripperResult::OK ||
                          (EstPose(repondant.M) && reponse.Status == gripper::GripperResult::PUT_NOPACK_GRAB) ||
                          (EstVidage(repondant.M) && reponse.Status == gripper::GripperResult::MEASURE_UNSURE);
        // An answer that no box was there (to take, or to put): the move not done.
        const bool sansBoite =
            (EstGet(repondant.M) && ChargementGripper::Absence(reponse.Status) >= 0) ||
            (EstPose(repondant.M) && (reponse.Status == gripper::GripperResult::PUT_NOPACK_LS ||
                                      reponse.Status == gripper::GripperResult::PUT_NOPACK_MU));
        // A move that ran to its end unmeasured says nothing of what it carried: weighed as one
        // whose end was not seen, whenever its answer was read.
        const QString texte =
            reponse.Status == gripper::GripperResult::MEASURE_UNSURE
                ? QStringLiteral(" ") + repondant.M.Commande + QStringLiteral(" fait, mesure du gripper incertaine (status=") +
                      TexteEntier(reponse.Status) + QLatin1Char(')')
                : QStringLiteral(" réponse tardive du ") + repondant.M.Commande + QStringLiteral(" interrompu: status=") +
                      TexteEntier(reponse.Status);
        const QString contredite =
            texte + QStringLiteral(", contredite par les ") + TexteEntier(mesure) + QStringLiteral(" mm vus sur le gripper");
        if (accord(concordantes, i)) {
            // The measure decides; an answer that says done where the measure says not is named,
            // and one that says no box where the measure says done, with its boxes.
            const bool faitSelonMesure = ((concordantes.front().Faits >> i) & 1U) != 0;
            if (fait && !faitSelonMesure)
                ReponsesTardives << contredite;
            else if (sansBoite && faitSelonMesure)
                ReponsesTardives << contredite + QStringLiteral(": boite(s) ") + ListeIndex(IndexBoites(repondant.M));
            continue;
        }
        if (fait)
            retenues_.removeIf([i](const Pesee& p) { return ((p.Faits >> i) & 1U) == 0; });
        ReponsesTardives << texte;
    }
}

bool MouvementsEnCours::Pesees::accord(const QList<Pesee>& pesees, int i)
{
    return !pesees.isEmpty() && std::all_of(pesees.cbegin(), pesees.cend(), [&](const Pesee& p) {
               return ((p.Faits >> i) & 1U) == ((pesees.front().Faits >> i) & 1U);
           });
}

bool MouvementsEnCours::Pesees::Certain(qint32 index) const
{
    return !retenues_.isEmpty() && std::all_of(retenues_.cbegin(), retenues_.cend(), [&](const Pesee& p) {
               return p.Devenirs.value(index) == retenues_.front().Devenirs.value(index);
           });
}

std::optional<Devenir> MouvementsEnCours::Pesees::HorsPoubelle(qint32 index) const
{
    std::optional<Devenir> ou;
    for (const Pesee& p : retenues_) {
        const Devenir d = p.Devenirs.value(index);
        if (d.ou == Devenir::Ou::Partie)
            continue;
        if (!ou || (d.ou == Devenir::Ou::Posee && (ou->ou != Devenir::Ou::Posee || d.par > ou->par)))
            ou = d;
    }
    return ou;
}

qint32 MouvementsEnCours::Pesees::Sorties(int i) const
{
    const qint32 sorties = retenues_.isEmpty() ? -1 : retenues_.front().Sorties.value(i);
    const bool sur = std::all_of(retenues_.cbegin(), retenues_.cend(),
                                 [&](const Pesee& p) { return p.Sorties.value(i) == sorties; });
    return sur ? sorties : -1;
}

QList<qint32> MouvementsEnCours::Pesees::VideesPar(int i) const
{
    QList<qint32> index;
    for (const qint32 b : Ordre)
        if (!retenues_.isEmpty() && std::all_of(retenues_.cbegin(), retenues_.cend(),
                                                [&](const Pesee& p) { return p.VideePar.value(b, -1) == i; }))
            index << b;
    return index;
}

QString MouvementsEnCours::Pesees::Attendus() const
{
    QList<qint64> longueurs;
    for (const Pesee& p : possibles_)
        if (!longueurs.contains(p.Attendu))
            longueurs << p.Attendu;
    if (longueurs.size() < 2)
        return {};
    std::sort(longueurs.begin(), longueurs.end());
    QStringList textes;
    for (const qint64 l : std::as_const(longueurs))
        textes << TexteEntier(l);
    const QString dernier = textes.takeLast();
    return QStringLiteral(" pour ") + textes.join(QStringLiteral(", ")) + QStringLiteral(" ou ") + dernier +
           QStringLiteral(" mm attendus");
}

std::optional<MouvementsEnCours::Pesee> MouvementsEnCours::Pesees::simule(quint32 faits) const
{
    Pesee p;
    p.Faits = faits;
    p.Sorties = QList<qint32>(n_, -1);
    QHash<qint32, bool> aBord;
    for (int i = 0; i < n_; ++i) {
        const Mouvement& m = segment_[i].M;
        for (const BoiteEnMouvement& b : m.Boites)
            if (!aBord.contains(b.Index)) {
                // Named first by a put or an emptying: aboard as the base had it, but a box an
                // earlier emptying of this settling put out.
                aBord.insert(b.Index, !EstGet(m) && !horsBord_.contains(b.Index));
                p.Devenirs.insert(b.Index, {});
            }
        if (i < n_ - 1 && (faits & (1U << i)) == 0)
            continue;
        if (EstGet(m)) {
            for (const BoiteEnMouvement& b : m.Boites) {
                if (aBord.value(b.Index))
                    return std::nullopt;
                aBord[b.Index] = true;
            }
        } else if (EstPose(m)) {
            for (const BoiteEnMouvement& b : m.Boites) {
                if (!aBord.value(b.Index))
                    return std::nullopt;
                aBord[b.Index] = false;
                p.Devenirs[b.Index] = {Devenir::Ou::Posee, i};
            }
        } else if (EstVidage(m)) {
            qint32 sorties = 0;
            for (auto it = aBord.begin(); it != aBord.end(); ++it) {
                if (!it.value())
                    continue;
                if (i == n_ - 1)
                    p.Attendu += Premiere.value(it.key())->Longueur;
                it.value() = false;
                p.Devenirs[it.key()] = {Devenir::Ou::Partie};
                p.VideePar[it.key()] = i;
                ++sorties;
            }
            p.Sorties[i] = sorties;
        }
    }
    return p;
}

MouvementsEnCours::MouvementsEnCours(Station& station)
    : OperationsStock(station), Message(station.Messages(), kTagBoites, AfficheurMessages::Heure::Avant)
{
    ChargeRepondus(station);
}

qint64 MouvementsEnCours::Note(const Mouvement& m)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    // Inside the caller's transaction when one is open: the record then goes with what it writes.
    std::optional<platform::Transaction> t;
    if (!db.inTransaction()) {
        t.emplace(db);
        if (Echec(t->beginError()))
            return 0;
    }
    // An answered mark that could not be written is written before any other command leaves.
    if (!noteRepondus())
        return 0;
    QVariant dernier;
    if (Echec(db.value(QStringLiteral("SELECT coalesce(max(Mouvement), 0) FROM ULX_MouvementsEnCours WHERE CodeChargeur = ?"),
                       {station_.NumChargeur}, dernier)))
        return 0;
    const qint64 numero = dernier.toLongLong() + 1;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    // A command without boxes (the emptying of an empty gripper) is recorded all the same: its
    // record says a move was under way.
    QList<BoiteEnMouvement> boites = m.Boites;
    if (boites.isEmpty())
        boites << BoiteEnMouvement{};
    for (const BoiteEnMouvement& b : std::as_const(boites)) {
        const bool vidage = EstVidage(m);
        if (Echec(db.exec(QStringLiteral("INSERT INTO ULX_MouvementsEnCours (CodeChargeur, Mouvement, Commande, DateMouvement, "
                                         "indexBoite, Longueur, Zone, Lieu, Face, PosX, PosZ, PosY, histodepl, Supprime, "
                                         "nPosAuto, IndexDetail, Sortie, Colonne, Envoi) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {station_.NumChargeur, numero, m.Commande, maintenant, b.Index, b.Longueur,
                           vidage ? QString() : b.Zone, vidage ? m.Lieu : b.Lieu, b.Face, b.PosX, b.PosZ, b.PosY,
                           b.SuffixeHisto, m.Supprime ? 1 : 0, m.NumPosAuto, m.IndexDetail, m.Sortie, m.Colonne,
                           kNonEnvoye})))
            return 0;
    }
    if (t && Echec(t->commit()))
        return 0;
    if (t && !station_.MouvementsRepondusNonNotes.isEmpty()) {
        station_.MouvementsRepondusNonNotes.clear();
        if (!SauveRepondus(station_))
            Message(QStringLiteral(" Err: ") + FichierRepondus(station_) + QStringLiteral(" non effacé"));
    }
    return numero;
}

bool MouvementsEnCours::noteRepondus()
{
    for (const qint64 numero : std::as_const(station_.MouvementsRepondusNonNotes))
        if (Echec(station_.BaseDAO.exec(
                QStringLiteral("UPDATE ULX_MouvementsEnCours SET Envoi = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
                {kRepondu, station_.NumChargeur, numero})))
            return false;
    return true;
}

LienGripper::SuiviEnvoi MouvementsEnCours::SuiviEnvoi(qint64 numero)
{
    Station& station = station_;
    const auto note = [&station, numero](qint32 envoi) {
        return station.BaseDAO.exec(
            QStringLiteral("UPDATE ULX_MouvementsEnCours SET Envoi = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
            {envoi, station.NumChargeur, numero});
    };
    LienGripper::SuiviEnvoi suivi;
    suivi.Avant = [note] { return note(kEnEnvoi); };
    suivi.Apres = [note, &station] {
        // The record then says the command may have left, which decides nothing.
        if (const platform::DbError e = note(kEnvoye); e.failed())
            station.Messages().TraceErreurBase(kProcedure, e);
    };
    suivi.Repondu = [note, &station, numero] {
        // Not noted, the record would let a later answer pass for this command's: the station
        // keeps the mark and writes it before the next command leaves, and meanwhile no late
        // answer is given to this command.
        if (const platform::DbError e = note(kRepondu); e.failed()) {
            station.Messages().TraceErreurBase(kProcedure, e);
            if (!station.MouvementsRepondusNonNotes.contains(numero))
                station.MouvementsRepondusNonNotes << numero;
            // Nothing decided lives only in memory: a kill before the base takes the mark
            // finds it in its file.
            if (!SauveRepondus(station))
                station.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" Err: marque du mouvement ") +
                                                      QString::number(numero) + QStringLiteral(" non écrite dans ") +
                                                      FichierRepondus(station),
                                                  kTagBoites);
        }
    };
    suivi.Numero = numero;
    return suivi;
}

bool MouvementsEnCours::NoteLongueurVue(qint64 numero, qint32 longueur)
{
    DerniereErreur = {};
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_MouvementsEnCours SET LongueurVue = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
        {longueur, station_.NumChargeur, numero}));
}

bool MouvementsEnCours::NoteIssueVidage(qint64 numero, const QString& issue)
{
    DerniereErreur = {};
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_MouvementsEnCours SET IssueVidage = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
        {issue, station_.NumChargeur, numero}));
}

bool MouvementsEnCours::Efface(qint64 numero)
{
    DerniereErreur = {};
    if (numero <= 0)
        return true;
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("DELETE FROM ULX_MouvementsEnCours WHERE CodeChargeur = ? AND Mouvement = ?"),
        {station_.NumChargeur, numero}));
}

void MouvementsEnCours::Abandonne(qint64 numero)
{
    if (!Efface(numero))
        station_.Messages().TraceErreurBase(kProcedure, DerniereErreur);
}

bool MouvementsEnCours::NoteMesureIncertaine(qint64 numero)
{
    DerniereErreur = {};
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_MouvementsEnCours SET Envoi = ?, StatusTardif = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
        {kRepondu, gripper::GripperResult::MEASURE_UNSURE, station_.NumChargeur, numero}));
}

bool MouvementsEnCours::GetsIncertains(const QList<qint32>& index, QMap<qint64, Mouvement>& gets)
{
    DerniereErreur = {};
    gets.clear();
    QMap<qint64, Enregistrement> mouvements;
    if (!litEnregistrements(mouvements))
        return false;
    for (const Enregistrement& e : std::as_const(mouvements)) {
        if (!EstGet(e.M) || e.StatusTardif != gripper::GripperResult::MEASURE_UNSURE)
            continue;
        if (index.isEmpty() ||
            std::any_of(e.M.Boites.cbegin(), e.M.Boites.cend(), [&](const BoiteEnMouvement& b) { return index.contains(b.Index); }))
            gets.insert(e.Numero, e.M);
    }
    return true;
}

bool MouvementsEnCours::RemetEnPlace(const QMap<qint64, Mouvement>& gets)
{
    DerniereErreur = {};
    std::optional<platform::Transaction> t;
    if (!station_.BaseDAO.inTransaction()) {
        t.emplace(station_.BaseDAO);
        if (Echec(t->beginError()))
            return false;
    }
    for (auto it = gets.cbegin(); it != gets.cend(); ++it) {
        for (const BoiteEnMouvement& b : it.value().Boites)
            if (!replace(b))
                return false;
        if (!Efface(it.key()))
            return false;
    }
    return !t || !Echec(t->commit());
}

bool MouvementsEnCours::EffaceTous(const QList<qint64>& numeros)
{
    for (const qint64 numero : numeros)
        if (!Efface(numero))
            return false;
    return true;
}

bool MouvementsEnCours::GardeLigne(qint64 indexDetail, qint64 vidage)
{
    DerniereErreur = {};
    platform::Transaction t(station_.BaseDAO);
    if (Echec(t.beginError()))
        return false;
    return effaceLigne(indexDetail) && Efface(vidage) && !Echec(t.commit());
}

bool MouvementsEnCours::effaceLigne(qint64 indexDetail)
{
    return !Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours WHERE CodeChargeur = ? AND "
                                                       "Commande = ? AND IndexDetail = ?"),
                                        {station_.NumChargeur, QString::fromLatin1(kLigne), indexDetail}));
}

bool MouvementsEnCours::EnAttente(bool& attente)
{
    DerniereErreur = {};
    attente = false;
    QVariant n;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours WHERE CodeChargeur = ?"),
                                     {station_.NumChargeur}, n)))
        return false;
    attente = n.toLongLong() > 0;
    return true;
}

bool MouvementsEnCours::litEnregistrements(QMap<qint64, Enregistrement>& mouvements)
{
    mouvements.clear();
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Mouvement, Commande, indexBoite, Longueur, Zone, Lieu, Face, PosX, PosZ, PosY, histodepl, "
                           "Supprime, nPosAuto, IndexDetail, Sortie, Colonne, LongueurVue, IssueVidage, Envoi, StatusTardif "
                           "FROM ULX_MouvementsEnCours WHERE CodeChargeur = ? ORDER BY Mouvement, ID_mouvement"),
            {station_.NumChargeur}, lignes)))
        return false;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        Enregistrement& e = mouvements[r.value(0).toLongLong()];
        e.Numero = r.value(0).toLongLong();
        e.M.Commande = NzTexte(r.value(1)).toUpper();
        e.M.Supprime = Entier(r.value(11)) != 0;
        e.M.NumPosAuto = Entier(r.value(12));
        e.M.IndexDetail = r.value(13).toLongLong();
        e.M.Sortie = NzTexte(r.value(14));
        e.M.Colonne = NzTexte(r.value(15));
        if (!r.value(16).isNull())
            e.LongueurVue = Entier(r.value(16));
        e.IssueVidage = NzTexte(r.value(17));
        if (!r.value(18).isNull())
            e.Envoi = Entier(r.value(18));
        // An answered mark not yet written is the record's all the same.
        if (station_.MouvementsRepondusNonNotes.contains(e.Numero))
            e.Envoi = kRepondu;
        if (!r.value(19).isNull())
            e.StatusTardif = Entier(r.value(19));
        BoiteEnMouvement b;
        b.Index = Entier(r.value(2));
        b.Longueur = Entier(r.value(3));
        b.Zone = NzTexte(r.value(4));
        b.Lieu = NzTexte(r.value(5));
        b.Face = Entier(r.value(6));
        b.PosX = Entier(r.value(7));
        b.PosZ = Entier(r.value(8));
        b.PosY = Entier(r.value(9));
        b.SuffixeHisto = NzTexte(r.value(10));
        if (EstVidage(e.M))
            e.M.Lieu = b.Lieu;
        if (b.Index != 0)
            e.M.Boites << b;
    }
    return true;
}

qint64 MouvementsEnCours::repondant(const QMap<qint64, Enregistrement>& mouvements, qint32 opCode, qint64 avant,
                                    qint64 exclu) const
{
    // The late answer is that of the last command that left before avant, when the station did
    // not see that command end. A command whose own answer came (its end unknown all the same,
    // or read late and kept) gave no other: the one before it is looked at. One being handed
    // when the station stopped (the program may already run it) is that command only when no
    // earlier command still unanswered could have given that answer; otherwise, as for a record
    // that does not say whether it left, the answer is no one's: it decides nothing.
    QList<Enregistrement> liste;
    for (const Enregistrement& e : mouvements)
        if (e.Numero < avant && e.Numero != exclu && e.M.Commande != QLatin1String(kLigne) && e.Envoi != kNonEnvoye)
            liste << e;
    const auto pourrait = [opCode](const Enregistrement& e) {
        return e.Envoi != kRepondu && !e.StatusTardif && !e.LongueurVue && LienGripper::RepondA(e.M.Commande, opCode);
    };
    for (auto it = liste.crbegin(); it != liste.crend(); ++it) {
        const Enregistrement& e = *it;
        if (e.Envoi == kRepondu || e.StatusTardif)
            continue;
        if (pourrait(e) && e.Envoi == kEnvoye)
            return e.Numero;
        if (pourrait(e) && e.Envoi == kEnEnvoi &&
            std::none_of(std::next(it), liste.crend(), [&](const Enregistrement& avant) { return pourrait(avant); }))
            return e.Numero;
        break;
    }
    return 0;
}

bool MouvementsEnCours::NoteReponseTardive(const LienGripper::ReponseAnterieure& reponse, qint64 enAttente)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    // Never joined to a transaction the caller holds open: undone with it, the reply would be
    // lost. It is then kept in memory for the settling, as when the base refuses it.
    if (db.inTransaction())
        return false;
    platform::Transaction t(db);
    if (Echec(t.beginError()))
        return false;
    QMap<qint64, Enregistrement> mouvements;
    if (!litEnregistrements(mouvements))
        return false;
    const qint64 numero = repondant(mouvements, reponse.OpCode, std::numeric_limits<qint64>::max(), enAttente);
    if (numero == 0)
        return true;
    if (!ecritReponseTardive(mouvements[numero], reponse) || Echec(t.commit()))
        return false;
    station_.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + mouvements[numero].M.Commande +
                                           QStringLiteral(" interrompu: sa réponse (status=") + TexteEntier(reponse.Status) +
                                           QStringLiteral(") lue après coup, notée pour son règlement"),
                                       QStringLiteral("G"));
    return true;
}

void MouvementsEnCours::SuitReponsesTardives(Station& station, LienGripper& lien)
{
    lien.SuitReponsesAnterieures([&station](const LienGripper::ReponseAnterieure& reponse, qint64 enAttente) {
        MouvementsEnCours mouvements(station);
        if (mouvements.NoteReponseTardive(reponse, enAttente))
            return true;
        if (mouvements.DerniereErreur.failed())
            station.Messages().TraceErreurBase(kProcedure, mouvements.DerniereErreur);
        return false;
    });
}

bool MouvementsEnCours::ecritReponseTardive(Enregistrement& e, const LienGripper::ReponseAnterieure& reponse)
{
    const bool mesure = EstVidage(e.M) && reponse.Status == gripper::GripperResult::OK;
    if (Echec(station_.BaseDAO.exec(
            mesure ? QStringLiteral("UPDATE ULX_MouvementsEnCours SET StatusTardif = ?, LongueurVue = ? "
                                    "WHERE CodeChargeur = ? AND Mouvement = ?")
                   : QStringLiteral("UPDATE ULX_MouvementsEnCours SET StatusTardif = ? WHERE CodeChargeur = ? AND Mouvement = ?"),
            mesure ? QVariantList{reponse.Status, reponse.Longueur, station_.NumChargeur, e.Numero}
                   : QVariantList{reponse.Status, station_.NumChargeur, e.Numero})))
        return false;
    e.StatusTardif = reponse.Status;
    if (mesure)
        e.LongueurVue = reponse.Longueur;
    return true;
}

bool MouvementsEnCours::Regle(Robot& robot, ManipulationBoites& boites, std::optional<qint32> longueurVue, qint64 vidage,
                              const std::optional<LienGripper::ReponseAnterieure>& reponse, bool fermeSansMesure)
{
    // Kept before anything is settled: a settling cut short is taken up with this measure, never
    // with a later emptying's, which no longer tells what these moves left aboard.
    if (!noteRepondus() || (longueurVue && !NoteLongueurVue(vidage, *longueurVue)))
        return false;
    QMap<qint64, Enregistrement> mouvements;
    if (!litEnregistrements(mouvements))
        return false;

    // A command that never left moved nothing: its record goes without a word, and only the
    // moves that may have left are weighed.
    QList<qint64> nonEnvoyes;
    for (const Enregistrement& e : std::as_const(mouvements))
        if (e.Numero < vidage && e.M.Commande != QLatin1String(kLigne) && e.Envoi == kNonEnvoye)
            nonEnvoyes << e.Numero;
    for (const qint64 numero : std::as_const(nonEnvoyes)) {
        if (!Efface(numero))
            return false;
        mouvements.remove(numero);
    }

    // The answers read late and kept in their records; one still in memory (its record could not
    // be written when it was read) goes to the command it answers, and is kept there too.
    Reponses reponses;
    for (const Enregistrement& e : std::as_const(mouvements))
        if (e.StatusTardif && e.Numero < vidage)
            reponses.insert(e.Numero, {0, *e.StatusTardif, e.LongueurVue.value_or(0), 0});
    if (reponse) {
        if (const qint64 repondu = repondant(mouvements, reponse->OpCode, vidage); repondu != 0) {
            if (!ecritReponseTardive(mouvements[repondu], *reponse))
                return false;
            reponses.insert(repondu, *reponse);
        }
    }

    // Each emptying that measured closes the moves before it; they are settled from its measure.
    // Once it has run, none of the boxes they name is aboard but those taken again after it.
    QList<qint64> lignesGardees;
    QList<Enregistrement> segment;
    QSet<qint32> horsBord;
    for (const Enregistrement& e : std::as_const(mouvements)) {
        if (e.M.Commande == QLatin1String(kLigne) || e.Numero > vidage)
            continue;
        segment << e;
        const bool sansMesure = fermeSansMesure && !longueurVue && e.Numero == vidage;
        if (EstVidage(e.M) && (e.LongueurVue || sansMesure)) {
            if (!regleSegment(robot, boites, segment, vidage, reponses, horsBord, lignesGardees, sansMesure))
                return false;
            for (const Enregistrement& s : std::as_const(segment))
                for (const BoiteEnMouvement& b : s.M.Boites)
                    horsBord.insert(b.Index);
            segment.clear();
        }
    }
    // An order line's record is settled after the moves of its boxes, which write its outcome
    // when its boxes reached the exit or did not; a line whose boxes may have left stays taken;
    // the line an ejection of this station serves now is no line left behind.
    for (const Enregistrement& e : std::as_const(mouvements))
        if (e.M.Commande == QLatin1String(kLigne) && !lignesGardees.contains(e.M.IndexDetail) &&
            e.M.IndexDetail != station_.LigneEjectionEnCours && !regleLigne(e))
            return false;
    return true;
}

bool MouvementsEnCours::regleLigne(const Enregistrement& e)
{
    platform::Transaction t(station_.BaseDAO);
    if (Echec(t.beginError()))
        return false;
    // Still taken by this station: its boxes never reached the exit (their emptying would have
    // written the line's outcome), and the line is released as a failed ejection's is.
    Commandes commandes(station_);
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT StatusLigneDetail FROM CdeZdetails WHERE IndexDetail = ? AND "
                                                   "LigAtraiterPar = ?"),
                                    {e.M.IndexDetail, station_.NumChargeur}, lignes)))
        return false;
    const bool prise = !lignes.isEmpty() && NzTexte(lignes.front().value(0)) == QLatin1String(Commandes::LignePrise);
    if (prise && !commandes.LibereLigne(e.M.IndexDetail, kLigneInterrompue)) {
        DerniereErreur = commandes.DerniereErreur;
        return false;
    }
    if (!Efface(e.Numero) || Echec(t.commit()))
        return false;
    if (prise)
        Message(QStringLiteral(" éjection interrompue de la ligne ") + TexteEntier(e.M.IndexDetail) +
                QStringLiteral(": ligne rendue (") + kLigneInterrompue + QLatin1Char(')'));
    return true;
}

bool MouvementsEnCours::regleSegment(Robot& robot, ManipulationBoites& boites, const QList<Enregistrement>& segment,
                                     qint64 vidage, const Reponses& reponses, const QSet<qint32>& horsBord,
                                     QList<qint64>& lignesGardees, bool sansMesure)
{
    platform::Database& db = station_.BaseDAO;
    const auto n = static_cast<int>(segment.size());
    const Enregistrement& fin = segment.back();
    const qint32 mesure = fin.LongueurVue.value_or(0);
    // The emptying that measured now: its own rows aboard are the caller's to delete.
    const bool finCourante = fin.Numero == vidage;

    const QString vu = sansMesure ? QStringLiteral("mesure du gripper incertaine")
                                  : TexteEntier(mesure) + QStringLiteral(" mm vus sur le gripper");
    const Pesees pesees(segment, reponses, horsBord, sansMesure);
    QStringList messages;
    if (const auto propre = reponses.constFind(fin.Numero); propre != reponses.cend())
        messages << QStringLiteral(" réponse tardive du ") + fin.M.Commande + QStringLiteral(" interrompu: status=") +
                        TexteEntier(propre->Status) + QStringLiteral(", ") + vu;
    messages << pesees.ReponsesTardives;

    sortiesEcrites_ = 0;
    platform::Transaction t(db);
    if (Echec(t.beginError()))
        return false;
    // The rows as they are now, read in the transaction that writes them (held on a server, where
    // a sibling station could otherwise move one in between): only a row that still stands where
    // the moves left it is moved.
    struct Rangee {
        QString Zone, Lieu;
        qint32 Face = 0, PosX = 0, PosZ = 0, PosY = 0, Chargeur = 0;
    };
    const QString verrou = db.engine() == platform::DbEngine::Server ? QStringLiteral(" FOR UPDATE") : QString();
    QHash<qint32, Rangee> rangees;
    for (const qint32 index : pesees.Ordre) {
        QList<QSqlRecord> r;
        if (Echec(db.rows(QStringLiteral("SELECT Zone, Lieu, Face, PosX, PosZ, PosY, CodeChargeur FROM ULX_ListeProduits "
                                         "WHERE \"index\" = ?") + verrou,
                          {index}, r)))
            return false;
        if (!r.isEmpty())
            rangees.insert(index, {NzTexte(r.front().value(0)), NzTexte(r.front().value(1)), Entier(r.front().value(2)),
                                   Entier(r.front().value(3)), Entier(r.front().value(4)), Entier(r.front().value(5)),
                                   Entier(r.front().value(6))});
    }
    const auto aBord = [&](const Rangee& r) {
        return r.Zone.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0 && r.Chargeur == station_.NumChargeur;
    };
    const auto enPlace = [&](qint32 index) {
        const Rangee& r = rangees[index];
        // A GET answered unsure left its rows aboard.
        if (!pesees.NommeeParGet.value(index) || aBord(r))
            return aBord(r);
        const BoiteEnMouvement& b = *pesees.Premiere.value(index);
        return r.Zone.compare(b.Zone, Qt::CaseInsensitive) == 0 && r.Lieu.compare(b.Lieu, Qt::CaseInsensitive) == 0 &&
               r.Face == b.Face && r.PosX == b.PosX && r.PosZ == b.PosZ && r.PosY == b.PosY;
    };

    // What each box's row becomes: nothing where its row has moved since. No box is aboard once
    // the emptying has run: a row aboard whose box's end is uncertain goes where the box stands
    // if it did not go out (a put's place, or the place a GET found it in), and a row aboard
    // whose box certainly went out goes with the rows aboard.
    QList<qint32> incertaines, deplacees, aSupprimer, replacees;
    QMap<int, QList<qint32>> posees, poseesIncertaines;
    for (const qint32 index : pesees.Ordre) {
        const bool existe = rangees.contains(index);
        if (!pesees.Certain(index)) {
            incertaines << index;
            if (existe && aBord(rangees[index])) {
                const std::optional<Devenir> ailleurs = pesees.HorsPoubelle(index);
                if (ailleurs && ailleurs->ou == Devenir::Ou::Posee)
                    poseesIncertaines[ailleurs->par] << index;
                else if (ailleurs && pesees.NommeeParGet.value(index))
                    replacees << index;
            }
            continue;
        }
        const Devenir d = pesees.Fin(index);
        // A GET answered unsure wrote its rows aboard: found not done, they go back.
        if (d.ou == Devenir::Ou::Place && existe && aBord(rangees[index]) && pesees.NommeeParGet.value(index)) {
            replacees << index;
            continue;
        }
        if (d.ou == Devenir::Ou::Posee) {
            if (existe && aBord(rangees[index]))
                posees[d.par] << index;
            else
                deplacees << index;
        } else if (d.ou == Devenir::Ou::Partie && existe) {
            if (!enPlace(index))
                deplacees << index;
            else if (!(finCourante && aBord(rangees[index])))
                aSupprimer << index;
        }
    }

    for (const qint32 index : std::as_const(aSupprimer))
        if (!supprimeLigne(index))
            return false;
    for (auto it = posees.cbegin(); it != posees.cend(); ++it)
        if (!ecritPose(robot, boites, segment[it.key()], it.value()))
            return false;
    for (auto it = poseesIncertaines.cbegin(); it != poseesIncertaines.cend(); ++it)
        if (!ecritPose(robot, boites, segment[it.key()], it.value(), false))
            return false;
    for (const qint32 index : std::as_const(replacees))
        if (!replace(*pesees.Premiere.value(index)))
            return false;

    // A line whose boxes may have reached the exit stays taken for the operator to check: its
    // record goes, so that no later settling releases it.
    const auto gardeLigne = [&](qint64 indexDetail) {
        lignesGardees << indexDetail;
        return effaceLigne(indexDetail);
    };
    for (int i = 0; i < n; ++i) {
        const Enregistrement& e = segment[i];
        const Mouvement& m = e.M;
        const bool ligne = EstVidage(m) && m.IndexDetail > 0;
        const bool connue = EstGet(m) || EstPose(m) || EstVidage(m);
        QList<qint32> index = IndexBoites(m);
        // An emptying that measured before is named with the rows it takes now of those aboard
        // when it was sent and that left with it: the others went with the moves settled before
        // it was cut, or with an emptying before it. One found done is named with the boxes that
        // certainly left with it: another emptying may have taken the others.
        if (i == n - 1) {
            const QList<qint32> videes = pesees.VideesPar(i);
            index.removeIf([&](qint32 b) { return !aSupprimer.contains(b) || !videes.contains(b); });
        } else if (EstVidage(m) && pesees.Decide(i) && pesees.Fait(i)) {
            index = pesees.VideesPar(i);
        }
        const QString lieu = EstVidage(m) || m.Boites.isEmpty()
                                 ? m.Lieu
                                 : m.Boites.front().Lieu + QLatin1Char('-') + TexteEntier(m.Boites.front().PosX);
        const QString quoi = QStringLiteral(" ") + m.Commande + QStringLiteral(" interrompu") +
                             (lieu.isEmpty() ? QString() : QStringLiteral(" (") + lieu + QLatin1Char(')')) +
                             (ligne ? QStringLiteral(" ligne ") + TexteEntier(m.IndexDetail) : QString()) +
                             (index.isEmpty() ? QString() : QStringLiteral(" boite(s) ") + ListeIndex(index)) +
                             QStringLiteral(": ") + vu;
        // The emptying that measured now is the caller's; an emptying without boxes or line, or
        // that had none aboard whatever the moves before it did, moved nothing to tell.
        if (e.Numero == vidage ||
            (connue && (EstVidage(m) ? index.isEmpty() || pesees.RienVide(i) : m.Boites.isEmpty()) && !ligne)) {
            if (e.Numero != vidage && !Efface(e.Numero))
                return false;
            continue;
        }
        if (!connue || !pesees.Decide(i)) {
            // Said once: the record goes, the rows stay as the base has them.
            const QString attendus = pesees.Attendus();
            messages << quoi + attendus + QStringLiteral(", à vérifier: ") + lieu + QStringLiteral(" boite(s) ") +
                            ListeIndex(index);
            if ((ligne && !gardeLigne(m.IndexDetail)) || !Efface(e.Numero))
                return false;
            continue;
        }
        const bool fini = pesees.Fait(i);
        QString issue;
        if (EstGet(m)) {
            issue = fini ? QStringLiteral("boite(s) prise(s), parties avec le vidage") : QStringLiteral("boite(s) restée(s) à leur place");
        } else if (EstPose(m)) {
            issue = fini ? QStringLiteral("boite(s) posée(s)") : QStringLiteral("boite(s) restée(s) sur le gripper, parties avec le vidage");
        } else if (fini) {
            issue = ligne ? QStringLiteral("boite(s) sortie(s) ") + m.Sortie : QStringLiteral("boite(s) vidée(s)");
            if (ligne) {
                // The count of boxes put out is certain only where every combination retained
                // gives the same.
                const qint32 sorties = pesees.Sorties(i);
                if (sorties < 0) {
                    messages << quoi + QStringLiteral(", nombre de boites sorties inconnu, à vérifier: ") + lieu +
                                    QStringLiteral(" ligne ") + TexteEntier(m.IndexDetail);
                    if (!gardeLigne(m.IndexDetail) || !Efface(e.Numero))
                        return false;
                    continue;
                }
                QString ecrite;
                if (!ecritSortie(e, sorties, ecrite))
                    return false;
                if (!ecrite.isEmpty())
                    issue += QStringLiteral(" (") + ecrite + QLatin1Char(')');
            }
        } else {
            issue = QStringLiteral("boite(s) restée(s) sur le gripper, parties avec le vidage");
            if (ligne) {
                Commandes commandes(station_);
                if (!commandes.LibereLigne(m.IndexDetail, DefautVidageGripper(m.Commande + QStringLiteral(" interrompu")))) {
                    DerniereErreur = commandes.DerniereErreur;
                    return false;
                }
            }
        }
        QList<qint32> bougees;
        for (const qint32 b : index)
            if (deplacees.contains(b))
                bougees << b;
        if (!bougees.isEmpty())
            messages << quoi + QStringLiteral(" --> ") + issue + QStringLiteral(", mais boite(s) ") + ListeIndex(bougees) +
                            QStringLiteral(" déplacée(s) depuis, à vérifier: ") + lieu;
        else
            messages << quoi + QStringLiteral(" --> ") + issue;
        if (!Efface(e.Numero))
            return false;
    }
    // A box whose end is uncertain through another move than its own is named as well.
    QList<qint32> nommees;
    for (int i = 0; i < n; ++i)
        if (!pesees.Decide(i))
            nommees << IndexBoites(segment[i].M);
    QList<qint32> autres;
    for (const qint32 index : std::as_const(incertaines))
        if (!nommees.contains(index))
            autres << index;
    if (!autres.isEmpty())
        messages << QStringLiteral(" boite(s) ") + ListeIndex(autres) + QStringLiteral(" à vérifier: ") + vu +
                        QString::fromUtf8(sansMesure ? " ne dit pas où elles sont" : " ne disent pas où elles sont");

    if (Echec(t.commit())) {
        sortiesEcrites_ = 0;
        return false;
    }
    if (sortiesEcrites_ > 0) {
        station_.Params().CptBoitesEjectees += sortiesEcrites_;
        sortiesEcrites_ = 0;
        station_.AfficheCompteurs();
    }
    for (const QString& texte : std::as_const(messages))
        Message(texte);
    return true;
}

bool MouvementsEnCours::supprimeLigne(qint32 index)
{
    return !Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}));
}

bool MouvementsEnCours::replace(const BoiteEnMouvement& b)
{
    // A GET answered unsure wrote its step into the history: the box never made it.
    QVariant histo;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index},
                                     histo)))
        return false;
    QString h = NzTexte(histo);
    QString pas = QLatin1Char('/') + b.Zone + b.Lieu;
    if (b.Zone != QStringLiteral("T"))
        pas += QLatin1Char('-') + QString(b.PosX < 0 ? QStringLiteral("-") : QString()) +
               QStringLiteral("%1").arg(std::abs(static_cast<qint64>(b.PosX)), 5, 10, QLatin1Char('0'));
    if (h.endsWith(pas))
        h.chop(pas.size());
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_ListeProduits SET Zone = ?, Face = ?, Lieu = ?, PosX = ?, PosZ = ?, PosY = ?, "
                       "histodepl = ?, DateModif = ?, usermodif = 'gripperP' WHERE \"index\" = ?"),
        {b.Zone, b.Face, b.Lieu, b.PosX, b.PosZ, b.PosY, h, platform::SqlDateTime(QDateTime::currentDateTime()), b.Index}));
}

bool MouvementsEnCours::ecritPose(Robot& robot, ManipulationBoites& boites, const Enregistrement& e,
                                  const QList<qint32>& index, bool certaine)
{
    platform::Database& db = station_.BaseDAO;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    qint32 posees = 0;
    for (const BoiteEnMouvement& b : e.M.Boites) {
        if (!index.contains(b.Index))
            continue;
        QList<QSqlRecord> lignes;
        if (Echec(db.rows(QStringLiteral("SELECT histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index}, lignes)))
            return false;
        if (lignes.isEmpty())
            continue;
        ++posees;
        if (e.M.Supprime) {
            if (!supprimeLigne(b.Index))
                return false;
            continue;
        }
        if (Echec(db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET histodepl = ?, Zone = ?, Face = ?, Lieu = ?, "
                                         "PosX = ?, PosZ = ?, PosY = ?, DateModif = ?, usermodif = 'gripperP' "
                                         "WHERE \"index\" = ?"),
                          {(NzTexte(lignes.front().value(0)) + b.SuffixeHisto).right(100), b.Zone, b.Face, b.Lieu, b.PosX,
                           b.PosZ, b.PosY, maintenant, b.Index})))
            return false;
    }
    if (certaine && posees > 0 && e.M.NumPosAuto > 0) {
        GoulottesAutomate goulottes(robot, boites);
        qint32 ancien = 0;
        if (goulottes.AjoutStockGoulotte(posees, e.M.NumPosAuto, ancien) != kOk) {
            DerniereErreur = goulottes.DerniereErreur;
            return false;
        }
    }
    return true;
}

bool MouvementsEnCours::ecritSortie(const Enregistrement& e, qint32 n, QString& ecrite)
{
    ecrite.clear();
    platform::Database& db = station_.BaseDAO;
    // Only a line this station still holds taken: one released meanwhile may be another's now.
    QList<QSqlRecord> lignes;
    if (Echec(db.rows(QStringLiteral("SELECT LigAtraiterPar, StatusLigneDetail FROM CdeZdetails WHERE IndexDetail = ?"),
                      {e.M.IndexDetail}, lignes)))
        return false;
    if (lignes.isEmpty() || Entier(lignes.front().value(0)) != station_.NumChargeur ||
        NzTexte(lignes.front().value(1)) != QLatin1String(Commandes::LignePrise)) {
        Message(QStringLiteral(" ligne ") + TexteEntier(e.M.IndexDetail) +
                QStringLiteral(" plus prise par cette station: issue de l'éjection non écrite"));
        return true;
    }
    // What the ejection writes from the same facts: the count its emptying's measure shows, and
    // the failure that followed the emptying.
    bool corrige = false;
    if (e.LongueurVue) {
        const qint32 a = e.M.Boites.isEmpty() ? 0 : e.M.Boites.back().Longueur;
        n = NbBoitesVidees(n, *e.LongueurVue, a, corrige);
    }
    IssueEjection issue;
    issue.EtatDemande = e.IssueVidage.isEmpty() ? kOk : DefautVidageGripper(e.IssueVidage);
    if (e.IssueVidage.isEmpty())
        issue.StatusLigneDetail = QString::fromLatin1(Commandes::LigneEnAttente);
    else
        issue.Libere = true;
    issue.Sortie = true;
    issue.Sorties = n;
    issue.ZoneAttenteProduit = TexteEntier(station_.NumChargeur) + QLatin1Char('T') + e.M.Sortie;
    issue.Colonne = e.M.Colonne;
    Commandes commandes(station_);
    if (!commandes.EcritIssueEjection(e.M.IndexDetail, issue)) {
        DerniereErreur = commandes.DerniereErreur;
        return false;
    }
    // The count in memory follows once the transaction has committed.
    platform::DbError erreur;
    if (!EcritCompteur(station_.Params(), QStringLiteral("NbTotalBoitesEJECT"),
                       TexteEntier(station_.Params().CptBoitesEjectees + sortiesEcrites_ + n), erreur))
        return !Echec(erreur);
    sortiesEcrites_ += n;
    ecrite = TexteEntier(n) + QStringLiteral(" boite(s)") + (corrige ? QStringLiteral(" d'après la longueur vue") : QString()) +
             (e.IssueVidage.isEmpty() ? QString() : QStringLiteral(", ") + issue.EtatDemande);
    return true;
}
