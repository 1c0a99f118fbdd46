// The main window's intake controls: the loading-zone keypad, Enter in the code box, and the
// function keys of the window.
#include "station/ui/FrmUlmix.h"

#include "station/loading/BonsLivraison.h"
#include "station/loading/IntroductionTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/ui/DessinGripper.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Builds the loading-zone keypad and passes its keys, the codes entered in the code box and the
// window's function keys to the intake objects. AttacheIntroductionTampon creates the keys, links
// each to its index and stores the pointers Form_KeyDown uses; until then F2 and F6 to F9 do
// nothing. The look of the tens and reserve keys is read again from PanneauxTampon at each
// ClavierChanged. Function keys are caught by a filter on the whole application, which hands them
// to Form_KeyDown.
constexpr quint32 kFaceBouton = 0x8000000F; // the system's button face
constexpr quint32 kDizaineChoisie = 0x00FFFF;

void FondRgb(QWidget* w, quint32 couleur)
{
    QPalette p = w->palette();
    // kFaceBouton is a marker for a system colour, not a colour value to convert, so it is
    // resolved from the application's palette; other values go through DessinGripper::Couleur.
    const QColor c = couleur == kFaceBouton ? QApplication::palette().color(QPalette::Button)
                                            : DessinGripper::Couleur(couleur);
    // Both roles are set because the function colours a group box, which is filled with Window, as
    // well as push buttons, which are drawn with Button.
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Window, c);
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

// Txt_CodeCipAintroduire.GotFocus: its text selected, so that the next code replaces it. The
// selection waits for the focus event to be done, which would otherwise place the cursor.
class SelectionSurFocus : public QObject {
public:
    // The box is both parent and target, so the filter is destroyed with it and code_ cannot
    // dangle.
    explicit SelectionSurFocus(QLineEdit* code) : QObject(code), code_(code) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Passing code_ as the timer's context cancels the call if the box is destroyed first. The
        // selection covers up to 50 characters and stops at the end of a shorter text.
        if (e->type() == QEvent::FocusIn)
            QTimer::singleShot(0, code_, [c = code_] { c->setSelection(0, 50); });
        return QObject::eventFilter(o, e);
    }

private:
    QLineEdit* code_;
};

// The window previews every key: the function keys reach Form_KeyDown whatever child has the
// focus.
class ApercuTouches : public QObject {
public:
    explicit ApercuTouches(FrmUlmix* fenetre) : QObject(fenetre), fenetre_(fenetre) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* w = qobject_cast<QWidget*>(o);
            const auto* k = static_cast<QKeyEvent*>(e);
            // The filter sees the events of the whole application, so the window test leaves other
            // windows their own function keys. A key event delivered to something that is not a
            // widget gives a null w and is passed over. The range test relies on Qt numbering F1
            // to F9 consecutively.
            if (w && w->window() == fenetre_->window() && k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F9) {
                fenetre_->Form_KeyDown(k->key(), k->modifiers());
                // Returning true ends the delivery, so the key does not climb to the parent
                // widgets and trigger the action again. This holds even for F1, which Form_KeyDown
                // ignores.
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    FrmUlmix* fenetre_;
};

} // namespace

// Called once per window: it installs a layout and an application-wide filter. The three objects
// are kept by reference or by address, so they must outlive the window's use of them.
void FrmUlmix::AttacheIntroductionTampon(IntroductionTampon& intro, PanneauxTampon& panneaux, BonsLivraison& bons)
{
    auto* cadre = findChild<QGroupBox*>(QStringLiteral("Frame_Clavier_Tampon"));
    FondRgb(cadre, 0xE0E0E0);
    auto* g = new QGridLayout(cadre);
    g->setSpacing(3);
    const QString bulleDizaine = QStringLiteral(
        "pour taper une quantité >=10, cliquer d'abord sur le bouton 'diziane' puis sur le bouton 'unité'");
    QList<QPushButton*> touches;
    for (int i = 0; i <= PanneauxTampon::kToucheReserve; ++i) {
        auto* b = new QPushButton(cadre);
        b->setObjectName(QStringLiteral("Bt_KeyTampon"));
        b->setProperty("index", i);
        // Without focus of their own, the keys can be clicked while the cursor stays in the code
        // box.
        b->setFocusPolicy(Qt::NoFocus);
        // Index 0 to 9 is the digit itself; 10 to 14 are the tens, (i - 9) * 10, so 10 shows "10"
        // and 14 shows "50". Later keys get their text below.
        if (i <= 9)
            b->setText(QString::number(i));
        else if (i <= 14)
            b->setText(QString::number((i - 9) * 10));
        touches << b;
        connect(b, &QPushButton::clicked, this, [&intro, i] { intro.Bt_KeyTampon_Click(i); });
    }
    touches[10]->setToolTip(bulleDizaine);
    touches[15]->setText(QStringLiteral("Annul."));
    touches[15]->setToolTip(QStringLiteral("Supprime les produits en attente de validation [F6]"));
    touches[16]->setText(QStringLiteral("Valide"));
    touches[16]->setToolTip(QStringLiteral("Valide les produits en attente de validation"));
    touches[17]->setToolTip(QStringLiteral(
        "Cliquez ici pour valider le fait de mettre en réserve externe les boites supplémentaires (la quantité "
        "totale sera envoyer au HOST lors de la validation)"));
    FondRgb(touches[15], 0x0000FF);
    FondRgb(touches[16], 0xC0FFC0);
    FondRgb(touches[17], 0xC0E0FF);
    // Tens on the top row, the units below, the control keys at the bottom.
    for (int i = 10; i <= 14; ++i)
        g->addWidget(touches[i], 0, i - 10);
    // Five units per row: 1 to 5 fill row 1, 6 to 9 fill columns 0 to 3 of row 2, which leaves
    // column 4 for the 0 key.
    for (int i = 1; i <= 9; ++i)
        g->addWidget(touches[i], 1 + (i - 1) / 5, (i - 1) % 5);
    g->addWidget(touches[0], 2, 4);
    g->addWidget(touches[15], 3, 0, 1, 2);
    g->addWidget(touches[16], 3, 2, 1, 3);
    g->addWidget(touches[17], 4, 0, 1, 5);

    // The list of keys is captured by copy because the connection keeps this lambda after the
    // function returns.
    const auto miroir = [touches, &panneaux] {
        // All the tens are repainted, so the one chosen before loses its colour when another is
        // picked or none is.
        for (int i = 10; i <= 14; ++i)
            FondRgb(touches[i], panneaux.DizaineSelectionnee() == i ? kDizaineChoisie : kFaceBouton);
        QPushButton* reserve = touches[PanneauxTampon::kToucheReserve];
        reserve->setVisible(panneaux.ToucheReserveVisible());
        reserve->setEnabled(panneaux.ToucheReserveActive());
        reserve->setText(panneaux.ToucheReserveLegende());
        reserve->setProperty("Tag", panneaux.ToucheReserveTag());
    };
    // The signal reports later changes only; this first call sets the initial look.
    miroir();
    connect(&panneaux, &PanneauxTampon::ClavierChanged, this, miroir);

    // The code box: its text selected when it takes the focus, Enter sends it.
    auto* code = findChild<QLineEdit*>(QStringLiteral("Txt_CodeCipAintroduire"));
    code->installEventFilter(new SelectionSurFocus(code));
    connect(code, &QLineEdit::returnPressed, this, [code, &intro] {
        // The text is copied and the box emptied before the call, so clearing cannot wipe anything
        // the handler might put in the box.
        const QString texte = code->text();
        code->clear();
        intro.Txt_CodeCipAintroduire_Entree(texte);
    });

    panneauxIntro_ = &panneaux;
    bonsIntro_ = &bons;
    introduction_ = &intro;
    qApp->installEventFilter(new ApercuTouches(this));
}

void FrmUlmix::Form_KeyDown(int touche, Qt::KeyboardModifiers modificateurs)
{
    // With Shift, Ctrl or Alt held, none of the shortcuts below acts.
    if (modificateurs & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    const auto bouton = [this](const char* nom) { return findChild<QPushButton*>(QLatin1String(nom)); };
    switch (touche) {
    case Qt::Key_F2:
        if (bonsIntro_)
            bonsIntro_->Bt_Ouvre_BL_Click();
        break;
    case Qt::Key_F3: {
        auto* onglets = findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        // F3 works in two steps: from another tab it returns to the first and keeps the typed
        // code; on the first tab it empties the code box. Either way the focus is then set again.
        if (onglets->currentIndex() != 0)
            onglets->setCurrentIndex(0);
        else
            findChild<QLineEdit*>(QStringLiteral("Txt_CodeCipAintroduire"))->clear();
        RegleFocus();
        break;
    }
    case Qt::Key_F4:
    case Qt::Key_F5: {
        QPushButton* b = bouton(touche == Qt::Key_F4 ? "Bt_DemarreCycleComplet" : "Bt_ArretCycleAuto");
        // isHidden looks at the button's own flag, so a shown button still answers when its tab is
        // not the current one. click() does nothing on a disabled button.
        if (b && !b->isHidden()) {
            b->setFocus();
            b->click();
        }
        break;
    }
    case Qt::Key_F6:
        // 15 is the index of the "Annul." key, so F6 follows the same path as a click on it.
        if (introduction_)
            introduction_->Bt_KeyTampon_Click(15);
        break;
    case Qt::Key_F7:
        if (panneauxIntro_)
            panneauxIntro_->Bt_Fiche_Produit_Click();
        break;
    case Qt::Key_F8:
    case Qt::Key_F9:
        if (panneauxIntro_)
            panneauxIntro_->Bt_ModifGestionReserve_Click(touche == Qt::Key_F8 ? 0 : 1);
        break;
    default:
        break;
    }
}
