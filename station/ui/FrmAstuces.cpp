/*
 * Builds the tip window in code and fills it from the tips object it is given. The constructor
 * lays out the controls, lets the caller's hook see them, then wires the buttons, opens the tips
 * file and shows the text found. The next button draws again and copies the new text into the
 * label. That draw runs through attentes_, which closeEvent and done consult so that a close
 * arriving in the middle of it is put off.
 */
#include "station/ui/FrmAstuces.h"

#include "station/core/Evenements.h"
#include "station/startup/AstucesDuJour.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FrmAstuces::FrmAstuces(AstucesDuJour& astuces, const QString& fichier, const std::function<bool(QWidget*)>& chargement,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), astuces_(astuces)
{
    setObjectName(QStringLiteral("frmAstuces"));
    setWindowTitle(QStringLiteral("Astuce Ulmix du jour"));
    // Closing deletes the object, so it has to be created with new and must not be used through a
    // plain pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    auto* panneau = new QFrame(this);
    panneau->setObjectName(QStringLiteral("Picture1"));
    panneau->setToolTip(QString::fromUtf8("Idée"));
    // A child widget does not paint its own background by default: without this the white set in
    // the palette would not show.
    panneau->setAutoFillBackground(true);
    QPalette p = panneau->palette();
    p.setColor(QPalette::Window, Qt::white);
    panneau->setPalette(p);
    auto* vp = new QVBoxLayout(panneau);
    auto* titre = new QLabel(QStringLiteral("Savez-vous..."), panneau);
    titre->setObjectName(QStringLiteral("Label1"));
    auto* texte = new QLabel(panneau);
    texte->setObjectName(QStringLiteral("lblTipText"));
    texte->setWordWrap(true);
    texte->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    vp->addWidget(titre);
    vp->addWidget(texte, 1);
    v->addWidget(panneau, 1);
    auto* bas = new QHBoxLayout;
    auto* coche = new QCheckBox(QStringLiteral("&Afficher les astuces au démarrage"), this);
    coche->setObjectName(QStringLiteral("chkLoadTipsAtStartup"));
    auto* suivante = new QPushButton(QStringLiteral("Astuce &suivante"), this);
    suivante->setObjectName(QStringLiteral("cmdNextTip"));
    // In a dialog a push button becomes the default one when it takes the focus; turned off here
    // so that Enter keeps meaning OK.
    suivante->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    bas->addWidget(coche, 1);
    bas->addWidget(suivante);
    bas->addWidget(ok);
    v->addLayout(bas);
    // 5535 x 3285 twips at 15 a pixel, or wider where the row of the box and the buttons needs
    // it in the window's font.
    setFixedSize(QSize(369, 219).expandedTo(minimumSizeHint()));

    if (chargement && chargement(this))
        return;
    // Escape rejects the dialog, which closes it as OK does.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(suivante, &QPushButton::clicked, this, [this] {
        attentes_.Appel([this] {
            astuces_.ShowRandomTip();
            montre();
        });
    });
    // Only the operator's click saves: the opening below saves "1" itself.
    connect(coche, &QCheckBox::clicked, this, [](bool c) { AstucesDuJour::SauveAffichageAuDemarrage(c); });
    coche->setChecked(true);
    astuces_.TraiteEvenements = &Evenements::Traite;
    astuces_.Ouverture(fichier);
    montre();
}

void FrmAstuces::closeEvent(QCloseEvent* event)
{
    if (!attentes_.Differe(event))
        QDialog::closeEvent(event);
}

void FrmAstuces::done(int resultat)
{
    // Escape ends the dialog without a close event: during a draw it closes as OK does.
    if (attentes_.Occupee()) {
        close();
        return;
    }
    QDialog::done(resultat);
}

void FrmAstuces::montre()
{
    // The label is found by its object name and used without a null test: a new name in the
    // constructor must be repeated here.
    findChild<QLabel*>(QStringLiteral("lblTipText"))->setText(astuces_.lblTipText);
}
