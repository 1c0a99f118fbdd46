#pragma once

#include "station/tools/GraphDeplacements.h"
#include "station/ui/AttentesFenetre.h"

#include <QPicture>
#include <QWidget>

class QLabel;
class QLineEdit;
class Station;

// "Graphique Déplacements": one recorded move of the encoder trace file drawn on the window's
// surface below its strip of controls. The drawing is kept as a picture and painted again
// whenever the window is uncovered. Closing it destroys it; closed while it reads the trace,
// it hides, the reading ends at its next pause, and it is destroyed once that handler returned.
class FrmGraphDeplacements : public QWidget {
    Q_OBJECT
public:
    // chargement runs once the controls exist (the window's translation); when it answers
    // true the window was loaded only to be translated and reads nothing.
    explicit FrmGraphDeplacements(Station& station, const std::function<bool(QWidget*)>& chargement = {},
                                  QWidget* parent = nullptr);

    // The surface's size in twips and the strip's height.
    static constexpr int LargeurTwips = 14970;
    static constexpr int HauteurTwips = 9165;
    static constexpr int HauteurBandeau = 40;

    const QPicture& Dessin() const { return dessin_; }
    GraphDeplacements& Graph() { return graph_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Bt_MAJ_Graph_Click();
    void Bt_ChangeGraph_Click(int index);
    void Load();
    // Runs one drawing of the graph into a new picture and shows the texts it changed.
    template <class Fn>
    void dessine(Fn fn);
    void montreTextes();
    void litTextes();

    GraphDeplacements graph_;
    QPicture dessin_;
    QLineEdit* numero_ = nullptr;
    QLineEdit* xcoef_ = nullptr;
    QLineEdit* zcoef_ = nullptr;
    QLabel* commentaire_ = nullptr;
    AttentesFenetre attentes_{*this, [this] { graph_.Arrete(); }};
};
