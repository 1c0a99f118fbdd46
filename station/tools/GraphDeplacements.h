#pragma once

// The move graph: how one move recorded in the encoder trace file converged on its target.
// For every position poll of the move, the remaining distance to the target on X (blue) and
// Z (red) in encoder steps against the time since the move began, a tick per poll and a
// coloured marker where the controller's move-state letter changes. Coordinates are twips
// from the top left corner, y downwards; the window gives the surface it draws on.

#include <QString>

class Station;

// A surface the graph draws on; colours are 0xRRGGBB.
class CanevasGraph {
public:
    virtual ~CanevasGraph() = default;
    virtual void Efface() = 0;
    virtual void Ligne(float x1, float y1, float x2, float y2, quint32 couleur) = 0;
    // A text with its top left corner at (x, y), in black.
    virtual void Texte(float x, float y, const QString& texte) = 0;
};

// One line of the encoder trace file, its fields read.
struct LigneTraceCodeur {
    qint64 numero = 0;
    qint64 temps = 0;
    qint64 cibleX = 0, codeurX = 0, cibleZ = 0, codeurZ = 0;
    char lettre = ' ';
    QString date;  // ten digits: day, month, two-digit year, hour, minute
    QString multi; // ten characters
};

class GraphDeplacements {
public:
    static constexpr quint32 Noir = 0x000000, Blanc = 0xFFFFFF, Bleu = 0x0000FF, Rouge = 0xFF0000;

    explicit GraphDeplacements(Station& station);

    // The window's texts: the move shown, the scales (twips per millisecond and per step), and
    // the comment of the move (its date and "multi").
    QString Txt_NumDepl = QStringLiteral("0");
    QString Txt_Xcoef = QStringLiteral("2.5");
    QString Txt_Zcoef = QStringLiteral("40");
    QString lbl_Comment;

    // The trace file the moves are read from.
    QString Fichier() const;

    // Opening: the last move made, drawn.
    void Load(CanevasGraph& canevas);
    // Draws the move of Txt_NumDepl with the scales of the two boxes. A scale that is 0 or no
    // number is refused: the box gets back the last scale drawn with.
    void Bt_MAJ_Graph_Click(CanevasGraph& canevas);
    // 0: the previous move of the file, 1: the next; then draws.
    void Bt_ChangeGraph_Click(int index, CanevasGraph& canevas);
    // Ends the reading in progress at its next pause, and every later one (the window closes).
    void Arrete() { arret_ = true; }

    // The fields of a trace line, false when it is cut or garbled.
    static bool LitLigne(const char* ligne, qsizetype longueur, LigneTraceCodeur& champs);
    // The move number alone (columns 1-9), false when the line is cut or garbled.
    static bool LitNumero(const char* ligne, qsizetype longueur, qint64& numero);
    // The colour of the marker of a move-state letter.
    static quint32 CouleurLettre(char lettre);

private:
    // Reads the file line by line, letting the window's events run every few milliseconds;
    // fn returns false to stop.
    template <class Fn>
    void parcourt(Fn fn);
    qint64 numeroAffiche() const;

    Station& station_;
    float xs_ = 2.5f;
    float zs_ = 40.0f;
    bool arret_ = false;
};
