// The main window's password box and message area: what the operator's and the technician's
// clicks on them do.
#include "station/core/AccesService.h"
#include "station/core/Station.h"
#include "station/core/ZoneMessages.h"
#include "station/ui/FrmUlmix.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The window's scale: its controls were drawn in twips, 15 to a pixel.

// Focus into the password box, clicks on the message zone, presses in the error list.
class FiltreZoneMessages final : public QObject {
public:
    FiltreZoneMessages(FrmUlmix& fenetre, ZoneMessages& zone, QLineEdit* motDePasse, QListWidget* erreurs)
        : QObject(&fenetre), fenetre_(fenetre), zone_(zone), motDePasse_(motDePasse), erreurs_(erreurs),
          lignesErreurs_(erreurs->viewport()), texteZone_(fenetre.Fstatus()->viewport())
    {
        for (QObject* o : {static_cast<QObject*>(motDePasse_), static_cast<QObject*>(erreurs_), lignesErreurs_, texteZone_})
            o->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == motDePasse_ && event->type() == QEvent::FocusIn) {
            Txt_PassWORD_GotFocus();
        } else if ((watched == erreurs_ || watched == lignesErreurs_) &&
                   event->type() == QEvent::MouseButtonPress) {
            const QPoint p = erreurs_->mapFrom(static_cast<QWidget*>(watched),
                                               static_cast<QMouseEvent*>(event)->position().toPoint());
            zone_.Lst_Msgs_Erreurs_MouseDown(p.x() * kTwipsParPixel, p.y() * kTwipsParPixel);
        } else if (watched == texteZone_ && event->type() == QEvent::MouseButtonRelease) {
            fenetre_.RegleFocus(); // Fstatus.Click
        }
        return false;
    }

private:
    // Every entry into the box starts from an empty, masked box; user and tabs stay.
    void Txt_PassWORD_GotFocus()
    {
        motDePasse_->setEchoMode(QLineEdit::Password);
        motDePasse_->clear();
    }

    FrmUlmix& fenetre_;
    ZoneMessages& zone_;
    QLineEdit* motDePasse_;
    QListWidget* erreurs_;
    // Compared by address only: the filter outlives them while the window is destroyed.
    QObject* lignesErreurs_;
    QObject* texteZone_;
};

} // namespace

void FrmUlmix::AttacheZoneMessages(AccesService& acces, ZoneMessages& zone)
{
    auto* motDePasse = findChild<QLineEdit*>(QStringLiteral("Txt_PassWORD"));
    auto* erreurs = findChild<QListWidget*>(QStringLiteral("Lst_Msgs_Erreurs"));
    auto* onglets = findChild<QTabWidget*>(QStringLiteral("SSTab_Msgs"));
    motDePasse->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    new FiltreZoneMessages(*this, zone, motDePasse, erreurs);

    // Txt_PassWORD.KeyPress: only Enter acts.
    connect(motDePasse, &QLineEdit::returnPressed, this, [this, &acces, motDePasse] {
        if (acces.Txt_PassWORD_Entree(motDePasse->text())) {
            motDePasse->setEchoMode(QLineEdit::Normal);
            motDePasse->setText(station_.UtilisateurSav);
        } else {
            motDePasse->clear();
        }
    });

    auto bouton = [this](const QString& nom) { return findChild<QPushButton*>(nom); };
    connect(bouton(QStringLiteral("Bt_Efface_ZoneMessage")), &QPushButton::clicked, this,
            [&zone, onglets] { zone.Bt_Efface_ZoneMessage_Click(onglets->currentIndex()); });
    connect(erreurs, &QListWidget::itemDoubleClicked, this, [&zone, erreurs](QListWidgetItem* item) {
        zone.Lst_Msgs_Erreurs_DblClick(erreurs->currentRow() >= 0, item->data(Qt::UserRole).toInt());
    });
    connect(bouton(QStringLiteral("Bt_ListErrMemo")), &QPushButton::clicked, this,
            [&zone] { zone.Bt_ListErrMemo_Click(); });
    connect(bouton(QString::fromUtf8("Bt_Aff_Liste_BoitesSupprimées")), &QPushButton::clicked, this,
            [&zone] { zone.Bt_Aff_Liste_BoitesSupprimees_Click(); });
    connect(bouton(QStringLiteral("Bt_VisuTrace")), &QPushButton::clicked, this, [this, &zone] {
        RegleFocus();
        zone.Bt_VisuTrace_Click();
    });
    connect(bouton(QStringLiteral("Bt_EffaceTraceDetectLasers")), &QPushButton::clicked, this,
            [&zone] { zone.Bt_EffaceTraceDetectLasers_Click(); });
}
