/*
 * Draws how one recorded move closed in on its target, and steps to the previous or next move in
 * the trace. Both go through one reader, parcourt, which takes the file from its start and hands
 * each piece it reads to a callback; the callback checks the fixed columns before using any
 * number. Window events run during the reading, so another handler can run in the middle of it,
 * and the flag set by Arrete ends this reading and later ones. The move number and the scales come
 * from the window's texts, the last usable scales being kept in members.
 */
#include "station/tools/GraphDeplacements.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>

namespace {

// Columns of a trace line (0-based start, width), and where its separators stand.
constexpr int kLongueurLigne = 74;
// The fields lie between these positions: the number in 0 to 8, five numbers of 7 characters from
// 10 on, the letter at 50, the date in 52 to 61 and ten characters from 63. The last separator, at
// 73, sets the shortest length of 74.
constexpr int kSeparateurs[] = {9, 17, 25, 33, 41, 49, 51, 62, 73};

// A number field: blanks around, a minus sign, digits; false for anything else or no digit.
bool Champ(const char* ligne, int debut, int largeur, qint64& valeur)
{
    int i = debut;
    const int fin = debut + largeur;
    while (i < fin && ligne[i] == ' ')
        ++i;
    bool negatif = false;
    if (i < fin && ligne[i] == '-') {
        negatif = true;
        ++i;
    }
    qint64 v = 0;
    int chiffres = 0;
    while (i < fin && ligne[i] >= '0' && ligne[i] <= '9') {
        // Twelve digits at most keep the sum far inside 64 bits.
        if (++chiffres > 12)
            return false;
        v = v * 10 + (ligne[i] - '0');
        ++i;
    }
    while (i < fin && ligne[i] == ' ')
        ++i;
    // The whole width must have been used up: "12 4" stops at the 4 and is refused, as are a blank
    // field and a lone minus. The result is written only on success.
    if (i != fin || chiffres == 0)
        return false;
    valeur = negatif ? -v : v;
    return true;
}

bool Separateurs(const char* ligne, qsizetype longueur)
{
    // The length comes first, because the loop reads up to position 73.
    if (longueur < kLongueurLigne)
        return false;
    for (const int s : kSeparateurs)
        if (ligne[s] != ';')
            return false;
    return true;
}

} // namespace

GraphDeplacements::GraphDeplacements(Station& station) : station_(station) {}

QString GraphDeplacements::Fichier() const
{
    return PathInBase(station_.RepertoireBase, QStringLiteral("Traces\\Ulmix_TracCodeurUlmix.txt"));
}

bool GraphDeplacements::LitNumero(const char* ligne, qsizetype longueur, qint64& numero)
{
    return Separateurs(ligne, longueur) && Champ(ligne, 0, 9, numero);
}

// A refusal can leave the record partly overwritten by the numbers read before the bad field, so
// its content counts only when the result is true.
bool GraphDeplacements::LitLigne(const char* ligne, qsizetype longueur, LigneTraceCodeur& c)
{
    if (!LitNumero(ligne, longueur, c.numero) || !Champ(ligne, 10, 7, c.temps) || !Champ(ligne, 18, 7, c.cibleX) ||
        !Champ(ligne, 26, 7, c.codeurX) || !Champ(ligne, 34, 7, c.cibleZ) || !Champ(ligne, 42, 7, c.codeurZ))
        return false;
    // The date is later cut into pairs without further tests, so all ten characters must be digits
    // here.
    for (int i = 52; i < 62; ++i)
        if (ligne[i] < '0' || ligne[i] > '9')
            return false;
    c.lettre = ligne[50];
    c.date = QString::fromLatin1(ligne + 52, 10);
    c.multi = QString::fromLatin1(ligne + 63, 10);
    return true;
}

quint32 GraphDeplacements::CouleurLettre(char lettre)
{
    switch (lettre) {
    case 'b': return 0xFFFF00;
    case 'c': return 0x00FF00;
    case 'd': return 0xFF00FF;
    case 'e': return 0x00FFFF;
    default: return Noir;
    }
}

// The callback gets a pointer into a buffer that the next line overwrites, so it must copy what it
// keeps. When the file does not open or the stop flag is up, the callback is not called at all, as
// with an empty file.
template <class Fn>
void GraphDeplacements::parcourt(Fn fn)
{
    QFile f(Fichier());
    if (arret_ || !f.open(QIODevice::ReadOnly))
        return;
    QElapsedTimer depuis;
    depuis.start();
    char tampon[512];
    for (;;) {
        const qint64 n = f.readLine(tampon, sizeof tampon);
        if (n <= 0)
            break;
        // A line longer than the buffer comes in pieces; none of them has a line's shape
        // except by chance of its separators, which the number fields then refuse.
        if (!fn(static_cast<const char*>(tampon), static_cast<qsizetype>(n)))
            break;
        // The window stays live while a large file is read: its events run well within every
        // 10 ms of reading, however long one slice takes on a loaded machine.
        if (depuis.elapsed() >= 4) {
            Evenements::Traite();
            if (arret_)
                break;
            // The count restarts after the events, so the time their handlers took is not charged
            // to the next slice of reading.
            depuis.restart();
        }
    }
}

qint64 GraphDeplacements::numeroAffiche() const
{
    bool ok = false;
    const qint64 n = Txt_NumDepl.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

void GraphDeplacements::Load(CanevasGraph& canevas)
{
    Txt_NumDepl = QString::number(station_.Params().CptDeplacements);
    Bt_MAJ_Graph_Click(canevas);
}

void GraphDeplacements::Bt_MAJ_Graph_Click(CanevasGraph& canevas)
{
    // A scale of 0 or no number would draw nothing or divide by zero: the last one stays.
    const auto echelle = [](QString& texte, float& garde) {
        bool ok = false;
        const float v = texte.trimmed().toFloat(&ok);
        // toFloat accepts "inf" and "nan", hence the finite test. A negative scale passes and
        // mirrors its axis.
        if (ok && v != 0.0f && std::isfinite(v))
            garde = v;
        else
            texte = QString::number(static_cast<double>(garde));
    };
    echelle(Txt_Xcoef, xs_);
    echelle(Txt_Zcoef, zs_);
    // Local copies, because a handler run during the reading may change the members; the curve
    // under way keeps the scale it began with.
    const float xs = xs_, zs = zs_;
    // With the first scales, a poll at 1000 ms stands at 350 + 2500 = 2850, and a remaining
    // distance of 20 steps at 5000 + 800 = 5800, below the middle line.
    const auto X = [xs](qint64 t) { return 350.0f + static_cast<float>(t) * xs; };
    const auto Y = [zs](qint64 v) { return 5000.0f + static_cast<float>(v) * zs; };

    canevas.Efface();
    canevas.Ligne(350, 1000, 350, 9000, Noir);
    for (int v = -200; v <= 200; v += 10) {
        canevas.Ligne(300, Y(v), 15350, Y(v), Blanc);
        canevas.Texte(0, Y(v) - 100, QString::number(v));
    }
    canevas.Ligne(15350, 5000, 350, 5000, Noir);
    lbl_Comment.clear();

    const qint64 numero = numeroAffiche();
    // The curve may go 4000 twips from the middle line, which is the height of the frame. At a
    // scale of 40 that is 100 steps, so a distance of 350 is drawn as 100, at y = 9000. The
    // absolute value keeps the limit positive for a negative scale.
    const double limite = std::fabs(4000.0 / static_cast<double>(zs));
    const auto borne = [limite](qint64 v) -> qint64 {
        if (std::fabs(static_cast<double>(v)) > limite)
            return ArrondiLong(v < 0 ? -limite : limite);
        return v;
    };
    bool premiere = true;
    qint64 t0 = 0, dx0 = 0, dz0 = 0;
    char lettre0 = 0;
    LigneTraceCodeur c;
    parcourt([&](const char* ligne, qsizetype longueur) {
        qint64 n = 0;
        // The number alone is read first, which spares the full decoding of other moves' lines. A
        // garbled line is passed over, and the curve joins the polls around it.
        if (!LitNumero(ligne, longueur, n) || n != numero || !LitLigne(ligne, longueur, c))
            return true;
        if (lbl_Comment.isEmpty())
            lbl_Comment = c.date.mid(0, 2) + QLatin1Char('/') + c.date.mid(2, 2) + QLatin1Char('/') + c.date.mid(4, 2) +
                          QLatin1Char(' ') + c.date.mid(6, 2) + QLatin1Char(':') + c.date.mid(8, 2) + QLatin1Char(' ') +
                          c.multi;
        const qint64 dx = borne(c.cibleX - c.codeurX);
        const qint64 dz = borne(c.cibleZ - c.codeurZ);
        // The first poll is its own predecessor, so its segments have no length instead of
        // starting from the zero point.
        if (premiere) {
            t0 = c.temps;
            dx0 = dx;
            dz0 = dz;
        }
        canevas.Ligne(X(c.temps), 4950, X(c.temps), 5050, Noir);
        canevas.Ligne(X(t0), Y(dx0), X(c.temps), Y(dx), Bleu);
        canevas.Ligne(X(t0), Y(dz0), X(c.temps), Y(dz), Rouge);
        if (premiere || c.lettre != lettre0)
            canevas.Ligne(X(c.temps), 4000, X(c.temps), 6000, CouleurLettre(c.lettre));
        premiere = false;
        t0 = c.temps;
        dx0 = dx;
        dz0 = dz;
        lettre0 = c.lettre;
        return true;
    });
}

void GraphDeplacements::Bt_ChangeGraph_Click(int index, CanevasGraph& canevas)
{
    const qint64 actuel = numeroAffiche();
    bool trouve = false;
    qint64 choisi = actuel;
    parcourt([&](const char* ligne, qsizetype longueur) {
        qint64 n = 0;
        if (!LitNumero(ligne, longueur, n))
            return true;
        // The search relies on move numbers rising through the file. With 3, 3, 5, 7 and 5 shown,
        // the previous move is the last number seen before the first 5, that is 3; the next is the
        // first number above 5, that is 7.
        if (index == 0) {
            if (n >= actuel)
                return false;
            choisi = n;
            trouve = true;
            return true;
        }
        if (n > actuel) {
            choisi = n;
            trouve = true;
            return false;
        }
        return true;
    });
    // At either end of the file nothing is found: the box keeps its text and the same move is
    // drawn again.
    if (trouve)
        Txt_NumDepl = QString::number(choisi);
    Bt_MAJ_Graph_Click(canevas);
}
