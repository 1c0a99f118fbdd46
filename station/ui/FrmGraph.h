#pragma once

#include "station/reports/GraphiqueMagasin.h"
#include "station/ui/AttentesFenetre.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QTimer;
class Station;

// The store graph's surface: an image drawn at 15 twips a pixel, black where nothing is
// drawn, texts in the font given. A drawing paints into it between Efface and Termine.
class SurfaceImage final : public SurfaceGraphique {
public:
    static constexpr int TwipsParPixel = 15;

    // Resizes the image (pixels), keeping what it shows; never during a drawing.
    void Dimensionne(const QSize& taille);
    const QImage& Image() const { return image_; }
    // The font of the texts (drawn without smoothing, so each is in its colour only).
    void Police(const QFont& police);
    // Called when a drawing is over.
    std::function<void()> Fin;

    qint32 LargeurTwips() const override { return image_.width() * TwipsParPixel; }
    qint32 HauteurTwips() const override { return image_.height() * TwipsParPixel; }
    void Efface() override;
    void Ligne(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur) override;
    void Rectangle(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur) override;
    void Texte(qint32 x, qint32 y, const QString& texte, quint32 couleur) override;
    qint32 LargeurTexte(const QString& texte) const override;
    qint32 HauteurTexte(const QString& texte) const override;
    void Termine() override;

    // A colour written 0xBBGGRR.
    static QColor Couleur(quint32 bgr);
    // The pixel of a window coordinate in twips.
    static int Pixel(qint32 twips);

private:
    QPainter& peintre();
    // Text widths in pixels, kept while the font stays: a store's labels repeat.
    int largeur(const QString& texte) const;
    mutable QHash<QString, int> largeurs_;
    QImage image_{QSize(1, 1), QImage::Format_RGB32};
    QFont police_;
    QFontMetrics metriques_{police_};
    std::unique_ptr<QPainter> peintre_;
};

// "Graphique": one face of the store drawn to scale under the strip of controls
// `FrameSelect`. The drawing lives in a backing image the window's size, so covering the
// window loses nothing. A close during a drawing ends the drawing first; the window is
// destroyed once its handlers have returned.
class FrmGraph : public QWidget {
    Q_OBJECT
public:
    // chargement runs once the controls exist (the window's translation); when it answers
    // true the window was loaded only to be translated and reads nothing.
    explicit FrmGraph(Station& station, const std::function<bool(QWidget*)>& chargement = {},
                      QWidget* parent = nullptr);
    ~FrmGraph() override;

    GraphiqueMagasin& Graph() { return graph_; }
    const QImage& Image() const { return surface_.Image(); }
    // The activation's work: background, fitted scale, filter box hidden, box flags.
    void Activation();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* objet, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void montreEtat();
    void surFocus(QWindow* fenetre);

    GraphiqueMagasin graph_;
    SurfaceImage surface_;
    QWidget* cadre_ = nullptr;
    QCheckBox* libelles_ = nullptr;
    QScrollBar* echelle_ = nullptr;
    QLineEdit* filtre_ = nullptr;
    QRadioButton* faces_[2] = {};
    QTimer* timer_ = nullptr;
    QPointer<QWindow> dernierFocus_;
    // Every handler runs through it: a close during a drawing ends the drawing first.
    AttentesFenetre attentes_{*this, [this] { graph_.ArreteDessin(); }};
    bool premiereActivation_ = true;
    bool ignoreFocus_ = false;
    bool tailleEnAttente_ = false;
};

// Shows the store graph of the station maximised, not modal: the open one is brought to the
// front, or a new one is loaded.
void AfficheGraph(Station& station);
// Closes the store graph if one is open: its timer stops at once, a drawing under way ends at
// its next pause.
void FermeGraph();
