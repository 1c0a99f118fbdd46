/*
 * Carries out the operator's maintenance commands on stored geometry and boxes: searches for
 * misplaced or badly sized boxes, deletions of boxes, removal of trays and chutes whose parent is
 * gone, and the check of chute sizes. A handler asks its questions first and leaves without a
 * change when an answer is empty or refused. The work then goes to a checker object built for that
 * one click, whose DerniereErreur is shown as a message. The orphan removal is done here directly,
 * from cabinets to trays to chutes, because each level is judged against the one above it.
 */
#include "station/learning/OutilsGeometrie.h"

#include "station/learning/ApprentissageGeometrie.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/OrdrePrise.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/Troncons.h"
#include "station/motion/Robot.h"
#include "station/stock/ControleEtageres.h"
#include "station/stock/ControleGoulottes.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The rows a run deletes, in one transaction: all of them or, on a failed statement, none.
platform::DbError Supprime(platform::Database& db, const QString& table, const QString& cle, const QStringList& codes)
{
    // Nothing to delete counts as success and opens no transaction.
    if (codes.isEmpty())
        return {};
    platform::Transaction t(db);
    if (t.beginError().failed())
        return t.beginError();
    platform::Query q = db.query();
    // Table and column names cannot be bound as parameters, so they are put into the text and must
    // come from constants in the code; the codes themselves are bound. The statement is prepared
    // once and run per code, and the loop ends at the first failure.
    platform::DbError e = q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, cle));
    for (qsizetype i = 0; i < codes.size() && e.ok(); ++i)
        e = q.exec({codes[i]});
    // The statement is released before the transaction ends, on the failure path as well as before
    // the commit.
    q.finish();
    if (e.failed())
        return e;
    e = t.commit();
    // The rollback keeps a failed commit from leaving the connection inside an open transaction.
    // Its own result is dropped so that the caller gets the commit's error.
    if (e.failed())
        (void)db.rollback();
    return e;
}

} // namespace

// The station is taken from the robot, so the two always belong together.
OutilsGeometrie::OutilsGeometrie(Robot& robot) : station_(robot.station), robot_(robot) {}

void OutilsGeometrie::Bt_rechBoiteDiffMemeLieu_Click()
{
    // The picking-order hook has to be set before the first search. Both searches share this
    // object, and the second runs only if the first left no error, so the message at the end
    // concerns the search that failed.
    ControleEtageres controle(station_);
    // The search reads each column's boxes in picking order, front box first.
    controle.GenereOrdrePourGET = [this](const QString& zone) { OrdrePrise(station_).GenereOrdrePourGET(zone); };
    controle.RechBoiteRefDifferente();
    if (controle.DerniereErreur.ok())
        controle.RechBoiteYDefaut();
    if (controle.DerniereErreur.failed())
        station_.Messages().AfficheMessage(TexteErreurBase(controle.DerniereErreur, kFamilleGeometrie));
}

void OutilsGeometrie::Bt_RechBoitesEtgDimIncorrectesPourBrelith_Click()
{
    Traces& m = station_.Messages();
    const QString pourcent = QStringLiteral("%");
    // Stays ahead of the query, which selects on FgAutomate.
    TableBoites(station_).MajFlagAutomate(QStringLiteral("x"));

    // The findings go two ways: line by line to the messages while the search runs, and into this
    // text, which is shown as one list at the end.
    QString liste = Traces::Horodatage() +
                    QStringLiteral(" recherche dans les étageres, tous les produits dont la dimension ne "
                                   "corresponderai pas à la goulotte brelith") +
                    CrLf();
    m.AfficheMessageSuite(Traces::Horodatage() + QLatin1Char(' '), pourcent);

    PlacesAutomate places(station_);
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT cip, libelle, largeur, longueur, Lieu, PosX FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? AND (Zone = 'E' OR Zone = 'T') AND FgAutomate <> 0 ORDER BY cip"),
        {station_.NumChargeur}, [&](const QSqlRecord& r) {
            m.AfficheMessageSuite(QStringLiteral("."), pourcent);
            // Declared inside the row callback so that each product starts from zero and no count
            // carries over from the previous one.
            qint32 stock = 0, capacite = 0, nb = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeMini = 0;
            bool sousMini = false;
            const QString cip = NzTexte(r.value(0));
            (void)places.CalculPlacesDispoAutomate(cip, stock, capacite, nb, face, capaciteValide, nbValides, sousMini,
                                                   sommeMini);
            // Listed when no chute fits or when only some do. With nb 3, nbValides 2 is listed as
            // "2 goulotte(s) valide(s) /3" and nbValides 3 is passed over; a product with no chute
            // at all, 0 of 0, is listed as having no valid one.
            if (nbValides == 0 || nbValides < nb) {
                // Place and box size in one field, for instance "A01-12 l=60 L=120".
                const QString place = NzTexte(r.value(4)) + QLatin1Char('-') + TexteEntier(Entier(r.value(5))) +
                                      QStringLiteral(" l=") + TexteEntier(Entier(r.value(2))) + QStringLiteral(" L=") +
                                      TexteEntier(Entier(r.value(3)));
                const QString ligne =
                    FormateChamp(cip, 13, kChampAGauche) + QLatin1Char(' ') +
                    FormateChamp(NzTexte(r.value(1)), 20, kChampAGauche) + QLatin1Char(' ') +
                    FormateChamp(place, 20, kChampAGauche) +
                    (nbValides == 0 ? QStringLiteral(" aucune goulotte valide")
                                    : QLatin1Char(' ') + TexteEntier(nbValides) + QStringLiteral(" goulotte(s) valide(s) /") + TexteEntier(nb));
                m.AfficheMessage(ligne, QStringLiteral(" "));
                liste += ligne + CrLf();
            }
            // Pending events are handled after each row, so the window keeps responding during a
            // long search.
            OperationsStock::TraiteEvenements();
            return true;
        });
    // An error does not end the handler: the lines gathered up to that point are still shown as
    // the list.
    if (e.failed())
        m.AfficheMessage(TexteErreurBase(e, kFamilleGeometrie), pourcent);
    m.AfficheMessage(QStringLiteral("fin de la recherche"), pourcent);
    station_.Operator().SetListeTexte(liste + QStringLiteral("fin recherche"));
    station_.Operator().AfficheListe();
}

// Deletes one box by its index, without a further question once the number is accepted.
void OutilsGeometrie::Bt_Supp1BoiteDepuisIndex_Click()
{
    const QString r = station_.Operator().InputBox(station_.Traduction().Message(49)).trimmed();
    bool ok = false;
    const double v = r.toDouble(&ok);
    if (r.isEmpty() || r == QLatin1String("0") || !ok || !std::isfinite(v))
        return;
    // Rounding comes before the range test: 0.6 becomes 1 and is accepted, 0.4 becomes 0 and is
    // refused. With the default rounding mode a half goes to the even number, so 12.5 gives 12.
    const double index = std::nearbyint(v);
    // The upper limit protects the cast below, since converting a double outside the range of
    // qint32 is undefined.
    if (index < 1 || index > std::numeric_limits<qint32>::max())
        return;
    ManipulationBoites(robot_).SupprimeBoite(static_cast<qint32>(index),
                                             QStringLiteral("(Suppression MANUELLE sans controle)"));
}

// The length of the code sets the scope: three characters name one tray, a single one a whole
// cabinet. Any other length ends the handler without a message.
void OutilsGeometrie::Bt_SupprimeBoiteEtagere_Click()
{
    OperatorInterface& op = station_.Operator();
    const Traductions& t = station_.Traduction();
    const QString code = op.InputBox(t.Message(57)).trimmed().toUpper();
    if (code.isEmpty())
        return;
    if (code.size() == 1) {
        // Clearing by a single letter is kept for sessions where UtilisateurSav is filled in, and
        // it takes a confirmation of its own before the common one below.
        if (station_.UtilisateurSav.isEmpty()) {
            (void)op.MsgBox(t.Message(63), MsgButtons::OkOnly, MsgIcon::Information);
            return;
        }
        if (op.MsgBox(t.Message(64) + QStringLiteral(" '") + code + QStringLiteral("' ?"), MsgButtons::YesNo,
                      MsgIcon::Exclamation, QString()) != MsgAnswer::Yes)
            return;
    } else if (code.size() != 3) {
        return;
    }
    // Both scopes pass through this last question; nothing has been deleted before it.
    if (op.MsgBox(QStringLiteral("!!! ") + t.Message(65) + QStringLiteral(" (") + code + QLatin1Char(')'),
                  MsgButtons::OkCancel, MsgIcon::Critical, QString(), 1) != MsgAnswer::Ok)
        return;
    ControleEtageres controle(station_);
    if (!controle.SupprimeBoitesEtagere(code))
        station_.Messages().AfficheMessage(TexteErreurBase(controle.DerniereErreur, kFamilleGeometrie),
                                           QStringLiteral("U"));
}

void OutilsGeometrie::BT_suppObjetSansParent_Click()
{
    const MsgAnswer a = station_.Operator().MsgBox(QStringLiteral("Voulez-vous juste la liste sans suppression réelle ?"),
                                                   MsgButtons::YesNo, MsgIcon::None, QString());
    // The question asks for the list alone, so Yes is the harmless answer and any other one starts
    // the real deletion. Keep this sense if the wording changes.
    SuppObjetsSansParent(a == MsgAnswer::Yes);
}

void OutilsGeometrie::SuppObjetsSansParent(bool listeSeule)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    // Marks each announced deletion of a dry run, so its messages can be told from those of a real
    // one.
    const QString prefixe = listeSeule ? QStringLiteral("Simul ") : QString();
    const QString point = QStringLiteral(".");
    const auto echec = [&m](const platform::DbError& e) { m.AfficheMessage(TexteErreurBase(e, kFamilleGeometrie)); };

    // The parents, read once; names compare in any case, as the tables' keys do.
    QSet<QString> meubles;
    platform::DbError e = db.forEachRow(QStringLiteral("SELECT NomMeuble FROM ULX_DescMeubles"), {},
                                        [&meubles](const QSqlRecord& r) {
                                            meubles.insert(NzTexte(r.value(0)).toUpper());
                                            return true;
                                        });
    if (e.failed())
        return echec(e);
    // A cabinet is known by the first letter of the code: "A01" and "a0112" both look for "A".
    const auto meubleExiste = [&meubles](const QString& code) { return meubles.contains(code.left(1).toUpper()); };

    // One table's pass: every row listed with a dot, the rows marque picks deleted together
    // (listed only on a dry run); false when a statement failed (reported).
    const auto passe = [&](const QString& titre, const QString& lecture, const QString& table, const QString& cle,
                           const std::function<bool(const QString&)>& marque) {
        m.AfficheMessageSuite(Traces::Horodatage() + titre);
        QStringList supprimes;
        // Rows are only collected while the query is being read; the deletion follows once it has
        // ended, so the table does not change under the reading. The marque callback also writes
        // the reason for each row it picks.
        platform::DbError erreur = db.forEachRow(lecture, {}, [&](const QSqlRecord& r) {
            const QString code = NzTexte(r.value(0));
            m.AfficheMessageSuite(point);
            if (marque(code))
                supprimes << code;
            OperationsStock::TraiteEvenements();
            return true;
        });
        if (erreur.ok() && !listeSeule)
            erreur = Supprime(db, table, cle, supprimes);
        if (erreur.failed()) {
            echec(erreur);
            return false;
        }
        m.AfficheMessage(QString());
        return true;
    };

    // Filled by the tray pass and read by the chute pass, so it must hold every tray that remains
    // before the second pass begins.
    QSet<QString> plateaux;
    const bool plateauxFaits =
        passe(QStringLiteral(" rech tous les plateaux sans meuble "),
              QStringLiteral("SELECT CodePlateau FROM ULX_DescPlateaux ORDER BY CodePlateau"),
              QStringLiteral("ULX_DescPlateaux"), QStringLiteral("CodePlateau"), [&](const QString& code) {
                  bool marque = true;
                  // The length is tested first, so a malformed code gets that reason alone. With
                  // no cabinet Q, "Q07" is marked for its missing parent, while "Q7" is marked for
                  // its name.
                  if (code.size() != 3)
                      m.AfficheMessage(prefixe + QStringLiteral("supprime le plateau ") + code +
                                       QStringLiteral(" car son nom est incorrect"));
                  else if (!meubleExiste(code))
                      m.AfficheMessage(prefixe + QStringLiteral("supprime le plateau ") + code +
                                       QStringLiteral(" car le meuble ") + code.left(1) +
                                       QStringLiteral(" n'est pas référencé dans l'ULMIX"));
                  else
                      marque = false;
                  // A tray listed only stays a parent for this run.
                  if (!marque || listeSeule)
                      plateaux.insert(code.toUpper());
                  return marque;
              });
    // The chute pass must not run after a failure: plateaux could lack trays that are still in the
    // table, and their chutes would be deleted as orphans.
    if (!plateauxFaits)
        return;

    const bool goulottesFaites =
        passe(QStringLiteral(" rech toutes les goulottes sans plateaux "),
              QStringLiteral("SELECT CodeGoulotte FROM ULX_DescGoulottes ORDER BY CodeGoulotte"),
              QStringLiteral("ULX_DescGoulottes"), QStringLiteral("CodeGoulotte"), [&](const QString& code) {
                  const QString debut = prefixe + QStringLiteral("supprime la goulotte ") + code;
                  bool marque = false;
                  // Two forms are valid: five characters, a tray code and two more, as in "A0112"
                  // on tray "A01"; or nine, a cabinet letter, a six-character kind and two more,
                  // as in "A-EJEC-01".
                  if (code.size() != 5 && code.size() != 9) {
                      m.AfficheMessage(debut + QStringLiteral(" car son nom est incorrect"));
                      marque = true;
                  } else if (code.size() == 5) {
                      // In a real run a tray marked above is absent from the set, so its chutes go
                      // in the same run. In a dry run that tray is still in the set, and its
                      // chutes are not announced.
                      if (!plateaux.contains(code.left(3).toUpper())) {
                          m.AfficheMessage(debut + QStringLiteral(" car le plateau ") + code.left(3) +
                                           QStringLiteral(" n'est pas référencé dans l'ULMIX"));
                          marque = true;
                      }
                  } else {
                      // The nine-character form has no tray and hangs directly on the cabinet.
                      // This test and the next are independent, so one code can be reported for
                      // both reasons and is still deleted once.
                      if (!meubleExiste(code)) {
                          m.AfficheMessage(debut + QStringLiteral(" car le meuble ") + code.left(1) +
                                           QStringLiteral(" n'est pas référencé dans l'ULMIX"));
                          marque = true;
                      }
                      // The six characters after the cabinet letter, both hyphens included:
                      // "A-EJEC-01" gives "-EJEC-".
                      const QString genre = code.mid(1, 6).toUpper();
                      if (genre != QLatin1String("-EJEC-") && genre != QLatin1String("-REPO-") &&
                          genre != QLatin1String("-POUB-")) {
                          m.AfficheMessage(debut +
                                           QStringLiteral(" car son nom ne contient pas -EJEC- ou -POUB- ou -REPO-"));
                          marque = true;
                      }
                  }
                  return marque;
              });
    if (!goulottesFaites)
        return;
    m.AfficheMessage(QStringLiteral("fin recherche"));
}

void OutilsGeometrie::Bt_ListGoulDefautDim_Click()
{
    Traces& m = station_.Messages();
    OperatorInterface& op = station_.Operator();
    // Tested before the first question, so a refusal does not come after the operator has typed
    // everything.
    if (RefuseSiFonctionGripperEnCours(station_))
        return;
    QString action = op.InputBox(QStringLiteral("Que voulez-vous faire ? \r  V- valider des produits à charger\r"
                                                "  D- dévalider des produits à charger\r"
                                                "  L- liste des goulottes de dimensions incorrectes\r\n"),
                                 QString(), QStringLiteral("L"))
                         .toUpper();
    if (action.isEmpty())
        return;
    // The letter is turned into the action name that ControleTailleGoulottes receives;
    // upper-casing above lets "v" pass for "V". An entry other than these three is handed on as it
    // stands.
    if (action == QLatin1String("V"))
        action = QStringLiteral("ForceProdAcharger");
    else if (action == QLatin1String("D"))
        action = QStringLiteral("ForceProdAnePasCharger");
    else if (action == QLatin1String("L"))
        action = QStringLiteral("ListeDefautDim");
    // The two tray codes bound the check and are passed on as typed, without trimming or a change
    // of case. Leaving either empty gives up before anything is checked.
    const QString premier = op.InputBox(QStringLiteral("Nom du plateau minimum (MRR)"), QString(), QStringLiteral("A01"));
    if (premier.isEmpty())
        return;
    const QString dernier = op.InputBox(QStringLiteral("Nom du plateau MAXIMUM (MRR)"), QString(), QStringLiteral("Z49"));
    if (dernier.isEmpty())
        return;
    ControleGoulottes controle(station_);
    controle.ControleTailleGoulottes(action, premier, dernier, QStringLiteral("*"));
    if (controle.DerniereErreur.failed())
        m.AfficheMessage(TexteErreurBase(controle.DerniereErreur, kFamilleGeometrie));
}
