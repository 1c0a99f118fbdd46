#pragma once

// The store's rows as the tests lay them out in a station database: cabinets, trays, chutes
// (the loading zone's, the dispensing machine's, exits, bins, rest positions), products,
// boxes and the machine's places; and the rows of a query as texts, for comparing what the
// tests expect with what the box table, the journals and the chutes hold.

#include "platform/db/Database.h"
#include "station/core/Parametres.h"

#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

// The rows of a query as texts, their columns joined by '|'.
inline QStringList LignesBase(const platform::Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList lignes;
    const platform::DbError e = db.forEachRow(sql, params, [&](const QSqlRecord& r) {
        QStringList champs;
        for (int i = 0; i < r.count(); ++i)
            champs << r.value(i).toString();
        lignes << champs.join(QLatin1Char('|'));
        return true;
    });
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    return lignes;
}

// The gripper geometry the storing tests share (mm).
struct GeometrieRangement {
    static constexpr qint32 DistDoigt = 30, Entre = 20, DoigtPUTA = 10, OffsetA = 30, OffsetE = 12;
};

// That geometry on both faces, the fingers distDoigtEtagere from a shelf; offsetZget where the
// test sets it.
inline void GeometrieGripperDeuxFaces(Parametres& params, qint32 distDoigtEtagere, std::optional<qint32> offsetZget = {})
{
    for (std::size_t face : {1u, 2u}) {
        ParamGripper& g = params.TabGripper[face];
        g.LongTapis = 400;
        g.DeltaWmax = 160;
        g.DistCapteurEtagere = 50;
        g.DistDoigtEtagere = distDoigtEtagere;
        g.DistEntreBoites = GeometrieRangement::Entre;
        g.DistDoigtGoulottePUTA = GeometrieRangement::DoigtPUTA;
        g.OffsetZputA = GeometrieRangement::OffsetA;
        g.OffsetZputE = GeometrieRangement::OffsetE;
        if (offsetZget)
            g.OffsetZget = *offsetZget;
    }
}

// One row; the columns are the test's own names, the values are bound. Its rowid.
inline QVariant InsereLigne(const platform::Database& db, const QString& table, const QVariantMap& colonnes)
{
    QStringList noms, marques;
    QVariantList valeurs;
    for (auto it = colonnes.cbegin(); it != colonnes.cend(); ++it) {
        noms << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marques << QStringLiteral("?");
        valeurs << it.value();
    }
    QVariant id;
    const platform::DbError e = db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(table, noms.join(QLatin1Char(',')), marques.join(QLatin1Char(','))),
                                        valeurs, nullptr, &id);
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    return id;
}

// The rows of one station's store. Each call adds rows and expects them written.
class Magasin {
public:
    explicit Magasin(const platform::Database& db, qint32 station = 1) : db_(db), station_(station) {}

    // A cabinet: 'E' shelves, 'A' the dispensing machine, 'T' the loading zone, 'S' exits and
    // bins; the depth its boxes are stored in (0 where none are).
    void Meuble(const QString& nom, const QString& type, qint32 face, qint32 profondeur)
    {
        Insere(QStringLiteral("ULX_DescMeubles"), {{QStringLiteral("NomMeuble"), nom},
                                                   {QStringLiteral("typeMeuble"), type},
                                                   {QStringLiteral("Face"), face},
                                                   {QStringLiteral("CodeChargeur"), station_},
                                                   {QStringLiteral("profondeur"), profondeur}});
    }
    // A cabinet of the dispensing machine whose chutes are longueur long both for the
    // machine's count of free places and for the station's storing into them.
    void MeubleAutomate(const QString& nom, qint32 face, qint32 longueur)
    {
        Meuble(nom, QStringLiteral("A"), face, longueur);
        Insere(QStringLiteral("[base MEUBLES]"),
               {{QStringLiteral("MEUBLE"), nom}, {QStringLiteral("LongGoulotteMeuble"), longueur}});
    }
    // A chute, exit ("<cabinet>-EJEC-nn"), bin ("<cabinet>-POUB-nn") or rest position
    // ("<cabinet>-REPO-nn"), by its mouth.
    void Goulotte(const QString& code, qint32 x, qint32 z, qint32 largeur, qint32 hauteur)
    {
        Insere(QStringLiteral("ULX_DescGoulottes"), {{QStringLiteral("CodeGoulotte"), code},
                                                     {QStringLiteral("PosX"), x},
                                                     {QStringLiteral("PosZ"), z},
                                                     {QStringLiteral("Largeur"), largeur},
                                                     {QStringLiteral("Hauteur"), hauteur}});
    }
    // A level tray from xGauche to xDroit at Z z.
    void Plateau(const QString& code, qint32 xGauche, qint32 xDroit, qint32 z, qint32 hauteurUtile, qint32 ordre)
    {
        Insere(QStringLiteral("ULX_DescPlateaux"), {{QStringLiteral("CodePlateau"), code},
                                                    {QStringLiteral("posXgauche"), xGauche},
                                                    {QStringLiteral("posXdroit"), xDroit},
                                                    {QStringLiteral("posZgauche"), z},
                                                    {QStringLiteral("posZdroit"), z},
                                                    {QStringLiteral("HauteurUtile"), hauteurUtile},
                                                    {QStringLiteral("PrioriteNonBrelith"), 0},
                                                    {QStringLiteral("OrdrePlateau"), ordre}});
    }
    // A product present and to be loaded, its box largeur x hauteur x longueur mm; its label
    // where given.
    void Produit(const QString& cip, qint32 largeur, qint32 hauteur, qint32 longueur, const QString& libelle = {})
    {
        QVariantMap colonnes{{QStringLiteral("CIP"), cip},
                             {QStringLiteral("LargBoite"), largeur},
                             {QStringLiteral("HautBoite"), hauteur},
                             {QStringLiteral("LongBoite"), longueur},
                             {QStringLiteral("PRESENT"), 1},
                             {QStringLiteral("aCharger"), 1}};
        if (!libelle.isNull())
            colonnes.insert(QStringLiteral("LIBELLE"), libelle);
        Insere(QStringLiteral("PRODUITS"), colonnes);
    }
    // A box of this station; the columns the test gives. Its index.
    qint32 Boite(QVariantMap colonnes)
    {
        colonnes.insert(QStringLiteral("CodeChargeur"), colonnes.value(QStringLiteral("CodeChargeur"), station_));
        return Insere(QStringLiteral("ULX_ListeProduits"), colonnes).toInt();
    }
    // The dispensing machine's place of a product: rail and column of a cabinet, its stock
    // and when it was last counted.
    void PosAuto(const QString& cip, const QString& meuble, qint32 rail, qint32 colonne, qint32 stock,
                 qint32 stockMini, qint32 stockMaxi, const QString& dateInventaire, qint32 ordre = 1)
    {
        Insere(QStringLiteral("posauto"), {{QStringLiteral("CIP"), cip},
                                           {QStringLiteral("Meuble"), meuble},
                                           {QStringLiteral("Rail"), rail},
                                           {QStringLiteral("Colonne"), colonne},
                                           {QStringLiteral("ORDRE"), ordre},
                                           {QStringLiteral("Stock"), stock},
                                           {QStringLiteral("StockMini"), stockMini},
                                           {QStringLiteral("StockMaxi"), stockMaxi},
                                           {QStringLiteral("DateInventaire"), dateInventaire}});
    }

    // The product every store below holds: 50 wide, 30 high, 100 long.
    static inline const QString kCip = QStringLiteral("3400930000001");

    // The pieces of the store below, on face 2. The loading zone B (400 deep) and its chute
    // B0102: X 600, Z 450, 60 wide, 100 high.
    void ZoneChargement()
    {
        Meuble(QStringLiteral("B"), QStringLiteral("T"), 2, 400);
        Goulotte(QStringLiteral("B0102"), 600, 450, 60, 100);
    }
    // The shelf cabinet F, 500 deep.
    void Etagere() { Meuble(QStringLiteral("F"), QStringLiteral("E"), 2, 500); }
    // The dispensing machine's cabinet C, its chutes 600 long (five boxes of 100 mm), and the
    // chute C0312 (rail 3, column 12): X 800, Z 500, 60 wide, 40 high.
    void Automate()
    {
        MeubleAutomate(QStringLiteral("C"), 2, 600);
        Goulotte(QStringLiteral("C0312"), 800, 500, 60, 40);
    }
    // The exit Y-EJEC-01: X 900, Z 400, 300 wide.
    void Sortie()
    {
        Meuble(QStringLiteral("Y"), QStringLiteral("S"), 2, 0);
        Goulotte(QStringLiteral("Y-EJEC-01"), 900, 400, 300, 100);
    }
    // The bin Z-POUB-01 (X 2500, Z 900, 400 wide) and the rest position Z-REPO-01 (X 100, Z 100).
    void PoubelleEtRepos()
    {
        Meuble(QStringLiteral("Z"), QStringLiteral("S"), 2, 0);
        Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
        Goulotte(QStringLiteral("Z-REPO-01"), 100, 100, 100, 100);
    }

    // A whole store, as a cycle runs over it: every piece above, the shelf's tray F01 (X 1000
    // to 2000, Z 700, 80 high), the product kCip "DOLIPRANE" and its place in C0312, where the
    // machine believes one box lies, counted long ago.
    void Complet()
    {
        ZoneChargement();
        Etagere();
        Plateau(QStringLiteral("F01"), 1000, 2000, 700, 80, 1);
        Automate();
        Sortie();
        PoubelleEtRepos();
        Produit(kCip, 50, 30, 100, QStringLiteral("DOLIPRANE"));
        PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
    }

private:
    QVariant Insere(const QString& table, const QVariantMap& colonnes) { return InsereLigne(db_, table, colonnes); }

    const platform::Database& db_;
    qint32 station_;
};
