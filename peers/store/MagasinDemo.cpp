#include "peers/store/MagasinDemo.h"

#include <QDate>

#include <algorithm>
#include <QDateTime>

namespace peers {

namespace {

// A loading-zone tray type as the trays are made: its chutes, their width and pitch, and the
// distance from the tray's right end to the first chute's centre (mm). The chutes' rows are
// those the learning of the zone would make from the type.
struct TypeTampon {
    const char* type;
    qint32 chutes, largeur, pas, decalage;
};

// Thickness of a tray, and the highest chute.
constexpr qint32 kEpaisseurPlateau = 43;
constexpr qint32 kHauteurMaxGoulotte = 130;

// The loading zone B on face 1: X 100 to 1135, three trays from the top; its depth (mm).
constexpr qint32 kProfondeurTampon = 200;
constexpr qint32 kBGauche = 100, kBDroit = 1135;
struct PlateauTampon {
    const char* code;
    qint32 z;
    TypeTampon type;
};
constexpr PlateauTampon kPlateauxTampon[] = {
    {"B01", 1300, {"T07", 7, 130, 139, 92}},
    {"B02", 1050, {"T11", 11, 74, 88, 68}},
    {"B03", 800, {"T15", 15, 54, 65, 53}},
};

// Shelf cabinets, as shallow as the loading zone (the station stores a box at a shelf's back,
// and the simulated gripper takes it back from there only within its reach): F on face 1 (X 1200 to 2235), G on face 2 (X 100 to 1135, its left
// end at the larger X).
struct Etagere {
    const char* code;
    qint32 z, hauteurUtile;
};
constexpr Etagere kEtageres[] = {{"01", 400, 150}, {"02", 650, 150}, {"03", 900, 120}, {"04", 1150, 120}};
constexpr qint32 kProfondeurEtagere = 200;
constexpr qint32 kMargeEtagere = 10; // the tray's ends inside its cabinet's corners

constexpr qint32 kZBas = 200, kZHaut = 1800;

QString Aujourdhui(qint32 decalageJours)
{
    return QDate::currentDate().addDays(decalageJours).toString(Qt::ISODate);
}

} // namespace

const QList<ProduitDemo>& MagasinDemo::Produits()
{
    static const QList<ProduitDemo> produits = {
        {QStringLiteral("3000001"), QStringLiteral("3400930000014"), QStringLiteral("DOLIPRANE 1000MG CPR B/8"), 45, 20, 95, 30, false, 2},
        {QStringLiteral("3000002"), QStringLiteral("3400930000021"), QStringLiteral("SPASFON LYOC 80MG B/10"), 60, 25, 110, 25, false, 1},
        {QStringLiteral("3000003"), QStringLiteral("3400930000038"), QStringLiteral("EFFERALGAN 500MG CPR B/16"), 70, 35, 120, 60, false, 1},
        {QStringLiteral("3000004"), QStringLiteral("3400930000045"), QStringLiteral("GAVISCON SUSP BUV SACH B/24"), 90, 60, 150, 400, false, 0},
        {QStringLiteral("3000011"), QStringLiteral("3400930000113"), QStringLiteral("SMECTA 3G PDR SUSP BUV B/30"), 95, 55, 130, 130, true, 0},
        {QStringLiteral("3000012"), QStringLiteral("3400930000120"), QStringLiteral("HUMEX RHUME CPR B/16"), 55, 20, 105, 20, true, 0},
        {QStringLiteral("3000013"), QStringLiteral("3400930000137"), QStringLiteral("MAALOX CPR A CROQUER B/40"), 65, 30, 115, 90, true, 0},
        {QStringLiteral("3000014"), QStringLiteral("3400930000144"), QStringLiteral("ADVIL 200MG CPR B/20"), 40, 15, 85, 15, true, 0},
    };
    return produits;
}

void MagasinDemo::Ecrit(Magasin& m)
{
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    // Cabinet letters are unique over the stations of a base: station 1 has B (loading zone),
    // F and G (shelves), the next stations the next letters. The products and the exits are
    // the base's, written by the first station installed.
    const QString lettres = QStringLiteral("BFGHJKLMNPQR").mid((m.NumStation() - 1) * 3, 3);
    const QString tampon = lettres.mid(0, 1), etagere1 = lettres.mid(1, 1), etagere2 = lettres.mid(2, 1);
    QVariant produitsConnus;
    const bool premiere =
        m.Base().value(QStringLiteral("SELECT count(*) FROM PRODUITS WHERE CIP = ?"), {Produits().front().cip},
                       produitsConnus).failed() ||
        produitsConnus.toInt() == 0;

    // The carriage: the fast PLC cabinet, and a travel that holds two cabinets on each face.
    const struct {
        const char* categorie;
        const char* cle;
        QString valeur;
    } parametres[] = {
        {"DeplXZ", "typeArmoire", QStringLiteral("OMRON")},
        {"DeplXZ", "Xcoef", QString::number(ArmoireRapide::Coef)},
        {"DeplXZ", "Zcoef", QString::number(ArmoireRapide::Coef)},
        {"DeplXZ", "XpasCodeur", QString::number(ArmoireRapide::PasCodeur)},
        {"DeplXZ", "ZpasCodeur", QString::number(ArmoireRapide::PasCodeur)},
        {"DeplXZ", "XdistanceArret", QString::number(ArmoireRapide::DistanceArret)},
        {"DeplXZ", "ZdistanceArret", QString::number(ArmoireRapide::DistanceArret)},
        {"DeplXZ", "TempsMaxRechPOM", QString::number(ArmoireRapide::TempsMaxRechPOM)},
        {"DeplXZ-Pos", "XpositionMin", QString::number(ArmoireRapide::PositionMin)},
        {"DeplXZ-Pos", "ZpositionMin", QString::number(ArmoireRapide::PositionMin)},
        {"DeplXZ-Pos", "XpositionMAX", QString::number(XMax)},
        {"DeplXZ-Pos", "ZpositionMAX", QString::number(ZMax)},
        {"DeplXZ-Pos", "XoffsetZero", QString::number(ArmoireRapide::OffsetZero)},
        {"DeplXZ-Pos", "ZoffsetZero", QString::number(ArmoireRapide::OffsetZero)},
        {"DeplXZ-Vit", "XvitesseMAX", QString::number(ArmoireRapide::VitesseMax)},
        {"DeplXZ-Vit", "ZvitesseMAX", QString::number(ArmoireRapide::VitesseMax)},
        {"Compteur", "NbTotalBoites", QString::number(NbBoitesGET)},
        {"Gripper", "LongTapis", QString::number(GeometrieGripperSimule::LongTapis)},
        {"Gripper", "DeltaWmax", QString::number(GeometrieGripperSimule::DeltaWmax)},
        {"Gripper", "DistEntreBoites", QString::number(GeometrieGripperSimule::DistEntreBoites)},
    };
    for (const auto& p : parametres)
        m.ParamChargeur(QLatin1String(p.categorie), QLatin1String(p.cle), p.valeur);
    for (const char* face : {"F1-", "F2-"}) {
        const struct {
            const char* cle;
            qint32 valeur;
        } gripper[] = {
            {"DistDoigtEtagere", GeometrieGripperSimule::DistDoigtEtagere},
            {"DistCapteurEtagere", GeometrieGripperSimule::DistCapteurEtagere},
            {"DistDoigtGoulottePUTA", GeometrieGripperSimule::DistDoigtGoulottePUTA},
            {"OffsetZget", GeometrieGripperSimule::OffsetZget},
            {"OffsetZputA", GeometrieGripperSimule::OffsetZputA},
            {"OffsetZputE", GeometrieGripperSimule::OffsetZputE},
        };
        for (const auto& g : gripper)
            m.ParamChargeur(QStringLiteral("Gripper"), QLatin1String(face) + QLatin1String(g.cle),
                            QString::number(g.valeur));
    }

    // The loading zone: its trays by type, their chutes as the types lay them out on face 1
    // (the first at the right end, then one pitch lower in X each).
    // Its chutes are shallow: a lone box slides to the chute's end, and the simulated gripper's
    // clamps reach it there only for the shortest depth that still holds the longest box.
    m.Meuble(tampon, QStringLiteral("T"), 1, kProfondeurTampon);
    m.CoinsMeuble(tampon, {kBGauche, kBDroit, kZBas, kZHaut, 1});
    qint32 zPrecedent = ZMax + kEpaisseurPlateau;
    qint32 ordre = 0;
    for (const PlateauTampon& p : kPlateauxTampon) {
        const QString code = tampon + QLatin1String(p.code).mid(1);
        m.PlateauTampon(code, kBGauche, kBDroit, p.z, ++ordre, QLatin1String(p.type.type));
        const qint32 hauteur =
            std::min({zPrecedent - p.z - kEpaisseurPlateau, kHauteurMaxGoulotte, p.type.largeur});
        for (qint32 i = 1; i <= p.type.chutes; ++i)
            m.Goulotte(code + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                       kBDroit - p.type.decalage - (i - 1) * p.type.pas, p.z, p.type.largeur, hauteur);
        zPrecedent = p.z;
    }

    // The shelves on both faces.
    m.Meuble(etagere1, QStringLiteral("E"), 1, kProfondeurEtagere);
    m.CoinsMeuble(etagere1, {1200, 2235, kZBas, kZHaut, 1});
    m.Meuble(etagere2, QStringLiteral("E"), 2, kProfondeurEtagere);
    m.CoinsMeuble(etagere2, {1135, 100, kZBas, kZHaut, 1});
    for (const Etagere& e : kEtageres) {
        m.Plateau(etagere1 + QLatin1String(e.code), 1200 + kMargeEtagere, 2235 - kMargeEtagere, e.z,
                  e.hauteurUtile, 0);
        m.Plateau(etagere2 + QLatin1String(e.code), 1135 - kMargeEtagere, 100 + kMargeEtagere, e.z,
                  e.hauteurUtile, 0);
    }

    // The special positions: rest between the two face-1 cabinets, the bin and the two exits'
    // eject zones on face 2 beyond cabinet G.
    m.Goulotte(tampon + QStringLiteral("-REPO-01"), 1165, 1000, 0, 0);
    m.Goulotte(etagere2 + QStringLiteral("-POUB-01"), 2200, 400, 300, 145);
    m.Goulotte(etagere2 + QStringLiteral("-EJEC-01"), 1400, 800, 300, 200);
    m.Goulotte(etagere2 + QStringLiteral("-EJEC-02"), 1800, 800, 300, 200);
    if (premiere) {
        m.SortieBrelith(QStringLiteral("S1"));
        m.SortieBrelith(QStringLiteral("S2"));
    }

    // The products the dispensing machine's programs know, measured today; a few boxes of them
    // at the front of the shelves, one column each.
    qint32 colonne = 0;
    for (const ProduitDemo& p : Produits()) {
        if (p.referenceSeule)
            continue;
        if (premiere)
            m.Insere(QStringLiteral("PRODUITS"),
                 {{QStringLiteral("CIP"), p.cip},
                  {QStringLiteral("LIBELLE"), p.libelle},
                  {QStringLiteral("CodePays"), QStringLiteral("FR")},
                  {QStringLiteral("LargBoite"), p.largeur},
                  {QStringLiteral("HautBoite"), p.hauteur},
                  {QStringLiteral("LongBoite"), p.longueur},
                  {QStringLiteral("PoidsBoite"), p.poids},
                  {QStringLiteral("aCharger"), 1},
                  {QStringLiteral("PRESENT"), 1},
                  {QStringLiteral("QmaxEtagereULMIX"), -1},
                  {QStringLiteral("ModeModif"), QStringLiteral("install")},
                  {QStringLiteral("DateCreation"), Aujourdhui(-30)},
                  {QStringLiteral("DateModif"), Aujourdhui(-30)},
                  {QStringLiteral("DateControlMesureBoite"), maintenant},
                  {QStringLiteral("ErreurControlMesureBoite"), QString()}});
        for (qint32 b = 0; b < p.boitesEtagere; ++b, ++colonne) {
            // Face 1's shelf F01 from its left end, face 2's G02 for every third box.
            const bool faceDeux = colonne % 3 == 2;
            const qint32 x = faceDeux ? 1000 - 150 * (colonne / 3) : 1300 + 150 * colonne;
            m.Boite({{QStringLiteral("Cip"), p.cip},
                     {QStringLiteral("Libelle"), p.libelle},
                     {QStringLiteral("Largeur"), p.largeur},
                     {QStringLiteral("Longueur"), p.longueur},
                     {QStringLiteral("Hauteur"), p.hauteur},
                     {QStringLiteral("Zone"), QStringLiteral("E")},
                     {QStringLiteral("Lieu"), faceDeux ? etagere2 + QStringLiteral("02") : etagere1 + QStringLiteral("01")},
                     {QStringLiteral("PosX"), x},
                     {QStringLiteral("PosZ"), faceDeux ? kEtageres[1].z : kEtageres[0].z},
                     {QStringLiteral("Face"), faceDeux ? 2 : 1},
                     {QStringLiteral("PosY"), 10},
                     {QStringLiteral("DatePeremption"), QDate::currentDate().addMonths(18 + colonne).toString(Qt::ISODate)},
                     {QStringLiteral("DateInsertion"), maintenant},
                     {QStringLiteral("DateModif"), maintenant},
                     {QStringLiteral("usermodif"), QStringLiteral("install")},
                     {QStringLiteral("histodepl"), QStringLiteral("E")},
                     {QStringLiteral("NumBL"), QStringLiteral("DEMO")},
                     {QStringLiteral("TypeLivraison"), QStringLiteral("RI")},
                     {QStringLiteral("FgAutomate"), 0},
                     {QStringLiteral("ordreGET"), 0}});
        }
    }

    // A week of this station's ejections in the sales journal, for the statistics.
    const QString posit = QStringLiteral("#@@@%1").arg(m.NumStation(), 2, 10, QLatin1Char('0'));
    qint32 vente = 0;
    for (qint32 jour = -7; jour < 0; ++jour) {
        qint32 n = 0;
        for (const ProduitDemo& p : Produits()) {
            if (p.referenceSeule || (++n + jour) % 2 == 0)
                continue;
            m.Vente(++vente, p.cip, Aujourdhui(jour), 1 + (n + 7 + jour) % 3, posit);
        }
    }
}

void MagasinDemo::EcritReferences(const platform::Database& reference, QStringList& erreurs)
{
    for (const ProduitDemo& p : Produits()) {
        const QString e = InsereLigne(reference, QStringLiteral("produittramelix"),
                                      {{QStringLiteral("cip ocp"), p.cip},
                                       {QStringLiteral("libelle ocp"), p.libelle},
                                       {QStringLiteral("Largeur ocp"), QString::number(p.largeur)},
                                       {QStringLiteral("Longueur ocp"), QString::number(p.longueur)},
                                       {QStringLiteral("Hauteur ocp"), QString::number(p.hauteur)},
                                       {QStringLiteral("poids ocp"), QString::number(p.poids)},
                                       {QStringLiteral("CodePays"), QStringLiteral("FR")}});
        if (!e.isEmpty())
            erreurs << e;
    }
}

} // namespace peers
