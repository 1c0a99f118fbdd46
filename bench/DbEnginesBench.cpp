// Station operations on the same stocked station base, on the file engine and on the server
// engine in the same run (target: the server within 3x of the file for each of the first
// three, within 1.5x for the whole inventory):
// - BM_StockProduit: the stock figures of one product (Inventaire: its boxes in the dispensing
//   machine's chutes and in the robot), product after product;
// - BM_RecherchePlace: the shelf place search for a new box of a product whose columns have no
//   room in front (RechPlaceRangement): the product's columns, then ten full trays of 100
//   columns scanned before the free one;
// - BM_ValidationBoite: one box validated into its loading-zone chute (ValideAttenteTampon:
//   the chute's boxes moved forward, the box's row and the reception journal in one
//   transaction, then the zone's list shown again);
// - BM_Inventaire: the whole inventory file (InventaireInformatique, sorted by code) of the
//   demo store scaled to 5,000 products, on a base of its own (DemoAgrandie).
// - BM_TransactionReglement: a settling's transaction (5 rows read for update and rewritten, a
//   record deleted) without a watch, with the station's watch and nothing held (target: within
//   15 % of the first on each engine), and with one of its rows held for a slice.
// The store of the first three: magasin_bench::RemplitMagasin (20,000 boxes of 4 stations,
// 5,000 posauto rows), the trays of this station's shelf cabinet and 100 boxes in 25
// loading-zone chutes. Each store is made on each engine: a file in /dev/shm, and a new
// database of the server whose connection text is in BRELITH_BENCH_SERVER (scripts/db-server
// start FOLDER), dropped at the end. Each iteration runs the operation once on each engine,
// one after the other, so that both meet the same load; the iteration's time is the two
// together. Reported: each engine's median and 99th
// percentile and the ratio of the medians. Without a server the file engine alone is measured,
// and the label says so. An operation that fails, or whose answer differs from one iteration
// or one engine to the other, ends its entry with an error.
#include "bench/BasesBench.h"
#include "bench/MagasinBench.h"
#include "peers/install/Installation.h"
#include "peers/store/MagasinDemo.h"
#include "platform/clock/Clock.h"
#include "platform/db/Database.h"
#include "station/boxes/RecherchePlace.h"
#include "station/core/Station.h"
#include "station/stock/Inventaire.h"
#include "tests/support/ChangementTenu.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bases_bench::Moteur;
using bases_bench::TexteServeur;

constexpr int kTraysPleins = 10;
constexpr int kTraysLibres = 10;
constexpr int kGoulottes = 25;
constexpr int kBoitesTampon = 100;

QString Goulotte(int g)
{
    return QStringLiteral("T%1%2").arg(1 + g / 5, 2, 10, QLatin1Char('0')).arg(1 + g % 5, 2, 10, QLatin1Char('0'));
}

// This station's shelf trays (cabinet E): the ten holding its columns, full, then ten free ones
// of a higher class that the search reaches after them; the loading zone's cabinet T and its
// 100 boxes over 25 chutes.
bool Complete(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    platform::Query plateau = db.query(), boite = db.query();
    bool ok = plateau
                  .prepare(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posXdroit, posZgauche, "
                                          "posZdroit, HauteurUtile, PrioriteNonBrelith, OrdrePlateau) "
                                          "VALUES (?, 50, 10050, ?, ?, ?, 0, 1)"))
                  .ok() &&
              boite
                  .prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Lieu, Zone, CodeChargeur, PosY, "
                                          "NumBL, TypeLivraison, FgAutomate, DateInsertion, Face) "
                                          "VALUES (?, 'PRODUIT', ?, 'T', 1, 100, '12', 'RP', 0, "
                                          "'2026-03-02 14:05:09', 1)"))
                  .ok() &&
              db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('T', 'T', 1, 1, 400)"))
                  .ok();
    for (int t = 0; t < kTraysPleins + kTraysLibres && ok; ++t) {
        const int z = 300 + 150 * t;
        ok = plateau
                 .exec({QStringLiteral("E%1").arg(t + 1, 2, 10, QLatin1Char('0')), z, z, t < kTraysPleins ? 60 : 90})
                 .ok();
    }
    for (int i = 0; i < kBoitesTampon && ok; ++i)
        ok = boite.exec({magasin_bench::Cip(i), Goulotte(i % kGoulottes)}).ok();
    return magasin_bench::Termine(db, ok);
}

constexpr int kProduitsDemo = 5000;

// The demo store (peers::MagasinDemo) scaled to kProduitsDemo products: after the demo's own,
// each next product is one of the demo's with a number of its own in its code and its label,
// the demo's boxes of it on the shelves of both faces (two, one, one or none), and, in turn,
// none, one or two chutes of the dispensing machine holding 0 to 4 boxes each, a reserve on
// every second chute, one product in ten no longer present.
bool DemoAgrandie(platform::Database& db)
{
    peers::Magasin magasin(db);
    peers::MagasinDemo::Ecrit(magasin);
    if (!magasin.Erreurs().isEmpty() || db.begin().failed())
        return false;
    QList<peers::ProduitDemo> demo;
    for (const peers::ProduitDemo& p : peers::MagasinDemo::Produits())
        if (!p.referenceSeule)
            demo << p;
    platform::Query produit = db.query(), goulotte = db.query(), boite = db.query();
    bool ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('A', 'A', 1, 2, 600)"))
                  .ok() &&
              produit
                  .prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, CodePays, LargBoite, HautBoite, LongBoite, "
                                          "PoidsBoite, aCharger, PRESENT) VALUES (?, ?, 'FR', ?, ?, ?, ?, 1, ?)"))
                  .ok() &&
              goulotte
                  .prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMini, "
                                          "StockMaxi) VALUES (?, 'A', ?, ?, 0, ?, ?, 10)"))
                  .ok() &&
              boite
                  .prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                          "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY, DatePeremption, "
                                          "DateInsertion) VALUES (?, ?, ?, ?, ?, 1, 'E', ?, ?, 400, ?, 10, '2099-12-31', "
                                          "'2026-12-01 10:00:00')"))
                  .ok();
    int chute = 0;
    for (int k = static_cast<int>(demo.size()); k < kProduitsDemo && ok; ++k) {
        const peers::ProduitDemo& d = demo[k % demo.size()];
        const QString cip = QStringLiteral("31%1").arg(k, 5, 10, QLatin1Char('0'));
        const QString libelle = QStringLiteral("%1 N%2").arg(d.libelle).arg(k);
        ok = produit.exec({cip, libelle, d.largeur, d.hauteur, d.longueur, d.poids, k % 10 == 9 ? 0 : 1}).ok();
        for (int g = 0; g < k % 3 && ok; ++g, ++chute)
            ok = goulotte.exec({cip, 1 + chute / 99, 1 + chute % 99, (k + g) % 5, g % 2 == 0 ? -1 : 1}).ok();
        for (int b = 0; b < d.boitesEtagere && ok; ++b) {
            const bool faceDeux = (k + b) % 3 == 2;
            ok = boite
                     .exec({cip, libelle, d.largeur, d.longueur, d.hauteur,
                            (faceDeux ? QStringLiteral("G0") : QStringLiteral("F0")) + QString::number(1 + k % 4),
                            100 + (k * 7) % 900, faceDeux ? 2 : 1})
                     .ok();
        }
    }
    return magasin_bench::Termine(db, ok);
}

// A station over a stocked base of its own on one engine.
class Banc {
public:
    // Its installation in its own folder of env, its store filled by remplit (by default that
    // of the first three operations).
    Banc(TestEnvironment& env, Moteur moteur, const std::function<bool(platform::Database&)>& remplit = {})
        : place_(moteur, QStringLiteral("banc_moteurs")), base_(place_.texte)
    {
        if (!place_.erreur.isEmpty()) {
            erreur = place_.erreur;
            return;
        }
        const QString dossier = env.path(moteur == Moteur::Serveur ? QStringLiteral("serveur/") : QStringLiteral("fichier/"));
        peers::InstallOptions o;
        o.baseFolder = dossier;
        o.station = 1;
        o.databasePath = base_;
        const peers::InstallResult r = peers::CreateInstallation(o);
        if (!r.ok) {
            erreur = r.message;
            return;
        }
        station = std::make_unique<Station>(op, clock, dossier);
        Station& st = *station;
        st.NumChargeur = 1;
        st.CheminBaseDonnees = base_;
        if (const platform::DbError e = st.BaseDAO.open(base_); e.failed()) {
            erreur = e.text;
            return;
        }
        st.Traduction().InitMessages();
        ParamDeplXZ& p = st.Params().ParamXZ;
        p.XpositionMin = 0;
        p.XpositionMAX = 10100;
        p.ZpositionMin = 0;
        p.ZpositionMAX = 5000;
        if (remplit ? !remplit(st.BaseDAO) : !magasin_bench::RemplitMagasin(st.BaseDAO) || !Complete(st.BaseDAO)) {
            erreur = QStringLiteral("cannot fill the store");
            return;
        }
        modeles = std::make_unique<ModelesTampon>(st);
        st.Options().SetValue(QStringLiteral("ChkSimulLedsChg"), true);
        pret_ = true;
    }

    ~Banc()
    {
        modeles.reset();
        station.reset();
    }
    Banc(const Banc&) = delete;
    Banc& operator=(const Banc&) = delete;

    [[nodiscard]] bool pret() const { return pret_; }

    QString erreur;
    ScriptedOperator op;
    platform::VirtualClock clock;
    std::unique_ptr<Station> station;
    // Built over the station, gone before it.
    std::unique_ptr<ModelesTampon> modeles;

private:
    bases_bench::Base place_;
    QString base_;
    bool pret_ = false;
};

double Centile(std::vector<double> v, int centile)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() * static_cast<size_t>(centile) / 100];
}

// An operation on one engine's bench: `etape` runs it once (timed); then, untimed, `reponse`
// gives its answer (or its failure's text) and `apres` sets the base back.
struct Operation {
    std::function<bool(int)> etape;
    std::function<std::string()> reponse;
    std::function<void()> apres;
};

// One engine's side of a run.
struct Cote {
    const char* nom;
    std::unique_ptr<Banc> banc;
    Operation operation;
    std::vector<double> micros;
    std::string reponse;

    // Runs the operation once: its time in µs, or a negative time with the reason in erreur.
    double Pas(int i, std::string& erreur)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = operation.etape(i);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        const std::string r = operation.reponse();
        if (!ok || r.empty() || (!reponse.empty() && r != reponse)) {
            erreur = std::string(nom) + (ok ? ": answered " + r + " after " + reponse : ": failed: " + r);
            return -1;
        }
        reponse = r;
        micros.push_back(us);
        banc->op.zone.clear();
        if (operation.apres)
            operation.apres();
        return us;
    }
};

// Runs an operation on both engines, one after the other at each iteration, on the store of
// remplit (by default that of the first three operations).
void Mesure(benchmark::State& state, const std::function<Operation(Banc&)>& fabrique,
            const std::function<bool(platform::Database&)>& remplit = {})
{
    TestEnvironment env;
    std::vector<Cote> cotes;
    cotes.push_back({"file", std::make_unique<Banc>(env, Moteur::Fichier, remplit), {}, {}, {}});
    if (!TexteServeur().isEmpty())
        cotes.push_back({"server", std::make_unique<Banc>(env, Moteur::Serveur, remplit), {}, {}, {}});
    else
        state.SetLabel("file engine only: BRELITH_BENCH_SERVER not set (scripts/db-server start FOLDER)");
    for (Cote& c : cotes) {
        if (!c.banc->pret()) {
            state.SkipWithError((std::string(c.nom) + ": cannot make the stocked base: " + c.banc->erreur.toStdString())
                                    .c_str());
            return;
        }
        c.operation = fabrique(*c.banc);
    }
    int i = 0;
    for (auto _ : state) {
        double us = 0;
        for (Cote& c : cotes) {
            std::string erreur;
            const double t = c.Pas(i, erreur);
            if (t < 0) {
                state.SkipWithError(erreur.c_str());
                return;
            }
            us += t;
        }
        state.SetIterationTime(us / 1e6);
        ++i;
    }
    for (Cote& c : cotes) {
        const std::string prefixe = c.banc.get() == cotes.front().banc.get() ? "fichier_" : "serveur_";
        state.counters[prefixe + "p50_us"] = Centile(c.micros, 50);
        state.counters[prefixe + "p99_us"] = Centile(c.micros, 99);
    }
    if (cotes.size() < 2)
        return;
    state.counters["ratio_p50"] = Centile(cotes[1].micros, 50) / Centile(cotes[0].micros, 50);
    if (cotes[1].reponse != cotes[0].reponse)
        state.SkipWithError(("the server answered " + cotes[1].reponse + ", the file " + cotes[0].reponse).c_str());
}

void BM_StockProduit(benchmark::State& state)
{
    Mesure(state, [](Banc& banc) {
        auto inventaire = std::make_shared<Inventaire>(*banc.station);
        auto chiffres = std::make_shared<std::array<qint32, 3>>();
        return Operation{
            [inventaire, chiffres](int i) {
                // Past the first 100, which have a box in the loading zone besides.
                const QString cip = magasin_bench::Cip(100 + (i * 37) % (magasin_bench::kProduits - 100));
                auto& [automate, reserve, robot] = *chiffres;
                automate = inventaire->StocksCip(cip, reserve, robot);
                return inventaire->DerniereErreur.ok();
            },
            // Each product: five chutes of one box, no reserve; two columns of five boxes on two
            // stations.
            [inventaire, chiffres] {
                const auto& [automate, reserve, robot] = *chiffres;
                return (inventaire->DerniereErreur.failed()
                            ? inventaire->DerniereErreur.text
                            : QStringLiteral("%1/%2/%3").arg(automate).arg(reserve).arg(robot))
                    .toStdString();
            },
            {}};
    });
}

struct Place {
    explicit Place(Station& st) : recherche(st) {}
    RecherchePlace recherche;
    std::vector<BoiteARanger> groupe;
    QString lieu, zone;
    qint32 x = 0, z = 0;
};

void BM_RecherchePlace(benchmark::State& state)
{
    Mesure(state, [](Banc& banc) {
        auto p = std::make_shared<Place>(*banc.station);
        return Operation{
            [p](int) {
                // Product 7: 37 mm wide, its two columns here full to the front.
                p->groupe = {{magasin_bench::Cip(7), 0, 60, 37, 30, 0, 0, 0}};
                return p->recherche.RechPlaceRangement(QStringLiteral("E"), 1, p->groupe, 1, QString(), p->lieu,
                                                       p->zone, p->x, p->z, false) &&
                       p->recherche.DerniereErreur.ok();
            },
            [p] {
                if (p->recherche.DerniereErreur.failed())
                    return p->recherche.DerniereErreur.text.toStdString();
                return QStringLiteral("%1 %2 x=%3 z=%4 y=%5")
                    .arg(p->zone, p->lieu)
                    .arg(p->x)
                    .arg(p->z)
                    .arg(p->groupe.front().PosYRangement)
                    .toStdString();
            },
            {}};
    });
}

void BM_ValidationBoite(benchmark::State& state)
{
    Mesure(state, [](Banc& banc) {
        Station& st = *banc.station;
        ValidationTampon& validation = banc.modeles->validation;
        auto lieu = std::make_shared<QString>();
        return Operation{
            [&st, &validation, lieu](int i) {
                *lieu = Goulotte(i % kGoulottes);
                st.InitListeAttente();
                BoiteEnAttenteTampon& b = st.TabAttenteTampon[1];
                b.Cip = magasin_bench::Cip(3);
                b.Libelle = QStringLiteral("PRODUIT");
                b.Largeur = 33;
                b.Longueur = 60;
                b.Hauteur = 30;
                b.ComplInfo = b.Cip;
                b.Lieu = *lieu;
                b.NumBL = QStringLiteral("12");
                b.TypeLivraison = QStringLiteral("RI");
                st.NbBoitesAttente = 1;
                st.QteAccepteeHost = 1;
                return validation.ValideAttenteTampon().isEmpty() && validation.NbCommits() == 1;
            },
            // The box at the back of its chute, the chute's four moved forward by its length.
            [&st, lieu] {
                QList<QSqlRecord> lignes;
                if (const platform::DbError e =
                        st.BaseDAO.rows(QStringLiteral("SELECT Zone, PosY FROM ULX_ListeProduits WHERE Lieu = ? "
                                                       "ORDER BY PosY"),
                                        {*lieu}, lignes);
                    e.failed())
                    return e.text.toStdString();
                QString texte;
                for (const QSqlRecord& l : lignes)
                    texte += l.value(0).toString() + l.value(1).toString() + QLatin1Char(' ');
                return (st.ErreurValidationTampon + texte).toStdString();
            },
            [&st, lieu] {
                platform::Database& db = st.BaseDAO;
                (void)db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE usermodif = 'Tampon'"));
                (void)db.exec(QStringLiteral("DELETE FROM JnlReceptionProduits"));
                (void)db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET PosY = 100 WHERE Zone = 'T' AND Lieu = ?"),
                              {*lieu});
            }};
    });
}

void BM_Inventaire(benchmark::State& state)
{
    Mesure(
        state,
        [](Banc& banc) {
            auto inventaire = std::make_shared<Inventaire>(*banc.station);
            Banc* b = &banc;
            return Operation{
                [inventaire](int) {
                    inventaire->InventaireInformatique(QStringLiteral("cip"), false, false);
                    return true;
                },
                // The file after its dated first line (its number of lines and its digest), or
                // what the message zone says went wrong.
                [inventaire, b] {
                    if (b->op.zone.contains(QStringLiteral("non écrit")))
                        return b->op.zone.toStdString();
                    QFile f(inventaire->CheminFichier());
                    if (!f.open(QIODevice::ReadOnly))
                        return std::string();
                    const QByteArray octets = f.readAll();
                    const QByteArray corps = octets.mid(octets.indexOf("\r\n") + 2);
                    return QStringLiteral("%1 lines, %2")
                        .arg(corps.count("\r\n"))
                        .arg(QString::fromLatin1(QCryptographicHash::hash(corps, QCryptographicHash::Md5).toHex()))
                        .toStdString();
                },
                [b] { b->op.documentsOuverts.clear(); }};
        },
        DemoAgrandie);
}

// A settling's transaction (the rows of the boxes of the moves it settles read for update and
// rewritten, its record deleted): 5 locking reads, 5 updates and a delete, on the boxes of the
// store. Argument 0: on a connection without a watch (each wait whole in the engine); 1: with the
// station's watch, nothing held; 2: another connection holding the third box's row (on a file,
// the base) until the end of the first slice the transaction waits, so that the transaction
// waits a slice once, keeping what it holds.
void BM_TransactionReglement(benchmark::State& state)
{
    const int variante = static_cast<int>(state.range(0));
    Mesure(state, [variante](Banc& banc) {
        Station& st = *banc.station;
        platform::Database& db = st.BaseDAO;
        auto tenue = std::make_shared<std::unique_ptr<ChangementTenu>>();
        if (variante == 0)
            (void)db.setLockWatch({});
        if (variante == 2)
            (void)db.setLockWatch([tenue](const platform::LockWait&) {
                if (*tenue)
                    (*tenue)->Lache();
            });
        auto boites = std::make_shared<QVariantList>();
        auto echec = std::make_shared<QString>();
        (void)db.forEachRow(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Zone = 'E' ORDER BY \"index\""), {},
                            [&](const QSqlRecord& r) {
                                boites->append(r.value(0));
                                return boites->size() < 5;
                            });
        const QString memo = QStringLiteral("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES ('banc', 1, 2)");
        const QString base = st.CheminBaseDonnees;
        const auto prepare = [&db, memo, base, variante, boites, tenue] {
            tenue->reset();
            (void)db.exec(memo);
            if (variante == 2 && boites->size() == 5)
                *tenue = std::make_unique<ChangementTenu>(
                    base, QStringLiteral("UPDATE ULX_ListeProduits SET PosY = PosY WHERE \"index\" = ?"),
                    QVariantList{boites->at(2)});
        };
        prepare();
        const QString verrou = db.engine() == platform::DbEngine::Server ? QStringLiteral(" FOR UPDATE") : QString();
        return Operation{
            [&db, boites, echec, verrou](int) {
                const auto faute = [&](const platform::DbError& e) {
                    *echec = e.text;
                    return e.failed();
                };
                echec->clear();
                if (boites->size() != 5)
                    return false;
                platform::Transaction t(db);
                if (faute(t.beginError()))
                    return false;
                QList<QSqlRecord> lus;
                for (const QVariant& b : std::as_const(*boites)) {
                    if (faute(db.rows(QStringLiteral("SELECT Lieu, PosY FROM ULX_ListeProduits WHERE \"index\" = ?") +
                                          verrou,
                                      {b}, lus)) ||
                        lus.size() != 1)
                        return false;
                }
                int n = 0;
                for (const QVariant& b : std::as_const(*boites)) {
                    if (faute(db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET PosY = PosY WHERE \"index\" = ?"),
                                      {b}, &n)) ||
                        n != 1)
                        return false;
                }
                if (faute(db.exec(QStringLiteral("DELETE FROM ULX_MemoDetect WHERE familleObjet = ?"), {"banc"}, &n)) ||
                    n != 1)
                    return false;
                return !faute(t.commit());
            },
            [echec] { return echec->isEmpty() ? std::string("ok") : echec->toStdString(); },
            prepare};
    });
}

} // namespace

BENCHMARK(BM_StockProduit)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecherchePlace)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidationBoite)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inventaire)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionReglement)->Arg(0)->Arg(1)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransactionReglement)->Arg(2)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
