#pragma once

// The store graph: one face of the store drawn to scale (cabinets, trays, chutes and their
// stock state, the boxes, the gripper's reach, the gripper and its boxes, the laser zones and
// detections, a legend and a top view across the aisle), and the window state it is drawn
// with: the scale and offsets from store millimetres to window twips, the display options,
// the product filter, panning and measuring. Colours are 0xBBGGRR. The window gives the
// surface; the drawing reads the station database and writes nothing to it.

#include <QString>

#include <functional>
#include <map>

class Station;
class Parametres;
namespace platform {
class Database;
struct DbError;
}

// Where the graph is drawn, in twips from the window's top-left corner, y downwards.
class SurfaceGraphique {
public:
    virtual ~SurfaceGraphique() = default;
    // The window's outer size.
    virtual qint32 LargeurTwips() const = 0;
    virtual qint32 HauteurTwips() const = 0;
    // A drawing begins: the surface is cleared to its black background.
    virtual void Efface() = 0;
    virtual void Ligne(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur) = 0;
    // An outline between two opposite corners.
    virtual void Rectangle(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur) = 0;
    // A text whose top-left corner is (x, y), in the window's font.
    virtual void Texte(qint32 x, qint32 y, const QString& texte, quint32 couleur) = 0;
    virtual qint32 LargeurTexte(const QString& texte) const = 0;
    virtual qint32 HauteurTexte(const QString& texte) const = 0;
    // The drawing is over, whole or stopped: what it drew is shown.
    virtual void Termine() = 0;
};

class GraphiqueMagasin {
public:
    // Colours of the legend and the drawing.
    static constexpr quint32 Noir = 0x000000, Blanc = 0xFFFFFF, Rouge = 0x0000FF, Vert = 0x00FF00,
                             VertFonce = 0x008000, Cyan = 0xFFFF00, Jaune = 0x00FFFF, Magenta = 0xFF00FF,
                             Bleu = 0xFF0000, VertClair = 0xC0FFC0, VertSpecial = 0x00C000, Rose = 0xFFC0FF,
                             FondMAJ = 0xC0FFFF;
    // The scale bar's range (tenths of a twip per mm) and its first value.
    static constexpr int EchelleBarreMin = 5, EchelleBarreMax = 500, EchelleBarreDepart = 8;
    // The legend's rows: text and colour.
    struct LigneLegende {
        const char* texte;
        quint32 couleur;
    };
    static const LigneLegende Legende[13];

    explicit GraphiqueMagasin(Station& station);

    // The window's surface; nothing is drawn without one.
    void Surface(SurfaceGraphique* surface) { surface_ = surface; }
    // Runs the window's pending events between rows of the larger walks (the drawing keeps
    // the window live); QCoreApplication's by default.
    std::function<void()> TraiteEvenements;
    // Called when code changed what the window's controls show: the face, the bar's value,
    // the filter's text and visibility, the check boxes' backgrounds.
    std::function<void()> EtatChange;

    // Scale (twips per mm; EchelleZ is 0.9 x EchelleX), offsets (twips), the fitted scale,
    // the pointer at the last press (twips) and the box labels' content.
    float EchelleX = 0, EchelleZ = 0, DecalageX = 0, DecalageZ = 0, EchelleMini = 0;
    float XSourisBas = 0, YSourisBas = 0;
    bool AfficheCip = false;

    // The window's controls, as the drawing reads them.
    bool ChkZonegripperLaser = false, ChkMeubles = true, ChkPlateaux = true, ChkGoulottes = true,
         ChkDetectLaser = false, ChkLibelles = true, ChkBoites = true, Chk_MAJauto = false;
    int Face = 1; // 1 while OptFace(0) is selected, 2 while OptFace(1) is
    int HScroll_Echelle = EchelleBarreDepart;
    QString Txt_FiltreCIP = QStringLiteral("** filtre CIP");
    bool FiltreVisible = true;
    // Backgrounds the drawing gave the check boxes, by name.
    std::map<QString, quint32> FondsCases;

    // Store millimetres to window twips.
    qint32 XmmVersTwips(qint32 x) const;
    qint32 ZmmVersTwips(qint32 z) const;
    // Prints a text near a window point; the letters of the placement move it (L, X, U, Z).
    void EcritTexte(const QString& texte, quint32 couleur, qint32 x, qint32 y, const QString& placement);
    // Fits the scale to the window. True when the bar took a new value and its change
    // handler redrew.
    bool InitEchelle();
    // The whole drawing. Asked again while it runs (from an event it lets through), it runs
    // once more after the current one instead of inside it.
    void DessineGraphique();
    [[nodiscard]] bool DessinEnCours() const { return enCours_; }
    // Ends a drawing in progress at its next pause, without the pending redraw (the window
    // closes).
    void ArreteDessin();
    [[nodiscard]] int NombreDessins() const { return nombreDessins_; }

    // The window's handlers. Load: box labels by name, and face 2 shown when this station has
    // more shelf cabinets there than on face 1 (its click handler runs).
    void Load();
    void Activate();
    void Bt_MAJ_Click() { DessineGraphique(); }
    void OptFace_Click(int index);
    void Timer1_Timer();
    // After the bar's value changed (HScroll_Echelle holds it).
    void HScroll_Echelle_Change();
    // Pointer positions in twips; bouton 1 left, 2 right.
    void MouseDown(float x, float y);
    void MouseUp(int bouton, float x, float y);
    // After the box changed state (the members hold the new one).
    void ChkLibelles_Click();
    void ChkBoites_Click();
    void Txt_FiltreCIP_KeyPress(int touche);

private:
    // What one drawing reads once: the base, the parameters, the face, its horizontal laser,
    // the station, the bar's value and the gripper's place.
    struct Contexte;
    void dessine();
    // The steps of a drawing; false when it was stopped meanwhile.
    bool meublesFace(const Contexte& ctx);
    bool plateaux(const Contexte& ctx);
    bool goulottes(const Contexte& ctx);
    bool boites(const Contexte& ctx);
    void zones(const Contexte& ctx);
    bool vueDessus(const Contexte& ctx);
    void detections(const Contexte& ctx);
    bool echec(const platform::DbError& e);
    bool pause();
    void fond(const char* caseNom, quint32 couleur);
    void change();
    void ligne(double x1, double z1, double x2, double z2, quint32 couleur);
    void rectangle(double x1, double z1, double x2, double z2, quint32 couleur);
    void texte(const QString& t, quint32 couleur, double x, double z, const QString& placement);
    bool changeBarre(int valeur);

    Station& station_;
    SurfaceGraphique* surface_ = nullptr;
    bool enCours_ = false;
    bool redessin_ = false;
    bool arret_ = false;
    int nombreDessins_ = 0;
};
