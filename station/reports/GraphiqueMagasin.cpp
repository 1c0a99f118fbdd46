/*
 * Draws one face of the store on a surface measured in twips, from places in millimetres held in
 * the database and the station's parameters. The control handlers change shared state (the face,
 * the scale, the offsets, the ticks), and those that need a new picture call DessineGraphique,
 * which runs dessine until no further redraw is wanted. dessine takes a Contexte and draws the
 * ticked layers in a fixed order, later ones over earlier ones. Most layers let events run between
 * rows, so handlers can be called in the middle of a drawing; the flags enCours_, redessin_ and
 * arret_ keep that from nesting. InitEchelle fits the scale to the window, and the scale bar and
 * the mouse change it or the offsets afterwards.
 */
#include "station/reports/GraphiqueMagasin.h"

#include "station/core/CodesBarres.h"
#include "station/core/Evenements.h"
#include "station/core/FormatsEdition.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/TableBoites.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One decimal, halves to the even neighbour; never a negative zero.
double ArrondiDixieme(double v) { return std::nearbyint(v * 10.0) / 10.0 + 0.0; }

// The rows of one query, read to their end before any is drawn, so that the events the
// drawing lets run between rows never meet an open statement.
struct Lignes {
    std::vector<QVariantList> lignes;
    // When the query fails, lignes is empty and the error is here, so a caller may report it and
    // still run its loop.
    platform::DbError erreur;
};

// colonnes must match the number of columns in the SELECT: callers read the rows by index up to
// that number.
Lignes Lit(platform::Database& db, const QString& sql, const QVariantList& parametres, int colonnes)
{
    Lignes r;
    platform::Query q = db.query();
    r.erreur = q.exec(sql, parametres);
    if (r.erreur.failed())
        return r;
    while (q.next()) {
        QVariantList l;
        l.reserve(colonnes);
        for (int i = 0; i < colonnes; ++i)
            l << q.value(i);
        r.lignes.push_back(std::move(l));
    }
    // Closes the statement before returning, so none is open when the caller starts to draw.
    q.finish();
    return r;
}

} // namespace

// What one drawing keeps fixed from start to end, even if a handler changes the face or the bar
// during a pause. The scale and the offsets are not in it: the conversions read those from the
// object at each call. It holds references, so it must not outlive the call to dessine.
struct GraphiqueMagasin::Contexte {
    platform::Database& db;
    const Parametres& prm;
    int f;         // the face shown
    // 1 on face 1 and 3 on face 2. The entry after it in TabLasers is the same face's 25° laser.
    std::size_t n; // its horizontal laser
    qint32 station;
    int lv; // the bar's value
    qint32 xg, zg;
};

// The number of rows also stands in the loop of dessine and in kLignesLegende in InitEchelle: a
// row added here needs both changed, or it is not drawn or not given room.
const GraphiqueMagasin::LigneLegende GraphiqueMagasin::Legende[13] = {
    {"goulotte", Vert},
    {"goulotte vide", VertFonce},
    {"goulotte Gestion réserve vide", Rouge},
    {"goulotte sans réf.", Cyan},
    {"boite réf ulmix seul", Blanc},
    {"boite réf brelith", Jaune},
    {"Etagère", Magenta},
    {"Etagère (pour ref ulmix seul)", Bleu},
    {"Etagère tampon", VertFonce},
    {"plateau automate", VertClair},
    {"meuble", Rouge},
    {"Détection laser", Jaune},
    {"Gripper", Cyan},
};

GraphiqueMagasin::GraphiqueMagasin(Station& station)
    : TraiteEvenements(&Evenements::Traite), station_(station)
{
}

// Face 1 runs from the left edge, the other face is mirrored from the right edge. At scale 2 with
// an offset of 50, x = 100 gives 250 on face 1 and 9750 on the other face of a window 10000 wide.
qint32 GraphiqueMagasin::XmmVersTwips(qint32 x) const
{
    const double v = double(EchelleX) * x + double(DecalageX);
    if (Face == 1)
        return EntierArrondi(v);
    return EntierArrondi((surface_ ? surface_->LargeurTwips() : 0) - v);
}

// Heights grow upwards and twips downwards, hence the subtraction. In a window 8000 high, at scale
// 1.8 with an offset of 1500, z = 1000 lands at 8000 - 3300 = 4700.
qint32 GraphiqueMagasin::ZmmVersTwips(qint32 z) const
{
    return EntierArrondi((surface_ ? surface_->HauteurTwips() : 0) - (double(EchelleZ) * z + double(DecalageZ)));
}

// Places a text around a point by letters, in either case: L puts it to the left, X centres it
// across, U puts it above and Z centres it in height. Other letters, such as the R and D that
// callers pass, change nothing: right of the point and below it is the default.
void GraphiqueMagasin::EcritTexte(const QString& texte, quint32 couleur, qint32 x, qint32 y, const QString& placement)
{
    if (!surface_)
        return;
    const auto lettre = [&placement](char c) { return placement.contains(QLatin1Char(c), Qt::CaseInsensitive); };
    const bool l = lettre('L'), x2 = lettre('X'), u = lettre('U'), z2 = lettre('Z');
    // The text is measured only where its place depends on it.
    const double largeur = l || x2 ? surface_->LargeurTexte(texte) : 0.0;
    const double hauteur = u || z2 ? surface_->HauteurTexte(texte) : 0.0;
    // With x = 1000 and a text 200 wide, the text spans 1020 to 1220 by default, 780 to 980 with L
    // and 880 to 1080 with X. The centre for X is thus 20 twips left of the point, which goulottes
    // relies on when it looks for names that overlap.
    double sx = x + 20.0;
    if (l)
        sx -= largeur + 40.0;
    if (x2)
        sx -= largeur / 2.0 + 40.0;
    double sy = y;
    if (u)
        sy -= hauteur;
    if (z2)
        sy -= hauteur / 2.0;
    surface_->Texte(EntierArrondi(sx), EntierArrondi(sy), texte, couleur);
}

void GraphiqueMagasin::change()
{
    if (EtatChange)
        EtatChange();
}

// Fits the scale and the offsets to the window and the carriage's travel, then sets the bar to
// match. The result is changeBarre's: true when that has already asked for a drawing, false when
// the caller must ask for one itself.
bool GraphiqueMagasin::InitEchelle()
{
    const Parametres& prm = station_.Params();
    const int n = Face == 1 ? 1 : 3;
    const double l = std::abs(prm.TabLasers[std::size_t(n)].OffsetX);
    const ParamDeplXZ& xz = prm.ParamXZ;
    // The travel, widened on both sides by the laser's offset, plus 100 mm of margin. An offset of
    // 100 and a travel from 0 to 4000 give 4300 mm, so a window 12900 twips wide gets a scale of
    // 3.
    const double etendue = 2.0 * l + xz.XpositionMAX - xz.XpositionMin + 100.0;
    const double largeur = surface_ ? surface_->LargeurTwips() : 0;
    // A window without width or travel limits that leave no span (inverted ones) has no
    // fitted scale: the bar's smallest one stands in, so that no later step divides by 0.
    EchelleX = largeur > 0 && etendue > 0 ? float(largeur / etendue) : float(EchelleBarreMin) / 10.0f;
    // The height holds the face up to a tenth above the carriage's highest reach, under the
    // window's own controls, and below zero the legend's thirteen rows, 25 mm apart or a line
    // of the window's text where that is taller: a window too low for them at the width's
    // scale takes the larger one that holds them.
    const double hauteur = surface_ ? surface_->HauteurTwips() : 0;
    const double ligne = surface_ ? 1.2 * surface_->HauteurTexte(QStringLiteral("Ég")) : 0.0;
    constexpr double kControles = 1200.0, kSousLegende = 150.0, kLignesLegende = 13.0;
    const double etendueZ = 1.1 * (double(xz.ZpositionMAX) - std::min(0.0, double(xz.ZpositionMin)));
    if (hauteur > 0 && etendueZ > 0) {
        const double place = hauteur - kControles - kSousLegende;
        // A legend row is the taller of 25 mm and a line of text, so the scale has to satisfy both
        // cases and the smaller result is kept. With 6650 twips of room, a span of 2200 mm and
        // lines of 250 twips, they give 6650 / 2525 = 2.63 and 3400 / 2200 = 1.55, so 1.55 is
        // taken.
        const double plusHaute = std::min(place / (etendueZ + kLignesLegende * 25.0),
                                          (place - kLignesLegende * ligne) / etendueZ);
        // plusHaute is a vertical scale, which is 0.9 of the horizontal one, hence the factor on
        // both lines. It is zero or less when the legend alone overfills the window, and the scale
        // from the width then stands.
        if (plusHaute > 0 && 0.9 * double(EchelleX) > plusHaute)
            EchelleX = float(plusHaute / 0.9);
    }
    // The floor for the bar: HScroll_Echelle_Change goes back to the fitted view below it.
    EchelleMini = EchelleX;
    EchelleZ = 0.9f * EchelleX;
    // Puts the leftmost point, XpositionMin less the laser's offset, 50 twips from the edge.
    DecalageX = float(double(EchelleX) * l - double(EchelleX) * xz.XpositionMin + 50.0);
    // The lowest reach 1500 twips above the window's bottom, and zero high enough for the legend.
    const double legende = kLignesLegende * std::max(25.0 * double(EchelleZ), ligne) + kSousLegende;
    DecalageZ = float(std::max(1500.0 - double(EchelleZ) * xz.ZpositionMin, legende));
    // The bar counts in tenths of the scale: 3.0 is 30.
    return changeBarre(EntierArrondi(double(EchelleX) * 10.0));
}

// Stands for a move of the bar made by the code. It returns true when a drawing was asked for on
// the way, and false when the bar already had the value, in which case nothing was drawn.
bool GraphiqueMagasin::changeBarre(int valeur)
{
    if (valeur < EchelleBarreMin || valeur > EchelleBarreMax) {
        // The bar cannot show the fitted scale: it stands at its nearest end, and the drawing
        // is made once at the fitted scale itself.
        HScroll_Echelle = std::clamp(valeur, EchelleBarreMin, EchelleBarreMax);
        change();
        DessineGraphique();
        return true;
    }
    // This also ends the round between InitEchelle and HScroll_Echelle_Change. A fitted scale of
    // 3.04 sets the bar to 30, whose handler reads back 3.0, finds it under the floor and fits
    // again; the second call stops here with 3.04 in place.
    if (valeur == HScroll_Echelle)
        return false;
    HScroll_Echelle = valeur;
    change();
    HScroll_Echelle_Change();
    return true;
}

void GraphiqueMagasin::HScroll_Echelle_Change()
{
    const float ancienne = EchelleX;
    EchelleX = float(HScroll_Echelle) / 10.0f;
    EchelleZ = 0.9f * EchelleX;
    if (EchelleX >= EchelleMini) {
        // Scaling the offset with the picture keeps the same millimetre at the edge from which x
        // is measured: 350 at scale 3 becomes 700 at scale 6. DecalageZ is left alone, so zero
        // keeps its height in the window.
        if (ancienne > 0)
            DecalageX = float(double(DecalageX) * EchelleX / ancienne);
    } else if (InitEchelle()) {
        // The fitted bar value's own change drew it.
        return;
    }
    DessineGraphique();
}

// Remembers where the button went down, in twips; MouseUp measures from there.
void GraphiqueMagasin::MouseDown(float x, float y)
{
    XSourisBas = x;
    YSourisBas = y;
}

// Button 1 drags the picture, button 2 shows the distance between the two points in millimetres.
void GraphiqueMagasin::MouseUp(int bouton, float x, float y)
{
    if (bouton == 1) {
        bool bouge = false;
        const float dX = x - XSourisBas, dY = y - YSourisBas;
        // A shift of 50 twips or less is ignored, on each axis apart, so a plain click does not
        // move the picture. A drag of 200 by 30 moves it sideways only.
        if (std::abs(dX) > 50) {
            // The other face is mirrored, so its offset grows the opposite way for the picture to
            // follow the mouse.
            DecalageX += Face == 1 ? dX : -dX;
            bouge = true;
        }
        if (std::abs(dY) > 50) {
            DecalageZ -= dY;
            bouge = true;
        }
        if (bouge)
            DessineGraphique();
    } else if (bouton == 2) {
        // At scales 3 and 2.7, a drag of 600 twips across and 540 up reads 200.0 and 200.0 mm, and
        // 282.8 mm in a straight line. The distance is taken from the two rounded values, so it
        // agrees with what is shown.
        double dx = EchelleX > 0 ? ArrondiDixieme((double(x) - XSourisBas) / EchelleX) : 0.0;
        // Mirrored face: right on the screen is towards smaller x. Adding 0.0 turns a negative
        // zero into a plain one, so the message does not show "-0".
        if (Face != 1)
            dx = -dx + 0.0;
        const double dz = EchelleZ > 0 ? ArrondiDixieme((double(YSourisBas) - y) / EchelleZ) : 0.0;
        const double d = ArrondiDixieme(std::sqrt(dz * dz + dx * dx));
        station_.Operator().MsgBox(QStringLiteral("diff X=") + TexteDecimal(dx, 1) + QStringLiteral("mm   diff Z=") +
                                       TexteDecimal(dz, 1) + QStringLiteral("mm    (") + TexteDecimal(d, 1) +
                                       QStringLiteral("mm)"),
                                   MsgButtons::OkOnly, MsgIcon::None, QString());
    }
}

// Ticking the labels again switches the box labels between the product's name and its CIP;
// unticking leaves the choice as it is. The change shows at the next drawing.
void GraphiqueMagasin::ChkLibelles_Click()
{
    if (ChkLibelles)
        AfficheCip = !AfficheCip;
}

void GraphiqueMagasin::ChkBoites_Click()
{
    FiltreVisible = ChkBoites;
    change();
}

void GraphiqueMagasin::Txt_FiltreCIP_KeyPress(int touche)
{
    // 13 is the Enter key: the field is decoded once the entry is complete, not at each character.
    if (touche != 13)
        return;
    CodeBarreLu code;
    code.CodeLu = Txt_FiltreCIP;
    const QString cip = CodesBarres::DecodeCodeBarre(code);
    if (cip != Txt_FiltreCIP) {
        Txt_FiltreCIP = cip;
        change();
    }
}

void GraphiqueMagasin::OptFace_Click(int index)
{
    Face = index == 0 ? 1 : 2;
    change();
    DessineGraphique();
}

void GraphiqueMagasin::Timer1_Timer()
{
    if (Chk_MAJauto)
        DessineGraphique();
}

// Opens on the face with more 'E' cabinets of this loader. A tie, or a query that fails, keeps the
// face already set.
void GraphiqueMagasin::Load()
{
    AfficheCip = false;
    const Lignes meubles =
        Lit(station_.BaseDAO,
            QStringLiteral("SELECT NomMeuble, typeMeuble, Face, CodeChargeur FROM ULX_DescMeubles "
                           "WHERE typeMeuble = 'E' AND CodeChargeur = ?"),
            {station_.NumChargeur}, 4);
    if (meubles.erreur.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("FrmGraph.Load"), meubles.erreur);
        return;
    }
    int face1 = 0, face2 = 0;
    for (const QVariantList& m : meubles.lignes) {
        const qint32 f = Entier(m[2]);
        // The comparison adds 0 or 1, so a cabinet with another face number counts for neither
        // side.
        face1 += f == 1;
        face2 += f == 2;
    }
    if (face2 > face1)
        OptFace_Click(1);
}

void GraphiqueMagasin::Activate()
{
    // The window's background is black already: the surface is cleared to it.
    // Activation always shows a drawing, also when the fitted bar value is the bar's own.
    if (!InitEchelle())
        DessineGraphique();
    FiltreVisible = false;
    change();
    TableBoites(station_).MajFlagAutomate(QStringLiteral("x"));
}

// Several requests made during one drawing lead to a single further drawing, because they just set
// redessin_. That keeps dessine from being entered twice when a timer or a click is handled in
// pause.
void GraphiqueMagasin::DessineGraphique()
{
    if (!surface_)
        return;
    if (enCours_) {
        redessin_ = true;
        return;
    }
    enCours_ = true;
    arret_ = false;
    do {
        // Cleared before the drawing and not after it, so that a request arriving during dessine
        // is still seen by the loop's test.
        redessin_ = false;
        dessine();
        // Called after a drawing cut short as well, so each pass over the surface is closed.
        surface_->Termine();
    } while (redessin_ && !arret_);
    enCours_ = false;
}

// Has an effect while a drawing runs: the next pause returns false, the layers give up, and a
// redraw that was waiting is dropped too.
void GraphiqueMagasin::ArreteDessin()
{
    if (enCours_)
        arret_ = true;
}

// Called between rows. The result must be tested at once: false means that a stop was asked for
// and that the layer has to return false in turn, which ends dessine.
bool GraphiqueMagasin::pause()
{
    if (TraiteEvenements)
        TraiteEvenements();
    return !arret_;
}

// Gives the tick box the main colour of its layer, so that the box serves as a key to the drawing.
void GraphiqueMagasin::fond(const char* caseNom, quint32 couleur)
{
    FondsCases[QLatin1String(caseNom)] = couleur;
    change();
}

// Rounds to whole millimetres before converting, so the halves that come from dividing a width by
// 2 do not reach the surface. Like rectangle, it uses surface_ without a test and relies on
// DessineGraphique having made it.
void GraphiqueMagasin::ligne(double x1, double z1, double x2, double z2, quint32 couleur)
{
    surface_->Ligne(XmmVersTwips(EntierArrondi(x1)), ZmmVersTwips(EntierArrondi(z1)), XmmVersTwips(EntierArrondi(x2)),
                    ZmmVersTwips(EntierArrondi(z2)), couleur);
}

void GraphiqueMagasin::rectangle(double x1, double z1, double x2, double z2, quint32 couleur)
{
    surface_->Rectangle(XmmVersTwips(EntierArrondi(x1)), ZmmVersTwips(EntierArrondi(z1)), XmmVersTwips(EntierArrondi(x2)),
                        ZmmVersTwips(EntierArrondi(z2)), couleur);
}

void GraphiqueMagasin::texte(const QString& t, quint32 couleur, double x, double z, const QString& placement)
{
    EcritTexte(t, couleur, XmmVersTwips(EntierArrondi(x)), ZmmVersTwips(EntierArrondi(z)), placement);
}

// Reports the error and lets the drawing go on: the layers ignore the result, and a failed query
// leaves just its own layer empty.
bool GraphiqueMagasin::echec(const platform::DbError& e)
{
    return station_.Messages().TraceErreurBase(QStringLiteral("DessineGraphique"), e);
}

void GraphiqueMagasin::dessine()
{
    ++nombreDessins_;
    const int f = Face == 1 ? 1 : 2;
    // The gripper's place, as the main window's labels show it; "-" (no position read) is 0.
    const Contexte ctx{station_.BaseDAO,
                       station_.Params(),
                       f,
                       std::size_t(f == 1 ? 1 : 3),
                       station_.NumChargeur,
                       HScroll_Echelle,
                       EntierArrondi(station_.Position().X()),
                       EntierArrondi(station_.Position().Z())};
    // Beside the point, towards larger x: right on face 1, left on the mirrored face.
    const QString P = f == 1 ? QStringLiteral("RZ") : QStringLiteral("LZ");
    surface_->Efface();

    texte(QStringLiteral("zéro absolu"), Cyan, 0, 0, P);
    ligne(-20, -20, 20, 20, Cyan);
    ligne(20, -20, -20, 20, Cyan);
    // The rows stand 25 mm apart, or further where the scale makes a line of text taller than
    // that: the legend scales with the drawing, but its texts keep the window's font.
    const double ligneTexte = EchelleZ > 0 ? 1.2 * surface_->HauteurTexte(QStringLiteral("Ég")) / double(EchelleZ) : 0.0;
    // With text 200 twips high and a vertical scale of 2.7, a row needs 240 / 2.7 = 88.9 mm and
    // the rows stand that far apart instead of 25.
    const double pas = std::max(25.0, ligneTexte);
    // Rows go down from zero. At 25 mm apart, the first box spans -25 to -5 and its text is set at
    // -13, close to the middle.
    for (int i = 1; i <= 13; ++i) {
        const LigneLegende& l = Legende[i - 1];
        texte(QString::fromUtf8(l.texte), l.couleur, 260, 12 - pas * i, P);
        rectangle(200, -pas * i, 250, 20 - pas * i, l.couleur);
    }

    // Each tick is read when its layer's turn comes, so one changed during a pause can still
    // affect the layers that follow. The layers without a result have no pause and cannot be
    // stopped midway.
    if (ChkMeubles && !meublesFace(ctx))
        return;
    if (ChkPlateaux && !plateaux(ctx))
        return;
    if (ChkGoulottes && !goulottes(ctx))
        return;
    if (ChkBoites && !boites(ctx))
        return;
    if (ChkZonegripperLaser)
        zones(ctx);
    // The same tick draws the cabinets a second time, seen from above, over the zones.
    if (ChkMeubles && !vueDessus(ctx))
        return;
    if (ChkDetectLaser)
        detections(ctx);
}

// Draws the outline as four lines between the stored corners and not as a rectangle, so a cabinet
// whose corners are not level or plumb appears as it was recorded.
bool GraphiqueMagasin::meublesFace(const Contexte& ctx)
{
    fond("ChkMeubles", Rouge);
    const Lignes meubles =
        Lit(ctx.db,
            QStringLiteral("SELECT NomMeuble, Xhautg, Zhautg, Xhautd, Zhautd, Xbasg, Zbasg, Xbasd, Zbasd "
                           "FROM ULX_DescMeubles WHERE Face = ? AND CodeChargeur = ? ORDER BY NomMeuble"),
            {ctx.f, ctx.station}, 9);
    echec(meubles.erreur);
    for (const QVariantList& m : meubles.lignes) {
        const qint32 xhg = Entier(m[1]), zhg = Entier(m[2]), xhd = Entier(m[3]), zhd = Entier(m[4]),
                     xbg = Entier(m[5]), zbg = Entier(m[6]), xbd = Entier(m[7]), zbd = Entier(m[8]);
        texte(NzTexte(m[0]), Rouge, xhg, zhg, QStringLiteral("DR"));
        ligne(xhg, zhg, xhd, zhd, Rouge);
        ligne(xbg, zbg, xbd, zbd, Rouge);
        ligne(xhg, zhg, xbg, zbg, Rouge);
        ligne(xhd, zhd, xbd, zbd, Rouge);
        if (!pause())
            return false;
    }
    return true;
}

bool GraphiqueMagasin::plateaux(const Contexte& ctx)
{
    fond("ChkPlateaux", Magenta);
    const Lignes plateaux = Lit(
        ctx.db,
        QStringLiteral("SELECT p.CodePlateau, p.posXgauche, p.posZgauche, p.posXdroit, p.posZdroit, "
                       "p.PrioriteNonBrelith, m.typeMeuble FROM ULX_DescPlateaux p JOIN ULX_DescMeubles m "
                       "ON substr(p.CodePlateau, 1, 1) = m.NomMeuble WHERE m.CodeChargeur = ? AND m.Face = ? "
                       "ORDER BY p.CodePlateau"),
        {ctx.station, ctx.f}, 7);
    echec(plateaux.erreur);
    for (const QVariantList& p : plateaux.lignes) {
        const QString type = NzTexte(p[6]);
        // A cabinet type other than E, T or A keeps colour 0.
        quint32 c = 0;
        // The two shelf colours match the legend: Bleu when PrioriteNonBrelith is not 0, Magenta
        // otherwise.
        if (type == QLatin1String("E"))
            c = Entier(p[5]) != 0 ? Bleu : Magenta;
        else if (type == QLatin1String("T"))
            c = VertFonce;
        else if (type == QLatin1String("A"))
            c = VertClair;
        // Under its left end: above it stand its chutes, and the first one's name.
        texte(NzTexte(p[0]), c, Entier(p[1]), Entier(p[2]), QStringLiteral("R"));
        ligne(Entier(p[1]), Entier(p[2]), Entier(p[3]), Entier(p[4]), c);
        if (!pause())
            return false;
    }
    return true;
}

// The left join keeps chutes that have no product. A chute with several rows in posauto is drawn
// once for each, in nPosAuto order, so the colour of the last one is what remains visible.
bool GraphiqueMagasin::goulottes(const Contexte& ctx)
{
    fond("ChkGoulottes", Vert);
    // The machine's place of a chute: its whole cabinet name, rail and column on two digits,
    // compared in capitals (as the names compare) through an index built for the join.
    const Lignes goulottes = Lit(
        ctx.db,
        QStringLiteral("WITH p AS MATERIALIZED (SELECT upper(") +
            PositSql(QStringLiteral("posauto"), MeublePosit::NomEntier) +
            QStringLiteral(") AS code, CIP, Stock, StockMini, nPosAuto FROM posauto) "
                           "SELECT g.CodeGoulotte, g.PosX, g.PosZ, g.Largeur, g.Hauteur, m.typeMeuble, p.CIP, p.Stock, "
                           "p.StockMini FROM ULX_DescGoulottes g JOIN ULX_DescMeubles m "
                           "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble LEFT JOIN p ON p.code = upper(g.CodeGoulotte) "
                           "WHERE m.Face = ? AND m.CodeChargeur = ? ORDER BY g.CodeGoulotte, p.nPosAuto"),
        {ctx.f, ctx.station}, 9);
    echec(goulottes.erreur);
    const qint32 invOffsetZ = ctx.prm.TabLasers[ctx.n].InvOffsetZ;
    QHash<qint32, QList<QPair<qint32, qint32>>> nomsParRang; // the names drawn, by height: their extents
    for (const QVariantList& g : goulottes.lignes) {
        const QString code = NzTexte(g[0]);
        const qint32 x = Entier(g[1]), z = Entier(g[2]), largeur = Entier(g[3]), hauteur = Entier(g[4]);
        quint32 c = Vert, m = Jaune;
        // Only five-character codes in an 'A' cabinet are coloured by their contents. No product
        // gives Cyan, a stock gives Vert; an empty chute is Rouge when its StockMini is 0 or more
        // and VertFonce when it is negative.
        if (NzTexte(g[5]) == QLatin1String("A") && code.size() == 5) {
            m = Blanc;
            if (NzTexte(g[6]).isEmpty())
                c = Cyan;
            else if (Entier(g[7]) != 0)
                c = Vert;
            else if (Entier(g[8]) >= 0)
                c = Rouge;
            else
                c = VertFonce;
        }
        if (code.size() > 5) {
            c = VertSpecial;
            // The four characters after the first two: a code such as "A1EJEC" gives "EJEC".
            const QString genre = code.mid(2, 4);
            if (genre == QLatin1String("EJEC"))
                c = VertFonce;
            if (genre == QLatin1String("POUB"))
                c = Rose;
        }
        // PosX is the middle of the chute and PosZ its bottom: x = 500 and a width of 60 span 470
        // to 530.
        rectangle(x - largeur / 2.0, z, x + largeur / 2.0, z + hauteur, c);
        if (ctx.lv >= 50 && ChkLibelles) {
            // A name that would run into one drawn on the same row is left out: narrow chutes
            // show every name at a larger scale.
            const qint32 l = surface_->LargeurTexte(code);
            // Repeats the sum EcritTexte makes for the letter X; the two must change together, or
            // the test would compare places where the names are not drawn.
            const qint32 milieu = XmmVersTwips(x) - 20;
            const QPair<qint32, qint32> place(milieu - l / 2, milieu - l / 2 + l);
            QList<QPair<qint32, qint32>>& rang = nomsParRang[z];
            const bool libre = std::none_of(rang.cbegin(), rang.cend(), [&place](const auto& autre) {
                // Strict comparisons, so names that just touch are both drawn: 880-1080 leaves
                // room for 1080-1280 but not for 1000-1200. A chute drawn again for a second
                // product finds its own name there and does not repeat it.
                return place.first < autre.second && autre.first < place.second;
            });
            if (libre) {
                texte(code, Vert, x, z, QStringLiteral("UX"));
                rang << place;
            }
        }
        // The mark is 2 mm wide, so it waits for the bar to reach 150.
        if (code.size() == 5 && ctx.lv >= 150)
            rectangle(x - 1, z + invOffsetZ, x + 1, z + invOffsetZ + 2, m);
        if (!pause())
            return false;
    }
    return true;
}

bool GraphiqueMagasin::boites(const Contexte& ctx)
{
    fond("ChkBoites", Blanc);
    QString filtre;
    // An empty filter, or one starting with "*", shows the boxes of all products.
    const bool filtrer = !Txt_FiltreCIP.startsWith(QLatin1Char('*')) && !Txt_FiltreCIP.isEmpty();
    if (filtrer) {
        CodeBarreLu code;
        code.CodeLu = Txt_FiltreCIP;
        filtre = CodesBarres::DecodeCodeBarre(code);
        if (Txt_FiltreCIP != filtre) {
            Txt_FiltreCIP = filtre;
            change();
        }
    }
    QVariantList parametres{ctx.station, ctx.f};
    QString condition;
    // The condition and its value are added together, after the first two, because the values are
    // matched to the question marks by order.
    if (filtrer) {
        condition = QStringLiteral(" AND Cip = ?");
        parametres << filtre;
    }
    // Boxes with the same Lieu and PosX sort next to each other, in PosY order, which the counter
    // i below needs. The coalesce calls keep a null part from making the whole place null.
    const Lignes boites = Lit(
        ctx.db,
        QStringLiteral("SELECT Zone, FgAutomate, PosX, PosZ, Largeur, Hauteur, Cip, Libelle, \"index\", "
                       "coalesce(Lieu, '') || '-' || coalesce(CAST(PosX AS TEXT), '') AS empl FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? AND Face = ?") +
            condition + QStringLiteral(" ORDER BY empl, PosY"),
        parametres, 10);
    echec(boites.erreur);
    QString dernier;
    int i = 0;
    const QString placementIndex = ctx.f == 1 ? QStringLiteral("UR") : QStringLiteral("UL");
    for (const QVariantList& b : boites.lignes) {
        const quint32 c = b[1].toBool() ? Jaune : Blanc;
        // Boxes in zone 'G' are skipped here; vueDessus draws them on the gripper.
        if (NzTexte(b[0]) != QLatin1String("G")) {
            const QString empl = b[9].toString();
            // The box's rank at its place: three boxes there get 1, 2 and 3, and a new place
            // starts again at 1.
            i = empl != dernier ? 1 : i + 1;
            const qint32 x = Entier(b[2]), z = Entier(b[3]), largeur = Entier(b[4]), hauteur = Entier(b[5]);
            if (ctx.lv >= 100 && ChkLibelles) {
                QString etiquette;
                if (AfficheCip) {
                    etiquette = NzTexte(b[6]);
                } else {
                    const QString libelle = NzTexte(b[7]);
                    // The label is cut to the box's width, about one character for 7 mm and never
                    // below 9, plus the capital: a width of 105 shows 16 characters, a width of 40
                    // shows 10.
                    const int k = std::max(EntierArrondi(largeur / 7.0), 9);
                    etiquette = libelle.left(1).toUpper() + libelle.mid(1, k).toLower();
                }
                texte(etiquette, c, x, z, QStringLiteral("DX"));
                // The numbers of boxes at one place are staggered by 3 mm across and 10 mm up, so
                // that they do not cover one another.
                texte(NzTexte(b[8]), c, x - largeur / 2.0 + 3 * (i - 1), z + 10 * (i - 1), placementIndex);
            }
            // The first box gets its full outline. Those behind it show as a top edge moved right
            // and up by 3 mm times their rank, 6 mm for the second and 9 mm for the third.
            if (i == 1)
                rectangle(x - largeur / 2.0, z, x + largeur / 2.0, z + hauteur, c);
            else
                ligne(x - largeur / 2.0 + 3 * i, z + hauteur + 3 * i, x + largeur / 2.0 + 3 * i,
                      z + hauteur + 3 * i, c);
            dernier = empl;
        }
        if (!pause())
            return false;
    }
    return true;
}

void GraphiqueMagasin::zones(const Contexte& ctx)
{
    const qint32 wg = ctx.prm.TabGripper[1].DeltaWmax;
    const ParamDeplXZ& xz = ctx.prm.ParamXZ;
    const QString Q = ctx.f == 1 ? QStringLiteral("RD") : QStringLiteral("LD");
    if (ChkLibelles)
        texte(QStringLiteral("Zone Gripper"), Cyan, xz.XpositionMin, xz.ZpositionMin, Q);
    fond("ChkZonegripperLaser", Cyan);
    rectangle(xz.XpositionMin, xz.ZpositionMin, xz.XpositionMAX, xz.ZpositionMAX, Cyan);
    // A coordinate of 0 also stands for a position not read, so the gripper is drawn only when
    // both differ from 0.
    if (ctx.xg != 0 && ctx.zg != 0)
        rectangle(ctx.xg - wg / 2.0, ctx.zg, ctx.xg + wg / 2.0, ctx.zg - 30, Cyan);
    const struct {
        std::size_t laser;
        const char* nom;
        // Both lasers ride with the carriage, so each zone is the carriage's travel moved by that
        // laser's offsets. Face 1 uses entries 1 and 2, the other face 3 and 4.
        quint32 couleur;
    } lasers[] = {{ctx.n, "Zone laser Horizontal", Jaune}, {ctx.n + 1, "Zone laser 25°", Blanc}};
    for (const auto& zone : lasers) {
        const ParamLaser& l = ctx.prm.TabLasers[zone.laser];
        if (ChkLibelles)
            texte(QString::fromUtf8(zone.nom), zone.couleur, l.OffsetX + xz.XpositionMin,
                  l.OffsetZ + xz.ZpositionMin, Q);
        rectangle(l.OffsetX + xz.XpositionMin, l.OffsetZ + xz.ZpositionMin, l.OffsetX + xz.XpositionMAX,
                  l.OffsetZ + xz.ZpositionMAX, zone.couleur);
    }
}

// A view from above in the area below zero: x runs as in the front view, while the vertical axis
// now stands for depth. The front of the shown face is at 0 and that of the opposite face at -d,
// with the gripper between them.
bool GraphiqueMagasin::vueDessus(const Contexte& ctx)
{
    const ParamGripper& g1 = ctx.prm.TabGripper[1];
    const qint32 wg = g1.DeltaWmax;
    // The gap between the two fronts: the belt's length plus the sensor distance at each end, for
    // example 20 + 600 + 20 = 640.
    const double d = double(g1.DistCapteurEtagere) + g1.LongTapis + ctx.prm.TabGripper[2].DistCapteurEtagere;
    rectangle(ctx.xg - wg / 2.0, -10, ctx.xg + wg / 2.0, -d + 10, Jaune);
    const Lignes surGripper =
        Lit(ctx.db,
            QStringLiteral("SELECT Face, PosY, Largeur, Longueur, \"index\" FROM ULX_ListeProduits "
                           "WHERE CodeChargeur = ? AND Zone = 'G' ORDER BY PosY"),
            {ctx.station}, 5);
    echec(surGripper.erreur);
    for (const QVariantList& b : surGripper.lignes) {
        const qint32 face = Entier(b[0]);
        const quint32 c = face == 1 ? Jaune : face == 2 ? Cyan : Rouge;
        // The depth of the box from the shown side on face 1, and from the opposite end on the
        // other face. With d = 640, PosY 100, a sensor distance of 20 and a length of 80, s is 120
        // and the box spans -120 to -40 on face 1, or -520 to -600 on the other.
        const double s = double(Entier(b[1])) + g1.DistCapteurEtagere;
        const qint32 largeur = Entier(b[2]), longueur = Entier(b[3]);
        if (ctx.f == 1) {
            rectangle(ctx.xg - largeur / 2.0, -s, ctx.xg + largeur / 2.0, -s + longueur, c);
            texte(NzTexte(b[4]), c, ctx.xg - largeur / 2.0, -s, QStringLiteral("UR"));
        } else {
            rectangle(ctx.xg - largeur / 2.0, -d + s, ctx.xg + largeur / 2.0, -d + s - longueur, c);
            texte(NzTexte(b[4]), c, ctx.xg - largeur / 2.0, -d + s, QStringLiteral("LR"));
        }
    }
    fond("ChkMeubles", Rouge);
    const Lignes meubles = Lit(ctx.db,
                               QStringLiteral("SELECT NomMeuble, Xbasg, Xbasd, profondeur, Face FROM ULX_DescMeubles "
                                              "WHERE CodeChargeur = ? ORDER BY NomMeuble"),
                               {ctx.station}, 5);
    echec(meubles.erreur);
    for (const QVariantList& m : meubles.lignes) {
        const QString nom = NzTexte(m[0]);
        const qint32 xbg = Entier(m[1]), xbd = Entier(m[2]), profondeur = Entier(m[3]);
        // A face other than 1 counts as 2, as it does for the face shown, so each cabinet read
        // lands on one side or the other.
        const int face = Entier(m[4]) == 1 ? 1 : 2;
        if (face == ctx.f) {
            // Cabinets of the shown face extend up from 0 by their depth, the opposite ones down
            // from -d: a depth of 500 gives 0 to 500, and -640 to -1140 when d is 640.
            rectangle(xbg, 0, xbd, profondeur, Rouge);
            texte(nom, Rouge, xbg, 0, ctx.f == 1 ? QStringLiteral("U") : QStringLiteral("UR"));
        } else {
            rectangle(xbg, -d, xbd, -d - profondeur, Rouge);
            texte(nom, Rouge, xbg, -d, ctx.f == 1 ? QStringLiteral("L") : QStringLiteral("DL"));
        }
        if (!pause())
            return false;
    }
    return true;
}

// Marks the stored detections of the families whose own layer is ticked, each family with its own
// shape so that they can be told apart in one colour.
void GraphiqueMagasin::detections(const Contexte& ctx)
{
    fond("ChkDetectLaser", Jaune);
    // Each family names its cabinet by one letter at its own place.
    const struct {
        bool coche;
        // Position of the cabinet's letter counted from 1, as substr does: one past the length of
        // famille, so 6 after the five letters of "Xgoul". The two fields must change together.
        int lettre;
        const char* famille;
        int marque;
    } familles[] = {{ChkGoulottes, 6, "Xgoul", 0}, {ChkPlateaux, 9, "Zplateau", 1}, {ChkMeubles, 8, "Xmeuble", 2}};
    for (const auto& fam : familles) {
        if (!fam.coche)
            continue;
        const QString famille = QLatin1String(fam.famille);
        const Lignes detections = Lit(
            ctx.db,
            QStringLiteral("SELECT d.PosX, d.PosZ FROM ULX_MemoDetect d JOIN ULX_DescMeubles m "
                           "ON substr(d.familleObjet, %1, 1) = m.NomMeuble WHERE m.Face = ? AND m.CodeChargeur = ? "
                           "AND substr(d.familleObjet, 1, %2) = ? COLLATE NOCASE")
                .arg(fam.lettre)
                .arg(famille.size()),
            {ctx.f, ctx.station, famille}, 2);
        echec(detections.erreur);
        for (const QVariantList& d : detections.lignes) {
            const qint32 x = Entier(d[0]), z = Entier(d[1]);
            // Chutes get a T with its stem going down, shelves a wide flat cross, and the rest,
            // the cabinets, a tall cross.
            switch (fam.marque) {
            case 0:
                ligne(x, z, x, z - 30, Jaune);
                ligne(x - 5, z, x + 5, z, Jaune);
                break;
            case 1:
                ligne(x - 15, z, x + 15, z, Jaune);
                ligne(x, z - 5, x, z + 5, Jaune);
                break;
            default:
                ligne(x, z + 30, x, z - 30, Jaune);
                ligne(x - 10, z, x + 10, z, Jaune);
                break;
            }
        }
    }
}
