/*
 * Turns calls that describe a store into parameterised SQL against one station database. Nearly
 * every method builds a column map and passes it to Insere, which has InsereLigne compose and run
 * the INSERT and records a failure; the cabinet corners and the station parameters need other
 * statements, so they run their own SQL and report errors the same way. A failure stops nothing:
 * later calls still run, and the messages pile up in one list. The methods at the end chain the
 * basic ones into a small fixed store.
 */
#include "peers/store/Magasin.h"

#include <QDateTime>
#include <QHash>

namespace peers {

namespace {

// The counter key of the tables that have one. The new row's number is read back from the
// insert itself: a server's driver knows no last id.
QString CleCompteur(const QString& table)
{
    // The keys must stay lower case, since the lookup lowers the table name first. The values are
    // spliced into the SQL as they stand, so "index", a reserved word, carries its own quotes.
    static const QHash<QString, QString> cles = {
        {QStringLiteral("ulx_listeproduits"), QStringLiteral("\"index\"")},
        {QStringLiteral("ulx_listeerreurs"), QStringLiteral("ID_erreur")},
        {QStringLiteral("posauto"), QStringLiteral("nPosAuto")},
        {QStringLiteral("cdezentete"), QStringLiteral("RefCdeInterne")},
        {QStringLiteral("cdezdetails"), QStringLiteral("IndexDetail")},
        {QStringLiteral("memomodifproduitsparams"), QStringLiteral("OrdreModif")},
        {QStringLiteral("jnlreceptionproduits"), QStringLiteral("Ordre")},
    };
    // "ULX_ListeProduits" is found as ulx_listeproduits; a table without an entry, such as "[base
    // MEUBLES]", gives an empty string, which InsereLigne takes as having no counter key.
    return cles.value(table.toLower());
}

} // namespace

QString InsereLigne(const platform::Database& db, const QString& table, const QVariantMap& colonnes, QVariant* id)
{
    // One pass over the map fills the three lists, so name, mark and value keep the same position.
    // A map {CIP: x, PRESENT: 1} becomes ("CIP","PRESENT") VALUES (?,?). The quotes are needed for
    // names such as vol-maxi1boite, whose hyphen would otherwise read as a minus.
    QStringList noms, marques;
    QVariantList valeurs;
    for (auto it = colonnes.cbegin(); it != colonnes.cend(); ++it) {
        noms << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marques << QStringLiteral("?");
        valeurs << it.value();
    }
    // The table name goes in unquoted, so a caller whose table has a space in its name must bring
    // the brackets itself, as in "[base SORTIES]".
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, noms.join(QLatin1Char(',')), marques.join(QLatin1Char(',')));
    // The key is looked up only when the caller wants an id, so a non-empty cle implies a non-null
    // id and the dereference in the RETURNING branch depends on that.
    const QString cle = id ? CleCompteur(table) : QString();
    const platform::DbError e = cle.isEmpty() ? db.exec(sql, valeurs, nullptr, id)
                                              : db.value(sql + QStringLiteral(" RETURNING ") + cle, valeurs, *id);
    return e.ok() ? QString() : QStringLiteral("%1: %2").arg(table, e.text);
}

// The database is held by reference, not copied: it must outlive this object.
Magasin::Magasin(const platform::Database& db, qint32 station, SurErreur surErreur)
    : db_(db), station_(station), surErreur_(std::move(surErreur))
{
}

QVariant Magasin::Insere(const QString& table, const QVariantMap& colonnes)
{
    // The id starts as an invalid QVariant, which a caller converting it to a number reads as 0.
    QVariant id;
    const QString erreur = InsereLigne(db_, table, colonnes, &id);
    if (!erreur.isEmpty()) {
        // The message is stored before the callback runs, so a callback that looks at Erreurs()
        // already finds it there.
        erreurs_ << erreur;
        if (surErreur_)
            surErreur_(erreur);
    }
    return id;
}

void Magasin::Meuble(const QString& nom, const QString& type, qint32 face, qint32 profondeur)
{
    Insere(QStringLiteral("ULX_DescMeubles"), {{QStringLiteral("NomMeuble"), nom},
                                               {QStringLiteral("typeMeuble"), type},
                                               {QStringLiteral("Face"), face},
                                               {QStringLiteral("CodeChargeur"), station_},
                                               {QStringLiteral("profondeur"), profondeur}});
}

// This is an UPDATE, so the cabinet's row must have been written by Meuble first; with no row of
// that name nothing changes. The name alone selects the row, not the station, so cabinet names
// have to be unique across the stations sharing a base. Each X is bound twice, for the top and
// bottom corner, and each Z twice, for left and right: corners {100, 1135, 200, 1800, 1} give
// Xhautg = Xbasg = 100 and Zhautg = Zhautd = 1800.
void Magasin::CoinsMeuble(const QString& nom, const Coins& c)
{
    // Face 1 has its left corners at the smaller X, face 2 its right ones: the caller gives
    // them as the cabinet stands.
    const platform::DbError e = db_.exec(
        QStringLiteral("UPDATE ULX_DescMeubles SET Xhautg = ?, Xbasg = ?, Xhautd = ?, Xbasd = ?, Zhautg = ?, "
                       "Zhautd = ?, Zbasg = ?, Zbasd = ?, numpremierplateautrouve = ?, DateModif = ?, "
                       "usermodif = 'auto' WHERE NomMeuble = ?"),
        {c.xGauche, c.xGauche, c.xDroit, c.xDroit, c.zHaut, c.zHaut, c.zBas, c.zBas, c.premierPlateau,
         platform::SqlDateTime(QDateTime::currentDateTime()), nom});
    if (!e.ok()) {
        erreurs_ << QStringLiteral("ULX_DescMeubles: ") + e.text;
        if (surErreur_)
            surErreur_(erreurs_.constLast());
    }
}

void Magasin::MeubleAutomate(const QString& nom, qint32 face, qint32 longueur)
{
    // The same length goes into two tables, as the cabinet's depth here and as LongGoulotteMeuble
    // below; change both together or the two would disagree on how much a chute holds.
    Meuble(nom, QStringLiteral("A"), face, longueur);
    Insere(QStringLiteral("[base MEUBLES]"),
           {{QStringLiteral("MEUBLE"), nom}, {QStringLiteral("LongGoulotteMeuble"), longueur}});
}

void Magasin::Goulotte(const QString& code, qint32 x, qint32 z, qint32 largeur, qint32 hauteur)
{
    // No column names the station or the cabinet; the code's prefix is the only link, as in B0102
    // for chute 02 of tray B01.
    Insere(QStringLiteral("ULX_DescGoulottes"), {{QStringLiteral("CodeGoulotte"), code},
                                                 {QStringLiteral("PosX"), x},
                                                 {QStringLiteral("PosZ"), z},
                                                 {QStringLiteral("Largeur"), largeur},
                                                 {QStringLiteral("Hauteur"), hauteur}});
}

void Magasin::Plateau(const QString& code, qint32 xGauche, qint32 xDroit, qint32 z, qint32 hauteurUtile, qint32 ordre)
{
    // Left and right are as seen facing the cabinet, so on face 2 xGauche may exceed xDroit: the
    // demo's G trays run from 1125 to 110.
    Insere(QStringLiteral("ULX_DescPlateaux"), {{QStringLiteral("CodePlateau"), code},
                                                {QStringLiteral("posXgauche"), xGauche},
                                                {QStringLiteral("posXdroit"), xDroit},
                                                {QStringLiteral("posZgauche"), z},
                                                {QStringLiteral("posZdroit"), z},
                                                {QStringLiteral("HauteurUtile"), hauteurUtile},
                                                {QStringLiteral("PrioriteNonBrelith"), 0},
                                                {QStringLiteral("OrdrePlateau"), ordre}});
}

void Magasin::PlateauTampon(const QString& code, qint32 xGauche, qint32 xDroit, qint32 z, qint32 ordre,
                            const QString& type, const QString& carteLeds)
{
    QVariantMap colonnes{{QStringLiteral("CodePlateau"), code},       {QStringLiteral("posXgauche"), xGauche},
                         {QStringLiteral("posXdroit"), xDroit},       {QStringLiteral("posZgauche"), z},
                         {QStringLiteral("posZdroit"), z},            {QStringLiteral("HauteurUtile"), 0},
                         {QStringLiteral("PrioriteNonBrelith"), 0},   {QStringLiteral("OrdrePlateau"), ordre},
                         {QStringLiteral("TypeEtagere"), type}};
    // With no socket given the column is left out of the INSERT altogether, so the table's own
    // default applies instead of an empty string.
    if (!carteLeds.isEmpty())
        colonnes.insert(QStringLiteral("CodeCarteLeds"), carteLeds);
    Insere(QStringLiteral("ULX_DescPlateaux"), colonnes);
}

void Magasin::Produit(const QString& cip, qint32 largeur, qint32 hauteur, qint32 longueur, const QString& libelle)
{
    QVariantMap colonnes{{QStringLiteral("CIP"), cip},
                         {QStringLiteral("LargBoite"), largeur},
                         {QStringLiteral("HautBoite"), hauteur},
                         {QStringLiteral("LongBoite"), longueur},
                         {QStringLiteral("PRESENT"), 1},
                         {QStringLiteral("aCharger"), 1}};
    // The test is for null, not empty: the default argument leaves LIBELLE out, while an empty but
    // non-null label is written.
    if (!libelle.isNull())
        colonnes.insert(QStringLiteral("LIBELLE"), libelle);
    Insere(QStringLiteral("PRODUITS"), colonnes);
}

qint32 Magasin::Boite(QVariantMap colonnes)
{
    // A CodeChargeur given by the caller wins; this object's station only fills the gap. The map
    // was taken by value, so the caller's own is untouched.
    colonnes.insert(QStringLiteral("CodeChargeur"), colonnes.value(QStringLiteral("CodeChargeur"), station_));
    return Insere(QStringLiteral("ULX_ListeProduits"), colonnes).toInt();
}

void Magasin::PosAuto(const QString& cip, const QString& meuble, qint32 rail, qint32 colonne, qint32 stock,
                      qint32 stockMini, qint32 stockMaxi, const QString& dateInventaire, qint32 ordre)
{
    // The stock limits are written unchecked; Complet passes a minimum of -1 and a maximum of 0.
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

void Magasin::SortieBrelith(const QString& sortie)
{
    Insere(QStringLiteral("[base SORTIES]"), {{QStringLiteral("Sortie"), sortie},
                                              {QStringLiteral("vol-maxi1boite"), 0},
                                              {QStringLiteral("sortieSiExclusion"), QString()}});
}

void Magasin::Vente(qint32 numero, const QString& cip, const QString& date, qint32 quantite, const QString& posit)
{
    // The sale number is the caller's to choose, as this table has no entry in CleCompteur.
    Insere(QStringLiteral("JNLVENTE"), {{QStringLiteral("VnVente"), numero},
                                        {QStringLiteral("Vcip"), cip},
                                        {QStringLiteral("Vdate"), date},
                                        {QStringLiteral("VQserv"), quantite},
                                        {QStringLiteral("Vposit"), posit}});
}

void Magasin::ParamChargeur(const QString& categorie, const QString& cle, const QString& valeur)
{
    // The conflict target needs a unique key on exactly (CodeChargeur, CodeVariable). Categorie is
    // not part of it, so writing the same cle under another category replaces the first row; the
    // demo therefore tells its two faces apart in the cle itself, with F1- and F2- prefixes. The
    // value is bound twice, so ValeurDef follows Valeur.
    const platform::DbError e = db_.exec(
        QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, Valeur, "
                       "ValeurDef, Commentaire, DateModif, usermodif) VALUES (?, ?, ?, ?, ?, '', ?, 'install') "
                       "ON CONFLICT (CodeChargeur, CodeVariable) DO UPDATE SET Categorie = excluded.Categorie, "
                       "Valeur = excluded.Valeur, ValeurDef = excluded.ValeurDef, Commentaire = '', "
                       "DateModif = excluded.DateModif, usermodif = 'install'"),
        {station_, categorie, cle, valeur, valeur, platform::SqlDateTime(QDateTime::currentDateTime())});
    if (!e.ok()) {
        erreurs_ << QStringLiteral("ULX_ParamChargeurs: ") + e.text;
        if (surErreur_)
            surErreur_(erreurs_.constLast());
    }
}

void Magasin::ZoneChargement()
{
    Meuble(QStringLiteral("B"), QStringLiteral("T"), 2, 400);
    Goulotte(QStringLiteral("B0102"), 600, 450, 60, 100);
}

void Magasin::Etagere()
{
    Meuble(QStringLiteral("F"), QStringLiteral("E"), 2, 500);
}

void Magasin::Automate()
{
    MeubleAutomate(QStringLiteral("C"), 2, 600);
    Goulotte(QStringLiteral("C0312"), 800, 500, 60, 40);
}

void Magasin::Sortie()
{
    // Depth 0, because no boxes are stored in an exit cabinet.
    Meuble(QStringLiteral("Y"), QStringLiteral("S"), 2, 0);
    Goulotte(QStringLiteral("Y-EJEC-01"), 900, 400, 300, 100);
}

void Magasin::PoubelleEtRepos()
{
    Meuble(QStringLiteral("Z"), QStringLiteral("S"), 2, 0);
    Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
    Goulotte(QStringLiteral("Z-REPO-01"), 100, 100, 100, 100);
}

void Magasin::Complet()
{
    // Apart from the counter keys, nothing is read back between these steps. They are plain
    // inserts, so this is meant for a base that does not hold these rows yet; a second call would
    // try to add them all again.
    ZoneChargement();
    Etagere();
    Plateau(QStringLiteral("F01"), 1000, 2000, 700, 80, 1);
    Automate();
    Sortie();
    PoubelleEtRepos();
    Produit(kCip, 50, 30, 100, QStringLiteral("DOLIPRANE"));
    // Rail 3 and column 12 must match the chute C0312 that Automate() lays out; the 1 after them
    // is the stock.
    PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
}

} // namespace peers
