#include "station/loading/ValidationTampon.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/stock/Journaux.h"
#include "station/stock/Reserve.h"

#include <QDateTime>

namespace {

constexpr int kMsgEnCoursValidation = 18;
constexpr int kMsgValide = 19;
constexpr int kMsgRefInconnueReserve = 61;
constexpr int kDelaiHost = 5000;
// How long the validated chutes blink before everything goes off, ms.
constexpr float kDureeConfirmation = 500;

const QString kTagT = QStringLiteral("T");

} // namespace

ValidationTampon::ValidationTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds,
                                   ContenuTampon& contenu, BonsLivraison& bons)
    : station_(station), panneaux_(panneaux), leds_(leds), contenu_(contenu), bons_(bons)
{
}

void ValidationTampon::gardeNonEcrites(qint32 premiere)
{
    auto& tab = station_.TabAttenteTampon;
    qint32 n = 0;
    for (qint32 i = premiere; i <= station_.NbBoitesAttente; ++i)
        tab[static_cast<size_t>(++n)] = tab[static_cast<size_t>(i)];
    for (qint32 i = n + 1; i <= station_.NbBoitesAttente; ++i)
        tab[static_cast<size_t>(i)] = BoiteEnAttenteTampon{};
    station_.NbBoitesAttente = n;
}

QString ValidationTampon::ValideAttenteTampon()
{
    commits_ = 0;
    const qint32 nb = station_.NbBoitesAttente;
    if (nb <= 0)
        return QStringLiteral("Err: aucun produit à valider");
    Traces& m = station_.Messages();
    Traductions& tr = station_.Traduction();
    auto& tab = station_.TabAttenteTampon;
    const QString cip = tab[1].Cip;
    panneaux_.AfficheMsgTampon(station_.ListeGoulAttenteValidation + QLatin1Char(' ') + cip + QLatin1Char(' ') +
                                   tr.Message(kMsgEnCoursValidation),
                               PanneauxTampon::kBleu);

    const bool versHost = bons_.VersHost();
    if (station_.QteAccepteeHost > nb && versHost) {
        Reserve reserve(station_);
        if (reserve.GestionReserve(cip, true, QStringLiteral(""), Reserve::RegleStockMini()) != QLatin1String("Ok")) {
            m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), reserve.DerniereErreur);
            m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + cip + QLatin1Char(' ') +
                                 tr.Message(kMsgRefInconnueReserve),
                             QStringLiteral("64"));
        }
    }

    QString erreurHost;
    if (versHost) {
        const QString message =
            (bons_.TypeLivraison() == BonsLivraison::kReception ? QStringLiteral("SV") : QStringLiteral("SR")) + cip +
            QStringLiteral("@+") + QString::number(station_.QteAccepteeHost) + QLatin1Char('@') + tab[1].ComplInfo +
            QLatin1Char('@') + bons_.NumBL() + QLatin1Char('@') + QString::number(nb) + QStringLiteral("@Ulmix") +
            QString::number(station_.NumChargeur);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande validation sur HOST: ") + message, kTagT);
        const QString reponse = station_.Freres().EnvoiMessageBrecom(message, kDelaiHost);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" réponse à la validation: ") + reponse, kTagT);
        // The boxes are validated all the same; the label keeps the HOST's refusal in sight.
        if (EstErreur(reponse))
            erreurHost = reponse;
    } else {
        Journaux journaux(station_);
        if (!journaux.NoteReception(QStringLiteral("Ulmix") + QString::number(station_.NumChargeur) + QLatin1Char('R'),
                                    bons_.NumBL(), cip, tab[1].ComplInfo, QStringLiteral("5-O"), nb, nb, QString(),
                                    QString(), QString()))
            m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), journaux.DerniereErreur);
    }

    platform::Database& db = station_.BaseDAO;
    // The three statements of a box, prepared once for the batch.
    platform::Query lectureProfondeur = db.query();
    platform::Query decalage = db.query();
    platform::Query ajout = db.query();
    platform::DbError preparation =
        lectureProfondeur.prepare(QStringLiteral("SELECT profondeur FROM ULX_DescMeubles WHERE NomMeuble = ?"));
    if (preparation.ok())
        preparation = decalage.prepare(QStringLiteral("UPDATE ULX_ListeProduits SET PosY = max(coalesce(PosY, 0) - ?, 0) "
                                                      "WHERE CodeChargeur = ? AND Zone = 'T' AND Lieu = ?"));
    if (preparation.ok())
        preparation = ajout.prepare(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, ComplInfo, "
                           "SNcode, LotCode, prixV, DatePeremption, DateInsertion, CodeChargeur, Zone, Lieu, "
                           "histodepl, PosX, PosZ, Face, PosY, DateModif, usermodif, NumBL, TypeLivraison, "
                           "FgAutomate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'T', ?, ?, ?, ?, ?, ?, ?, "
                           "'Tampon', ?, ?, ?)"));
    if (preparation.failed()) {
        panneaux_.AfficheMsgTampon(QStringLiteral("Err:") + preparation.text, PanneauxTampon::kRouge);
        m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), preparation);
        return QStringLiteral("Err:") + preparation.text;
    }
    QString lieuxValides;
    qint32 profondeur = 0;
    bool profondeurLue = false;
    for (qint32 i = 1; i <= nb; ++i) {
        BoiteEnAttenteTampon& b = tab[static_cast<size_t>(i)];
        if (!b.Lieu.isEmpty() || !profondeurLue) {
            QVariant p;
            platform::DbError e = lectureProfondeur.exec({b.Lieu.left(1)});
            if (e.ok() && lectureProfondeur.next())
                p = lectureProfondeur.value(0);
            lectureProfondeur.finish();
            if (e.failed()) {
                panneaux_.AfficheMsgTampon(QStringLiteral("Err:") + e.text, PanneauxTampon::kRouge);
                m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), e);
                gardeNonEcrites(i);
                return QStringLiteral("Err:") + e.text;
            }
            if (p.isValid())
                profondeur = Entier(p);
            profondeurLue = true;
        }
        const bool ajoute = !b.Lieu.isEmpty() && !b.Cip.isEmpty();
        QVariant index;
        platform::DbError e;
        {
            platform::Transaction transaction(db);
            e = transaction.beginError();
            if (e.ok())
                e = decalage.exec({b.Longueur, station_.NumChargeur, b.Lieu.isNull() ? QStringLiteral("") : b.Lieu});
            if (e.ok() && ajoute) {
                const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
                e = ajout.exec({b.Cip, b.Libelle, b.Largeur, b.Longueur, b.Hauteur, b.ComplInfo, b.SNcode,
                                b.LotCode, static_cast<double>(b.prixV),
                                platform::SqlDateTime(QDateTime(b.DatePeremption, QTime(0, 0))), maintenant,
                                station_.NumChargeur, b.Lieu, b.histodepl, b.PosX, b.PosZ, b.Face,
                                profondeur - b.Longueur, maintenant, b.NumBL, b.TypeLivraison, b.FgAutomate ? 1 : 0});
                if (e.ok())
                    index = ajout.lastInsertId();
            }
            if (e.ok())
                e = transaction.commit();
        }
        if (e.failed()) {
            panneaux_.AfficheMsgTampon(QStringLiteral("Err:") + e.text, PanneauxTampon::kRouge);
            m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), e);
            gardeNonEcrites(i);
            return QStringLiteral("Err:") + e.text;
        }
        ++commits_;
        if (!ajoute)
            continue;
        const QString libelle = b.Libelle.left(20);
        panneaux_.AfficheMsgTampon(b.Lieu + QLatin1Char(' ') + b.Cip + QLatin1Char(' ') + libelle + QLatin1Char(' ') +
                                       tr.Message(kMsgValide),
                                   PanneauxTampon::kVert);
        m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + b.Lieu + QLatin1Char(' ') + b.Cip + QLatin1Char(' ') +
                             libelle + QStringLiteral("  DateP=") + b.DatePeremption.toString(QStringLiteral("dd/MM/yyyy")) +
                             QStringLiteral(" validé dans la zone Tampon (i=") + index.toString() + QLatin1Char(')'),
                         kTagT);
        lieuxValides += b.Lieu + QLatin1Char('-');
        b.Cip.clear();
        b.Lieu.clear();
    }

    station_.Params().CptBoitesEntrees += nb;
    station_.AfficheCompteurs();
    station_.InitListeAttente();
    contenu_.AfficheContenuTampon();
    panneaux_.AfficheClavierTampon(false);
    panneaux_.AfficheBtForceRgtProduit(false);
    panneaux_.RendFocusSaisieCode();
    if (!erreurHost.isEmpty())
        panneaux_.AfficheMsgTampon(erreurHost, PanneauxTampon::kRouge);

    if (station_.Options().Value(QStringLiteral("Chk_ConfirmeValidationClgRapide"))) {
        (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
        QString precedent;
        for (qsizetype k = 0; k < lieuxValides.size(); k += 6) {
            const QString lieu = lieuxValides.mid(k, 5);
            if (lieu != precedent)
                (void)leds_.AllumeLedGoulotte(lieu, false, true, 0);
            precedent = lieu;
        }
        m.Attente(kDureeConfirmation);
    }
    (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
    return {};
}
