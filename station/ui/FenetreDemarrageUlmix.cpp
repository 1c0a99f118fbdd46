/*
 * Carries out on the main window what the start sequence asks for, and ties that sequence to the
 * window's events. Controls are looked up by object name at each use, and one that is absent is
 * passed over silently. BrancheDemarrage runs the loading first and connects the quit button, the
 * stop signals, the counters and the activation only if it succeeds. The initialisation then comes
 * from the event loop, once the window is shown or activated. The Demarrage object is held by
 * reference throughout, so it must outlive the window.
 */
#include "station/ui/FenetreDemarrageUlmix.h"

#include "station/core/Evenements.h"

#include "station/startup/AstucesDuJour.h"
#include "station/ui/FrmAstuces.h"

#include "station/core/Station.h"
#include "station/ui/FrmGraph.h"
#include "station/ui/FrmGraphDeplacements.h"
#include "station/ui/FrmListe.h"
#include "station/ui/FrmSaisieProd.h"
#include "station/ui/FrmParamsChg.h"
#include "station/ui/FrmReglageFinger.h"
#include "station/ui/FrmUlmix.h"
#include "platform/signals/StopSignals.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace {

// Searches the whole tree under the window and gives nullptr when no child has both that name and
// that type, so each caller tests the result. The default type serves where only visibility or
// focus matters; a QTimer can be found as well.
template <class T = QWidget>
T* Enfant(FrmUlmix& f, const char* name)
{
    return f.findChild<T*>(QLatin1String(name));
}

void Visible(FrmUlmix& f, const char* name, bool visible)
{
    if (auto* w = Enfant(f, name))
        w->setVisible(visible);
}

// The window's first activation runs the initialisation once it is shown.
class Activation final : public QObject {
public:
    // The window is the parent, so the filter is destroyed with it.
    Activation(FrmUlmix& f, Demarrage& d) : QObject(&f), d_(d) { f.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The zero delay lets the window finish handling the event before the initialisation
        // starts. Nothing here remembers a previous run: a show followed by an activation calls
        // Activation twice, and each later activation calls it again, so the called method has to
        // cope with repeats.
        if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { d_.Activation(); });
        // The event is only observed; returning true would keep it from the window.
        return false;
    }

private:
    Demarrage& d_;
};

} // namespace

void FenetreDemarrageUlmix::Titre(const QString& caption)
{
    fenetre_.setWindowTitle(caption);
}

// Puts the controls in their starting state. The password field and the Frame_saisieBL frame
// hidden here come back in FinInitialisation.
void FenetreDemarrageUlmix::PrepareFenetre()
{
    if (auto* c = Enfant<QComboBox>(fenetre_, "Cmb_NumLaser"))
        c->setCurrentText(QStringLiteral("laser 1"));
    Visible(fenetre_, "Img_Connect_INTERNET", false);
    if (auto* t = Enfant<QTabWidget>(fenetre_, "SSTab1"))
        t->setCurrentIndex(0);
    // Tab indexes start at 0, so this is the fourth tab.
    if (auto* t = Enfant<QTabWidget>(fenetre_, "SSTab_Dans_OngletTests"))
        t->setCurrentIndex(3);
    for (const char* n : {"Frame_saisieBL", "Frame_saisieCodeProduitLivraison", "Bt_ForceRgtProduit",
                          "Frame_LstContenuTampon", "Bt_ArretCycleAuto", "Lbl_Raccourci_ArretCycleAuto",
                          "Txt_PassWORD", "Lbl_EjectionAfaire"})
        Visible(fenetre_, n, false);
    if (auto* c = Enfant<QComboBox>(fenetre_, "Cmb_ChoixFace")) {
        c->setCurrentText(QStringLiteral("Face 1"));
        c->setVisible(false);
    }
    if (auto* t = Enfant<QTabWidget>(fenetre_, "SSTab_Msgs")) {
        // A hidden tab keeps its index, so the other tabs can still be addressed by the same
        // numbers.
        t->setTabVisible(1, false);
        t->setTabVisible(2, false);
        t->setCurrentIndex(0);
    }
}

void FenetreDemarrageUlmix::MasqueFrameOMRON()
{
    Visible(fenetre_, "FrameOMRON", false);
}

void FenetreDemarrageUlmix::TraduitFenetrePrincipale()
{
    fenetre_.station().Traduction().TraduitFormulaire(&fenetre_);
}

// Builds the named window as a local object and destroys it at the end of its branch, without
// showing it here. Most branches pass a callback that translates the window. A name not in the
// list does nothing.
void FenetreDemarrageUlmix::ChargeDechargeFenetre(const QString& name)
{
    // The other secondary windows join here as they are built.
    if (name == QLatin1String("FrmListe")) {
        Station& st = fenetre_.station();
        FrmListe liste([&st](QWidget* w) { (void)st.Traduction().TraduitAuChargement(w); });
    } else if (name == QLatin1String("FrmSaisieProd")) {
        FrmSaisieProd fiche(fenetre_.station());
    } else if (name == QLatin1String("FrmGraph")) {
        Station& st = fenetre_.station();
        FrmGraph graph(st, [&st](QWidget* w) { return st.Traduction().TraduitAuChargement(w); });
    } else if (name == QLatin1String("FrmGraphDeplacements")) {
        Station& st = fenetre_.station();
        FrmGraphDeplacements graph(st, [&st](QWidget* w) { return st.Traduction().TraduitAuChargement(w); });
    } else if (name == QLatin1String("FrmParamsChg")) {
        FrmParamsChg editeur(fenetre_.station(), &fenetre_);
    } else if (name == QLatin1String("FrmAstuces")) {
        Station& st = fenetre_.station();
        // Declared before the window that refers to it, so that it is destroyed after it.
        AstucesDuJour astuces;
        FrmAstuces fenetre(astuces, QString(), [&st](QWidget* w) { return st.Traduction().TraduitAuChargement(w); });
    } else if (name == QLatin1String("FrmReglageFinger")) {
        FrmReglageFinger reglage(fenetre_.station());
    }
}

void FenetreDemarrageUlmix::EditeurParametres()
{
    AfficheEditeurParametres(fenetre_.station(), &fenetre_);
}

void FenetreDemarrageUlmix::AfficheBoutonAstuces()
{
    Visible(fenetre_, "Bt_AfficheAstucesDuJour", true);
}

void FenetreDemarrageUlmix::AfficheAstuces()
{
    fenetre_.AfficheAstuces();
}

void FenetreDemarrageUlmix::UtilisateurEnClair(const QString& name)
{
    if (auto* e = Enfant<QLineEdit>(fenetre_, "Txt_PassWORD")) {
        // Normal echo makes the name readable where a password echo would mask it.
        e->setEchoMode(QLineEdit::Normal);
        e->setText(name);
    }
}

void FenetreDemarrageUlmix::TimerActif(bool on)
{
    if (auto* t = Enfant<QTimer>(fenetre_, "Timer1")) {
        // Started with no argument, the timer keeps the interval it already has; if it is running,
        // the interval begins again.
        if (on)
            t->start();
        else
            t->stop();
    }
}

void FenetreDemarrageUlmix::ArreteLecturesBase()
{
    // The store graph redraws from the base every 10 s and at each activation.
    FermeGraph();
}

void FenetreDemarrageUlmix::SelectionTriTampon()
{
    // A click selects it and runs its handler, selected already or not.
    const QList<QRadioButton*> options = fenetre_.indexed<QRadioButton>(QStringLiteral("Option_Tri_Contenu_Tampon"));
    // Index 1 is the second option; with fewer than two, nothing is selected and no handler runs.
    if (options.size() > 1)
        options[1]->click();
}

void FenetreDemarrageUlmix::FinInitialisation()
{
    Visible(fenetre_, "Txt_PassWORD", true);
    Visible(fenetre_, "Frame_saisieBL", true);
    // Focus asked before the window is shown is kept by Qt and takes effect when the window
    // becomes active, so the operator can type at once.
    if (auto* e = Enfant(fenetre_, "Txt_SaisieNumBL"))
        e->setFocus();
    fenetre_.show();
}

// An absent field and an empty one both give an empty string.
QString FenetreDemarrageUlmix::NumeroBL() const
{
    auto* e = Enfant<QLineEdit>(fenetre_, "Txt_SaisieNumBL");
    return e ? e->text() : QString();
}

// Returns true only when the loading succeeded and no stop signal came during it; on false,
// nothing has been connected to the window.
bool BrancheDemarrage(FrmUlmix& fenetre, Demarrage& demarrage, const QString& ligneCommande)
{
    // A stop signal during the first steps of the start (their boxes, the parameters editor)
    // ends them as their Escape would, and the program ends without starting.
    Evenements::OublieFin();
    bool arreteAvant = false;
    platform::OnStopSignals([&arreteAvant] {
        arreteAvant = true;
        Evenements::DemandeFin();
    });
    const bool charge = demarrage.Chargement(ligneCommande);
    // The handler refers to a local variable, so it must be removed before any return from this
    // function.
    platform::OnStopSignals({});
    if (!charge)
        return false;
    // The loading can succeed although a stop was asked meanwhile, so the flag is tested
    // separately and the program ends here.
    if (arreteAvant) {
        fenetre.station().FinProgramme(0);
        return false;
    }
    // One shutdown path shared by the quit button, ActionQuitter and the stop signals.
    auto quitte = [&demarrage] { demarrage.Dechargement(); };
    if (auto* b = Enfant<QPushButton>(fenetre, "Bt_Quit"))
        QObject::connect(b, &QPushButton::clicked, &fenetre, quitte);
    fenetre.station().Freres().ActionQuitter = quitte;
    // A stop signal runs the shutdown of the current window, at any moment: the boxes open
    // close as their Escape would and none opens any more, so that a routine holding the
    // shutdown back returns within its waits. Once the window has gone, it does nothing.
    platform::OnStopSignals([quitte] {
        Evenements::DemandeFin();
        quitte();
    });
    // Without this, a signal arriving after the window has gone would still run the shutdown. The
    // function captures nothing, as the window is already being destroyed when it is called.
    QObject::connect(&fenetre, &QObject::destroyed, [] {
        platform::OnStopSignals({});
        Evenements::OublieFin();
    });
    if (auto* b = Enfant<QPushButton>(fenetre, "Bt_Reduction_fenetre"))
        QObject::connect(b, &QPushButton::clicked, &fenetre, [&fenetre] {
            auto* frame = Enfant(fenetre, "Frame_saisieCodeProduitLivraison");
            // Focus goes to the code field before minimising, so that typing can resume there on
            // return. A frame on a tab not displayed counts as not visible, and the focus is then
            // left alone.
            if (frame && frame->isVisible())
                if (auto* code = Enfant(fenetre, "Txt_CodeCipAintroduire"))
                    code->setFocus();
            fenetre.showMinimized();
        });
    // The label is looked up at each refresh, and the counters' line ends are reduced to a single
    // \n for it.
    fenetre.station().SurAfficheCompteurs = [&fenetre, &demarrage] {
        if (auto* l = Enfant<QLabel>(fenetre, "Lbl_CompteurDeplacements"))
            l->setText(demarrage.TexteCompteurs().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    };
    // Installed last, so a show or activation that occurs during the loading does not start the
    // initialisation. The window owns the object, hence no pointer is kept.
    new Activation(fenetre, demarrage);
    return true;
}
